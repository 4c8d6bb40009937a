/*
 * Runs the converters' common entry point with hand-made argument lists and checks what it leaves
 * behind. Arguments go through the fixture's run helper, or straight to RunConverter where a case
 * brings its own import. The exit code is 0 even for wrong usage and failures, so success is
 * judged by the output files, standard error and error_log.txt. The working folder is process-wide
 * state: the fixture moves it into a temporary folder so that relative outputs and logs land
 * there.
 */
#include "core/QuorinConverterEntry.h"
#include "core/QuorinDocument.h"
#include "core/QuorinReader.h"
#include "core/tests/support/CoreTest.h"
#include "support/TempFolder.h"
#include "support/tests/support/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using quorin::ConverterOptions;
using quorin::RunConverter;

// A reader like the converters' own: a document for an existing file, none otherwise.
class ExistingFileReader : public CQuorinReader
{
public:
    // Only the existence of the path counts, so the tests can use a plain directory as a model.
    // The path is recorded before that check, and so is known even when the import fails.
    CQuorinDocument* Import(CQuorinString path) override
    {
        ++imports;
        lastPath = path;
        if (!std::filesystem::exists(path.ToNarrow()))
            return nullptr;
        return CQuorinDocument::Create(true);
    }
    // Lets a test show that wrong usage is refused before any import is tried.
    int imports = 0;
    CQuorinString lastPath;
};

class ConverterEntryTest : public quorin::test::CoreTest
{
protected:
    // Remembers the old working folder before leaving it. Relative output names and the fallback
    // log then resolve inside the temporary folder.
    void SetUp() override
    {
        CoreTest::SetUp();
        m_before = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    // Goes back before the member folder is destroyed with the fixture, so the process does not
    // stay in a folder that belongs to a finished test.
    void TearDown() override
    {
        std::filesystem::current_path(m_before);
        CoreTest::TearDown();
    }

    // The pointers in argv refer to the strings in arguments, which is a copy that lives until the
    // call returns. No null pointer ends the list, so the count alone bounds it.
    int run(std::vector<std::string> arguments, const ConverterOptions& options = {})
    {
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        return RunConverter(
            static_cast<int>(argv.size()), argv.data(),
            [this](const CQuorinString& input) { return reader.Import(input); }, options);
    }

    // Counts the direct entries only; what lies in subfolders is not included.
    std::size_t filesInFolder() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()));
    }

    support::TempFolder folder;
    ExistingFileReader reader;
    std::filesystem::path m_before;
};

TEST_F(ConverterEntryTest, TooFewArgumentsPrintTheUsageWithoutTouchingFiles)
{
    const std::string out = folder.pathOf("out.obj");
    ConverterOptions options;
    options.usage = "<unused> <input.dat> <output.obj>";
    // One list has the program name alone, the other lacks just the output. The usage line shows
    // the name without its folder: /bin/converter becomes converter.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/bin/converter"}, {"converter", "x", "in.dat"}})
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(arguments, options), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "usage: converter <unused> <input.dat> <output.obj>\n");
    }
    // The converter that insists on exactly three arguments refuses a fourth.
    testing::internal::CaptureStderr();
    // The input "/" exists, so the reader would accept it; only the extra argument stands in the
    // way of a conversion.
    EXPECT_EQ(run({"converter", "x", "/", out, "extra"}, {EQuorinObjWriterSetting::SketchUp, true}),
              0);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the line and leaves the rest open.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("usage: converter ", 0), 0u);
    EXPECT_EQ(reader.imports, 0);
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(ConverterEntryTest, ImportsTheSecondAndWritesTheThirdArgument)
{
    const std::string input = folder.pathOf("model.dat");
    // A directory is enough for this reader. It converts here although the next test reports a
    // folder as an error, so the entry point does not refuse a folder whose import succeeds.
    std::filesystem::create_directory(input);
    // The output name has no extension, and both .obj and .mtl files are made from it. The fifth
    // argument is accepted because these options do not ask for an exact count.
    EXPECT_EQ(run({"converter", "unused", input, folder.pathOf("result"), "ignored"}), 0);
    EXPECT_EQ(reader.imports, 1);
    EXPECT_EQ(reader.lastPath, CQuorinString(input.c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder.pathOf("result.obj")));
    EXPECT_TRUE(std::filesystem::exists(folder.pathOf("result.mtl")));
}

