// The collections in their stream forms.
#include "ArchiveFailure.h"
#include "ByteStream.h"
#include "TestRecords.h"

#include "platform/mfc/Collections.h"

#include <gtest/gtest.h>

#include <functional>

namespace mfc::test
{
namespace
{

TEST(Collections, ObjectArrayAndListHoldSharedObjects)
{
    // The array holds a new point, a null and a back-reference. The class takes index 1 and the
    // point index 2, so 0x0002 means the first point again. The list starts with the same
    // reference and then uses class tag 0x8001 for a second point. Indexes run on from array to
    // list because both are read from one archive.
    const auto bytes = ByteStream()({0x03, 0x00})
                           .newClass("CTestPoint", 1)
                           .u32(1)({0x00, 0x00, 0x02, 0x00}) // array
                       ({0x02, 0x00, 0x02, 0x00, 0x01, 0x80})
                           .u32(2) // list
                           .data();
    CArchive ar(bytes, TestClasses());
    CObArray array;
    array.Serialize(ar);
    ASSERT_EQ(array.GetSize(), 3u);
    EXPECT_EQ(static_cast<CTestPoint*>(array.GetAt(0))->x, 1);
    EXPECT_EQ(array.GetAt(1), nullptr);
    // Compares pointers, not values: a back-reference must give the same object, not an equal
    // copy.
    EXPECT_EQ(array.GetAt(2), array.GetAt(0));

    CObList list;
    list.Serialize(ar);
    ASSERT_EQ(list.GetCount(), 2u);
    // The list is copied into a vector so that its items can be reached by index.
    const std::vector<CObject*> items(list.begin(), list.end());
    EXPECT_EQ(items[0], array.GetAt(0));
    EXPECT_EQ(static_cast<CTestPoint*>(items[1])->x, 2);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(Collections, DWordAndByteArrays)
{
    // The second array stores its count of 1 as 0xFFFF followed by a dword, so the short and long
    // count forms must lead to the same kind of result.
    const std::vector<std::uint8_t> bytes = {
        0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, // two dwords
        0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, // one dword, long count
        0x03, 0x00, 0x0A, 0x0B, 0x0C,                               // three bytes
    };
    CArchive ar(bytes, TestClasses());
    CDWordArray first, second;
    first.Serialize(ar);
    second.Serialize(ar);
    EXPECT_EQ(first.Values(), (std::vector<std::uint32_t>{1, 0xFFFFFFFF}));
    EXPECT_EQ(second.Values(), (std::vector<std::uint32_t>{5}));
    CByteArray raw;
    raw.Serialize(ar);
    EXPECT_EQ(raw.Bytes(), (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C}));
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(Collections, WordToStringMapKeepsTheLaterValue)
{
    // Three entries follow the count: 7 with "A", 0x0108 with "C" and 7 with "B". The repeated key
    // replaces its value and adds no entry, which leaves a count of 2.
    const std::vector<std::uint8_t> bytes = {0x03, 0x00, 0x07, 0x00, 0x01, 'A',  0x08,
                                             0x01, 0x01, 'C',  0x07, 0x00, 0x01, 'B'};
    CArchive ar(bytes, TestClasses());
    CMapWordToString map;
    map.Serialize(ar);
    EXPECT_EQ(map.GetCount(), 2u);
    std::wstring value;
    EXPECT_TRUE(map.Lookup(7, value));
    EXPECT_EQ(value, L"B");
    EXPECT_TRUE(map.Lookup(0x0108, value));
    EXPECT_EQ(value, L"C");
    EXPECT_FALSE(map.Lookup(9, value));
}

TEST(Collections, CountsBeyondTheDataFailBeforeAllocating)
{
    // Each reader works on a fresh, empty collection, so nothing carries over between cases.
    const std::pair<const char*, std::function<void(CArchive&)>> readers[] = {
        {"object array", [](CArchive& ar) { CObArray().Serialize(ar); }},
        {"object list", [](CArchive& ar) { CObList().Serialize(ar); }},
        {"dword array", [](CArchive& ar) { CDWordArray().Serialize(ar); }},
        {"byte array", [](CArchive& ar) { CByteArray().Serialize(ar); }},
        {"word-to-string map", [](CArchive& ar) { CMapWordToString().Serialize(ar); }},
    };
    // 0xFFFFFFFF elements announced, a few bytes present.
    const std::vector<std::uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0x00, 0x00, 0x00, 0x00};
    for (const auto& reader : readers)
    {
        SCOPED_TRACE(reader.first);
        CArchive ar(bytes, TestClasses());
        // ArchiveFailureOf catches only CArchiveException. An attempt to reserve room for all the
        // elements that ended in std::bad_alloc would get past it and fail the test.
        EXPECT_EQ(ArchiveFailureOf([&] { reader.second(ar); }), CArchiveException::endOfFile);
    }
}

} // namespace
} // namespace mfc::test
