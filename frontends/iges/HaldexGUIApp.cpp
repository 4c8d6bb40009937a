#include "frontends/iges/HaldexGUIApp.h"

#include "frontends/iges/HaldexGUIDlg.h"
#include "platform/haldex/Haldex.h"

#include <QApplication>

#include <thread>

namespace
{

// The first is not used; the second to the sixth go to the conversion.
constexpr std::size_t kArgumentCount = 6;

} // namespace

CHaldexGUIApp::CHaldexGUIApp(int argc, char** argv)
    : m_programName(argc > 0 ? argv[0] : "HaldexGUI"),
      m_arguments(argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                           : std::vector<std::string>())
{
}

int CHaldexGUIApp::Run()
{
    // Qt sees only the program's name: the arguments belong to the conversion, and one that
    // looks like a Qt option must reach it unchanged.
    int qtArgc = 1;
    char* qtArgv[] = {m_programName.data(), nullptr};
    QApplication application(qtArgc, qtArgv);

    CHaldexGUIDlg dialog;
    QObject::connect(&dialog, &CHaldexGUIDlg::ended, &application, &QCoreApplication::quit);
    QObject::connect(&dialog, &QDialog::finished, &application, &QCoreApplication::quit);
    dialog.show();

    const std::vector<std::string>& arguments = m_arguments;
    std::thread worker(
        [&arguments, &dialog]
        {
            if (arguments.size() == kArgumentCount)
                DoTheConversion(arguments[1].c_str(), arguments[2].c_str(), arguments[3].c_str(),
                                arguments[4].c_str(), arguments[5].c_str());
            // The main thread ends the program: the dialog shows the last state first.
            QMetaObject::invokeMethod(&dialog, &CHaldexGUIDlg::OnConversionEnded,
                                      Qt::QueuedConnection);
        });
    application.exec();
    worker.join();
    return 0;
}