// A failed import writes no output; its reason, with the input's name, goes to standard error
// and to the log beside the output. What keeps the file from being opened at all is said by
// the frame; what is wrong with its bytes by the reader.
TEST_F(ConverterEntryTest, AFailedImportWritesNothingAndSaysWhy)
{
    const std::string empty = folder.pathOf("empty.dat");
    const std::string broken = folder.pathOf("broken.dat");
    std::ofstream(empty).close();
    std::ofstream(broken) << "bytes";
    struct Case
    {
        std::string input;
        quorin::ConverterImport import;
        std::string reason;
    };
    // Builds an import that returns no document, only the given reason.
    auto failing = [](std::string reason)
    { return [reason](const CQuorinString&) { return quorin::ImportOutcome(nullptr, reason); }; };
    // In the first three cases the state of the file overrides the reader's reason. For a file
    // with content the reader's text is used, a general sentence stands in for an empty one, and a
    // thrown exception gives its own message.
    const Case cases[] = {
        {folder.pathOf("missing.dat"), failing("not a DAT file"), "no such file"},
        {empty, failing("not a DAT file"), "the file is empty"},
        {folder.path(), failing("not a DAT file"), "it is a folder"},
        {broken, failing("damaged at byte 3"), "damaged at byte 3"},
        {broken, failing(""), "it could not be read"},
        {broken,
         [](const CQuorinString&) -> quorin::ImportOutcome
         { throw std::runtime_error("out of luck"); },
         "out of luck"},
    };
    // Grows with each case, since the log is appended to and must hold all the lines in order at
    // the end.
    std::string expectedLog;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const char* argv[] = {"converter", "unused", c.input.c_str(), "out.obj"};
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunConverter(4, argv, c.import, {}), 0);
        const std::string line = "cannot read \"" + c.input + "\": " + c.reason + "\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        expectedLog += line;
    }
    EXPECT_EQ(support::test::read_text(folder.pathOf("error_log.txt")), expectedLog);
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("out.obj")));
    EXPECT_FALSE(std::filesystem::exists(folder.pathOf("out.mtl")));
}

// An output that cannot be written is reported like a failed import: the writer's text after
// the input's name, on standard error and in the working folder's log when the output's
// folder cannot take one.
TEST_F(ConverterEntryTest, AFailedWriteIsReportedWithTheInput)
{
    const std::string input = folder.pathOf("model.dat");
    std::ofstream(input) << "model";
    // The folder is missing, so neither the output nor a log beside it can be created. The log
    // must then appear in the working folder, which SetUp has set to the temporary one.
    const std::string obj = folder.pathOf("no-such-folder") + "/out.obj";
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"converter", "x", input, obj}), 0);
    const std::string line = "cannot convert \"" + input +
                             "\": couldn't open The Supplied .obj File for writing: \"" + obj +
                             "\": No such file or directory\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    EXPECT_EQ(support::test::read_text(folder.pathOf("error_log.txt")), line);
}

} // namespace

TEST_F(ConverterEntryTest, RelativePathsAreMadeAbsoluteAgainstTheWorkingFolder)
{
    std::filesystem::create_directory(folder.pathOf("in"));
    std::filesystem::create_directory(folder.pathOf("out"));
    std::filesystem::create_directory(folder.path() + "/in/model.dat");
    const std::filesystem::path before = std::filesystem::current_path();
    // Both arguments are relative to this folder, so the input has to be found through ".." and
    // the output has to land in out.
    std::filesystem::current_path(folder.pathOf("out"));
    run({"converter", "x", "../in/model.dat", "result.obj"});
    std::filesystem::current_path(before);
    // The path is joined to the working folder but not simplified, so the ".." is still in what
    // the reader receives.
    EXPECT_EQ(reader.lastPath, CQuorinString((folder.path() + "/out/../in/model.dat").c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/out/result.obj"));
}
