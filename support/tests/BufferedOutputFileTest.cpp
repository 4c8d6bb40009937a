#include "support/BufferedOutputFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

using support::BufferedOutputFile;

namespace
{

using support::test::read_text;

} // namespace

TEST(BufferedOutputFile, WritesTruncatesAndCreatesNewFilesOnly)
{
    support::TempFolder folder("support-test-");
    const std::string path = folder.path() + "/out.txt";
    std::ofstream(path) << "an older and longer text";
    BufferedOutputFile file;
    ASSERT_TRUE(file.open(path));
    file.append("new");
    file.buffer().append(" text");
    ASSERT_TRUE(file.close());
    EXPECT_EQ(read_text(path), "new text");

    EXPECT_FALSE(file.open(path, BufferedOutputFile::Mode::CreateNew));
    EXPECT_EQ(file.error(), EEXIST);
    ASSERT_EQ(::symlink(path.c_str(), (folder.path() + "/link").c_str()), 0);
    EXPECT_FALSE(file.open(folder.path() + "/link", BufferedOutputFile::Mode::CreateNew));
    EXPECT_EQ(read_text(path), "new text");
    EXPECT_FALSE(file.open(folder.path() + "/missing/out.txt"));
    EXPECT_EQ(file.error(), ENOENT);
}

TEST(BufferedOutputFile, AFailedWriteIsKeptWithItsReason)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    BufferedOutputFile file;
    ASSERT_TRUE(file.open("/dev/full"));
    file.append("x");
    file.flush();
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.error(), ENOSPC);
    EXPECT_FALSE(file.close());
}
