/*
 * Reads one display item: a size, a type number and a payload whose layout depends on the type and
 * the file version. Read clears the item, then a PayloadReader appends each value to the item's
 * list for its kind, so a payload's fields are told apart by their position in a list, not by
 * name. Fields that only some versions have change the list lengths and can shift the positions
 * after them. Flags, the transform and the character values are held beside the lists.
 */
#include "readers/solidworks/records/uoDisplayItem.h"

#include "readers/solidworks/archive/suArchiveContext.h"

namespace
{

constexpr std::uint32_t kFlagsByteVersion = 3065;        // type 4
constexpr std::uint32_t kTextExtrasVersion = 1835;       // types 7, 15
constexpr std::uint32_t kTextWidthsVersion = 2564;       // types 7, 15
constexpr std::uint32_t kType8DoubleVersion = 1326;      // type 8
constexpr std::uint32_t kType9LastIntVersion = 3238;     // types 9, 12
constexpr std::uint32_t kType10FirstExtraVersion = 1327; // types 10, 14
constexpr std::uint32_t kType10SecondExtraVersion = 2016;
constexpr std::uint32_t kType12IntVersion = 3160;
constexpr std::uint32_t kType13DoubleVersion = 3161;
constexpr std::uint32_t kType18TransformVersion = 2933;
constexpr std::uint32_t kType18CountVersion = 2796;
constexpr std::uint32_t kType19TransformVersion = 3006;

constexpr std::uint64_t kPointBytes = 24;
constexpr std::uint64_t kValueBytes = 4;

// Each call reads from the archive at once and returns the reader, so a chain runs left to right
// and spells out the stream order. It holds references only, so the archive and the item must
// outlive it.
class PayloadReader
{
public:
    PayloadReader(mfc::CArchive& ar, uoDisplayItem_c& item) : m_ar(ar), m_item(item) {}

    PayloadReader& Point()
    {
        m_item.m_points.push_back(suReadPoint(m_ar));
        return *this;
    }
    PayloadReader& Points(int n)
    {
        for (int i = 0; i < n; ++i)
            Point();
        return *this;
    }
    PayloadReader& Int()
    {
        m_item.m_ints.push_back(suReadInt32(m_ar));
        return *this;
    }
    PayloadReader& Ints(int n)
    {
        for (int i = 0; i < n; ++i)
            Int();
        return *this;
    }
    PayloadReader& Double()
    {
        m_item.m_doubles.push_back(suReadDouble(m_ar));
        return *this;
    }
    PayloadReader& Doubles(int n)
    {
        for (int i = 0; i < n; ++i)
            Double();
        return *this;
    }
    PayloadReader& String()
    {
        m_item.m_strings.push_back(suReadString(m_ar));
        return *this;
    }
    // From 4100 a width pair, before it an int.
    PayloadReader& Width(std::uint32_t v)
    {
        if (v >= suWidthPairVersion)
            m_item.m_widthPairs.push_back(suReadWidthPair(m_ar));
        else
            Int();
        return *this;
    }
    PayloadReader& Transform()
    {
        m_item.m_transform.emplace();
        m_item.m_transform->Read(m_ar);
        return *this;
    }
    // An int point count, then the points; a count that is not positive has none.
    PayloadReader& CountedPoints()
    {
        const std::int32_t n = suReadInt32(m_ar);
        if (n > 0)
        {
            // Checking before the reserve keeps a count larger than the data from claiming memory:
            // 1000 points need 24000 bytes.
            m_ar.EnsureAvailable(static_cast<std::uint64_t>(n), kPointBytes);
            m_item.m_points.reserve(m_item.m_points.size() + static_cast<std::size_t>(n));
            Points(n);
        }
        return *this;
    }
    // count 4-byte values, checked against the data left first.
    PayloadReader& CharacterValues(std::uint64_t count)
    {
        m_ar.EnsureAvailable(count, kValueBytes);
        m_item.m_characterValues.resize(static_cast<std::size_t>(count));
        for (std::uint32_t& value : m_item.m_characterValues)
            value = m_ar.ReadValue<std::uint32_t>();
        return *this;
    }

private:
    mfc::CArchive& m_ar;
    uoDisplayItem_c& m_item;
};

// Characters up to the first null, in stored units.
std::size_t CharactersBeforeNull(const std::wstring& text)
{
    // Without a null, find returns npos and substr takes the whole text.
    return uoStoredCharacterCount(text.substr(0, text.find(L'\0')));
}

} // namespace

