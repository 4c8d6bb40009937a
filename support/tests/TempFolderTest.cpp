/*
 * Checks that a temporary folder is private to its user, goes away with its contents at the end of
 * its scope, and creates only new files directly inside itself. It also covers the choice of
 * parent through TMPDIR and the handing over of a folder by move.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace support;

TEST(TempFolder, IsPrivateAndRemovedWithItsFiles)
{
    // Declared outside the block so that the path can still be checked after the folder object is
    // destroyed.
    std::string path;
    {
        TempFolder folder("support-test-");
        path = folder.path();
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        const int fd = folder.createFile("a.txt");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        ASSERT_EQ(::stat(folder.pathOf("a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempFolder, RefusesExistingFilesLinksAndPathsOutside)
{
    TempFolder folder("support-test-");
    ::close(folder.createFile("once"));
    EXPECT_THROW(folder.createFile("once"), std::system_error);

    // A planted link must not be followed.
    ASSERT_EQ(::symlink("/tmp/somewhere-else", folder.pathOf("link").c_str()), 0);
    EXPECT_THROW(folder.createFile("link"), std::system_error);

    // Names that are empty or lead elsewhere are refused as bad arguments, unlike the system
    // errors for names already taken.
    for (const char* bad : {"", "..", "../x", "sub/x"})
        EXPECT_THROW(folder.createFile(bad), std::invalid_argument) << bad;
}

TEST(TempFolder, UsesTmpdirAndMovesOwnership)
{
    TempFolder outer("support-outer-");
    ASSERT_EQ(::setenv("TMPDIR", outer.path().c_str(), 1), 0);
    TempFolder inner("inner-");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(inner.path().rfind(outer.path() + "/inner-", 0), 0u);

    // Destruction runs in reverse, so the inner folder goes before the outer one that holds it.
    TempFolder moved(std::move(inner));
    EXPECT_TRUE(inner.path().empty());
    EXPECT_TRUE(std::filesystem::exists(moved.path()));
}
