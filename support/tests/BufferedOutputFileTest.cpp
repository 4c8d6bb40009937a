/*
 * Exercises BufferedOutputFile against real files in a temporary folder, reading the results back
 * separately. The first test reuses one object through successive opens and closes, covering both
 * modes and the reasons for refused opens. The second provokes a write error by lowering a
 * process-wide limit, which it must restore before anything else writes files.
 */
#include "support/BufferedOutputFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

using support::BufferedOutputFile;

namespace
{

using support::test::read_text;

} // namespace

TEST(BufferedOutputFile, CreatesNewFilesOnlyAndAppends)
{
    support::TempFolder folder("support-test-");
    const std::string path = folder.path() + "/out.txt";
    BufferedOutputFile file;
    ASSERT_TRUE(file.open(path, BufferedOutputFile::Mode::CreateNew));
    file.append("new");
    // Text added straight to the buffer must land after what append() put there, in the same
    // output.
    file.buffer().append(" text");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(read_text(path), "new text");
    ASSERT_TRUE(file.open(path, BufferedOutputFile::Mode::Append));
    file.append(", more");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(read_text(path), "new text, more");
    // An append never makes the file: a new one is put in place whole by its caller.
    EXPECT_FALSE(file.open(folder.path() + "/new.txt", BufferedOutputFile::Mode::Append));
    EXPECT_EQ(file.error(), ENOENT);

    EXPECT_FALSE(file.open(path, BufferedOutputFile::Mode::CreateNew));
    EXPECT_EQ(file.error(), EEXIST);
    // CreateNew must also refuse a link to an existing file, and the read below shows that the
    // target was not touched.
    ASSERT_EQ(::symlink(path.c_str(), (folder.path() + "/link").c_str()), 0);
    EXPECT_FALSE(file.open(folder.path() + "/link", BufferedOutputFile::Mode::CreateNew));
    EXPECT_EQ(read_text(path), "new text, more");
    EXPECT_FALSE(
        file.open(folder.path() + "/missing/out.txt", BufferedOutputFile::Mode::CreateNew));
    EXPECT_EQ(file.error(), ENOENT);
}

TEST(BufferedOutputFile, AFailedWriteIsKeptWithItsReason)
{
    // A file-size limit makes the system refuse the write, as a full disk would.
    support::TempFolder folder("support-test-");
    BufferedOutputFile file;
    ASSERT_TRUE(file.open(folder.path() + "/out.txt", BufferedOutputFile::Mode::CreateNew));
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Just the soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    file.append("more than four bytes");
    // Writing must be forced while the limit holds, since the appended text may still be waiting
    // in the buffer.
    file.flush();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.error(), EFBIG);
    // The limit is already lifted here, yet close() must still report the earlier failure.
    EXPECT_FALSE(file.close());
}
