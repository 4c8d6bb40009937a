#pragma once
// The table every converter program is held to, run on the built program as a child process:
// an output that names the input is refused before anything is written; an input that cannot
// be read writes nothing, leaves an older output as it was and says why, naming the input, on
// standard error and in "error_log.txt"; a short command line prints a usage line and touches
// nothing; a link planted where the program writes is replaced or refused, never written
// through. Each converter's tests run it with the converter's own fixtures.
#include "core/tests/support/RunProgram.h"
#include "support/ExpansionBudget.h"
#include "support/FileAccess.h"
#include "support/InputFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/AclText.h"
#include "support/tests/support/FedPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <poll.h>
#include <random>
#include <regex>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUORIN_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORIN_TEST_UNDER_ASAN 1
#endif
#endif

namespace quorin::test
{

struct ConverterUnderTest
{
    std::string program;
    // An input that converts, and the extension the test gives the inputs it makes.
    std::string fixture;
    std::string extension;
    // The fixture cut short, so that nothing of it can be read.
    std::string cutBytes;
    // A part of the reason each unreadable input must be reported with.
    std::string foreignReason;
    std::string cutReason;
    bool exactlyThreeArguments = false;
    // Files the fixture names and that are looked for beside the input (images).
    std::vector<std::string> besideFixture;
};

namespace converter_safety
{

namespace fs = std::filesystem;

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Every entry under the folder: its kind and its bytes or link target, so that any change
// shows. Links are not followed.
inline std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    {
        // Lexically: a link must be named as itself, not as what it points to.
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "folder";
        else if (!entry.is_regular_file()) // a pipe would not even open without a writer
            entries[name] = "special file of type " + std::to_string(int(entry.status().type()));
        else
            entries[name] = "file " + ReadText(entry.path().string());
    }
    return entries;
}

struct Run
{
    int exitCode = -1;
    std::string standardError;
};

// Runs the program in the working folder; its standard output and error are kept in a folder
// of their own, so that they never show in the folders the test compares. fileSizeLimit: see
// ProgramRedirects.
inline Run RunIn(const ConverterUnderTest& converter, std::vector<std::string> arguments,
                 const std::string& workingFolder, rlim_t fileSizeLimit = 0,
                 unsigned closedStreams = 0)
{
    const support::TempFolder captures("captures-");
    arguments.insert(arguments.begin(), converter.program);
    ProgramRedirects redirects;
    redirects.workingFolder = workingFolder;
    if ((closedStreams & 2u) == 0)
        redirects.standardOutput = captures.pathOf("stdout.txt");
    if ((closedStreams & 4u) == 0)
        redirects.standardError = captures.pathOf("stderr.txt");
    redirects.fileSizeLimit = fileSizeLimit;
    redirects.closedStreams = closedStreams;
    Run run;
    run.exitCode = RunProgram(arguments, redirects);
    run.standardError = ReadText(captures.pathOf("stderr.txt"));
    return run;
}

// The text with every UUID (a document's, in material names) the same, so that two runs compare.
inline std::string WithoutUuids(const std::string& text)
{
    static const std::regex uuid(
        "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    return std::regex_replace(text, uuid, "<uuid>");
}

inline std::string RandomBytes()
{
    std::mt19937 generator(52);
    std::string bytes(4096, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

// A folder on a full disk: a small tmpfs mounted over it, whose room the test then fills. The
// mount is made in a mount namespace of this test process's own (the programs it starts share
// it), so that it never shows outside and goes with the process whatever happens. Root only:
// mounted() says whether it could be made.
class FullFolder
{
public:
    explicit FullFolder(std::string path) : m_path(std::move(path))
    {
        static const bool ownMounts =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        m_mounted =
            ownMounts && ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0;
    }
    ~FullFolder()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool mounted() const { return m_mounted; }
    // Takes every byte still free, with a file named "filler".
    void Fill() const
    {
        std::ofstream filler(m_path + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }

private:
    std::string m_path;
    bool m_mounted = false;
};

} // namespace converter_safety

// The output, its MTL file or its log named like the input, in any spelling: refused before
// anything is written, the input byte for byte as it was.
inline void ExpectOutputsNamingTheInputRefused(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    const std::string model = "model" + converter.extension;
    struct Case
    {
        const char* what;
        std::string input;  // file name of the input in the folder
        std::string output; // the output argument, in the folder as working folder
        bool logIsInput;
    };
    const Case cases[] = {
        {"the same path", model, "", false},
        {"a relative spelling with ..", model, "sub/../" + model, false},
        {"a link to the input", model, "link.obj", false},
        {"the input once .obj is added", "in.obj", "in", false},
        {"the MTL file", "in.mtl", "in.obj", false},
        {"the error log", "error_log.txt", "out.obj", true},
    };
    const std::string original = ReadText(converter.fixture);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const support::TempFolder work("refuse-");
        fs::create_directory(work.pathOf("sub"));
        const std::string input = work.pathOf(c.input);
        WriteText(input, original);
        fs::create_symlink(input, work.pathOf("link.obj"));
        const auto before = Snapshot(work.path());

        const Run run =
            RunIn(converter, {"x", input, c.output.empty() ? input : c.output}, work.path());
        EXPECT_EQ(run.exitCode, 0);
        const std::string line = "cannot convert \"" + input + "\": its output \"";
        EXPECT_NE(run.standardError.find(line), std::string::npos) << run.standardError;
        EXPECT_NE(run.standardError.find("\" is the input file\n"), std::string::npos);
        auto after = Snapshot(work.path());
        if (!c.logIsInput)
        {
            // The reason is logged beside the output, which is the same folder.
            EXPECT_NE(after["error_log.txt"].find(line), std::string::npos);
            after.erase("error_log.txt");
        }
        EXPECT_EQ(after, before);
    }
}

// The converter's fixture (with the files it names) copied into work as "model" plus its
// extension, and an older model.obj and model.mtl in out; the model's path.
inline std::string ModelWithOlderOutputs(const ConverterUnderTest& converter,
                                         const support::TempFolder& work, const std::string& out)
{
    using namespace converter_safety;
    for (const std::string& companion : converter.besideFixture)
        fs::copy_file(companion, work.pathOf(fs::path(companion).filename().string()));
    const std::string input = work.pathOf("model" + converter.extension);
    fs::copy_file(converter.fixture, input);
    WriteText(out + "/model.obj", "older OBJ\n");
    WriteText(out + "/model.mtl", "older MTL\n");
    return input;
}

// An output folder that cannot take the log: what the failed conversion leaves there is what was
// there, byte for byte (no new log, empty or cut, and no line cut short at the end of an older
// one), and the reason goes to the log in the working folder.
//  - A file-size limit, as a full disk would, stops the log beside the output part way through
//    the line (the input is missing): that older log keeps its bytes.
//  - Where a full disk can be made (a filled tmpfs, as root), a model that converts fails to be
//    written there, and no log appears in that folder.
inline void ExpectAFullOutputFolderToKeepItsFiles(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    {
        SCOPED_TRACE("a log at the file-size limit");
        const support::TempFolder work("full-log-");
        const std::string out = work.pathOf("out");
        fs::create_directory(out);
        // Large enough for what the program says on standard error, which is held to the same
        // limit; room for a few bytes of the line, not for all of it.
        std::string older;
        while (older.size() < 65536)
            older += "an older line\n";
        const rlim_t kLimit = older.size() + 8;
        const std::string log = out + "/error_log.txt";
        WriteText(log, older);
        WriteText(out + "/out.obj", "older OBJ\n");
        const auto before = Snapshot(out);
        const std::string input = work.pathOf("missing" + converter.extension);
        const Run run = RunIn(converter, {"x", input, out + "/out.obj"}, work.path(), kLimit);

        EXPECT_EQ(run.exitCode, 0);
        const std::size_t at =
            run.standardError.find("cannot read \"" + input + "\": no such file");
        ASSERT_NE(at, std::string::npos) << run.standardError;
        const std::string line =
            run.standardError.substr(at, run.standardError.find('\n', at) + 1 - at);
        // Compared apart, so that a failure shows the end of the log rather than all of it.
        const std::string logNow = ReadText(log);
        EXPECT_TRUE(logNow == older)
            << "the log of " << older.size() << " bytes now has " << logNow.size()
            << " and ends in \""
            << logNow.substr(logNow.size() - std::min<std::size_t>(40, logNow.size())) << "\"";
        auto after = Snapshot(out);
        after.erase("error_log.txt");
        auto expected = before;
        expected.erase("error_log.txt");
        EXPECT_EQ(after, expected);
        EXPECT_NE(ReadText(work.pathOf("error_log.txt")).find(line), std::string::npos);
    }
    {
        // As a shell's `ulimit -f` sets it, SIGXFSZ at its default: the OBJ file outgrows the
        // limit, the run fails as on a full disk and lives to say so, the older files stay.
        SCOPED_TRACE("an output past the file-size limit");
        const support::TempFolder work("file-size-limit-");
        const std::string out = work.pathOf("out");
        fs::create_directory(out);
        const std::string input = ModelWithOlderOutputs(converter, work, out);
        const auto before = Snapshot(out);
        // Less than each fixture's OBJ file, more than the line that says why.
        constexpr rlim_t kLimit = 400;
        const Run run = RunIn(converter, {"x", input, out + "/model.obj"}, work.path(), kLimit);
        EXPECT_EQ(run.exitCode, 0) << "ended by SIGXFSZ?";
        // Standard error is held to the limit as well (and some readers fill it): the log
        // beside the output is where the line is sure to be whole.
        auto after = Snapshot(out);
        const std::string log = after["error_log.txt"];
        EXPECT_EQ(log.rfind("file cannot convert \"" + input + "\": ", 0), 0u) << log;
        EXPECT_NE(log.find("File too large\n"), std::string::npos) << log;
        after.erase("error_log.txt");
        EXPECT_EQ(after, before);
    }
    {
        SCOPED_TRACE("an output folder on a full disk");
        const support::TempFolder work("full-disk-");
        const std::string out = work.pathOf("out");
        fs::create_directory(out);
        const FullFolder full(out);
        if (!full.mounted())
            return; // no full disk without a mount: the file-size limit above stands for it
        const std::string input = ModelWithOlderOutputs(converter, work, out);
        full.Fill();
        // The filler by its size, so that a failure shows the files that matter.
        const auto snapshot = [&]
        {
            auto entries = Snapshot(out);
            entries["filler"] = std::to_string(fs::file_size(out + "/filler")) + " bytes";
            return entries;
        };
        const auto before = snapshot();

        const Run run = RunIn(converter, {"x", input, out + "/model.obj"}, work.path());
        EXPECT_EQ(run.exitCode, 0);
        const std::string start = "cannot convert \"" + input + "\": ";
        const std::size_t at = run.standardError.find(start);
        ASSERT_NE(at, std::string::npos) << run.standardError;
        const std::string line =
            run.standardError.substr(at, run.standardError.find('\n', at) + 1 - at);
        std::string lowered = line; // some readers say it in their own case
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(lowered.find("no space left on device"), std::string::npos) << line;
        EXPECT_EQ(snapshot(), before);
        EXPECT_NE(ReadText(work.pathOf("error_log.txt")).find(line), std::string::npos);
    }
}

// Missing, empty, foreign and cut inputs: no output and no temporary is written, an older
// output of the same name stays, and the reason names the input on standard error and in the
// log beside the output. An output folder that is full keeps its files as they were and gets
// no log (ExpectAFullOutputFolderToKeepItsFiles).
inline void ExpectFailedReadsToWriteNothing(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    struct Case
    {
        const char* name;
        const std::string* bytes; // none: the file does not exist
        std::string reason;
    };
    const std::string empty;
    const std::string random = RandomBytes();
    const Case cases[] = {
        {"missing", nullptr, "no such file"},
        {"empty", &empty, "the file is empty"},
        {"random", &random, converter.foreignReason},
        {"cut", &converter.cutBytes, converter.cutReason},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const support::TempFolder work("unreadable-");
        const std::string input = work.pathOf(std::string(c.name) + converter.extension);
        if (c.bytes)
            WriteText(input, *c.bytes);
        WriteText(work.pathOf("out.obj"), "older OBJ\n");
        WriteText(work.pathOf("out.mtl"), "older MTL\n");
        const auto before = Snapshot(work.path());

        const Run run = RunIn(converter, {"x", input, work.pathOf("out.obj")}, work.path());
        EXPECT_EQ(run.exitCode, 0);
        const std::string line = "cannot read \"" + input + "\": ";
        const std::size_t at = run.standardError.find(line);
        ASSERT_NE(at, std::string::npos) << run.standardError;
        const std::string reason = run.standardError.substr(
            at + line.size(), run.standardError.find('\n', at) - at - line.size());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        auto after = Snapshot(work.path());
        EXPECT_NE(after["error_log.txt"].find(line + reason + "\n"), std::string::npos);
        after.erase("error_log.txt");
        EXPECT_EQ(after, before);
    }
    ExpectAFullOutputFolderToKeepItsFiles(converter);
}

// Fewer arguments than the program needs (or, for the one that insists, more): a usage line
// on standard error, exit code 0, and no file touched.
inline void ExpectShortCommandLinesToPrintUsage(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    std::vector<std::vector<std::string>> commandLines = {{}, {"x"}, {"x", converter.fixture}};
    if (converter.exactlyThreeArguments)
        commandLines.push_back({"x", converter.fixture, "a.obj", "extra"});
    const std::string usage = "usage: " + fs::path(converter.program).filename().string() + " ";
    for (const auto& arguments : commandLines)
    {
        SCOPED_TRACE(arguments.size());
        const support::TempFolder work("usage-");
        const Run run = RunIn(converter, arguments, work.path());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError.rfind(usage, 0), 0u) << run.standardError;
        EXPECT_TRUE(Snapshot(work.path()).empty());
    }
}

// Links planted at the OBJ and MTL paths are replaced by the new files; one planted at the
// log is refused, and the reason goes to the log in the working folder. No link's target
// changes.
inline void ExpectNoFileWrittenThroughALink(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    const support::TempFolder work("links-");
    for (const char* folder : {"out", "cwd", "victims"})
        fs::create_directory(work.pathOf(folder));
    const std::string out = work.pathOf("out") + "/";
    const std::string victims = work.pathOf("victims") + "/";
    for (const char* name : {"obj", "mtl", "log"})
        WriteText(victims + name, std::string("victim ") + name);
    fs::create_symlink(victims + "obj", out + "model.obj");
    fs::create_symlink(victims + "mtl", out + "model.mtl");
    fs::create_symlink(victims + "log", out + "error_log.txt");

    Run run = RunIn(converter, {"x", converter.fixture, out + "model.obj"}, work.pathOf("cwd"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "model.obj")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "model.mtl")));
    EXPECT_EQ(ReadText(out + "model.obj").rfind("# Generated By Quorin Studio", 0), 0u);

