// The builder against bytes worked out by hand from the stream layout.
#include "readers/solidworks/tests/support/SwStreamBuilder.h"
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using swtest::StreamBuilder;
using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order, so an expected stream can be listed field by field.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(StreamBuilder, TransformInStreamForm)
{
    StreamBuilder s;
    swtest::TransformDesc t;
    t.translation = {1.0, 0.0, 0.0};
    t.scale = 2.0;
    swtest::WriteTransform(s, t);
    const Bytes expected = Concat({
        {0x00},                         // no rotation
        {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, // 1.0
        Bytes(16, 0),                   // 0.0, 0.0
        {0, 0, 0, 0, 0, 0, 0x00, 0x40}, // 2.0
        {0x00},                         // ignored byte
    });
    EXPECT_EQ(s.Data(), expected);
}

TEST(StreamBuilder, ClassTwoObjectsAndBackReference)
{
    StreamBuilder s;
    // The new class is written as tag 0xFFFF, schema 1, name length 12 and the name.
    EXPECT_EQ(s.NewObject("uiLFConfig_c", 1), 2u); // class takes 1, object 2
    s.String(u"A");
    // The class has index 1, so its tag is 0x8001, stored as 01 80; only the object takes a new
    // index, 3.
    EXPECT_EQ(s.NewObject("uiLFConfig_c", 1), 3u); // known class by index
    s.String(u"");
    // Neither a back reference nor a null takes an index, so the next free one is still 4 at the
    // end.
    s.BackReference(2).Null();
    const Bytes expected = Concat({
        {0xFF, 0xFF, 0x01, 0x00, 0x0C, 0x00},
        {'u', 'i', 'L', 'F', 'C', 'o', 'n', 'f', 'i', 'g', '_', 'c'},
        {0x01, 'A'},
        {0x01, 0x80},
        {0x00},
        {0x02, 0x00},
        {0x00, 0x00},
    });
    EXPECT_EQ(s.Data(), expected);
    EXPECT_EQ(s.NextIndex(), 4u);
}

TEST(StreamBuilder, LengthAndCountForms)
{
    StreamBuilder s;
    // 255 is the first length that needs the escape: FF, then 00FF as two bytes, then the text.
    s.NarrowString(std::string(255, 'x'));
    EXPECT_EQ(Bytes(s.Data().begin(), s.Data().begin() + 4), (Bytes{0xFF, 0xFF, 0x00, 'x'}));

    StreamBuilder wide;
    // The second character lies outside the 16-bit range and takes two units, D83D and DE00, so
    // the length is 3 for two characters.
    wide.String(u"\u00E9\U0001F600");
    EXPECT_EQ(wide.Data(), (Bytes{0xFF, 0xFE, 0xFF, 0x03, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));

    StreamBuilder counts;
    // 0xFFFE still fits the short count, while 0xFFFF needs the marker and 32 bits. Index 0x8000
    // is past the short tags, so it follows the marker 0x7FFF.
    counts.Count(0xFFFE).Count(0xFFFF).BackReference(0x8000);
    EXPECT_EQ(counts.Data(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F,
                                    0x00, 0x80, 0x00, 0x00}));
}

TEST(StreamBuilder, DisplayItemSizeCountsItsHeader)
{
    StreamBuilder s;
    swtest::DisplayItemDesc item;
    item.type = 25;
    item.ints = {7};
    // The size field counts itself: 4 bytes of size, 4 of type and 4 for the one int make 12.
    swtest::WriteDisplayItem(s, item, 4100);
    EXPECT_EQ(s.Data(), (Bytes{12, 0, 0, 0, 25, 0, 0, 0, 7, 0, 0, 0}));
}

} // namespace
