// A test application for the stand-in host `proe`: once the Qt application object exists it
// answers the plug-in's dialogs as a user would. The render dialog gets the radio button named
// by ANSWER_UP_AXIS and Render; a message box has its text written to standard error and is
// closed with OK. A watchdog ends the process when a run takes far too long.
#include "platform/protoolkit/ProToolkitDll.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace
{

constexpr int kPollMs = 10;
// Only a run that hangs reaches it; a sanitizer build on a busy machine stays far below.
constexpr int kWatchdogMs = 120000;

// Owns the timers and their connections: all of it must go before this library is unloaded.
QPointer<QObject> g_owner;

void Answer()
{
    static QPointer<QWidget> answered;
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog == answered)
        return;
    if (dialog->objectName() == QLatin1String("RenderDlgClass"))
    {
        if (const char* axis = std::getenv("ANSWER_UP_AXIS"))
            if (auto* radio = dialog->findChild<QAbstractButton*>(QLatin1String(axis)))
                radio->click();
        if (auto* render = dialog->findChild<QAbstractButton*>("Render_pushButton"))
        {
            answered = dialog;
            render->click();
        }
    }
    else if (auto* box = qobject_cast<QMessageBox*>(dialog))
    {
        std::fprintf(stderr, "message box: %s\n", box->text().toUtf8().constData());
        answered = dialog;
        box->button(QMessageBox::Ok)->click();
    }
}

void Install()
{
    g_owner = new QObject(QCoreApplication::instance());
    auto* poll = new QTimer(g_owner.data());
    QObject::connect(poll, &QTimer::timeout, g_owner.data(), Answer);
    poll->start(kPollMs);
    auto* watchdog = new QTimer(g_owner.data());
    QObject::connect(watchdog, &QTimer::timeout, g_owner.data(),
                     []
                     {
                         std::fprintf(stderr, "answerer: the host took too long\n");
                         std::_Exit(3);
                     });
    watchdog->start(kWatchdogMs);
}

} // namespace

extern "C"
{
    __attribute__((visibility("default"))) int user_initialize_plus(int, char*[], const char*,
                                                                    const char*, wchar_t[80])
    {
        qAddPreRoutine(Install);
        return 0;
    }

    __attribute__((visibility("default"))) void user_terminate_plus()
    {
        delete g_owner.data();
    }
}
