// Registration, the menu command, its dialog and the message boxes.
#include "proe/plugin/VelmorantPlugin.h"

#include "proe/common/RenderDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <memory>

#ifndef VELMORANT_DOWNLOAD_URL
#error "VELMORANT_DOWNLOAD_URL names the page the warning box offers"
#endif

namespace plugin
{
namespace
{

// The labels of the menu and its button, looked up by key in the plug-in's text folder.
const wchar_t kMessageFile[] = L"usermsg.txt";

// The process's one application object: Pro/ENGINEER's when it has one, else ours, made on
// first use and kept while the plug-in is loaded.
QApplication* Application()
{
    if (QCoreApplication* existing = QCoreApplication::instance())
        return qobject_cast<QApplication*>(existing);
    static int argc = 1;
    static char name[] = "velmorant";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> own;
    own = std::make_unique<QApplication>(argc, argv);
    return own.get();
}

// Runs the dialog on the plug-in's up axis and quality; true unless the user cancelled.
bool RunDialog(PluginState& plugin)
{
    if (!Application())
    {
        std::fprintf(stderr, "velmorant: no dialog can be shown in a process without widgets\n");
        return false;
    }
    int cancelled = 0;
    RenderDlg dialog(&plugin.state.upAxis, &plugin.quality, &cancelled);
    dialog.setUpdateCallback(RepaintHostWindow);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
    return cancelled == 0;
}

} // namespace

PluginState& Plugin()
{
    static PluginState plugin;
    return plugin;
}

int user_initialize()
{
    ProMenubarMenuAdd("UserMenu", "USER -UserMenu", "Utilities", 1, kMessageFile);
    uiCmdCmdId command = 0;
    ProCmdActionAdd("UserSetUpVector", UserSetUpVectorAction, 0, UserSetUpVectorAccess, 1, 1,
                    &command);
    ProMenubarmenuPushbuttonAdd("UserMenu", "MainBtn1", "USER -MainBtn1", "USER New Button help.",
                                nullptr, 1, command, kMessageFile);
    return 0;
}

void user_terminate() {}

uiCmdAccessState UserSetUpVectorAccess(uiCmdAccessMode)
{
    return ACCESS_AVAILABLE;
}

void RepaintHostWindow()
{
    ProWindowRepaint(Plugin().savedWindow);
}

int UserSetUpVectorAction(uiCmdCmdId, uiCmdValue*, void*)
{
    PluginState& plugin = Plugin();
    // Nothing may escape into Pro/ENGINEER.
    try
    {
        ProWindowCurrentGet(&plugin.savedWindow);
        plugin.savedModel = nullptr;
        int type = PRO_MDL_UNUSED;
        if (ProMdlCurrentGet(&plugin.savedModel) == PRO_TK_NO_ERROR)
            ProMdlTypeGet(plugin.savedModel, &type);
        if (type == PRO_MDL_PART || type == PRO_MDL_ASSEMBLY)
        {
            if (RunDialog(plugin))
                ExportAndStart(plugin);
        }
        else
            ShowNoModelBox();
        ProWindowCurrentSet(plugin.savedWindow);
        ProWindowActivate(plugin.savedWindow);
    }
    catch (...)
    {
    }
    return 0;
}

void ShowMessageBox(const QString& text, bool richText)
{
    if (!Application())
    {
        std::fprintf(stderr, "velmorant: %s\n", text.toUtf8().constData());
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("velmorant"), text, QMessageBox::Ok);
    box.setTextFormat(richText ? Qt::RichText : Qt::PlainText);
    box.exec();
}

void ShowNoModelBox()
{
    ShowMessageBox(QStringLiteral("No active part or assembly was found"), false);
}

void ShowNoRendererBox()
{
    const QString url = QStringLiteral(VELMORANT_DOWNLOAD_URL).toHtmlEscaped();
    ShowMessageBox(
        QStringLiteral("velmorant in not installed on the machine. You can download it from<br>") +
            QStringLiteral("<a href=\"") + url + QStringLiteral("\">") + url +
            QStringLiteral("</a>"),
        true);
}

} // namespace plugin
