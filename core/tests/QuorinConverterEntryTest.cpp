#include "core/QuorinConverterEntry.h"
#include "core/QuorinDocument.h"
#include "core/QuorinReader.h"
#include "core/tests/support/CoreTest.h"
#include "support/TempFolder.h"

#include <filesystem>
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
    CQuorinDocument* Import(CQuorinString path) override
    {
        ++imports;
        lastPath = path;
        if (!std::filesystem::exists(path.ToNarrow()))
            return nullptr;
        return CQuorinDocument::Create(true);
    }
    int imports = 0;
    CQuorinString lastPath;
};

class ConverterEntryTest : public quorin::test::CoreTest
{
protected:
    int run(std::vector<std::string> arguments, const ConverterOptions& options = {})
    {
        std::vector<const char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        return RunConverter(
            static_cast<int>(argv.size()), argv.data(),
            [this](const CQuorinString& input) { return reader.Import(input); }, options);
    }

    std::size_t filesInFolder() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()));
    }

    support::TempFolder folder;
    ExistingFileReader reader;
};

TEST_F(ConverterEntryTest, TooFewArgumentsEndAtOnceWithoutTouchingFiles)
{
    const std::string out = folder.pathOf("out.obj");
    EXPECT_EQ(run({"converter"}), 0);
    EXPECT_EQ(run({"converter", "x", "in.dat"}), 0);
    // The converter that insists on exactly three arguments refuses a fourth.
    EXPECT_EQ(run({"converter", "x", "/", out, "extra"}, {EQuorinObjWriterSetting::SketchUp, true}),
              0);
    EXPECT_EQ(reader.imports, 0);
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(ConverterEntryTest, ImportsTheSecondAndWritesTheThirdArgument)
{
    const std::string input = folder.pathOf("model.dat");
    std::filesystem::create_directory(input);
    EXPECT_EQ(run({"converter", "unused", input, folder.pathOf("result"), "ignored"}), 0);
    EXPECT_EQ(reader.imports, 1);
    EXPECT_EQ(reader.lastPath, CQuorinString(input.c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder.pathOf("result.obj")));
    EXPECT_TRUE(std::filesystem::exists(folder.pathOf("result.mtl")));
}

TEST_F(ConverterEntryTest, AFailedImportStillEndsWithZeroAndWritesNothing)
{
    EXPECT_EQ(run({"converter", "unused", folder.pathOf("missing.dat"), folder.pathOf("out.obj")}),
              0);
    EXPECT_EQ(reader.imports, 1);
    EXPECT_EQ(filesInFolder(), 0u);

    const char* argv[] = {"converter", "unused", "in", "out.obj"};
    EXPECT_EQ(RunConverter(4, argv,
                           [](const CQuorinString&) -> CQuorinDocument*
                           { throw std::runtime_error("bad"); },
                           {}),
              0);
}

} // namespace

TEST_F(ConverterEntryTest, RelativePathsAreMadeAbsoluteAgainstTheWorkingFolder)
{
    std::filesystem::create_directory(folder.pathOf("in"));
    std::filesystem::create_directory(folder.pathOf("out"));
    std::filesystem::create_directory(folder.path() + "/in/model.dat");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.pathOf("out"));
    run({"converter", "x", "../in/model.dat", "result.obj"});
    std::filesystem::current_path(before);
    EXPECT_EQ(reader.lastPath, CQuorinString((folder.path() + "/out/../in/model.dat").c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/out/result.obj"));
}
