// The compound files were written by the npm package cfb (tests/data/make_storage_fixtures.sh).
#include "readers/solidworks/storage/suStorageFile.h"
#include "readers/solidworks/storage/suPkZipProc.h"

#include "TestData.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using namespace solidworks::test;

// Its bytes differ from payload(), so a comparison shows which of the two stored streams was
// opened.
const std::vector<std::uint8_t> kPlain = {'P', 'L', 'A', 'I', 'N', ' ',
                                          'S', 'T', 'R', 'E', 'A', 'M'};

// Each char becomes one wchar_t with no decoding, so this is right for ASCII paths only.
std::wstring widePath(const std::string& name)
{
    const std::string path = data_path(name);
    return {path.begin(), path.end()};
}

std::vector<std::uint8_t> bytesOf(const suStorageFile_c& file)
{
    return {file.GetStreamBytes().begin(), file.GetStreamBytes().end()};
}

// One row names the storage to enter and what each call on it must then return. `content` points
// at the expected bytes so that rows can share them, which means the vectors must outlive the
// table.
struct FormCase
{
    const wchar_t* subStorage; // nullptr: stay in the root
    int subStorageOpens;
    suStreamKind kind;
    int opens;
    const std::vector<std::uint8_t>* content;
};

TEST(suStorageFile, FindsEachStoredFormOfTheDisplayLists)
{
    const std::vector<std::uint8_t> none;
    // Kind and open result are checked separately because neither follows from the other:
    // "Nothing" is probed as plain yet opens with 0, while "BadZip" opens with 1 and holds no
    // bytes.
    const FormCase cases[] = {
        {L"Contents", 1, suStreamZlibBlocks, 1, &payload()}, // preferred over the plain stream
        {L"CONTENTS", 1, suStreamZlibBlocks, 1, &payload()},
        {L"Unsigned", 1, suStreamZlibBlocks, 1, &payload()}, // stored as "__zlb"
        {L"Short", 1, suStreamPlain, 1, &kPlain},            // "__ZLB" under 4 bytes
        {L"ZipOnly", 1, suStreamImplode, 1, &payload()},
        {L"ZipAndPlain", 1, suStreamPlain, 1, &kPlain},
        {L"BadZip", 1, suStreamImplode, 1, &none}, // damaged data is not reported
        {L"Nothing", 1, suStreamPlain, 0, &none},
        {L"Absent", 0, suStreamPlain, 1, &payload()}, // falls back to the root
        {nullptr, 0, suStreamPlain, 1, &payload()},
    };
    for (const FormCase& c : cases)
    {
        const std::string label =
            c.subStorage ? std::string(c.subStorage, c.subStorage + wcslen(c.subStorage)) : "root";
        // A new object for each row, so that a storage entered by one row cannot affect the next.
        suStorageFile_c file;
        file.Open(widePath("stream_forms.sldprt"));
        ASSERT_TRUE(file.HasRoot());
        if (c.subStorage)
        {
            // A failed call must leave the file where it was. "Absent" returns 0, and the root's
            // own DisplayLists is then found with payload() as its content.
            EXPECT_EQ(file.OpenSubStorage(c.subStorage), c.subStorageOpens) << label;
        }
        // The kind is asked for before the stream is opened, so the probe has to work it out from
        // the storage alone.
        EXPECT_EQ(file.ProbeStreamKind(L"DisplayLists"), c.kind) << label;
        EXPECT_EQ(file.OpenStream(L"DisplayLists"), c.opens) << label;
        EXPECT_TRUE(bytesOf(file) == *c.content)
            << label << ": " << file.GetStreamBytes().size() << " bytes";
        if (c.opens)
        {
            // The archive reads the same bytes.
            mfc::CArchive& archive = file.GetArchive();
            // Checked before the read below, which would lower the count. For "BadZip" the archive
            // exists but has 0 bytes left, and the inner condition keeps front() from being called
            // on an empty vector.
            EXPECT_EQ(archive.GetBytesLeft(), c.content->size()) << label;
            if (!c.content->empty())
            {
                std::uint8_t first = 0;
                archive.Read(&first, 1);
                EXPECT_EQ(first, c.content->front()) << label;
            }
        }
        // Closing is also done for the row whose stream did not open. Afterwards the bytes are
        // gone and asking for the archive raises, whichever form was read.
        file.CloseStream();
        EXPECT_TRUE(file.GetStreamBytes().empty());
        EXPECT_THROW(file.GetArchive(), mfc::CArchiveException) << label;
    }
}

TEST(suStorageFile, ReadsVersionStampsFromTheFirstRootElements)
{
    struct Case
    {
        const char* file;
        std::uint32_t model;
        std::uint32_t displayList;
    };
    // A stamp that is not found reads as 0, and the two are independent: the model-only file gives
    // 1500 and 0. A negative number is kept as its unsigned wraparound, so -5 is expected as
    // 4294967291.
    const Case cases[] = {
        {"stream_forms.sldprt", 3000, 2900},
        {"stamp_model_only.sldprt", 1500, 0},
        {"stamp_odd_numbers.sldprt", 0,
         static_cast<std::uint32_t>(-5)},  // "_MO_VERSION_" has no digits
        {"stamp_too_few.sldprt", 0, 0},    // three root elements
        {"stamp_beyond_512.sldprt", 0, 0}, // listed after 600 others
    };
    for (const Case& c : cases)
    {
        suStorageFile_c file;
        file.Open(widePath(c.file));
        ASSERT_TRUE(file.HasRoot()) << c.file;
        EXPECT_EQ(file.GetModelVersion(), c.model) << c.file;
        EXPECT_EQ(file.GetDisplayListVersion(), c.displayList) << c.file;
    }
}

