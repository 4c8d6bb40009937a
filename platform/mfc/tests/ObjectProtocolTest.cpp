// Object tags: null, new class, known class, back-reference and the long forms, with the
// class and schema checks and the shared index table.
#include "ArchiveFailure.h"
#include "ByteStream.h"
#include "TestRecords.h"

#include "platform/mfc/Collections.h"

#include <gtest/gtest.h>

namespace mfc::test
{
namespace
{

TEST(ObjectProtocol, ClassThenTwoObjectsThenBackReferences)
{
    // The tag 0xFFFF brings a new class with its schema, name length and name. A tag with the top
    // bit set names a known class by slot and starts a new object, while one without it refers
    // back to an object. Slot 0 stands for null.
    const std::vector<std::uint8_t> bytes = {
        0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00, 'C', 'T',
        'e',  's',  't',  'P',  'o',  'i',  'n', 't', // new class, slot 1
        0x07, 0x00, 0x00, 0x00,                       // object, slot 2
        0x01, 0x80, 0x08, 0x00, 0x00, 0x00,           // class 1, slot 3
        0x02, 0x00,                                   // back to slot 2
        0x03, 0x00,                                   // back to slot 3
        0x00, 0x00,                                   // null
    };
    CArchive ar(bytes, TestClasses());
    auto* first = dynamic_cast<CTestPoint*>(ar.ReadObject());
    auto* second = dynamic_cast<CTestPoint*>(ar.ReadObject(MFC_RUNTIME_CLASS(CTestPoint)));
    // Stops the test here on a null pointer, since the lines below read through both.
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->x, 7);
    EXPECT_EQ(second->x, 8);
    EXPECT_EQ(ar.ReadObject(), first);
    EXPECT_EQ(ReadObjectOf<CTestPoint>(ar), second);
    // A null tag is accepted even where a class is asked for.
    EXPECT_EQ(ar.ReadObject(MFC_RUNTIME_CLASS(CTestPoint)), nullptr);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    // Only the two points count: neither the class in slot 1 nor the back-references add to the
    // number.
    EXPECT_EQ(ar.GetLoadedObjectCount(), 2u);
}

TEST(ObjectProtocol, ObjectTakesItsIndexBeforeItsFields)
{
    // A node whose child is a back-reference to the node itself, stored with schema 5
    // (accepted: the class is versionable).
    const auto bytes = ByteStream().newClass("CTestNode", 5).u32(42)({0x02, 0x00}).data();
    // The class is slot 1 and the node slot 2, so the child tag 0x0002 is met while the node's own
    // Serialize is still running. It can be resolved only if the node enters the table before its
    // fields are read.
    CArchive ar(bytes, TestClasses());
    auto* node = ReadObjectOf<CTestNode>(ar);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, 42);
    EXPECT_EQ(node->child, node);
    // The node sees the number from the stream, not the 2 its class is registered with.
    EXPECT_EQ(node->storedSchema, 5u);
}

