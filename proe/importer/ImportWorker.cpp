#include "proe/importer/ImportWorker.h"

#include "proe/common/InterruptedRun.h"
#include "proe/common/ProeInstallation.h"
#include "proe/common/SurfaceWriter.h"
#include "proe/common/ToolkitUtilities.h"
#include "proe/importer/ImportLog.h"
#include "proe/importer/ImporterConfiguration.h"
#include "proe/importer/ImporterRun.h"
#include "proe/importer/ProgressDlg.h"
#include "support/InputFile.h"
#include "support/InterruptCleanup.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace proe
{
namespace
{

constexpr const char* kKeepTrailVariable = "TARVIX_KEEP_TRAIL";
constexpr std::string_view kTrailPrefix = "trail.txt.";
// The surface list of a part comes from a coarse tessellation; the writer tessellates each
// surface again with the run's chord height and angle control.
constexpr double kListChordHeight = 0.1;
constexpr double kListAngleControl = 0.2;
constexpr auto kCancelEndDelay = std::chrono::milliseconds(500);
constexpr auto kClosedPollInterval = std::chrono::milliseconds(20);
// The master representation: every component as the assembly places it.
constexpr ProSimprep kMasterRepresentation = nullptr;

constexpr const char* kClosing = "Closing Pro/ENGINEER";

struct WalkData
{
    ImportState* state;
    ProeBuild build;
};

bool KeepTrail()
{
    return std::getenv(kKeepTrailVariable) != nullptr;
}

// Ends the event loop on the main thread, which then waits for this thread and returns 0:
// ending the process from here would run its static destructors under the running dialog.
// Not quit(): that closes the windows first, and closing the dialog is its Cancel.
void QuitFromWorker()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Back to the folder the program started in; a private working folder goes with the run
// unless the trail files are to be kept.
void LeaveWorkingFolder()
{
    ImporterRun& run = CurrentRun();
    if (!run.savedWorkingFolder.empty() && ::chdir(run.savedWorkingFolder.c_str()) != 0)
        std::fprintf(stderr, "cannot return to \"%s\": %s\n", run.savedWorkingFolder.c_str(),
                     std::strerror(errno));
    if (!run.privateWorkingFolder)
        return;
    if (KeepTrail())
    {
        std::fprintf(stderr, "trail files kept in \"%s\"\n", run.workingFolder.c_str());
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(run.workingFolder, ignored);
    // Off the list only once it is gone: a signal meanwhile finishes the removal.
    support::forget_on_interrupt(run.workingFolder);
}

// Taken before the worker may start Pro/ENGINEER and before Cancel can be clicked, so that the
// worker's end and the cancel step read it without a lock.
void SnapshotTrails(const ImportState& state)
{
    ImporterRun& run = CurrentRun();
    for (const std::string& folder :
         {FolderOf(state.outputPath), FolderOf(state.programPath), run.workingFolder})
        if (!folder.empty())
            run.trailsBefore[folder] = TrailFiles(folder);
}

// A started Pro/ENGINEER has made its trail file in a working folder that is not the run's
// own: the new trail files there are listed, so that an interrupting signal takes them as the
// end of the run would (a private folder goes whole already).
void ListNewTrails()
{
    ImporterRun& run = CurrentRun();
    if (run.privateWorkingFolder || KeepTrail())
        return;
    const auto before = run.trailsBefore.find(run.workingFolder);
    // After the cancel step's cleanup a file of that name would be another session's.
    const std::lock_guard lock(run.trailLock);
    if (before == run.trailsBefore.end() || run.trailsCleaned)
        return;
    // The folder is read first: signals wait only while the names are listed, so that none
    // acts on the list half made.
    const std::set<std::string> trails = TrailFiles(run.workingFolder);
    const support::InterruptsDeferred deferred;
    for (const std::string& name : trails)
        if (!before->second.count(name))
        {
            const std::string path = run.workingFolder + "/" + name;
            support::remove_on_interrupt(path, support::Removal::File);
            run.listedTrails.insert(path);
        }
}

// The trail files that the run's Pro/ENGINEER left in the folder and in the working folder.
void NewTrails(const std::string& folder, std::vector<std::string>* paths)
{
    ImporterRun& run = CurrentRun();
    for (const std::string& place : {folder, run.workingFolder})
        if (const auto found = run.trailsBefore.find(place); found != run.trailsBefore.end())
            for (const std::string& name : TrailFiles(place))
                if (!found->second.count(name))
                    paths->push_back(place + "/" + name);
}

// Removes the trail files the run's Pro/ENGINEER left in the folders of the output and the
// program and in the working folder (a private one goes with LeaveWorkingFolder), as every end
// of a run that started Pro/ENGINEER does, unless they are to be kept.
void CleanRunTrails(const ImportState& state)
{
    if (KeepTrail())
        return;
    ImporterRun& run = CurrentRun();
    const std::lock_guard lock(run.trailLock);
    run.trailsCleaned = true;
    std::vector<std::string> trails;
    NewTrails(FolderOf(state.outputPath), &trails);
    NewTrails(FolderOf(state.programPath), &trails);
    // A name freed here may be taken by another session at once: a signal between the removal
    // and the forgetting would remove that session's trail. The folders are read before.
    const support::InterruptsDeferred deferred;
    for (const std::string& trail : trails)
        ::unlink(trail.c_str());
    for (const std::string& listed : run.listedTrails)
        support::forget_on_interrupt(listed);
    run.listedTrails.clear();
}

// The end of every run that got through: the pause, the trail cleanup, the way back to the
// starting folder and the end of the program.
void FinishRun(ImportState& state)
{
    std::this_thread::sleep_for(CurrentRun().endPause);
    CleanRunTrails(state);
    LeaveWorkingFolder();
    QuitFromWorker();
}

void WriteSurfaces(ImportState& state, ProeBuild build, ProSolid part, const ProMatrix* matrix,
                   bool skipHidden, ProError* tessellation = nullptr)
{
    ProSurfaceTessellationData* surfaces = nullptr;
    const ProError status =
        ProPartTessellate(part, kListChordHeight, kListAngleControl, 1, &surfaces);
    if (tessellation)
        *tessellation = status;
    if (status != PRO_TK_NO_ERROR || !surfaces)
        return;
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    for (int i = 0; i < count && !state.cancelled; ++i)
    {
        if (skipHidden)
        {
            ProModelitem item{PRO_SURFACE, 0, part};
            int hidden = 0;
            if (ProSurfaceIdGet(surfaces[i].surface, &item.id) == PRO_TK_NO_ERROR &&
                ProModelitemIsHidden(&item, &hidden) == PRO_TK_NO_ERROR && hidden)
                continue;
        }
        WriteSurface(state, build, surfaces[i].surface, matrix);
    }
    void* array = surfaces;
    ProArrayFree(&array);
}

// Writes the model's surfaces (a part) or its components' (an assembly); the status of the
// generation, and on a failed write the reason for the log.
ProError Generate(ImportState& state, ProeBuild build, ProMdl model, bool isPart,
                  std::string* writeFailure)
{
    double outline[2][3] = {{0, 0, 0}, {0, 0, 0}};
    ProSolidOutlineGet(model, outline);
    state.chordHeight = ChordHeightFromOutline(outline, state.chordFactor);
    WriteObj(state, "mtllib " + state.mtlFileName + "\n\n");

    ProError status = PRO_TK_NO_ERROR;
    if (isPart)
    {
        state.model = model;
        state.partNumber = 0;
        WriteSurfaces(state, build, model, nullptr, false, &status);
    }
    else
    {
        WalkData data{&state, build};
        ProUtilAsmTraverse(model, WriteComponent, &data, build);
    }

    // Only a whole output replaces an older one: a full disk or a failed tessellation must
    // neither end in "succeeded" nor leave a cut file. A cancelled export is the cancel step's.
    // Surfaces that an interrupting signal cut off (by ending Pro/ENGINEER) are missing without
    // a failed status: such a run ends here, by the signal.
    HoldIfInterrupted();
    std::lock_guard<std::mutex> lock(state.streamLock);
    if (status == PRO_TK_NO_ERROR && !state.cancelled)
        *writeFailure = CommitOutput(state);
    return status;
}

// Why the model could not be read, in plain words: what it is when it is no file (missing, a
// folder), else what is wrong with what it holds.
std::string ReadFailureReason(const std::string& modelPath)
{
    std::string reason;
    std::uint64_t size = 0;
    const support::InputKind kind = support::inspect_input(modelPath, reason, &size);
    if (kind == support::InputKind::Missing || kind == support::InputKind::Folder)
        return reason;
    if (kind == support::InputKind::Regular && size == 0)
        return "the file is empty";
    return "Pro/ENGINEER does not read it as a part or an assembly";
}

// The cancel step's end of the program. When the worker had already claimed the closing, it
// may still be putting the log in place: the end waits for that.
void EndWhenClosed()
{
    const ImporterRun& run = CurrentRun();
    if (run.closing && !run.closed)
    {
        QTimer::singleShot(kClosedPollInterval, EndWhenClosed);
        return;
    }
    std::_Exit(0);
}

// A failed model read: the log says why, older output stays, and the program ends at once.
void ReadingFailed(ImportState& state, ProError status)
{
    PostProgressMessage("Reading the model failed");
    if (!CurrentRun().ClaimClosing())
        return;
    const std::string reason =
        "cannot read \"" + state.modelPath + "\": " + ReadFailureReason(state.modelPath);
    std::fprintf(stderr, "%s\n", reason.c_str());
    WriteLog(state, LogBox("Reading the model failed", 23) +
                        "\n* Reading Error = " + std::to_string(status) + "\n* " + reason + "\n");
    CloseStreams(state);
    ProEngineerEnd();
    // No pause: nothing more is asked of Pro/ENGINEER, but its trail goes as at any end.
    CleanRunTrails(state);
    LeaveWorkingFolder();
    QuitFromWorker();
}

void ExceptionCaught(ImportState& state, const char* what)
{
    PostProgressMessage(kClosing);
    if (!CurrentRun().ClaimClosing())
        return;
    std::string report =
        LogBox("The program encountered a problem while generating the obj file", 4);
    if (what)
        report += std::string("     Standard exception: ") + what + "\n";
    WriteLog(state, report);
    ProEngineerEnd();
    WriteLog(state, LogBox(kClosing, 29) + "\n");
    CloseStreams(state);
}

} // namespace

void EnterWorkingFolder()
{
    ImporterRun& run = CurrentRun();
    run.savedWorkingFolder = CurrentFolder();
    // Read before signals wait: a settings file may block its reader (a named pipe), and a
    // signal must still end the run then.
    const std::string rendererFolder = RendererInstallFolder();
    std::string failure;
    {
        // A private folder is listed as soon as it is made: a signal in between would leave it.
        const support::InterruptsDeferred deferred;
        if (const std::optional<WorkingFolder> folder = ChooseWorkingFolder(rendererFolder))
        {
            // Pro/ENGINEER writes into it files whose names we cannot know before (its trail
            // file is the first free "trail.txt.N"); the signal ends Pro/ENGINEER first (the
            // toolkit lists it), so that nothing new appears while the folder is emptied. Trail
            // files that are to be kept stay on a signal as well.
            if (folder->isPrivate && !KeepTrail())
                support::remove_on_interrupt(folder->path, support::Removal::FolderAndContents);
            if (::chdir(folder->path.c_str()) == 0)
            {
                run.workingFolder = folder->path;
                run.privateWorkingFolder = folder->isPrivate;
            }
            else
            {
                // Said once signals no longer wait: a write to standard error may block.
                failure = "cannot work in \"" + folder->path + "\": " + std::strerror(errno);
                // Made for nothing: it goes at once.
                if (folder->isPrivate)
                {
                    ::rmdir(folder->path.c_str());
                    support::forget_on_interrupt(folder->path);
                }
            }
        }
    }
    if (!failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    if (run.workingFolder.empty())
        run.workingFolder = run.savedWorkingFolder;
    SnapshotTrails(ImporterState());
}

ProError WriteComponent(ProAsmcomppath* path, void* data)
{
    ImportState& state = *static_cast<WalkData*>(data)->state;
    const ProeBuild build = static_cast<WalkData*>(data)->build;
    int visible = 1;
    ProAsmcompVisibilityGet(path, kMasterRepresentation, &visible);
    if (!visible || state.cancelled)
        return PRO_TK_NO_ERROR;
    ProMdl model = nullptr;
    ProAsmcomppathMdlGet(path, &model);
    std::string type;
    // Without a model the name query would answer for the current model instead.
    if (!model || ProUtilModelnameGet(model, nullptr, &type) != PRO_TK_NO_ERROR || type != "prt")
        return PRO_TK_NO_ERROR;
    ProMatrix matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ProAsmcomppathTrfGet(path, 1, matrix);
    state.model = model;
    const auto [entry, isNew] = state.partNumbers.try_emplace(model, state.partCounter + 1);
    if (isNew)
        ++state.partCounter;
    state.partNumber = entry->second;
    WriteSurfaces(state, build, model, &matrix, build == ProeBuild::Quillon4);
    return PRO_TK_NO_ERROR;
}

void ImportWorker()
{
    ImportState& state = ImporterState();
    ImporterRun& run = CurrentRun();
    SetCancelAction(CancelStep);
    try
    {
        PostProgressMessage("Trying to connect to Pro/ENGINEER");
        std::vector<const char*> arguments;
        for (size_t i = 1; i < run.startCommand.size(); ++i)
            arguments.push_back(run.startCommand[i].c_str());
        arguments.push_back(nullptr);
        const char* program = run.startCommand.empty() ? "" : run.startCommand.front().c_str();
        if (ProEngineerStart(program, arguments.data(), ".") != PRO_TK_NO_ERROR)
        {
            if (state.cancelled)
                return; // stopped by the cancel step, which ends the program
            PostProgressMessage("Failed to start Pro/ENGINEER");
            PostProgressMessage("Check the availability of a Pro/ENGINEER License");
            WriteLog(state, LogBox("Failed to start Pro/ENGINEER", 21));
            // The dialog stays until the user cancels or closes it; where no screen shows it,
            // no one can, and the run ends as if it were closed.
            if (!run.dialogSeen)
            {
                LeaveWorkingFolder();
                QuitFromWorker();
            }
            return;
        }
        ListNewTrails();
        state.connected = true;
        PostProgressMessage("Connection to Pro/ENGINEER was established");
        WriteLog(state, LogBox("Connection to Pro/ENGINEER established", 16) + "\n");

        const bool isPart = IsPartPath(state.modelPath);
        if (!state.cancelled)
        {
            PostProgressMessage("Loading the model " + state.modelPath);
            ProMdl model = nullptr;
            const ProError loaded = ProMdlLoad(state.modelPathWide.c_str(), -1, 0, &model);
            if (state.cancelled)
                return;
            if (loaded != PRO_TK_NO_ERROR)
                return ReadingFailed(state, loaded);
            PostProgressMessage("Reading the model succeeded");
            WriteLog(state, LogBox("Reading the model succeeded", 21) + "\n");

            std::string writeFailure;
            const ProError status = Generate(state, run.build, model, isPart, &writeFailure);
            if (state.cancelled)
                return; // cut short: the cancel step reports the end
            if (status != PRO_TK_NO_ERROR || !writeFailure.empty())
            {
                // A tessellation that an interrupting signal cut off is no failure to log.
                HoldIfInterrupted();
                WriteLog(state, LogBox("Generating the obj file failed", 20) + "\n" +
                                    (writeFailure.empty() ? "" : "* " + writeFailure + "\n"));
            }
            else
                WriteLog(state, LogBox("Generating the obj file succeeded", 19) + "\n");
        }

        if (state.connected && run.ClaimClosing())
        {
            ProEngineerEnd();
            PostProgressMessage(kClosing);
            WriteLog(state, LogBox(kClosing, 27) + "\n");
            CloseStreams(state);
        }
    }
    catch (const std::exception& e)
    {
        ExceptionCaught(state, e.what());
    }
    catch (...)
    {
        ExceptionCaught(state, nullptr);
    }
    if (state.cancelled)
        return; // the cancel step ends the program
    FinishRun(state);
}

void CancelStep()
{
    ImportState& state = ImporterState();
    ImporterRun& run = CurrentRun();
    if (state.cancelled)
        return; // one cancel is enough
    PostProgressMessage("The operation was canceled");
    const bool connected = state.connected;
    state.cancelled = true;
    // Also stops a Pro/ENGINEER that is still starting, which would otherwise outlive us.
    ProEngineerEnd();
    if (run.ClaimClosing())
    {
        if (connected)
        {
            PostProgressMessage(kClosing);
            WriteLog(state, LogBox(kClosing, 27) + "\n");
        }
        // Closed before the end: a cut output is discarded, the log put in place.
        CloseStreams(state, "* The operation was canceled; no output was written\n");
    }
    CleanRunTrails(state);
    LeaveWorkingFolder();
    QTimer::singleShot(kCancelEndDelay, EndWhenClosed);
}

std::set<std::string> TrailFiles(const std::string& folder)
{
    std::set<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing))
    {
        const std::string_view name = entry->d_name;
        struct stat info;
        if (name.substr(0, kTrailPrefix.size()) == kTrailPrefix &&
            ::lstat((folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.emplace(name);
    }
    ::closedir(listing);
    return names;
}

void RemoveNewTrailFiles(const std::string& folder, const std::set<std::string>& before)
{
    for (const std::string& name : TrailFiles(folder))
        if (!before.count(name))
            ::unlink((folder + "/" + name).c_str());
}

} // namespace proe