TEST(suStorageFile, VersionRuleBoundsModelAndDisplayListStamps)
{
    struct Case
    {
        std::uint32_t model;
        std::uint32_t displayList;
        std::optional<std::uint32_t> expected;
    };
    // The display list stamp is the result when it is not 0 (3000/2900 gives 2900), otherwise the
    // model stamp is (1500/0 gives 1500). The rows sit on both edges: 4100 and 629 pass, 4101 and
    // 628 do not. A model stamp that is too high rejects the file even when the display list stamp
    // is in range, as 4101/2900 and the wrapped -1 show.
    const Case cases[] = {
        {1500, 0, 1500},
        {3000, 2900, 2900},
        {4100, 0, 4100},
        {4101, 2900, std::nullopt},
        {3000, 628, std::nullopt},
        {3000, 629, 629},
        {628, 0, std::nullopt},
        {0, 0, std::nullopt},
        {static_cast<std::uint32_t>(-1), 2900, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suStorageFile_c::AcceptedFileVersion(c.model, c.displayList), c.expected)
            << c.model << "/" << c.displayList;
}

TEST(suStorageFile, OtherFilesLeaveNoRootAndDamagedOnesRaise)
{
    for (const std::wstring& path :
         {widePath("implode_source.bin"), widePath("missing.sldprt"), std::wstring()})
    {
        suStorageFile_c file;
        // A file of another format, a missing file and an empty path are all quiet outcomes.
        // HasRoot() is the way to notice them, and the later calls must answer 0 instead of
        // raising.
        EXPECT_NO_THROW(file.Open(path));
        EXPECT_FALSE(file.HasRoot());
        EXPECT_EQ(file.GetModelVersion(), 0u);
        EXPECT_EQ(file.OpenSubStorage(L"Contents"), 0);
        EXPECT_EQ(file.OpenStream(L"DisplayLists"), 0);
    }

    const support::TempFolder folder;
    const std::vector<std::uint8_t> bytes = readData("stream_forms.sldprt");
    const int fd = folder.createFile("cut.sldprt");
    // The first 1000 bytes keep the 512-byte compound file header but not a whole sector after it.
    // The file is therefore recognised and then found damaged, which raises, unlike the foreign
    // file above.
    ASSERT_EQ(::write(fd, bytes.data(), 1000), 1000);
    ::close(fd);
    const std::string cut = folder.pathOf("cut.sldprt");
    suStorageFile_c file;
    EXPECT_THROW(file.Open({cut.begin(), cut.end()}), mfc::CException);
    // The object stays usable after the exception and must not keep a half-opened root.
    EXPECT_FALSE(file.HasRoot());
}

TEST(suPkZipProc, UnreadableStreamReportsErrorInDecompression)
{
    // The file shrinks after the stream was opened, so reading the compressed bytes fails.
    const support::TempFolder folder;
    const std::vector<std::uint8_t> bytes = readData("stream_forms.sldprt");
    const int fd = folder.createFile("shrinking.sldprt");
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The order matters: the compound file and its stream are opened while the file is complete,
    // because opening them needs the directory. Only then is the file cut.
    const cfb::CompoundFile cf = cfb::CompoundFile::Open(folder.pathOf("shrinking.sldprt"));
    std::optional<cfb::Stream> stream =
        cf.Root().OpenStorage(u"Contents")->OpenStream(u"DisplayLists__ZLB");
    ASSERT_TRUE(stream.has_value());
    // The descriptor used for writing is still open, so the cut reaches the same file that `cf`
    // reads from. It leaves 1024 bytes.
    ASSERT_EQ(::ftruncate(fd, 1024), 0);
    ::close(fd);

    // Three old bytes are put in first, so the final check proves that a failed run clears the
    // output and does not merely leave it untouched.
    solidworks::DecodedBytes copy = {1, 2, 3};
    testing::internal::CaptureStderr();
    EXPECT_EQ(suPkZipProc_c(*stream, copy, suStreamZlibBlocks).Run(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in Decompression\n");
    EXPECT_TRUE(copy.empty());
}

TEST(suPkZipProc, OnlyCompressedKindsRun)
{
    const cfb::CompoundFile cf = cfb::CompoundFile::Open(data_path("stream_forms.sldprt"));
    std::optional<cfb::Stream> stream = cf.Root().OpenStream(u"DisplayLists");
    ASSERT_TRUE(stream.has_value());
    solidworks::DecodedBytes copy;
    testing::internal::CaptureStderr();
    // A plain stream is refused with 0 and without the error message, unlike a decompression that
    // fails.
    EXPECT_EQ(suPkZipProc_c(*stream, copy, suStreamPlain).Run(), 0);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    // The same stream is passed as imploded although its bytes are plain. Prepare() still gives 1,
    // so it goes by the kind it is told and does not judge the data.
    EXPECT_EQ(suPkZipProc_c(*stream, copy, suStreamImplode).Prepare(), 1);
}

} // namespace