TEST(ObjectProtocol, ClassesAndObjectsShareOneIndexTable)
{
    // Slots are given out in reading order. The child of node 1 is read inside that node's
    // Serialize, so its class and object take slots 3 and 4 before node 2 gets slot 5.
    const auto bytes = ByteStream()
                           .newClass("CTestNode", 2) // slot 1: class CTestNode
                           .u32(1)                   // slot 2: node 1
                           .newClass("CTestPoint", 1)
                           .u32(5) // slot 3: class CTestPoint, slot 4: point 5
                       ({0x01, 0x80})
                           .u32(2) // slot 5: node 2
                       ({0x03, 0x80})
                           .u32(6)    // slot 6: point 6
                       ({0x04, 0x00}) // point 5 again
                       ({0x06, 0x00}) // point 6 again
                           .data();
    CArchive ar(bytes, TestClasses());
    auto* node1 = ReadObjectOf<CTestNode>(ar);
    auto* node2 = ReadObjectOf<CTestNode>(ar);
    ASSERT_TRUE(node1 && node2);
    auto* point5 = dynamic_cast<CTestPoint*>(node1->child);
    auto* point6 = dynamic_cast<CTestPoint*>(node2->child);
    ASSERT_TRUE(point5 && point6);
    EXPECT_EQ(point5->x, 5);
    EXPECT_EQ(point6->x, 6);
    // By now both classes and all four objects are in the table, so slots 4 and 6 match only if
    // classes were counted along with objects.
    EXPECT_EQ(ar.ReadObject(), point5);
    EXPECT_EQ(ar.ReadObject(), point6);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(ObjectProtocol, LongFormTagsBeyond32766Objects)
{
    // Slot 1 is the class, slots 2 .. 0x7FFF hold 32766 points whose value is their slot;
    // from slot 0x7FFF on a reference needs the long form (0x7FFF then 32 bits).
    ByteStream stream;
    // The first point comes with the new-class tag and lands in slot 2, which is why the loop
    // starts at 3.
    stream.newClass("CTestPoint", 1).u32(2);
    for (std::uint32_t slot = 3; slot <= 0x7FFF; ++slot)
        stream({0x01, 0x80}).u32(slot);
    // The word 0x7FFF announces the long form, so 0x7FFE is the highest slot that a short
    // reference can name.
    stream({0xFE, 0x7F});             // short back-reference to slot 0x7FFE
    stream({0xFF, 0x7F}).u32(0x7FFF); // long back-reference to slot 0x7FFF
    // In the long form the class mark is the top bit of the 32-bit value, so 0x80000001 means
    // class 1, as 0x8001 does in the short form.
    stream({0xFF, 0x7F})
        .u32(0x80000001)
        .u32(0x8000);                 // long class tag: class 1, new object in slot 0x8000
    stream({0xFF, 0x7F}).u32(0x8000); // long back-reference to slot 0x8000
    CArchive ar(stream.data(), TestClasses());
    // Each point's value is its slot, so a slip in numbering shows at the object where it happens.
    // ASSERT stops there instead of reporting thousands of mismatches.
    for (std::uint32_t slot = 2; slot <= 0x7FFF; ++slot)
        ASSERT_EQ(ReadObjectOf<CTestPoint>(ar)->x, static_cast<std::int32_t>(slot));
    EXPECT_EQ(ReadObjectOf<CTestPoint>(ar)->x, 0x7FFE);
    EXPECT_EQ(ReadObjectOf<CTestPoint>(ar)->x, 0x7FFF);
    CTestPoint* last = ReadObjectOf<CTestPoint>(ar);
    EXPECT_EQ(last->x, 0x8000);
    EXPECT_EQ(ReadObjectOf<CTestPoint>(ar), last);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

TEST(ObjectProtocol, RegisteredBaseDecidesKindTests)
{
    // The eight bytes are the double 0x3FF8000000000000, which is 1.5, low byte first. The tag
    // after them refers back to the circle in slot 2.
    const auto bytes = ByteStream()
                           .newClass("CTestCircle", 1)({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})({0x02, 0x00})
                           .data();
    CArchive ar(bytes, TestClasses());
    // Asks for the base and receives the derived object: the kind test goes from CTestCircle to
    // its registered base CTestShape.
    auto* shape = ar.ReadObject(MFC_RUNTIME_CLASS(CTestShape));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(static_cast<CTestCircle*>(shape)->radius, 1.5);
    EXPECT_TRUE(shape->IsKindOf(MFC_RUNTIME_CLASS(CObject)));
    // A back-reference is checked against the requested class too, here the object's own class.
    EXPECT_EQ(ar.ReadObject(MFC_RUNTIME_CLASS(CTestCircle)), shape);
}

TEST(ObjectProtocol, BadStreamsFailWithTheirCause)
{
    struct Case
    {
        const char* name;
        ByteStream bytes;
        int goodReads; // objects read without a requested class before the failing read
        const CRuntimeClass* requested;
        CArchiveException::Cause cause;
    };
    // Gives a stream with the class in slot 1 and one point in slot 2. The lambda returns by
    // value, so each case extends its own copy.
    const auto point = [] { return ByteStream().newClass("CTestPoint", 1).u32(7); };
    // Cases that point at slot 1 or 2 need one good read first, because the table is empty until
    // then. A null requested class leaves the kind test out, so only the tag itself can fail. The
    // overlong name has all its 64 letters present, so its failure is not one of missing data,
    // while the truncated name announces 10 letters and holds 5.
    const Case cases[] = {
        {"unknown class", ByteStream().newClass("CNope", 1), 0, nullptr,
         CArchiveException::badClass},
        {"class name too long",
         ByteStream()({0xFF, 0xFF, 0x01, 0x00, 0x40, 0x00}).repeat({'A'}, 64), 0, nullptr,
         CArchiveException::badClass},
        {"schema of a fixed class", ByteStream().newClass("CTestPoint", 2).u32(0), 0, nullptr,
         CArchiveException::badSchema},
        {"back-reference past the table", ByteStream()({0x05, 0x00}), 0, nullptr,
         CArchiveException::badIndex},
        {"back-reference to a class slot", point()({0x01, 0x00}), 1, nullptr,
         CArchiveException::badIndex},
        {"class tag naming an object slot", point()({0x02, 0x80}), 1, nullptr,
         CArchiveException::badIndex},
        {"class tag naming slot 0", ByteStream()({0x00, 0x80}), 0, nullptr,
         CArchiveException::badIndex},
        {"long class tag past the table", point()({0xFF, 0x7F}).u32(0x80000009), 1, nullptr,
         CArchiveException::badIndex},
        {"new object of another class", point(), 0, MFC_RUNTIME_CLASS(CTestShape),
         CArchiveException::badClass},
        {"back-reference of another class", point()({0x02, 0x00}), 1, MFC_RUNTIME_CLASS(CTestShape),
         CArchiveException::badClass},
        {"base object where a derived class is asked", ByteStream().newClass("CTestShape", 1), 0,
         MFC_RUNTIME_CLASS(CTestCircle), CArchiveException::badClass},
        {"truncated class name", ByteStream()({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}).text("CTest"),
         0, nullptr, CArchiveException::endOfFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CArchive ar(c.bytes.data(), TestClasses());
        // These reads stay outside ArchiveFailureOf, so an exception from one of them fails the
        // test and cannot pass for the expected cause.
        for (int i = 0; i < c.goodReads; ++i)
            ar.ReadObject();
        EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadObject(c.requested); }), c.cause);
    }
}

