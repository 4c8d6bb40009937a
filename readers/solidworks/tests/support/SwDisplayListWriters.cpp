/*
 * Writes display list data into a StreamBuilder in the layout of a given version, from transforms
 * and polylines up to a whole bucket. WriteBucket is the outermost writer: it settles whether
 * points are 2D and passes that and the version down to every polyline list. Display items are
 * first built in a separate buffer because their size precedes their content. Some descriptions
 * can replace a count or size, so the written number need not match the data that follows.
 */
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

namespace swtest
{

void WriteTransform(StreamBuilder& s, const TransformDesc& t)
{
    // The flag decides whether the three rows follow. Translation, scale and the last byte are
    // written in either case.
    s.Byte(t.hasRotation ? 1 : 0);
    if (t.hasRotation)
        for (const Vec3& row : t.rows)
            s.Point(row);
    s.Point(t.translation).Double(t.scale).Byte(t.ignored);
}

void WriteRawTransform(StreamBuilder& s, const RawTransformDesc& t)
{
    for (const Vec3& row : t.rows)
        s.Point(row);
    // Unlike WriteTransform, this layout has no optional part. Each Int32 is followed by a fixed
    // 4-byte word that does not come from the description, so each pair fills 8 bytes.
    s.Int32(t.identityFlag).UInt32(0xDDDDDDDD);
    s.Point(t.translation).Double(t.scale).Int32(t.parity).UInt32(0xDDDDDDDD);
}

void WriteBox(StreamBuilder& s, const BoxDesc& b)
{
    s.Point(b.pointA).Point(b.low).Point(b.high).Double(b.value);
}

void WriteLineStyle(StreamBuilder& s, const LineStyleDesc& style, std::uint32_t version)
{
    s.String(style.name);
    // From 4100 the width is a code and a float, 6 bytes in place of 4. Neither is derived from
    // `width`, so a caller must set the fields that belong to the version it writes.
    if (version >= 4100)
        s.Int16(style.widthCode).Float(style.widthValue);
    else
        s.Int32(style.width);
    s.Int32(style.valueH);
    if (version >= 2688)
        s.Int32(style.visibility);
}

void WritePolyline(StreamBuilder& s, const PolylineDesc& p, std::uint32_t version, bool twoD)
{
    s.Int32(p.valueA).Int32(p.valueB).Int32(p.valueC);
    const auto n = p.pointCount.value_or(static_cast<std::int32_t>(p.points.size()));
    s.Int32(n);
    // A count of 0 or less ends the record in every version, without style, kind or later values.
    // With pointCount -1 and three points, only four Int32 values are written.
    if (n <= 0)
        return;
    // Goes through the points that are there, not the count: pointCount 5 with two points
    // announces 5 and writes 2.
    for (const Vec3& point : p.points)
    {
        s.Float(static_cast<float>(point.x)).Float(static_cast<float>(point.y));
        if (!twoD)
            s.Float(static_cast<float>(point.z));
    }
    if (version >= 761)
    {
        s.Byte(p.style ? 1 : 0);
        if (p.style)
            WriteLineStyle(s, *p.style, version);
    }
    if (version >= 916)
    {
        s.Int32(p.kind);
        // Only kinds 1 to 3 carry data. The count is in units of 8 bytes, so 24 bytes are
        // announced as 3; data whose length is not a multiple of 8 would be longer than its count
        // says.
        if (p.kind >= 1 && p.kind <= 3)
        {
            s.Int32(static_cast<std::int32_t>(p.kindData.size() / 8));
            s.Bytes(p.kindData);
        }
    }
    if (version >= 2079)
        s.Int32(p.valueD);
    if (version >= 2102)
        s.Int32(p.valueE);
    if (version >= 2749)
        s.Int32(p.valueF);
    if (version >= 2771)
        s.Int32(p.valueG);
}

void WritePolylineList(StreamBuilder& s, const std::vector<PolylineDesc>& list,
                       std::uint32_t version, bool twoD)
{
    s.Int32(static_cast<std::int32_t>(list.size()));
    for (const PolylineDesc& p : list)
        WritePolyline(s, p, version, twoD);
}

void WritePolylineGroup(StreamBuilder& s, const PolylineGroupDesc& g, std::uint32_t version,
                        bool twoD)
{
    for (const std::int32_t value : g.values)
        s.Int32(value);
    // Present only in the seven versions from 1860 to 1866, a range closed at both ends.
    if (version >= 1860 && version <= 1866)
        s.Int32(g.extra);
    WritePolylineList(s, g.polylines, version, twoD);
}

namespace
{

// Hands out the description's fields in order, zeros once a list runs out.
class ItemFields
{
public:
    // Keeps references to both arguments, so it must not outlive them. Each list has its own
    // position, and every call goes on where the last call for that list stopped.
    ItemFields(StreamBuilder& s, const DisplayItemDesc& d) : m_s(s), m_d(d) {}

