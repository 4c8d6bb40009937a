#pragma once
// Where Pro/ENGINEER is installed: the settings it registers (organisation "PTC", application
// "Pro/ENGINEER"; on Linux the INI file PTC/Pro/ENGINEER.conf under the XDG config folders) and
// the program and tools under an install folder. Shared by the importer, the plug-in and the
// installer.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace proe
{

// The settings as Pro/ENGINEER registers them.
constexpr const char* kSettingsOrganisation = "PTC";
constexpr const char* kSettingsApplication = "Pro/ENGINEER";
// Velmorant's settings.
constexpr const char* kRendererSettingsOrganisation = "Marrowick";
constexpr const char* kRendererSettingsApplication = "Velmorant";

// The user-scope settings of an organisation and application, or nothing when one of their
// files is not a regular file (named on standard error): a named pipe in its place would keep
// the program waiting in the open for good. Nothing stands for settings that cannot be read,
// as missing ones: the functions below then find no release and no folder.
std::unique_ptr<QSettings> UserSettings(const char* organisation, const char* application);

// The installed releases: one child group per release ("Wildfire 4.0", ...), in the settings'
// order.
std::vector<std::string> InstalledGroups(QSettings& settings);
std::vector<std::string> InstalledGroups();

// 4, 3 or 2 when a group names "Wildfire 4.0", else "Wildfire 3.0", else "Wildfire 2.0"; 1 when
// groups exist but none of these; 0 without groups.
int InstalledRelease(QSettings& settings);
int InstalledRelease();

// The group's install folder: the value of the first key whose path holds the group's name and
// "InstallDir". Nothing when there is no such key or its value is empty or not an absolute path:
// an empty folder would put the program at /bin/proe.
std::optional<std::string> InstallFolder(QSettings& settings, const std::string& group);
// The install folder of the last group (what the importer starts).
std::optional<std::string> LastInstallFolder(QSettings& settings);
std::optional<std::string> LastInstallFolder();

// "<folder>/bin/proe".
std::string ProgramPath(const std::string& installFolder);
// "<folder>/i486_nt/obj/<name>" when that file exists, else "<folder>/x86e_win64/obj/<name>".
std::string ToolPath(const std::string& installFolder, const std::string& name);

// The renderer's install folder from Velmorant's settings (organisation "Marrowick",
// application "Velmorant", value "InstallationFolder"). Empty when its settings cannot be read,
// when it is not set, or when it is not an absolute path: a relative folder would name another
// place for every working folder the importer, the plug-in (inside Pro/ENGINEER) or the installer
// is started in.
std::string RendererInstallFolder(const QSettings& settings);
std::string RendererInstallFolder();

// The tools' names.
constexpr const char* kMessageProgram = "pro_comm_msg";
constexpr const char* kImageConverter = "convert_image";

} // namespace proe