// Counts 16-bit units as in UTF-16: a character above 0xFFFF counts as two, so "A" followed by
// U+1F600 gives 3. Where wchar_t has 16 bits the pair is already two elements, and the result is
// the same.
std::size_t uoStoredCharacterCount(const std::wstring& text)
{
    std::size_t units = 0;
    for (const wchar_t c : text)
        units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

// The size and type are left as they are; Read overwrites both straight after.
void uoDisplayItem_c::Clear()
{
    m_flags = 0;
    m_points.clear();
    m_ints.clear();
    m_doubles.clear();
    m_strings.clear();
    m_widthPairs.clear();
    m_transform.reset();
    m_characterValues.clear();
}

void uoDisplayItem_c::Read(mfc::CArchive& ar)
{
    Clear();
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    // Only the default case uses the size; the types listed below advance by the fields they read.
    m_size = suReadInt32(ar);
    m_type = suReadInt32(ar);
    PayloadReader r(ar, *this);
    switch (m_type)
    {
    case 1:
        r.Point().Int().Int();
        break;
    case 2:
        r.Points(4).Int();
        break;
    case 3:
        r.Points(5).Doubles(2);
        break;
    case 4:
        r.Points(2);
        // The older int is reduced to one flag, whereas the newer byte is stored with all its
        // bits.
        if (v < kFlagsByteVersion)
            m_flags = suReadInt32(ar) != 0 ? kFlagSet : 0;
        else
            m_flags = suReadByte(ar);
        break;
    case 5:
        r.CountedPoints();
        break;
    case 6:
        r.Int().CountedPoints();
        break;
    case 7:
    case 15:
        r.Point().Doubles(2).Ints(2).String();
        if (v >= kTextExtrasVersion)
            r.Int().Doubles(2);
        if (v >= kTextWidthsVersion)
        {
            // A nonzero marker means that one value follows per stored character of the string
            // just read. That string is the front one because Read cleared the list first.
            if (suReadInt16(ar) != 0)
                r.CharacterValues(uoStoredCharacterCount(m_strings.front()));
        }
        break;
    case 8:
        r.Point().Transform();
        if (v >= kType8DoubleVersion)
            r.Double();
        r.String();
        break;
    case 9:
        // Before version 4100 the width is itself an int, so the int after it lands at index 5 of
        // m_ints; from 4100 on it lands at index 4.
        r.Ints(4).Width(v).Int();
        if (v >= kType9LastIntVersion)
            r.Int();
        break;
    case 10:
    case 14:
        // The list of doubles ends up with 3 entries before version 1327, 4 up to 2015 and 5 from
        // 2016 on.
        r.Double().Int().Doubles(2).Int().String();
        if (v >= kType10FirstExtraVersion)
            r.Double();
        if (v >= kType10SecondExtraVersion)
            r.Double();
        break;
    case 11:
    case 23:
        r.String();
        break;
    case 12:
        r.Int().Width(v);
        if (v >= kType12IntVersion)
            r.Int();
        if (v >= kType9LastIntVersion)
            r.Int();
        r.String();
        break;
    case 13:
        r.Points(5);
        // The versioned double comes before the fixed one, so the fixed one is the last entry in
        // either case, at index 1 from version 3161 and index 0 before.
        if (v >= kType13DoubleVersion)
            r.Double();
        r.Double();
        break;
    // For these types nothing is read beyond the size and the type.
    case 16:
    case 17:
    case 20:
    case 21:
    case 22:
    case 27:
        break;
    case 18:
    {
        r.Point();
        // The version test must stand first: its short circuit keeps the presence int from being
        // read out of files that do not hold one.
        if (v >= kType18TransformVersion && suReadInt32(ar) != 0)
        {
            m_flags |= kFlagTransform;
            r.Transform();
        }
        r.Double();
        if (suReadInt32(ar) != 0)
            m_flags |= kFlagSet;
        r.String();
        if (suReadInt16(ar) != 0)
        {
            // From version 2796 the count is stored. Before that it comes from the string, up to
            // its first null, so "AB", a null and "CD" give 2. The cast widens the derived count
            // to match the signed 64-bit variable, and a stored count of zero or less reads no
            // values.
            const std::int64_t count =
                v >= kType18CountVersion
                    ? suReadInt32(ar)
                    : static_cast<std::int64_t>(CharactersBeforeNull(m_strings.front()));
            if (count > 0)
                r.CharacterValues(static_cast<std::uint64_t>(count));
        }
        break;
    }
    case 19:
        r.Point();
        // No flag is set here, unlike type 18, so only m_transform shows whether one was read.
        if (v >= kType19TransformVersion && suReadInt32(ar) != 0)
            r.Transform();
        r.Doubles(2).String().String();
        break;
    case 24:
        r.Int().Point().Ints(2);
        break;
    case 25:
    case 26:
        r.Int();
        break;
    case 28:
        r.Points(3).Int();
        break;
    case 100:
        r.Points(2).Int();
        break;
    case 101:
        r.Points(4).Int();
        break;
    // The size includes the header, which is already consumed, so only the remainder is skipped.
    // The item keeps its size and type, with its lists empty.
    default:
        // Unknown types are skipped by their size; a size below the header has nothing.
        if (m_size > kHeaderBytes)
            ar.Skip(static_cast<std::size_t>(m_size - kHeaderBytes));
        break;
    }
}
