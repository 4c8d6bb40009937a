#include "update/UpdateFlows.h"

#include "update/DownloadDialog.h"
#include "update/DownloadFolder.h"
#include "update/HttpUpdate.h"
#include "update/PrintableText.h"
#include "update/UpdateInfoDialog.h"
#include "update/UpdateSettings.h"

#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

namespace update
{

namespace
{

constexpr const char* kInstallBaseline = "1.1.1";

std::ostream& Out(const FlowContext& context)
{
    return context.out != nullptr ? *context.out : std::cout;
}

std::ostream& Err(const FlowContext& context)
{
    return context.err != nullptr ? *context.err : std::cerr;
}

// The GUI application, made only when a dialog is due so that a check without a display
// still answers; a caller that already runs one (the tests) keeps its own.
class GuiApplication
{
public:
    // Without a display Qt ends the program while the application is made (a fatal message,
    // then abort); noDisplayLine, when given, is said on err just before.
    explicit GuiApplication(const char* noDisplayLine = nullptr, std::ostream* err = nullptr)
    {
        if (QApplication::instance() != nullptr)
            return;
        s_noDisplayLine = noDisplayLine;
        s_err = err;
        s_previousHandler = qInstallMessageHandler(&SayNoDisplay);
        m_own = std::make_unique<QApplication>(s_argc, s_argv);
        qInstallMessageHandler(s_previousHandler);
        s_noDisplayLine = nullptr;
    }
    // The dialog's own loop: it ends when the dialog closes, whatever other windows a host
    // application keeps; a normal close gives 0.
    static int Exec(QDialog& dialog) { return dialog.exec(); }

private:
    static void SayNoDisplay(QtMsgType type, const QMessageLogContext& context,
                             const QString& message)
    {
        s_previousHandler(type, context, message);
        if (type == QtFatalMsg && s_noDisplayLine != nullptr && s_err != nullptr)
            *s_err << s_noDisplayLine << std::endl;
    }

    static inline const char* s_noDisplayLine = nullptr;
    static inline std::ostream* s_err = nullptr;
    static inline QtMessageHandler s_previousHandler = nullptr;
    static inline char s_name[] = "kyv_update";
    static inline char* s_argv[] = {s_name, nullptr};
    static inline int s_argc = 1;
    std::unique_ptr<QApplication> m_own;
};

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != "..";
}

// Runs the update's check; when it could not compare versions, says why on standard error,
// so that "no update" because of a dead server or a broken description can be told from a
// real one.
bool CheckForUpdate(HttpUpdate& update, const std::string& url, bool is64Bit,
                    const FlowContext& context)
{
    // The lines before the reason stay before it where both streams go to one place.
    Out(context).flush();
    if (url.empty())
    {
        Err(context) << "Update check failed: no update URL is configured" << std::endl;
        return false;
    }
    const bool newer = update.Check(url, is64Bit);
    if (!update.Failure().empty())
        Err(context) << "Update check failed: " << url << ": " << PrintableText(update.Failure())
                     << std::endl;
    return newer;
}

// Removes the private download folder with everything in it: a download that failed or was
// refused must not stay behind in the temporary folder.
void RemoveDownloadFolder(const std::string& folder, const FlowContext& context)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error)
        Err(context) << "cannot remove \"" << folder << "\": " << error.message() << std::endl;
}

} // namespace

int RunCheckFlow(const UpdateOptions& options, const FlowContext& context)
{
    HttpUpdate update(options.version);
    update.SetOutput(Out(context));
    update.Limits() = context.limits;
    // The check always reads the 32-bit link; only the install flow heeds -64.
    if (!CheckForUpdate(update, options.url, false, context))
    {
        Out(context) << "No update available\n" << std::flush;
        return 0;
    }
    Out(context) << "Update available: " << PrintableText(update.NewVersion()) << "\n"
                 << std::flush;
    GuiApplication application;
    UpdateInfoDialog dialog(update.BuyUpgradeUrl(), &Err(context));
    return application.Exec(dialog);
}

int RunInstallFlow(const UpdateOptions& options, const FlowContext& context)
{
    HttpUpdate update(kInstallBaseline);
    update.SetOutput(Out(context));
    update.Limits() = context.limits;
    if (!CheckForUpdate(update, options.url, options.is64Bit, context))
        return 0;

    const std::string fileName = HttpUpdate::FileNameOfLink(update.DownloadLink());
    if (!IsPlainFileName(fileName))
    {
        Err(context) << "Installer refused: " << PrintableText(update.DownloadLink())
                     << ": the download link names no file" << std::endl;
        return 1;
    }
    // The dialog's display first: a run that cannot show it must not have made its folder.
    GuiApplication application("Download not started: no display could be opened", &Err(context));
    std::string error;
    const std::string folder = MakePrivateDownloadFolder(error);
    if (folder.empty())
    {
        Err(context) << "Installer refused: " << PrintableText(update.DownloadLink()) << ": "
                     << error << std::endl;
        return 1;
    }
    const std::string target = folder + "/" + fileName;
    // An interrupt while the download runs takes the partial installer and its folder along.
    RemoveDownloadOnInterrupt(target);
    Out(context) << "Download file: " << PrintableText(target) << "\n" << std::flush;

    DownloadPolicy policy;
    policy.installerWait = context.installerWait;
    policy.limits = context.limits;
    policy.err = &Err(context);
    DownloadDialog dialog(update.DownloadLink(), target, policy);
    const int result = application.Exec(dialog);
    const DownloadDialog::Outcome outcome = dialog.GetOutcome();
    // The dialog has joined its thread: nothing writes into the folder any more.
    if (outcome == DownloadDialog::Outcome::Failed || outcome == DownloadDialog::Outcome::Refused)
        RemoveDownloadFolder(folder, context);
    KeepDownloadOnInterrupt(target);
    switch (outcome)
    {
    case DownloadDialog::Outcome::Failed:
    case DownloadDialog::Outcome::Refused:
        return 1;
    case DownloadDialog::Outcome::NotStarted:
        // Accepted but not startable: kept, so that the file its message names can be run
        // by hand.
        return 1;
    default:
        return result;
    }
}

int RunUpdateChecker(const std::vector<std::string>& args, const FlowContext& context)
{
    std::ostream& out = Out(context);
    // Before any line that reading the settings may put on standard error.
    out << "kyv_update 1.0\n" << std::flush;
    const auto options = ParseUpdateOptions(args, ReadUpdateSettings(Err(context)).updateUrl, out);
    if (!options)
    {
        out.flush();
        return -1;
    }
    int result = -1;
    if (options->check)
    {
        out << "Check for newer version than " << options->version << " on url: " << options->url
            << "\n";
        result = RunCheckFlow(*options, context);
    }
    else if (options->install)
    {
        out << "Download and install newest version\n";
        result = RunInstallFlow(*options, context);
    }
    else
    {
        out << "Invalid argument\n" << kUsageLine;
    }
    out.flush();
    return result;
}

} // namespace update