    const std::string missing = work.pathOf("missing") + converter.extension;
    run = RunIn(converter, {"x", missing, out + "other.obj"}, work.pathOf("cwd"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(out + "error_log.txt"));
    EXPECT_NE(ReadText(work.pathOf("cwd") + "/error_log.txt")
                  .find("cannot read \"" + missing + "\": no such file\n"),
              std::string::npos);
    for (const char* name : {"obj", "mtl", "log"})
        EXPECT_EQ(ReadText(victims + name), std::string("victim ") + name) << name;

    // A device, pipe or socket where the OBJ or MTL file goes is refused before anything is
    // made, and stays what it was. A device node can be made by root only.
    const std::string planted = work.pathOf("planted") + "/";
    fs::create_directory(planted);
    ASSERT_EQ(::mkfifo((planted + "pipe.obj").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((planted + "pipe-mtl.mtl").c_str(), 0600), 0);
    const bool deviceMade =
        ::mknod((planted + "null.obj").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const auto before = Snapshot(planted);
    for (const char* output : {"pipe.obj", "pipe-mtl.obj", "null.obj"})
    {
        if (std::string(output) == "null.obj" && !deviceMade)
            continue;
        SCOPED_TRACE(output);
        run = RunIn(converter, {"x", converter.fixture, planted + output}, work.pathOf("cwd"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.standardError.find(": it is not a regular file"), std::string::npos)
            << run.standardError;
        auto after = Snapshot(planted);
        EXPECT_NE(after["error_log.txt"].find(": it is not a regular file\n"), std::string::npos);
        after.erase("error_log.txt");
        EXPECT_EQ(after, before);
        fs::remove(planted + "error_log.txt");
    }
}

// An output that names no file, or that an OBJ or MTL line could not name as it is: empty,
// ending in '/', "." or "..", or holding a line break or another control character. Refused
// before anything is made, with the reason on standard error and in the error log beside it
// (in the working folder when that folder does not exist or there is none). No hidden ".obj"
// or ".mtl", no texture folder, nothing else. An existing folder named without the '/' still
// gets ".obj" added.
inline void ExpectOutputsWithoutAFileNameRefused(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    const auto folderReason = [](const std::string& output)
    { return "the output \"" + output + "\" names a folder, not a file"; };
    const auto controlReason = [](const std::string& shown)
    {
        return "the output \"" + shown +
               "\" holds a line break or another control character, which no OBJ or MTL line "
               "can name";
    };
    struct Case
    {
        std::string output; // the argument, relative to the working folder
        const char* log;    // where the reason goes, relative to the working folder
        // The reason, given the output made absolute with its control characters escaped.
        std::function<std::string(const std::string&)> reason;
    };
    const Case cases[] = {
        {"out/", "out/error_log.txt", folderReason},
        {"out/.", "out/error_log.txt", folderReason},
        {"out/..", "out/error_log.txt", folderReason},
        {".", "error_log.txt", folderReason},
        {"missing/", "error_log.txt", folderReason},
        {"", "error_log.txt", [](const std::string&) { return "no output path was given"; }},
        {"a\nb.obj", "error_log.txt", controlReason},
        {"out/a\rb", "out/error_log.txt", controlReason},
        {"tab\there/m.obj", "error_log.txt", controlReason},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.output);
        const support::TempFolder work("nameless-");
        fs::create_directory(work.pathOf("out"));
        const auto before = Snapshot(work.path());

        const Run run = RunIn(converter, {"x", converter.fixture, c.output}, work.path());
        EXPECT_EQ(run.exitCode, 0);
        std::string shown = fs::canonical(work.path()).string() + "/" + c.output;
        for (const auto& [control, escape] :
             {std::pair{"\n", "\\n"}, std::pair{"\r", "\\r"}, std::pair{"\t", "\\t"}})
            shown = std::regex_replace(shown, std::regex(control), escape);
        const std::string line =
            "cannot convert \"" + converter.fixture + "\": " + c.reason(shown) + "\n";
        EXPECT_EQ(run.standardError, line);
        auto after = Snapshot(work.path());
        EXPECT_EQ(after[c.log], "file " + line);
        after.erase(c.log);
        EXPECT_EQ(after, before);
    }

    const support::TempFolder work("folder-output-");
    fs::create_directory(work.pathOf("out"));
    const Run run = RunIn(converter, {"x", converter.fixture, "out"}, work.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadText(work.pathOf("out.obj")).rfind("# Generated By Quorin Studio", 0), 0u)
        << run.standardError;
    EXPECT_TRUE(fs::is_regular_file(work.pathOf("out.mtl")));
    EXPECT_TRUE(fs::is_empty(work.pathOf("out")));

    // A name as long as the file system takes, though the temporary beside it would not be.
    const std::string longName = std::string(246, 'n') + ".obj";
    const Run longRun = RunIn(converter, {"x", converter.fixture, longName}, work.pathOf("out"));
    EXPECT_EQ(longRun.exitCode, 0);
    EXPECT_EQ(longRun.standardError.find("cannot"), std::string::npos) << longRun.standardError;
    const std::string longOutput = work.pathOf("out") + "/" + longName;
    EXPECT_EQ(ReadText(longOutput).rfind("# Generated By Quorin Studio", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(fs::path(longOutput).replace_extension(".mtl")));
}

// Inputs that are no regular file. A good model through a pipe (named by a link, as a process
// substitution names one, with the converter's extension) converts to the same files as from
// disk: it is read once. A link to /dev/zero is read no further than the expansion budget and
// refused with that reason, naming the input, nothing written; the child runs under an
// address-space limit a little above the budget, so a reader that does not stop fails here
// instead of filling the machine. The sanitizer build skips that case: its shadow memory
// cannot run under such a limit.
inline void ExpectInputsThatAreNoRegularFileRead(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    const support::TempFolder work("streams-");
    const std::string output = work.pathOf("out.obj");
    const std::string mtl = work.pathOf("out.mtl");
    {
        SCOPED_TRACE("a pipe");
        // The same input path both times, so that nothing derived from it differs.
        const std::string input = work.pathOf("model" + converter.extension);
        for (const std::string& companion : converter.besideFixture)
            fs::copy_file(companion, work.pathOf(fs::path(companion).filename().string()));
        fs::copy_file(converter.fixture, input);
        Run run = RunIn(converter, {"x", input, output}, work.path());
        ASSERT_EQ(run.exitCode, 0);
        const std::string fromDisk = WithoutUuids(ReadText(output));
        const std::string mtlFromDisk = WithoutUuids(ReadText(mtl));
        ASSERT_FALSE(fromDisk.empty()) << run.standardError;
        for (const std::string& written : {input, output, mtl})
            fs::remove(written);

        {
            const support::test::FedPipe pipe(ReadText(converter.fixture));
            fs::create_symlink(pipe.path(), input);
            run = RunIn(converter, {"x", input, output}, work.path());
        }
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.standardError.find("cannot"), std::string::npos) << run.standardError;
        EXPECT_EQ(WithoutUuids(ReadText(output)), fromDisk);
        EXPECT_EQ(WithoutUuids(ReadText(mtl)), mtlFromDisk);
        for (const std::string& written : {input, output, mtl})
            fs::remove(written);
    }
#ifdef QUORIN_TEST_UNDER_ASAN
    GTEST_SKIP()
        << "an endless device is read under an address-space limit in the plain build only";
#else
    {
        SCOPED_TRACE("a link to /dev/zero");
        const std::string input = work.pathOf("endless" + converter.extension);
        fs::create_symlink("/dev/zero", input);
        const auto before = Snapshot(work.path());

        constexpr rlim_t kAddressSpace = rlim_t{3} << 30;
        rlimit old = {};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
        rlimit capped = old;
        capped.rlim_cur = std::min(old.rlim_max, kAddressSpace);
        // The child inherits the limit; the test's own process is far below it.
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
        const Run run = RunIn(converter, {"x", input, output}, work.path());
        ::setrlimit(RLIMIT_AS, &old);

        EXPECT_EQ(run.exitCode, 0);
        const std::string line = "cannot read \"" + input + "\": " +
                                 support::stream_too_long_reason(support::kExpansionBudget) + "\n";
        EXPECT_NE(run.standardError.find(line), std::string::npos) << run.standardError;
        auto after = Snapshot(work.path());
        EXPECT_NE(after["error_log.txt"].find(line), std::string::npos);
        after.erase("error_log.txt");
        EXPECT_EQ(after, before);
        // The largest child of this test so far, in KiB: the budget and a little more.
        rusage usage = {};
        ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
        EXPECT_LT(static_cast<std::uint64_t>(usage.ru_maxrss) << 10,
                  support::kExpansionBudget + support::kExpansionBudget / 4);
    }
#endif
}

// A program started without standard input, output or error (a shell's `<&- >&- 2>&-`, a daemon)
// writes the same OBJ and MTL files as one started with them: nothing meant for a standard
// stream lands in a file it opens. An output its user made private stays private when it is
// replaced; a new one gets the umask's mode.
inline void ExpectOutputsToStayTheirOwn(const ConverterUnderTest& converter)
{
    using namespace converter_safety;
    const support::TempFolder work("own-outputs-");
    for (const std::string& companion : converter.besideFixture)
        fs::copy_file(companion, work.pathOf(fs::path(companion).filename().string()));
    const std::string input = work.pathOf("model" + converter.extension);
    fs::copy_file(converter.fixture, input);
    const auto converted = [&](const std::string& name, unsigned closedStreams)
    {
        const std::string folder = work.pathOf(name);
        fs::create_directory(folder);
        RunIn(converter, {"x", input, folder + "/model.obj"}, work.path(), 0, closedStreams);
        // Texture lines name the folder: the same in every run.
        std::map<std::string, std::string> outputs;
        for (auto [entry, text] : Snapshot(folder))
        {
            for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
                text.replace(at, folder.size(), "<folder>");
            outputs[entry] = WithoutUuids(text);
        }
        return outputs;
    };
    const auto expected = converted("open", 0);
    ASSERT_EQ(expected.count("model.obj"), 1u);
    for (const unsigned closed : {0b100u, 0b110u, 0b111u, 0b001u})
    {
        SCOPED_TRACE("closed streams " + std::to_string(closed));
        EXPECT_EQ(converted("closed-" + std::to_string(closed), closed), expected);
    }

    const mode_t umask = ::umask(022);
    ::umask(umask);
    const std::string folder = work.pathOf("modes");
    fs::create_directory(folder);
    const std::string obj = folder + "/model.obj", mtl = folder + "/model.mtl";
    const auto modeOf = [](const std::string& path)
    {
        struct stat info = {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    };
    RunIn(converter, {"x", input, obj}, work.path());
    EXPECT_EQ(modeOf(obj), 0666 & ~umask);
    EXPECT_EQ(modeOf(mtl), 0666 & ~umask);
    ASSERT_EQ(::chmod(obj.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(mtl.c_str(), 0640), 0);
    WriteText(obj, "older OBJ\n");
    RunIn(converter, {"x", input, obj}, work.path());
    EXPECT_NE(ReadText(obj), "older OBJ\n");
    EXPECT_EQ(modeOf(obj), 0600u);
    EXPECT_EQ(modeOf(mtl), 0640u);

    // New outputs, and the error log of a failed run, get what the system gives any new file in
    // their folder, as touch's gets it: a default ACL with the users it names in place of the
    // umask, a set-group folder's group.
    const bool root = ::geteuid() == 0;
    const auto accessText = [](const std::string& path)
    {
        const std::optional<support::FileAccess> access = support::access_of_path(path);
        return access ? access->text() : "none";
    };
    for (const mode_t mask : {022u, 077u})
        for (const bool setGroup : {false, true})
        {
            if (setGroup && !root)
                continue; // the folder's group must be one this process is not in
            const std::string where = work.pathOf(
                (setGroup ? "set-group-0" : "default-acl-0") + std::to_string(mask / 0100) +
                std::to_string(mask / 010 % 010) + std::to_string(mask % 010));
            fs::create_directory(where);
            if (setGroup)
            {
                ASSERT_EQ(::chown(where.c_str(), static_cast<uid_t>(-1), 8765), 0);
                ASSERT_EQ(::chmod(where.c_str(), 02777 & ~mask), 0);
            }
            else
            {
                if (support::test::set_acl(where, ACL_TYPE_DEFAULT,
                                           "u::rwx,u:4321:rw-,g::r-x,m::rwx,o::---") != 0)
                    continue; // the file system keeps no ACLs
            }
            const mode_t older = ::umask(mask);
            RunIn(converter, {"x", input, where + "/model.obj"}, work.path());
            RunIn(converter,
                  {"x", work.pathOf("missing" + converter.extension), where + "/none.obj"},
                  work.path());
            const int touched =
                ::open((where + "/touched").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ::umask(older);
            ::close(touched);
            SCOPED_TRACE(where);
            const std::string expected = accessText(where + "/touched");
            for (const char* name : {"model.obj", "model.mtl", "error_log.txt"})
                EXPECT_EQ(accessText(where + "/" + name), expected) << name;
        }

    // Whatever the umask takes from the owner, a replaced output keeps its mode and stays its
    // owner's to read. Root opens any file whatever its bits, so as root the run is another
    // user's, where that user can reach the program (a build in a folder only root may enter
    // leaves the run root's, which shows only that the modes are kept).
    const std::string theirs = work.pathOf("theirs");
    fs::create_directory(theirs);
    std::vector<std::string> command = {converter.program, "x", input, theirs + "/model.obj"};
    uid_t user = ::geteuid();
    gid_t group = ::getegid();
    if (root)
    {
        ASSERT_EQ(::chmod(work.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(input.c_str(), 0644), 0);
        const std::vector<std::string> asSomeone = {"/usr/bin/setpriv", "--reuid=4321",
                                                    "--regid=4321", "--clear-groups", "--"};
        std::vector<std::string> reachable = asSomeone;
        reachable.insert(reachable.end(), {"/usr/bin/test", "-x", converter.program});
        if (RunProgram(reachable) == 0)
        {
            user = group = 4321;
            command.insert(command.begin(), asSomeone.begin(), asSomeone.end());
        }
        else
            std::fprintf(stderr, "user 4321 cannot reach %s: the umask run is root's\n",
                         converter.program.c_str());
        ASSERT_EQ(::chown(theirs.c_str(), user, group), 0);
    }
    for (const char* name : {"/model.obj", "/model.mtl"})
    {
        WriteText(theirs + name, "older\n");
        ASSERT_EQ(::chmod((theirs + name).c_str(), 0600), 0);
        ASSERT_EQ(::chown((theirs + name).c_str(), user, group), 0);
    }
    const mode_t older = ::umask(0400);
    ProgramRedirects redirects;
    redirects.workingFolder = theirs;
    const int exitCode = RunProgram(command, redirects);
    ::umask(older);
    EXPECT_EQ(exitCode, 0);
    for (const char* name : {"/model.obj", "/model.mtl"})
    {
        EXPECT_EQ(modeOf(theirs + name), 0600u) << name;
        EXPECT_NE(ReadText(theirs + name), "older\n") << name;
    }
}

// A conversion stopped by SIGINT, SIGTERM or SIGHUP, or by any other signal that ends a process
// by default and that the environment may send (SIGQUIT, SIGPIPE, SIGXCPU), while it writes its
// output ends as the signal would and leaves every file as it was: no temporary, the older OBJ
// and MTL files byte for byte. largeInput(scale) gives an input that the converter takes a while to
// write; the signal goes as soon as the first temporary appears, and should the conversion be done
// by then, a larger input is tried.
inline void
ExpectAnInterruptedConversionToLeaveNothing(const ConverterUnderTest& converter,
                                            const std::function<std::string(int scale)>& largeInput)
{
    using namespace converter_safety;
    // No core file from the signals whose default action leaves one.
    rlimit savedCore = {};
    ::getrlimit(RLIMIT_CORE, &savedCore);
    const rlimit noCore = {0, savedCore.rlim_max};
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU})
    {
        SCOPED_TRACE(strsignal(signalNumber));
        const support::TempFolder work("interrupted-");
        const std::string out = work.pathOf("out");
        fs::create_directory(out);
        const std::string output = out + "/model.obj";
        const std::string mtl = out + "/model.mtl";
        WriteText(output, "older OBJ\n");
        WriteText(mtl, "older MTL\n");
        const auto before = Snapshot(out);
        bool stoppedWhileWriting = false;
        for (int scale = 1; scale <= 16 && !stoppedWhileWriting; scale *= 2)
        {
            const std::string input = largeInput(scale);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);

            ProgramRedirects redirects;
            redirects.standardError = work.pathOf("stderr.txt");
            pid_t child = StartProgram({converter.program, "x", input, output}, redirects);
            ASSERT_GT(child, 0);

            // Wait for the first hidden file in the output folder: the writer has begun.
            bool begun = false;
            alignas(inotify_event) char events[4096];
            pollfd waiting = {watch, POLLIN, 0};
            while (!begun && ::poll(&waiting, 1, 100) >= 0)
            {
                if ((waiting.revents & POLLIN) != 0)
                {
                    const ssize_t got = ::read(watch, events, sizeof events);
                    for (ssize_t at = 0; at < got;)
                    {
                        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                        if (event->len > 0 && event->name[0] == '.')
                            begun = true;
                        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
                else if (::waitpid(child, nullptr, WNOHANG) == child)
                {
                    child = 0; // ended without writing anything
                    break;
                }
            }
            ::close(watch);
            ASSERT_NE(child, 0) << ReadText(work.pathOf("stderr.txt"));
            ::kill(child, signalNumber);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (WIFSIGNALED(status))
            {
                EXPECT_EQ(WTERMSIG(status), signalNumber);
                stoppedWhileWriting = true;
            }
            else
            {
                // Done before the signal came: the output is whole; put the older one back.
                EXPECT_EQ(ReadText(output).rfind("# Generated By Quorin Studio", 0), 0u);
                WriteText(output, "older OBJ\n");
                WriteText(mtl, "older MTL\n");
            }
            EXPECT_EQ(Snapshot(out), before);
        }
        EXPECT_TRUE(stoppedWhileWriting) << "every conversion ended before the signal";
    }
    ::setrlimit(RLIMIT_CORE, &savedCore);
}

} // namespace quorin::test