TEST(ObjectProtocol, ClassTagWhereOnlyAClassMayStand)
{
    // The class is followed directly by a null tag, with no object fields between, because
    // ReadClass takes a class without creating an object.
    const auto bytes = ByteStream().newClass("CTestPoint", 1)({0x00, 0x00}).data();
    CArchive ar(bytes, TestClasses());
    unsigned schema = 0;
    EXPECT_EQ(ar.ReadClass(MFC_RUNTIME_CLASS(CTestPoint), &schema), MFC_RUNTIME_CLASS(CTestPoint));
    EXPECT_EQ(schema, 1u);
    // Null is fine where an object may stand, but ReadClass must refuse it.
    EXPECT_EQ(ArchiveFailureOf([&] { ar.ReadClass(); }), CArchiveException::badIndex);
}

TEST(ObjectProtocol, NestingIsBoundedWithoutExhaustingTheStack)
{
    // Builds nodes that each hold the next one as their child, ending in a null tag. For depth 3
    // that is the new class with value 0, then tag 0x8001 with 1, tag 0x8001 with 2, and 0x0000.
    const auto chain = [](int depth)
    {
        ByteStream stream;
        stream.newClass("CTestNode", 2).u32(0);
        for (int i = 1; i < depth; ++i)
            stream({0x01, 0x80}).u32(static_cast<std::uint32_t>(i));
        stream({0x00, 0x00});
        return stream;
    };
    const auto deepButFine = chain(CArchive::kMaxObjectDepth);
    CArchive ok(deepButFine.data(), TestClasses());
    auto* node = ReadObjectOf<CTestNode>(ok);
    int depth = 0;
    // Follows the children in a loop, so counting them takes no stack of its own.
    for (; node; node = static_cast<CTestNode*>(node->child))
        ++depth;
    EXPECT_EQ(depth, CArchive::kMaxObjectDepth);

    const auto tooDeep = chain(CArchive::kMaxObjectDepth + 1);
    CArchive bad(tooDeep.data(), TestClasses());
    // The chain is complete, so the failure comes from the one level over the limit and not from
    // missing bytes.
    EXPECT_EQ(ArchiveFailureOf([&] { bad.ReadObject(); }), CArchiveException::genericException);
}

// Reads everything the stream below holds, in its order.
void ReadMixedStream(CArchive& ar)
{
    // The first values are thrown away: what matters here is where each read ends and whether it
    // fails.
    ar.ReadValue<std::int32_t>();
    ar.ReadString();
    ar.ReadString();
    auto* node = ReadObjectOf<CTestNode>(ar);
    CObArray array;
    array.Serialize(ar);
    CDWordArray values;
    values.Serialize(ar);
    CMapWordToString map;
    map.Serialize(ar);
    // The last tag must lead back to the first node. The std::logic_error is not a
    // CArchiveException, so ArchiveFailureOf lets it through and it cannot be taken for a read
    // failure.
    if (ar.ReadObject() != node || ar.GetBytesLeft() != 0)
        throw std::logic_error("stream out of step");
}

TEST(ObjectProtocol, TruncationAtEveryOffsetFailsWithEndOfFile)
{
    // The slots are class node 1, first node 2, class point 3 and its point 4. The array then
    // refers to slot 4, holds a null, and creates a node in slot 5 whose child is slot 2. The
    // closing tag names slot 2 once more.
    const auto full = ByteStream()
                          .u32(0x01020304)({0x02, 'h', 'i'})({0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00})
                          .newClass("CTestNode", 3)
                          .u32(9)
                          .newClass("CTestPoint", 1)
                          .u32(1)({0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x80})
                          .u32(3)    // array: point, null, new node
                      ({0x02, 0x00}) // whose child is the first node
                      ({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00})
                          .u32(1)
                          .u32(2)                           // two dwords, long count
                      ({0x01, 0x00, 0x07, 0x00, 0x01, 'm'}) // map {7: "m"}
                      ({0x02, 0x00})
                          .data();
    {
        // Reads the whole stream first, which proves that the cuts below fail because of the cut
        // and not because of an error in the stream.
        CArchive ar(full, TestClasses());
        ASSERT_NO_THROW(ReadMixedStream(ar));
    }
    // The full length is left out because it succeeds. A cut between two fields must fail as well,
    // since the sequence of reads still expects the next field.
    for (std::size_t cut = 0; cut < full.size(); ++cut)
    {
        const std::vector<std::uint8_t> part(full.begin(),
                                             full.begin() + static_cast<std::ptrdiff_t>(cut));
        CArchive ar(part, TestClasses());
        EXPECT_EQ(ArchiveFailureOf([&] { ReadMixedStream(ar); }), CArchiveException::endOfFile)
            << "cut at " << cut;
    }
}

} // namespace
} // namespace mfc::test
