#include "proe/importer/ImporterEntry.h"

#include "proe/common/ProeInstallation.h"
#include "proe/importer/ImportLog.h"
#include "proe/importer/ImportWorker.h"
#include "proe/importer/ImporterConfiguration.h"
#include "proe/importer/ImporterRun.h"
#include "proe/importer/ProgressDlg.h"
#include "proe/importer/RunThread.h"
#include "support/ReplacingFile.h"
#include "support/SameFile.h"
#include "support/TextConversion.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace proe
{
namespace
{

constexpr const char* kLogProgressVariable = "TARVIX_LOG_PROGRESS";
constexpr const char* kMessageProgramVariable = "PRO_COMM_MSG_EXE";

bool IsFolder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Starts a file that replaces path when the run ends. A folder there is refused now, before
// Pro/ENGINEER is started for an output that could never be put in place.
bool OpenOutput(support::ReplacingFile& file, const std::string& path, std::string* failure)
{
    const int error = IsFolder(path) ? EISDIR : file.open(path) ? 0 : file.error();
    if (error == 0)
        return true;
    *failure = "cannot open \"" + path + "\": " + support::error_text(error);
    return false;
}

// The reason for refusing an output that names the model being read (whatever its spelling:
// relative, through "..", a link); empty when none does.
std::string OutputOverModel(const ImportState& state, const ImporterRun& run)
{
    for (const std::string* path : {&state.outputPath, &run.mtlPath, &run.logPath})
        if (support::names_same_file(state.modelPath, *path))
            return "cannot write \"" + *path + "\": it is the model being read";
    return {};
}

// The dialog on the main thread until the worker or the cancel step ends the run.
int RunGui(int argc, char** argv)
{
    ImporterRun& run = CurrentRun();
    QApplication application(argc, argv);
    ProgressDlg dialog;
    dialog.setTitle("Importing Pro/ENGINEER data ");
    dialog.show();
    dialog.startTimer200();
    SetProgressDialog(&dialog);

    EnterWorkingFolder();

    const QString platform = QApplication::platformName();
    run.dialogSeen = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    SetGuiReady();
    application.exec();
    if (ImporterState().cancelled)
        std::_Exit(0); // the cancel step has closed everything; the worker may be anywhere
    WorkerThread().wait();
    // A run that ended otherwise (the worker gone after a failed start) still puts its log in
    // place.
    if (run.ClaimClosing())
        CloseStreams(ImporterState());
    SetProgressDialog(nullptr);
    return 0;
}

} // namespace

ImporterRun& CurrentRun()
{
    static ImporterRun run;
    return run;
}

int RunImporter(int argc, char** argv, ProeBuild build, const ImporterOptions& options)
{
    ImportState& state = ImporterState();
    ImporterRun& run = CurrentRun();
    state.StartExport();
    if (argc < 4)
        return 0;
    run.build = build;
    run.endPause = options.endPause;

    // The working folder changes before the model is loaded and textures are written.
    const std::string startFolder = CurrentFolder();
    state.programPath = argv[0];
    if (state.programPath.find('/') != std::string::npos)
        state.programPath = AbsolutePath(state.programPath, startFolder);
    state.modelPath = AbsolutePath(argv[2], startFolder);
    state.outputPath = AbsolutePath(argv[3], startFolder);

    // Refused before anything is opened: no output, one without a file name, or one that the
    // "mtllib" line naming the material library could not hold. Such an output has no log of
    // its own to tell it. An empty argument is no output, not the folder it was made absolute
    // in.
    const std::string given = argv[3][0] == '\0' ? std::string() : state.outputPath;
    if (const std::string problem = support::output_path_problem(given); !problem.empty())
    {
        const std::string line = "cannot convert \"" + state.modelPath + "\": " + problem;
        std::fprintf(stderr, "%s\n", line.c_str());
        // "error_log.txt" beside the output (in the working folder when there is none), as the
        // converters report theirs, never into the model.
        support::append_to_log(FolderOf(state.outputPath), "error_log.txt", line + "\n",
                               state.modelPath);
        return 0;
    }

    const std::optional<OutputNames> names = DeriveOutputNames(state.outputPath);
    if (!names)
    {
        std::fprintf(stderr,
                     "cannot write \"%s\": its material library or log would be the file itself\n",
                     state.outputPath.c_str());
        return 0;
    }
    run.mtlPath = names->mtlPath;
    run.logPath = names->logPath;
    state.mtlFileName = names->mtlFileName;
    state.outputFolder = names->outputFolder;

    // Nothing is opened for writing before the model is known to be none of the files.
    std::string failure = OutputOverModel(state, run);
    if (std::getenv(kLogProgressVariable))
        state.logOn = true;
    const bool logIsModel = support::names_same_file(state.modelPath, run.logPath);
    if (failure.empty() && OpenOutput(state.obj, state.outputPath, &failure))
        OpenOutput(state.mtl, run.mtlPath, &failure);
    std::string logFailure;
    if (state.logOn && !logIsModel && !OpenOutput(state.log, run.logPath, &logFailure))
        std::fprintf(stderr, "%s\n", logFailure.c_str());
    if (!failure.empty())
    {
        // Pro/ENGINEER is not started for output that cannot be written.
        std::fprintf(stderr, "%s\n", failure.c_str());
        WriteLog(state, LogBox("Opening the output files failed", 21) + "\n* " + failure + "\n");
        CloseStreams(state);
        return 0;
    }

    if (argc >= 6)
    {
        state.chordFactor = TessellationSetting(argv[4], state.chordFactor);
        state.angleControl = TessellationSetting(argv[5], state.angleControl);
    }

    const std::optional<ProeLocation> location = LocateProe(startFolder);
    if (!location)
    {
        // Said where the caller looks first, as every other failure of the run is.
        std::fprintf(stderr,
                     "cannot convert \"%s\": no Pro/ENGINEER installation was found: "
                     "TARVIX_PROE_PATH is not set and no installed release is registered\n",
                     state.modelPath.c_str());
        WriteLog(state, RegistryErrorBox());
        CloseStreams(state);
        return 0;
    }
    state.installFolder = location->installFolder;
    run.startCommand = location->startCommand;
    for (const std::string& part : run.startCommand)
        state.startCommand += (state.startCommand.empty() ? "" : " ") + part;
    // The toolkit finds its message program through the environment.
    ::setenv(kMessageProgramVariable, location->messageProgram.c_str(), 1);

    WriteLog(state, "Pro/ENGINEER   path : " + location->programPath + "\n");
    WriteLog(state, std::string("Pro/MSG path : ") + kMessageProgramVariable + "=" +
                        location->messageProgram + "\n");
    WriteLog(state, "ProEngineer Input file : " + state.modelPath + "\n");
    WriteLog(state, "output file            : " + state.outputPath + "\n\n");

    state.modelPathWide = support::utf8_to_wide(state.modelPath);
    StartWorker(ImportWorker);
    return RunGui(argc, argv);
}

} // namespace proe
