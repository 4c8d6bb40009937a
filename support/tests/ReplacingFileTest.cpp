/*
 * Exercises the writing of output files through a temporary beside the target, which takes the
 * target's name only at commit, along with appends, interrupt cleanup and path comparison. The
 * tests share a fixture that gives each one a fresh folder and a sorted listing of it, so a
 * leftover temporary shows up as an extra name. Tests of signals and size limits do their work in
 * a forked child, because the signal or limit would otherwise hit the test program itself. The
 * parent waits for the child, then judges its wait status and what is left in the folder.
 */
#include "support/ReplacingFile.h"
#include "support/InterruptCleanup.h"
#include "support/SameFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using support::test::read_text;

namespace
{

class FileWriting : public ::testing::Test
{
protected:
    std::string pathOf(const std::string& name) const { return m_folder.path() + "/" + name; }
    // Everything in the folder but the names given, so leftovers show.
    std::vector<std::string> names() const
    {
        // The iterator does not go into subfolders, so a folder counts as one name and files
        // inside it do not show.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
            found.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting lets tests compare the result with a fixed list.
        std::sort(found.begin(), found.end());
        return found;
    }

    support::TempFolder m_folder{"support-write-"};
};

} // namespace

TEST_F(FileWriting, AWholeFileAppearsOnlyWhenCommitted)
{
    const std::string path = pathOf("out.txt");
    std::ofstream(path) << "older text";
    support::ReplacingFile file;
    ASSERT_TRUE(file.open(path));
    file.append("new ");
    // Text put straight into the buffer must land after the text from append, giving "new text" at
    // the commit.
    file.file().buffer().append("text");
    file.file().flush();
    EXPECT_EQ(read_text(path), "older text");
    // The two names are out.txt and the temporary, which already holds the flushed text.
    EXPECT_EQ(names().size(), 2u);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_text(path), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});

    // Discarded, or dropped without a commit: the older file stays and no temporary is left.
    ASSERT_TRUE(file.open(path));
    // The object was opened again after its commit, so this also covers reuse for a second round.
    file.append("lost");
    file.discard();
    {
        support::ReplacingFile dropped;
        ASSERT_TRUE(dropped.open(path));
        dropped.append("lost too");
    }
    EXPECT_EQ(read_text(path), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

TEST_F(FileWriting, APlantedLinkIsReplacedAndItsTargetKept)
{
    const std::string victim = pathOf("victim.txt");
    std::ofstream(victim) << "keep me";
    ASSERT_EQ(::symlink(victim.c_str(), pathOf("out.txt").c_str()), 0);
    ASSERT_TRUE(support::replace_file(pathOf("out.txt"), "written"));
    EXPECT_EQ(read_text(victim), "keep me");
    // lstat looks at the name itself; stat would follow a link left in place and report the
    // regular file behind it.
    struct stat info;
    ASSERT_EQ(::lstat(pathOf("out.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(read_text(pathOf("out.txt")), "written");
}

TEST_F(FileWriting, FailuresLeaveTheTargetAndSayWhy)
{
    int error = 0;
    // The parent folder does not exist, so no temporary can be made beside the target.
    EXPECT_FALSE(support::replace_file(pathOf("missing/out.txt"), "x", &error));
    EXPECT_EQ(error, ENOENT);
    ASSERT_TRUE(std::filesystem::create_directory(pathOf("folder")));
    EXPECT_FALSE(support::replace_file(pathOf("folder"), "x", &error));
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("folder")));
    // The failed attempt on the folder must also clear away its own temporary, if it made one.
    EXPECT_EQ(names(), (std::vector<std::string>{"folder"}));

    // A commit without an open must fail and still give a nonzero error.
    support::ReplacingFile never;
    EXPECT_FALSE(never.commit());
    EXPECT_NE(never.error(), 0);
}

TEST_F(FileWriting, ADevicePipeOrSocketIsNeverReplaced)
{
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    int error = 0;
    // A plain rename would replace the pipe without complaint, so the refusal has to come from a
    // check of the target's type.
    EXPECT_FALSE(support::replace_file(pathOf("fifo"), "x", &error));
    EXPECT_EQ(error, support::kNotARegularFile);
    EXPECT_STREQ(support::error_text(error), "it is not a regular file");
    struct stat info;
    ASSERT_EQ(::lstat(pathOf("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(names(), std::vector<std::string>{"fifo"});
    EXPECT_EQ(support::replacement_problem("/dev/null"), support::kNotARegularFile);
    EXPECT_EQ(support::replacement_problem(pathOf(".")), EISDIR);
    // A name with nothing behind it is no obstacle, so the answer is 0.
    EXPECT_EQ(support::replacement_problem(pathOf("none")), 0);
}

TEST_F(FileWriting, ANameTheFileSystemTakesIsWrittenHoweverLong)
{
    // 255 bytes, the longest name; the temporary beside it must be shortened to be made at all.
    // The two-byte letters show that a name is never cut inside a character.
    for (const std::string& name : {std::string(255, 'n'), std::string(250, 'n') + ".obj",
                                    std::string(239, 'n') + "\xc3\xa9" + std::string(14, 'n')})
    {
        // The last name is 239 + 2 + 14 = 255 bytes, with its two-byte letter at offsets 239 and
        // 240, near where a suffix for the temporary would force a cut.
        const std::string path = pathOf(name);
        ASSERT_TRUE(support::replace_file(path, "long")) << name.size();
        EXPECT_EQ(read_text(path), "long");
        // Removing each output means the final check for an empty folder covers the temporaries of
        // all the names.
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(names().empty());
}

TEST_F(FileWriting, FilesCommittedTogetherAllTakeTheirPlacesOrNone)
{
    const std::string kept = pathOf("kept.mtl");
    std::ofstream(kept) << "older";
    const std::string elsewhere = pathOf("elsewhere.png");
    std::ofstream(elsewhere) << "the user's";
    ASSERT_EQ(::symlink(elsewhere.c_str(), pathOf("link.png").c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(pathOf("folder.obj")));
    // This listing is taken before any commit and is the state that each failed group must
    // restore.
    const auto before = names();

    // The last one fails: every earlier one, swapped or new, is taken back.
    for (const std::string last : {"folder.obj", "missing/x.obj"})
    {
        support::ReplacingFile first, second, third, fourth;
        // The three good files cover an existing regular file, a link, and a name that does not
        // exist yet.
        ASSERT_TRUE(first.open(kept));
        ASSERT_TRUE(second.open(pathOf("link.png")));
        ASSERT_TRUE(third.open(pathOf("new.txt")));
        first.append("new mtl");
        second.append("new png");
        third.append("new text");
        // The result is ignored on purpose: the open or the commit may be what fails for this
        // target, and the group must report this file either way.
        fourth.open(pathOf(last));
        support::ReplacingFile* files[] = {&first, &second, &third, &fourth};
        support::ReplacingFile* failed = nullptr;
        EXPECT_FALSE(support::ReplacingFile::commit_together(files, &failed)) << last;
        EXPECT_EQ(failed, &fourth);
        EXPECT_EQ(read_text(kept), "older");
        EXPECT_EQ(read_text(elsewhere), "the user's");
        // The link itself must be back with its old target, not merely a file with the same
        // contents.
        EXPECT_EQ(std::filesystem::read_symlink(pathOf("link.png")), elsewhere);
        EXPECT_EQ(names(), before) << last;
    }

    // The same kinds of target without a bad one: now both changes stay, and the link gives way to
    // a regular file while the file it pointed to is untouched.
    support::ReplacingFile first, second;
    ASSERT_TRUE(first.open(kept));
    ASSERT_TRUE(second.open(pathOf("link.png")));
    first.append("new mtl");
    second.append("new png");
    support::ReplacingFile* files[] = {&first, &second};
    ASSERT_TRUE(support::ReplacingFile::commit_together(files));
    EXPECT_EQ(read_text(kept), "new mtl");
    EXPECT_EQ(read_text(pathOf("link.png")), "new png");
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(pathOf("link.png"))));
    EXPECT_EQ(read_text(elsewhere), "the user's");
}

namespace
{

// Runs work in a child that is sent SIGTERM once it says it is ready (a byte on the pipe);
// returns the child's wait status.
template <typename Work> int statusOfInterruptedChild(Work work)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(ready[0]);
        // The child gets the write end to report on. If work returns, the child leaves through
        // _exit, so it never unwinds into the copy of the fixture and removes the folder that the
        // parent is about to inspect.
        work(ready[1]);
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end, so a child that dies before reporting gives end of
    // file here and not an endless wait; no signal is sent then.
    const bool said = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (said)
        ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST_F(FileWriting, AnInterruptedRunLeavesNoTemporaryAndNoFolderItMade)
{
    const std::string older = pathOf("out.obj");
    std::ofstream(older) << "older";
    const int status = statusOfInterruptedChild(
        [&](int ready)
        {
            std::filesystem::create_directory(pathOf("made"));
            support::remove_on_interrupt(pathOf("made"), support::Removal::Folder);
            support::ReplacingFile obj, inside;
            obj.open(older);
            inside.open(pathOf("made/inside.png"));
            // 1 << 21 is 2,097,152 bytes.
            obj.append(std::string(1 << 21, 'v')); // past the buffer: some of it is on disk
            // This commits the inner file and not the ReplacingFile, so out.obj must still read
            // "older" afterwards.
            obj.file().commit();
            (void)!::write(ready, "x", 1);
            // The loop never ends, so no destructor runs in the child and any cleanup the parent
            // sees was done on the signal.
            for (;;)
                ::pause();
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_text(older), "older");
    // The folder "made" can only be gone if the temporary inside it was removed too.
    EXPECT_EQ(names(), std::vector<std::string>{"out.obj"});
}

TEST_F(FileWriting, AHandlerThatWasThereFirstStillRunsOnceTheListIsDone)
{
    const int status = statusOfInterruptedChild(
        [&](int ready)
        {
            struct sigaction own = {};
            // _exit ends the process at once, so code 7 together with an empty folder proves that
            // the temporary was removed before this handler ran.
            own.sa_handler = [](int) { ::_exit(7); };
            ::sigaction(SIGTERM, &own, nullptr);
            support::ReplacingFile obj;
            // The other handler must be set before this open, which lists the temporary and puts
            // the cleanup handler in place.
            obj.open(pathOf("out.obj"));
            (void)!::write(ready, "x", 1);
            for (;;)
                ::pause();
        });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(names().empty());
}

namespace
{
// A signal handler must be a plain function, so the lambda below cannot capture the handler it
// calls and reads it from here.
void (*g_listInTheLibrary)(int) = nullptr;
}

// A shared library with a copy of the list of its own: its handler calls the one it found, ours,
// and ours, put in place again at a later listing, calls it. The signal still ends the process.
TEST_F(FileWriting, TwoListsThatCallEachOtherStillEndTheProcess)
{
    const int status = statusOfInterruptedChild(
        [&](int ready)
        {
            support::ReplacingFile first, second;
            first.open(pathOf("first.obj"));
            struct sigaction ours = {};
            ::sigaction(SIGTERM, nullptr, &ours);
            g_listInTheLibrary = ours.sa_handler;
            struct sigaction library = {};
            library.sa_handler = [](int signalNumber) { g_listInTheLibrary(signalNumber); };
            ::sigaction(SIGTERM, &library, nullptr);
            // This listing comes after the library's handler, which closes the circle: each
            // handler now has the other as the one to call. Unbroken, the calls would recurse
            // until the stack ran out, and the child would not end by SIGTERM.
            second.open(pathOf("second.obj"));
            (void)!::write(ready, "x", 1);
            for (;;)
                ::pause();
        });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(names().empty());
}

TEST_F(FileWriting, ASignalWaitsWhileOutputsAreBeingPutInPlace)
{
    const std::string marker = pathOf("finished");
    const int status = statusOfInterruptedChild(
        [&](int ready)
        {
            support::ReplacingFile obj;
            obj.open(pathOf("out.obj"));
            obj.append("whole");
            // Declared after obj and so destroyed before it; the signal held back takes effect at
            // the end of the scope, after the commit and the marker.
            const support::InterruptsDeferred deferred;
            // Blocked until the wait below, so that it cannot come before it.
            sigset_t term, others;
            // With SIGTERM blocked before the ready byte is sent, an early signal stays pending.
            // sigsuspend then restores the old mask and waits in one step, so the signal cannot
            // slip in between and leave the child waiting for good.
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            ::sigprocmask(SIG_BLOCK, &term, &others);
            (void)!::write(ready, "x", 1);
            // Back from the handler once the signal came; it must wait for the scope's end.
            ::sigsuspend(&others);
            if (obj.commit())
                std::ofstream(marker) << "yes";
        });
    // Had the signal been lost, the child would have returned from the lambda and exited with 0.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(read_text(pathOf("out.obj")), "whole");
    EXPECT_EQ(read_text(marker), "yes");
    EXPECT_EQ(names(), (std::vector<std::string>{"finished", "out.obj"}));
}

TEST_F(FileWriting, AppendsGoOnlyIntoRegularFiles)
{
    const std::string log = pathOf("log.txt");
    ASSERT_TRUE(support::append_to_file(log, "one\n"));
    ASSERT_TRUE(support::append_to_file(log, "two\n"));
    EXPECT_EQ(read_text(log), "one\ntwo\n");

    const std::string victim = pathOf("victim.txt");
    std::ofstream(victim) << "keep me";
    ASSERT_EQ(::symlink(victim.c_str(), pathOf("link.txt").c_str()), 0);
    // An append that followed this link would create the file "nowhere", which the last check
    // looks for.
    ASSERT_EQ(::symlink(pathOf("nowhere").c_str(), pathOf("dangling.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        int error;
    } cases[] = {{"link.txt", ELOOP}, {"dangling.txt", ELOOP}, {"fifo", EINVAL}, {".", EISDIR}};
    // Each target must fail with its own error, and links are refused whether or not they lead to
    // a file.
    for (const Case& c : cases)
    {
        int error = 0;
        EXPECT_FALSE(support::append_to_file(pathOf(c.name), "x", &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(read_text(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(pathOf("nowhere")));
}

// A full disk, as a file-size limit makes it: a line that cannot go in whole leaves no file that
// the append made and an older file byte for byte (a write that got part of the line in is cut
// back); a line that fits goes in whole. Interrupted, SIGTERM comes in the middle of the write
// (the limit's own signal raises it): the same must hold, and the signal still ends the child.
TEST_F(FileWriting, AnAppendGoesInWholeOrNotAtAll)
{
    const std::string log = pathOf("log.txt");
    // The line is 18 bytes and "older\n" is 6, so a limit of 10 leaves room for 4 bytes of it, a
    // limit of 6 for none, and 1000 for the full 24.
    const std::string line = "a line of the log\n";
    struct Case
    {
        const char* what;
        const char* older; // none: no file before
        rlim_t limit;
        bool interrupted;
        bool fits;
    };
    const Case cases[] = {
        {"new, no room", nullptr, 4, false, false},
        {"new, room", nullptr, 1000, false, true},
        {"older, room for part", "older\n", 10, false, false},
        {"older, no room", "older\n", 6, false, false},
        {"older, room", "older\n", 1000, false, true},
        {"new, interrupted", nullptr, 4, true, false},
        {"older, interrupted after part", "older\n", 10, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, since the cases without an older file need the name
        // to be free; an absent file is no error.
        std::filesystem::remove(log);
        if (c.older)
            std::ofstream(log) << c.older;
        // Each case has its own child, as the size limit and signal settings apply to a whole
        // process.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::signal(SIGTERM, SIG_DFL);
            // A write that starts at the limit raises SIGXFSZ, whose default action would kill the
            // child.
            if (c.interrupted)
                ::signal(SIGXFSZ, [](int) { ::raise(SIGTERM); });
            else
                ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int error = 0;
            // The exit code carries the result to the parent: 0 for written, 1 for a failure with
            // EFBIG, 2 for any other error.
            const bool written = support::append_to_file(log, line, &error);
            ::_exit(written ? 0 : error == EFBIG ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.interrupted)
        {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
        }
        else
        {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.fits ? 0 : 1);
        }
        const std::string older = c.older ? c.older : "";
        // A log must exist afterwards if there was one before or the line fitted; otherwise the
        // folder must be empty.
        if (c.older || c.fits)
        {
            EXPECT_EQ(read_text(log), c.fits ? older + line : older);
            EXPECT_EQ(names(), std::vector<std::string>{"log.txt"});
        }
        else
            EXPECT_TRUE(names().empty());
    }
}

TEST_F(FileWriting, SameFileWhateverTheSpelling)
{
    ASSERT_TRUE(std::filesystem::create_directory(pathOf("sub")));
    const std::string model = pathOf("model.dae");
    std::ofstream(model) << "<COLLADA/>";
    // Same contents as the model but a separate file, so a comparison by contents would wrongly
    // match them.
    std::ofstream(pathOf("other.dae")) << "<COLLADA/>";
    ASSERT_EQ(::symlink(model.c_str(), pathOf("sub/link.dae").c_str()), 0);
    // A hard link is a second name for the same file, which no comparison of path text could find.
    ASSERT_EQ(::link(model.c_str(), pathOf("hard.dae").c_str()), 0);
    struct Case
    {
        std::string other;
        bool same;
    } cases[] = {
        {model, true},
        {pathOf("sub/../model.dae"), true},
        {pathOf("./model.dae"), true},
        {pathOf("sub/link.dae"), true},
        {pathOf("hard.dae"), true},
        {pathOf("other.dae"), false},
        {pathOf("model.obj"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(support::names_same_file(model, c.other), c.same) << c.other;

    // Neither exists: the same place however it is spelled.
    EXPECT_TRUE(support::names_same_file(pathOf("gone.dae"), pathOf("sub/../gone.dae")));
    EXPECT_FALSE(support::names_same_file(pathOf("gone.dae"), pathOf("gone.obj")));
    // Relative to the working folder, as a user types it.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so both answers are stored and the old
    // folder is restored before they are checked. From "sub", "gone.dae" means sub/gone.dae and
    // "../gone.dae" means the one beside "sub".
    std::filesystem::current_path(pathOf("sub"));
    const bool relative = support::names_same_file("gone.dae", pathOf("sub/gone.dae"));
    const bool parent = support::names_same_file("../gone.dae", pathOf("gone.dae"));
    std::filesystem::current_path(before);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(parent);
}
