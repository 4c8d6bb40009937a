#include "platform/ostrevan/Ostrevan.h"
#include "support/SettingsFile.h"

#include <QSettings>
#include <QString>

#include <charconv>
#include <string>
#include <string_view>

namespace ostrevan
{

namespace
{

constexpr const char* kSettingsOrganisation = "PTC";
constexpr const char* kSettingsApplication = "Pro/ENGINEER";
constexpr std::string_view kReleasePrefix = "Wildfire ";
constexpr std::string_view kReleaseSuffix = ".0";
constexpr int kOldestSupportedGeneration = 2;
// What we answer for groups that name no supported generation.
constexpr int kOnlyOlderReleases = 1;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The largest n of the "Wildfire n.0" texts in a group name, 0 when it names none.
int GenerationNamedBy(std::string_view name)
{
    int newest = 0;
    for (std::size_t at = name.find(kReleasePrefix); at != std::string_view::npos;
         at = name.find(kReleasePrefix, at + 1))
    {
        const std::string_view rest = name.substr(at + kReleasePrefix.size());
        int generation = 0;
        const auto [end, error] =
            std::from_chars(rest.data(), rest.data() + rest.size(), generation);
        if (error != std::errc() || end == rest.data())
            continue;
        const std::string_view after = rest.substr(static_cast<std::size_t>(end - rest.data()));
        // "Wildfire 4.0" and "Wildfire 4.0 M010", not "Wildfire 4.05".
        if (!after.starts_with(kReleaseSuffix) ||
            (after.size() > kReleaseSuffix.size() && IsDigit(after[kReleaseSuffix.size()])))
            continue;
        if (generation > newest)
            newest = generation;
    }
    return newest;
}

} // namespace

int LatestProeVersion(QSettings& settings)
{
    const QStringList groups = settings.childGroups();
    if (groups.isEmpty())
        return 0;
    int newest = 0;
    for (const QString& group : groups)
    {
        const int generation = GenerationNamedBy(group.toStdString());
        if (generation > newest)
            newest = generation;
    }
    return newest >= kOldestSupportedGeneration ? newest : kOnlyOlderReleases;
}

} // namespace ostrevan

int QuorinGetLatestProeVersion()
{
    // Settings that cannot be read (a named pipe in their place would keep the open waiting for
    // good) are taken as missing: no release is installed.
    if (!support::settings_files_readable(support::settings_files(ostrevan::kSettingsOrganisation,
                                                                  ostrevan::kSettingsApplication)))
        return 0;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                       ostrevan::kSettingsOrganisation, ostrevan::kSettingsApplication);
    return ostrevan::LatestProeVersion(settings);
}