    ItemFields& Point(int n = 1)
    {
        for (int i = 0; i < n; ++i, ++m_point)
            m_s.Point(m_point < m_d.points.size() ? m_d.points[m_point] : Vec3{});
        return *this;
    }
    ItemFields& Int(int n = 1)
    {
        for (int i = 0; i < n; ++i, ++m_int)
            m_s.Int32(m_int < m_d.ints.size() ? m_d.ints[m_int] : 0);
        return *this;
    }
    ItemFields& Double(int n = 1)
    {
        for (int i = 0; i < n; ++i, ++m_double)
            m_s.Double(m_double < m_d.doubles.size() ? m_d.doubles[m_double] : 0.0);
        return *this;
    }
    ItemFields& String()
    {
        m_s.String(m_string < m_d.strings.size() ? m_d.strings[m_string] : u"");
        ++m_string;
        return *this;
    }
    ItemFields& Width(std::uint32_t version)
    {
        // Before 4100 the width is taken from the ints and so shifts the ones after it. For type
        // 9, Int(4).Width(v).Int() ends with ints[5] in an old version, but with ints[4] from
        // 4100.
        if (version < 4100)
            return Int();
        const auto pair = m_width < m_d.widthPairs.size() ? m_d.widthPairs[m_width]
                                                          : std::pair<std::int16_t, float>{};
        ++m_width;
        m_s.Int16(pair.first).Float(pair.second);
        return *this;
    }
    ItemFields& Transform()
    {
        WriteTransform(m_s, m_d.transform.value_or(TransformDesc{}));
        return *this;
    }
    ItemFields& CountedPoints()
    {
        // Counts only the points not yet handed out. No more points may have been taken than the
        // list holds, or the unsigned difference would wrap; types 5 and 6 call this before taking
        // any.
        m_s.Int32(static_cast<std::int32_t>(m_d.points.size() - m_point));
        return Point(static_cast<int>(m_d.points.size() - m_point));
    }
    ItemFields& CharacterValues()
    {
        // Writes the values without a count, so the calling case must write whatever announces
        // them.
        for (const std::uint32_t value : m_d.characterValues)
            m_s.UInt32(value);
        return *this;
    }

private:
    StreamBuilder& m_s;
    const DisplayItemDesc& m_d;
    std::size_t m_point = 0;
    std::size_t m_int = 0;
    std::size_t m_double = 0;
    std::size_t m_string = 0;
    std::size_t m_width = 0;
};

void WritePayload(StreamBuilder& s, const DisplayItemDesc& d, std::uint32_t v)
{
    ItemFields f(s, d);
    switch (d.type)
    {
    case 1:
        f.Point().Int(2);
        break;
    case 2:
        f.Point(4).Int();
        break;
    case 3:
        f.Point(5).Double(2);
        break;
    case 4:
        f.Point(2);
        // The old form is an Int32 with the lowest bit only, the new one a byte with the low eight
        // bits. Flags 3 are written as 1 before 3065 and as 3 from then on.
        if (v < 3065)
            s.Int32(static_cast<std::int32_t>(d.flags & 1));
        else
            s.Byte(static_cast<std::uint8_t>(d.flags));
        break;
    case 5:
        f.CountedPoints();
        break;
    case 6:
        f.Int().CountedPoints();
        break;
    case 7:
    case 15:
        f.Point().Double(2).Int(2).String();
        if (v >= 1835)
            f.Int().Double(2);
        if (v >= 2564)
        {
            // Here the Int16 only says whether values follow; unlike type 18, no count is written.
            s.Int16(d.characterValues.empty() ? 0 : 1);
            f.CharacterValues();
        }
        break;
    case 8:
        f.Point().Transform();
        if (v >= 1326)
            f.Double();
        f.String();
        break;
    case 9:
        f.Int(4).Width(v).Int();
        if (v >= 3238)
            f.Int();
        break;
    case 10:
    case 14:
        f.Double().Int().Double(2).Int().String();
        if (v >= 1327)
            f.Double();
        if (v >= 2016)
            f.Double();
        break;
    case 11:
    case 23:
        f.String();
        break;
    case 12:
        f.Int().Width(v);
        if (v >= 3160)
            f.Int();
        if (v >= 3238)
            f.Int();
        f.String();
        break;
    case 13:
        f.Point(5);
        // The versioned double comes first and so takes doubles[0]. The last field is therefore
        // doubles[0] before 3161 and doubles[1] from then on.
        if (v >= 3161)
            f.Double();
        f.Double();
        break;
    // These types have no payload, so their items consist of size and type alone.
    case 16:
    case 17:
    case 20:
    case 21:
    case 22:
    case 27:
        break;
    case 18:
    {
        f.Point();
        // Before 2933 a transform that is set is left out. From then on a flag tells whether one
        // follows, while type 8 writes its transform without a flag.
        if (v >= 2933)
        {
            s.Int32(d.transform ? 1 : 0);
            if (d.transform)
                f.Transform();
        }
        f.Double();
        s.Int32(static_cast<std::int32_t>(d.flags & 1));
        f.String();
        // A count alone is enough to mark values as present. From 2796, characterCount 5 with no
        // values writes the flag 1 and the count 5 and nothing after them. Older versions write no
        // count.
        const bool hasValues = !d.characterValues.empty() || d.characterCount.has_value();
        s.Int16(hasValues ? 1 : 0);
        if (hasValues)
        {
            if (v >= 2796)
                s.Int32(
                    d.characterCount.value_or(static_cast<std::int32_t>(d.characterValues.size())));
            f.CharacterValues();
        }
        break;
    }
    case 19:
        f.Point();
        if (v >= 3006)
        {
            s.Int32(d.transform ? 1 : 0);
            if (d.transform)
                f.Transform();
        }
        f.Double(2).String().String();
        break;
    case 24:
        f.Int().Point().Int(2);
        break;
    case 25:
    case 26:
        f.Int();
        break;
    case 28:
        f.Point(3).Int();
        break;
    case 100:
        f.Point(2).Int();
        break;
    case 101:
        f.Point(4).Int();
        break;
    default:
        // A type without a layout above gets its bytes exactly as the description gives them.
        s.Bytes(d.rawPayload);
        break;
    }
}

} // namespace

void WriteDisplayItem(StreamBuilder& s, const DisplayItemDesc& item, std::uint32_t version)
{
    // The payload is built apart because its size is written before it. The size includes the 4
    // bytes each of size and type: type 16 gives 8, and type 25 with its one Int32 gives 12. A
    // size set in the description is written instead, and the payload stays as it is.
    StreamBuilder payload;
    WritePayload(payload, item, version);
    s.Int32(item.size.value_or(static_cast<std::int32_t>(8 + payload.Size())));
    s.Int32(item.type);
    s.Bytes(payload.Data());
}

void WriteDisplayList(StreamBuilder& s, const std::vector<DisplayItemDesc>& items,
                      std::uint32_t version)
{
    s.Count(static_cast<std::uint32_t>(items.size()));
    for (const DisplayItemDesc& item : items)
        WriteDisplayItem(s, item, version);
}

void WriteBucket(StreamBuilder& s, const BucketDesc& b, std::uint32_t v, bool outerTwoD)
{
    s.Point(b.viewDirection).Int32(b.valueJ).Int32(b.valueK).Double(b.factor).Int32(b.valueL);
    // Before 1181 the bucket uses the caller's setting. From then on its own flag replaces it, so
    // a flag of 0 gives 3D points even if outerTwoD is true.
    bool twoD = outerTwoD;
    if (v >= 1181)
    {
        s.Int32(b.twoDFlag);
        twoD = b.twoDFlag != 0;
        if (twoD)
            WriteTransform(s, b.planeTransform);
    }
    // The lists have no names in the stream and are told apart by position only. Before 1858 list
    // 0 is followed directly by list 2, so the order here must not change.
    WritePolylineList(s, b.lists[0], v, twoD);
    if (v >= 1858)
        WritePolylineList(s, b.lists[1], v, twoD);
    for (std::size_t i = 2; i <= 7; ++i)
        WritePolylineList(s, b.lists[i], v, twoD);
    if (v >= 1876)
    {
        WritePolylineList(s, b.lists[8], v, twoD);
        WritePolylineList(s, b.lists[9], v, twoD);
    }
    if (v >= 2033)
        WritePolylineList(s, b.lists[10], v, twoD);
    // The groups stop at 2650, where the word strings further down begin, so a bucket never has
    // both.
    if (v < 2650)
    {
        s.Int32(static_cast<std::int32_t>(b.groups.size()));
        for (const PolylineGroupDesc& g : b.groups)
            WritePolylineGroup(s, g, v, twoD);
    }
    if (v >= 596)
        WriteDisplayList(s, b.displayList1, v);
    if (v >= 1216)
        WriteDisplayList(s, b.displayList2, v);
    if (v >= 1236)
        s.Int32(b.keyValue);
    if (v >= 2650)
    {
        s.Count(static_cast<std::uint32_t>(b.wordStrings.size()));
        for (const auto& [key, text] : b.wordStrings)
            s.UInt16(key).String(text);
    }
    if (v >= 2771)
    {
        for (const auto& block : b.dropped)
        {
            s.Int32(static_cast<std::int32_t>(block.size()));
            for (const DroppedEntryDesc& entry : block)
            {
                // An entry without an object writes a null in its place. Its polyline list follows
                // either way.
                if (entry.object)
                    entry.object(s);
                else
                    s.Null();
                WritePolylineList(s, entry.polylines, v, twoD);
            }
        }
    }
}

} // namespace swtest
