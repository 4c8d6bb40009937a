/*
 * Reads releases and install folders from QSettings and builds program paths below them. The
 * overloads without a settings argument open the user settings and hand them to the overload that
 * takes them; if they cannot be opened, the result is the same as for empty settings. Group names
 * drive the lookup: InstalledRelease searches them, and LastInstallFolder passes the last one to
 * InstallFolder.
 */
#include "proe/common/ProeInstallation.h"

#include "support/SettingsFile.h"

#include <QSettings>
#include <QString>

#include <sys/stat.h>

namespace proe
{

std::unique_ptr<QSettings> UserSettings(const char* organisation, const char* application)
{
    // This check has to come before the QSettings object exists, as that object opens the files
    // itself.
    if (!support::settings_files_readable(support::settings_files(organisation, application)))
        return nullptr;
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromUtf8(organisation),
                                       QString::fromUtf8(application));
}

namespace
{
std::unique_ptr<QSettings> DefaultSettings()
{
    return UserSettings(kSettingsOrganisation, kSettingsApplication);
}
} // namespace

std::vector<std::string> InstalledGroups(QSettings& settings)
{
    std::vector<std::string> groups;
    for (const QString& group : settings.childGroups())
        groups.push_back(group.toStdString());
    return groups;
}

std::vector<std::string> InstalledGroups()
{
    const std::unique_ptr<QSettings> settings = DefaultSettings();
    return settings ? InstalledGroups(*settings) : std::vector<std::string>();
}

int InstalledRelease(QSettings& settings)
{
    const std::vector<std::string> groups = InstalledGroups(settings);
    if (groups.empty())
        return 0;
    // Releases form the outer loop, so the newest wins whatever the group order: "Wildfire 2.0"
    // followed by "Wildfire 4.0" gives 4.
    for (const auto& [release, name] :
         {std::pair{4, "Wildfire 4.0"}, std::pair{3, "Wildfire 3.0"}, std::pair{2, "Wildfire 2.0"}})
        for (const std::string& group : groups)
            if (group.find(name) != std::string::npos)
                return release;
    return 1;
}

int InstalledRelease()
{
    const std::unique_ptr<QSettings> settings = DefaultSettings();
    return settings ? InstalledRelease(*settings) : 0;
}

std::optional<std::string> InstallFolder(QSettings& settings, const std::string& group)
{
    const QString name = QString::fromStdString(group);
    // Keys from allKeys carry their group path, such as "Wildfire 4.0/InstallDir", so both tests
    // work on one string. The first match decides: an unusable value there ends the search, even
    // if a later key would fit.
    for (const QString& key : settings.allKeys())
        if (key.contains(name) && key.contains(QStringLiteral("InstallDir")))
        {
            const std::string folder = settings.value(key).toString().toStdString();
            if (folder.empty() || folder.front() != '/')
                return std::nullopt;
            return folder;
        }
    return std::nullopt;
}

std::optional<std::string> LastInstallFolder(QSettings& settings)
{
    const std::vector<std::string> groups = InstalledGroups(settings);
    if (groups.empty())
        return std::nullopt;
    // Chosen by position, not by release number, so it can belong to another release than
    // InstalledRelease reports.
    return InstallFolder(settings, groups.back());
}

std::optional<std::string> LastInstallFolder()
{
    const std::unique_ptr<QSettings> settings = DefaultSettings();
    return settings ? LastInstallFolder(*settings) : std::nullopt;
}

std::string RendererInstallFolder(const QSettings& settings)
{
    // An unset value converts to an empty string, which fails the leading slash test below.
    const std::string folder =
        settings.value(QStringLiteral("InstallationFolder")).toString().toStdString();
    return folder.starts_with('/') ? folder : std::string();
}

std::string RendererInstallFolder()
{
    const std::unique_ptr<QSettings> settings =
        UserSettings(kRendererSettingsOrganisation, kRendererSettingsApplication);
    return settings ? RendererInstallFolder(*settings) : std::string();
}

std::string ProgramPath(const std::string& installFolder)
{
    return installFolder + "/bin/proe";
}

std::string ToolPath(const std::string& installFolder, const std::string& name)
{
    const std::string first = installFolder + "/i486_nt/obj/" + name;
    // Only existence is tested, and the second path is returned untested, so a result does not
    // prove that the tool is there.
    struct stat info;
    if (::stat(first.c_str(), &info) == 0)
        return first;
    return installFolder + "/x86e_win64/obj/" + name;
}

} // namespace proe
