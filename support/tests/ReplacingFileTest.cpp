#include "support/ReplacingFile.h"
#include "support/SameFile.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.path()))
            found.push_back(entry.path().filename().string());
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
    file.file().buffer().append("text");
    file.file().flush();
    EXPECT_EQ(read_text(path), "older text");
    EXPECT_EQ(names().size(), 2u);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read_text(path), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});

    // Discarded, or dropped without a commit: the older file stays and no temporary is left.
    ASSERT_TRUE(file.open(path));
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
    struct stat info;
    ASSERT_EQ(::lstat(pathOf("out.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(read_text(pathOf("out.txt")), "written");
}

TEST_F(FileWriting, FailuresLeaveTheTargetAndSayWhy)
{
    int error = 0;
    EXPECT_FALSE(support::replace_file(pathOf("missing/out.txt"), "x", &error));
    EXPECT_EQ(error, ENOENT);
    ASSERT_TRUE(std::filesystem::create_directory(pathOf("folder")));
    EXPECT_FALSE(support::replace_file(pathOf("folder"), "x", &error));
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("folder")));
    EXPECT_EQ(names(), (std::vector<std::string>{"folder"}));

    support::ReplacingFile never;
    EXPECT_FALSE(never.commit());
    EXPECT_NE(never.error(), 0);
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
    ASSERT_EQ(::symlink(pathOf("nowhere").c_str(), pathOf("dangling.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        int error;
    } cases[] = {{"link.txt", ELOOP}, {"dangling.txt", ELOOP}, {"fifo", EINVAL}, {".", EISDIR}};
    for (const Case& c : cases)
    {
        int error = 0;
        EXPECT_FALSE(support::append_to_file(pathOf(c.name), "x", &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(read_text(victim), "keep me");
    EXPECT_FALSE(std::filesystem::exists(pathOf("nowhere")));
}

TEST_F(FileWriting, SameFileWhateverTheSpelling)
{
    ASSERT_TRUE(std::filesystem::create_directory(pathOf("sub")));
    const std::string model = pathOf("model.dae");
    std::ofstream(model) << "<COLLADA/>";
    std::ofstream(pathOf("other.dae")) << "<COLLADA/>";
    ASSERT_EQ(::symlink(model.c_str(), pathOf("sub/link.dae").c_str()), 0);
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
    std::filesystem::current_path(pathOf("sub"));
    const bool relative = support::names_same_file("gone.dae", pathOf("sub/gone.dae"));
    const bool parent = support::names_same_file("../gone.dae", pathOf("gone.dae"));
    std::filesystem::current_path(before);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(parent);
}
