// Brenlow run as a child process in a private folder.
#include "core/tests/support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

TEST(Brenlow, TwoArgumentsEndAtOnceWithoutFiles)
{
    support::TempFolder folder;
    const std::string obj = folder.pathOf("out.obj");
    quorin::test::ProgramRedirects inFolder;
    inFolder.workingFolder = folder.path();
    EXPECT_EQ(quorin::test::RunProgram({QUORIN_BRENLOW_PROGRAM, "x", "in.sldprt"}, inFolder), 0);
    EXPECT_EQ(quorin::test::RunProgram({QUORIN_BRENLOW_PROGRAM, "x", obj}, inFolder), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
