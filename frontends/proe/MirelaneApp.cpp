#include "frontends/proe/MirelaneApp.h"

#include "frontends/proe/MirelaneDlg.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

CMirelaneApp::CMirelaneApp(int argc, char** argv, std::optional<std::string> programFolder)
    : m_programName(argc > 0 ? argv[0] : "Mirelane"),
      m_arguments(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                           : std::vector<std::string>()),
      m_programFolder(std::move(programFolder))
{
}

namespace
{

// The folder of this program's file, with its bytes as they are on disk.
std::string OwnFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return QCoreApplication::applicationDirPath().toStdString();
    return self.parent_path().string();
}

} // namespace

int CMirelaneApp::Run()
{
    // Qt sees only the program's name: the arguments are paths for the importer, and one that
    // looks like a Qt option must reach it unchanged.
    int qtArgc = 1;
    char* qtArgv[] = {m_programName.data(), nullptr};
    QApplication application(qtArgc, qtArgv);
    // The dialog is hidden while the importer runs; the program ends when the dialog says so.
    application.setQuitOnLastWindowClosed(false);
    const std::string programFolder = m_programFolder ? *m_programFolder : OwnFolder();

    CMirelaneDlg dialog(m_arguments, programFolder);
    QObject::connect(&dialog, &QDialog::finished, &application, &QCoreApplication::quit);
    QObject::connect(&dialog, &CMirelaneDlg::ended, &application, &QCoreApplication::quit);
    dialog.show();
    application.exec();
    return 0;
}
