/*
 * Builds a private folder tree shaped like an installation, fills it with symbolic links to
 * programs from the build, and registers it in a settings file to which the process's native user
 * settings are then redirected.
 */
#include "proe/common/tests/StandInInstallation.h"
#include "proe/common/ProeInstallation.h"

#include <QSettings>
#include <QString>

#include <filesystem>
#include <fstream>

namespace proe::testing
{

StandInInstallation::StandInInstallation(bool win64)
{
    namespace fs = std::filesystem;
    const fs::path built = PROE_INSTALL_DIR;
    const fs::path install = fs::path(m_root.path()) / "install";
    m_install = install.string();
    for (const char* folder : {"bin", "text", "i486_nt/obj", "x86e_win64/obj"})
        fs::create_directories(install / folder);
    fs::create_symlink(built / "bin/proe", install / "bin/proe");
    const char* tools = win64 ? "x86e_win64/obj" : "i486_nt/obj";
    fs::create_symlink(built / "i486_nt/obj" / kMessageProgram, install / tools / kMessageProgram);
    // create_symlink does not check its target, so without this test an absent converter would
    // leave a dangling link.
    if (fs::exists(built / "i486_nt/obj" / kImageConverter))
        fs::create_symlink(built / "i486_nt/obj" / kImageConverter,
                           install / tools / kImageConverter);

    const fs::path config = fs::path(m_root.path()) / "config";
    fs::create_directories(config / kSettingsOrganisation / "Pro");
    std::ofstream(config / kSettingsOrganisation / "Pro" / "ENGINEER.conf")
        << "[Wildfire 4.0]\nInstallDir=" << m_install << "\n";
    // QSettings objects that already exist keep their old path, so this object has to be made
    // before them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config.string()));
}

} // namespace proe::testing
