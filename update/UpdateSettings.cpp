#include "update/UpdateSettings.h"

#include "support/ReplacingFile.h"
#include "support/SameFile.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <ostream>
#include <sys/stat.h>
#include <vector>

namespace update
{

namespace
{

constexpr const char* kUpdateUrlKey = "UpdateUrl";
constexpr const char* kPublicKeyKey = "UpdatePublicKey";

// The files a system-scope QSettings of ours is made of, in the order it looks a key up.
std::vector<QString> SystemSettingsFiles()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // The first is the user's own folder, which system scope leaves out.
    if (!folders.isEmpty())
        folders.removeFirst();
    std::vector<QString> files;
    for (const QString& folder : folders)
        files.push_back(folder + "/Marrowick/Velmorant.conf");
    for (const QString& folder : folders)
        files.push_back(folder + "/Marrowick.conf");
    return files;
}

// Whether the file may be opened: opening a named pipe that no one writes waits for good, and a
// device may never end. A file that does not exist (or cannot be looked at) is left to QSettings,
// which reads nothing from it.
bool MayOpen(const QString& file, std::ostream& err)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat status
    {
    };
    if (::stat(path.constData(), &status) != 0 || S_ISREG(status.st_mode))
        return true;
    err << "cannot read \""
        << support::printable_path(
               std::string(path.constData(), static_cast<std::size_t>(path.size())))
        << "\": " << support::error_text(support::kNotARegularFile) << std::endl;
    return false;
}

} // namespace

UpdateSettings ReadUpdateSettings(std::ostream& err)
{
    UpdateSettings values;
    bool urlFound = false;
    bool keyFound = false;
    for (const QString& file : SystemSettingsFiles())
    {
        if (!MayOpen(file, err))
            continue;
        const QSettings settings(file, QSettings::NativeFormat);
        if (!urlFound && settings.contains(kUpdateUrlKey))
        {
            values.updateUrl = settings.value(kUpdateUrlKey).toString().toStdString();
            urlFound = true;
        }
        if (!keyFound && settings.contains(kPublicKeyKey))
        {
            values.publicKeyPem = settings.value(kPublicKeyKey).toString().toStdString();
            keyFound = true;
        }
    }
    return values;
}

} // namespace update
