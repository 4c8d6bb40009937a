#include "update/UpdateSettings.h"

#include "support/ReplacingFile.h"
#include "support/SameFile.h"
#include "support/SettingsFile.h"

#include <QFile>
#include <QSettings>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace update
{

namespace
{

constexpr const char* kUpdateUrlKey = "UpdateUrl";
constexpr const char* kPublicKeyKey = "UpdatePublicKey";

// The files a system-scope QSettings of ours is made of, in the order it looks a key up: those
// of the user scope without the user's own two.
std::vector<std::string> SystemSettingsFiles()
{
    std::vector<std::string> files = support::settings_files("Marrowick", "Velmorant");
    files.erase(files.begin(), files.begin() + 2);
    return files;
}

// Whether the file may be opened: opening a named pipe that no one writes waits for good, and a
// device may never end. A file that does not exist (or cannot be looked at) is left to QSettings,
// which reads nothing from it.
bool MayOpen(const std::string& file, std::ostream& err)
{
    struct stat status
    {
    };
    if (::stat(file.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return true;
    err << "cannot read \"" << support::printable_path(file)
        << "\": " << support::error_text(support::kNotARegularFile) << std::endl;
    return false;
}

} // namespace

UpdateSettings ReadUpdateSettings(std::ostream& err)
{
    UpdateSettings values;
    bool urlFound = false;
    bool keyFound = false;
    for (const std::string& file : SystemSettingsFiles())
    {
        if (!MayOpen(file, err))
            continue;
        const QSettings settings(QFile::decodeName(file.c_str()), QSettings::NativeFormat);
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
