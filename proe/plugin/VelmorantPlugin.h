#pragma once
// The Velmorant plug-in: a menu command inside Pro/ENGINEER that asks for the up axis and the
// tessellation quality, exports the part or assembly on screen as OBJ/MTL into a temporary
// folder and starts the renderer Velmorant on it. Everything runs on Pro/ENGINEER's thread.
#include "platform/protoolkit/ProToolkitDll.h"
#include "proe/common/ImportState.h"

#include <optional>
#include <string>

class QString;

namespace plugin
{

constexpr const char* kExportObjName = "Velmorant_Pro.obj";
constexpr const char* kExportMtlName = "Velmorant_Pro.mtl";

// What the plug-in keeps while Pro/ENGINEER runs: its own export record (up axis 1 at load),
// the quality (0.5 at load), the window and model the command started from, and the private
// export folder once one is made.
struct PluginState
{
    PluginState() { state.upAxis = 1; }
    proe::ImportState state;
    double quality = 0.5;
    int savedWindow = 0;
    ProMdl savedModel = nullptr;
    std::string privateFolder;
};

PluginState& Plugin();

// Registers the menu, the command and its button; ignores its arguments and returns 0.
int user_initialize();
// Nothing to do when Pro/ENGINEER ends.
void user_terminate();

// The menu command.
int UserSetUpVectorAction(uiCmdCmdId command, uiCmdValue* value, void* data);
// The command is offered whenever its menu is shown; the command itself checks the model.
uiCmdAccessState UserSetUpVectorAccess(uiCmdAccessMode mode);
// Repaints the window the command started from while the dialog holds the event loop.
void RepaintHostWindow();

// Exports the model the command started from into the export folder and starts the renderer
// on it (or says that there is none).
void ExportAndStart(PluginState& plugin);
// The renderer program: the first existing one in Velmorant's installation folder, else
// VelmorantExe.
std::optional<std::string> FindRenderer();
// Starts the renderer detached with "-import" and the OBJ path; false when it cannot start.
bool StartRenderer(const std::string& renderer, const std::string& objPath);

// The warning boxes, each run until the user closes it.
void ShowMessageBox(const QString& text, bool richText);
void ShowNoModelBox();
void ShowNoRendererBox();

} // namespace plugin
