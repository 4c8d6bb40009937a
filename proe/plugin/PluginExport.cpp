// The export of the model on screen and the start of the renderer.
#include "proe/common/InterruptedRun.h"
#include "proe/common/ModelExport.h"
#include "proe/common/ProeInstallation.h"
#include "proe/plugin/VelmorantPlugin.h"
#include "support/InterruptCleanup.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace plugin
{
namespace
{

constexpr const char* kFolderVariable = "TARVIX_TEMP_FOLDER";
constexpr const char* kRendererVariable = "VelmorantExe";
// The renderer programs that Velmorant may have installed, best first.
constexpr const char* kRendererPrograms[] = {
    "/bin64/velmorant64",  "/bin64/velmorant",        "/bin/velmorant",
    "/bin/velmorant_demo", "/bin/velmorant_floating", "/bin64/velmorant_floating",
};

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the export may go into folder: the "mtllib" line names the material library by its
// whole path, so a folder whose name holds a line break or another control character would
// make that line name another file. Refused, and said why, before anything is made.
bool ExportFolderRefused(const std::string& folder)
{
    const std::string problem = support::output_path_problem(folder + "/" + kExportObjName);
    if (!problem.empty())
        std::fprintf(stderr, "velmorant: nothing exported: %s\n", problem.c_str());
    return !problem.empty();
}

// A folder of our own (mode 0700) under $TMPDIR, else /tmp: fixed names in a shared folder
// could be planted or read by others. Made on the first export and reused while it lasts; it
// stays when Pro/ENGINEER ends, since the renderer may still be reading from it. *made tells
// whether this export made it; such a folder is listed for removal on an interrupting signal
// from the moment it exists.
std::string PrivateFolder(PluginState& plugin, bool* made)
{
    if (!plugin.privateFolder.empty() && IsFolder(plugin.privateFolder))
        return plugin.privateFolder;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmorant-XXXXXX";
    if (ExportFolderRefused(pattern))
        return std::string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int error = 0;
    {
        const support::InterruptsDeferred deferred;
        if (!::mkdtemp(name.data()))
            error = errno;
        else
        {
            // Removed only when empty by then, once the export's temporaries are unlinked:
            // nothing else is ever written there.
            support::remove_on_interrupt(name.data(), support::Removal::Folder);
            *made = true;
            plugin.privateFolder = name.data();
            return plugin.privateFolder;
        }
    }
    // Said once signals no longer wait: a write to standard error may block.
    std::fprintf(stderr, "velmorant: cannot make an export folder \"%s\": %s\n", pattern.c_str(),
                 std::strerror(error));
    return std::string();
}

// A private folder made by this export goes with it unless the export takes its place there:
// on an interrupting signal (listed when made) and on a failure. One made by an earlier export
// holds that export's files for its renderer and stays as it is.
class NewExportFolder
{
public:
    explicit NewExportFolder(PluginState& plugin) : m_plugin(plugin) {}
    ~NewExportFolder()
    {
        if (!made)
            return;
        const std::string folder = m_plugin.privateFolder;
        // Not emptied: a folder that holds anything is not ours to remove.
        if (!m_placed && ::rmdir(folder.c_str()) == 0)
            m_plugin.privateFolder.clear();
        support::forget_on_interrupt(folder);
    }
    NewExportFolder(const NewExportFolder&) = delete;
    NewExportFolder& operator=(const NewExportFolder&) = delete;

    void Placed() { m_placed = true; }
    bool made = false;

private:
    PluginState& m_plugin;
    bool m_placed = false;
};

// TARVIX_TEMP_FOLDER with '/' separators, else the private folder; empty when there is none or
// it is refused.
std::string ExportFolder(PluginState& plugin, bool* made)
{
    const char* chosen = std::getenv(kFolderVariable);
    if (!chosen || !*chosen)
        return PrivateFolder(plugin, made);
    std::string folder = chosen;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return ExportFolderRefused(folder) ? std::string() : folder;
}

// The model into the open streams. It is the model the command was given: the user may bring
// another window forward while the dialog is up, and that one was never asked about.
void ExportModel(proe::ImportState& state, ProMdl model, const std::string& mtlPath)
{
    int type = PRO_MDL_UNUSED;
    ProMdlTypeGet(model, &type);
    double outline[2][3] = {};
    ProSolidOutlineGet(model, outline);
    state.chordHeight = proe::ChordHeightFromOutline(outline, state.chordFactor);
    state.obj.append("mtllib " + mtlPath + "\n\n");
    if (type == PRO_MDL_PART)
        proe::ExportPart(state, proe::ProeBuild::Plugin, model);
    else if (type == PRO_MDL_ASSEMBLY)
    {
        ProSimprep representation = nullptr;
        ProSimprepSelect(model, &representation);
        proe::ExportAssembly(state, proe::ProeBuild::Plugin, model, representation);
    }
}

void ReportFile(const char* what, const std::string& path, int error)
{
    proe::HoldIfInterrupted();
    std::fprintf(stderr, "velmorant: cannot %s \"%s\": %s\n", what, path.c_str(),
                 support::error_text(error));
}

} // namespace

std::optional<std::string> FindRenderer()
{
    // A relative folder counts as none: it would find a program wherever Pro/ENGINEER was
    // started.
    const std::string folder = proe::RendererInstallFolder();
    if (!folder.empty())
        for (const char* program : kRendererPrograms)
        {
            const std::string path = folder + program;
            if (QFileInfo(QString::fromStdString(path)).isFile())
                return path;
        }
    const char* named = std::getenv(kRendererVariable);
    if (named && *named)
        return std::string(named);
    return std::nullopt;
}

bool StartRenderer(const std::string& renderer, const std::string& objPath)
{
    return QProcess::startDetached(QString::fromStdString(renderer),
                                   {QStringLiteral("-import"), QString::fromStdString(objPath)});
}

void ExportAndStart(PluginState& plugin)
{
    // Outlives the handlers below, which discard the export's files first.
    NewExportFolder newFolder(plugin);
    try
    {
        proe::ImportState& state = plugin.state;
        state.StartExport();
        const std::string folder = ExportFolder(plugin, &newFolder.made);
        if (folder.empty())
            return;
        const std::string objPath = folder + "/" + kExportObjName;
        const std::string mtlPath = folder + "/" + kExportMtlName;
        // Converted textures go beside the OBJ file.
        state.outputFolder = folder + "/";
        state.installFolder = proe::LastInstallFolder().value_or(std::string());
        // Both are written under private temporary names and replace the files of the last
        // export only when whole. What could never be replaced (a folder, a device) is refused
        // before the model is exported.
        const auto open = [](support::ReplacingFile& file, const std::string& path)
        {
            const int problem = support::replacement_problem(path);
            if (problem == 0 && file.open(path))
                return true;
            ReportFile("write", path, problem ? problem : file.error());
            return false;
        };
        if (!open(state.obj, objPath) || !open(state.mtl, mtlPath))
        {
            state.DiscardOutputs();
            return;
        }

        // Not a quality the dialog gives (or not a number at all): back to the default, which
        // the next command starts from.
        if (!(plugin.quality >= 0 && plugin.quality <= 0.99))
            plugin.quality = 0.5;
        state.chordFactor = plugin.quality;
        state.angleControl = std::min(1.01 - plugin.quality, 0.99);

        bool cutShort = false;
        try
        {
            ExportModel(state, plugin.savedModel, mtlPath);
        }
        catch (const std::exception& error)
        {
            proe::HoldIfInterrupted();
            std::fprintf(stderr, "velmorant: the export failed: %s\n", error.what());
            cutShort = true;
        }
        catch (...)
        {
            proe::HoldIfInterrupted();
            std::fprintf(stderr, "velmorant: the export failed\n");
            cutShort = true;
        }
        // A cut export replaces nothing.
        if (cutShort)
            state.DiscardOutputs();
        // An export that an interrupting signal cut short (its converter ended, its files
        // removed) is neither placed nor followed by a word: the host ends by the signal.
        proe::HoldIfInterrupted();

        const auto renderer = FindRenderer();
        if (!renderer)
            ShowNoRendererBox();
        // A renderer shown half a model would pass a failed export off as the model.
        if (cutShort)
            return;
        // The OBJ and MTL files and the texture copies take the last export's places together,
        // or none does and the files there stay as they were.
        if (const support::ReplacingFile* failed = state.PutOutputsInPlace())
        {
            ReportFile("write", failed->path(), failed->error());
            return;
        }
        newFolder.Placed();
        if (renderer && !StartRenderer(*renderer, objPath))
            ShowNoRendererBox();
    }
    catch (...)
    {
        // No temporary is left behind in the export folder.
        plugin.state.DiscardOutputs();
    }
}

} // namespace plugin
