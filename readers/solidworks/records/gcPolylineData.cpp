/*
 * Reads polylines, their line styles and polyline groups, with fields chosen by file version. The
 * coordinates of a polyline are fetched as one block into a staging buffer shared through the
 * reading state, then decoded into double points. In 2D mode they also pass through the shared
 * plane transform, so the caller must have set mode and transform before any polyline is read.
 */
#include "readers/solidworks/records/gcPolylineData.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/records/gcReadingState.h"

#include <bit>
#include <limits>
#include <new>

namespace
{

// These are first versions that hold a field, except the last two, which bound a closed range: the
// extra group int exists from 1860 to 1866 only.
constexpr std::uint32_t kVisibilityVersion = 2688;
constexpr std::uint32_t kBlankVisibilityVersion = 2551;
constexpr std::uint32_t kValueAVersion = 1646;
constexpr std::uint32_t kStyleVersion = 761;
constexpr std::uint32_t kKindVersion = 916;
constexpr std::uint32_t kValueDVersion = 2079;
constexpr std::uint32_t kValueEVersion = 2102;
constexpr std::uint32_t kValueFVersion = 2749;
constexpr std::uint32_t kValueGVersion = 2771;
constexpr std::uint32_t kGroupExtraFirst = 1860;
constexpr std::uint32_t kGroupExtraLast = 1866;

constexpr int kStagingGrowStep = 300;
constexpr std::uint64_t kKindEntryBytes = 8;

// Polyline coordinates arrive in one read into the shared staging buffer, which only grows.
const std::uint8_t* StageFloats(mfc::CArchive& ar, std::uint64_t floatCount)
{
    ar.EnsureAvailable(floatCount, sizeof(float));
    // The buffer counts its elements in int. A billion 3D points would need 3,000,000,000 floats,
    // past the limit of 2,147,483,647, so this is refused before the cast below.
    if (floatCount > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw std::bad_alloc();
    suDynArrayOwner& buffer = gcCurrentReadingState().m_stagingBuffer;
    // The buffer is made on first use, and again after a reset of the reading state has dropped
    // it.
    if (!buffer)
        buffer.reset(suDynArrayAlloc(0, kStagingGrowStep, 1, sizeof(float)));
    const int n = static_cast<int>(floatCount);
    if (suDynArrayCapacity(buffer.get()) < n)
    {
        void* grown = amDynArrayRealloc(buffer.get(), n);
        if (!grown)
            throw std::bad_alloc();
        // The old pointer is given up without being freed, since the reallocation has already
        // dealt with that block. If it returned null, the owner still holds the old buffer.
        buffer.release();
        buffer.reset(grown);
    }
    ar.Read(buffer.get(), static_cast<std::size_t>(floatCount) * sizeof(float));
    // The result is good only until the next call, which may move the buffer or overwrite it.
    return static_cast<const std::uint8_t*>(buffer.get());
}

double FloatAt(const std::uint8_t* bytes, std::size_t index)
{
    const std::uint8_t* b = bytes + index * sizeof(float);
    // Bytes are joined lowest first, whatever the byte order of the host: 00 00 80 3F becomes
    // 0x3F800000, which is 1.0.
    const std::uint32_t bits =
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return static_cast<double>(std::bit_cast<float>(bits));
}

} // namespace

void gcLineStyleData::Read(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_lineFontName = suReadString(ar);
    if (v >= suWidthPairVersion)
        m_widthPair = suReadWidthPair(ar);
    else
        m_width = suReadInt32(ar);
    m_valueH = suReadInt32(ar);
    // Versions 2551 to 2687 store no visibility, so it is derived from the font name: at version
    // 2600 "BLANK" gives 0, at version 2500 the same name gives 1.
    if (v >= kVisibilityVersion)
        m_visibility = suReadInt32(ar);
    else if (v >= kBlankVisibilityVersion)
        m_visibility = m_lineFontName == L"BLANK" ? 0 : 1;
    else
        m_visibility = 1;
}

void gcPolylineData::Read(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_valueA = suReadInt32(ar);
    // The int is in the stream at every version and must be consumed, but older files have its
    // value replaced by -1.
    if (v < kValueAVersion)
        m_valueA = -1;
    m_valueB = suReadInt32(ar);
    m_valueC = suReadInt32(ar);
    const std::int32_t n = suReadInt32(ar);
    // None of the later fields follow an empty polyline, not even the version-dependent ones, so
    // they keep their defaults.
    if (n <= 0)
        return;

    const gcReadingState& state = gcCurrentReadingState();
    // Four points make 8 floats in 2D mode and 12 otherwise.
    const std::uint64_t perPoint = state.m_twoDMode ? 2 : 3;
    const std::uint8_t* floats = StageFloats(ar, perPoint * static_cast<std::uint64_t>(n));
    m_points.resize(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < m_points.size(); ++i)
    {
        suPoint3& p = m_points[i];
        if (state.m_twoDMode)
        {
            // The pair lies in the plane with z = 0; the transform then changes the point in
            // place.
            p = {FloatAt(floats, 2 * i), FloatAt(floats, 2 * i + 1), 0.0};
            state.m_planeTransform.Apply(p);
        }
        else
        {
            p = {FloatAt(floats, 3 * i), FloatAt(floats, 3 * i + 1), FloatAt(floats, 3 * i + 2)};
        }
    }

    if (v >= kStyleVersion && suReadByte(ar) != 0)
    {
        m_style.emplace();
        m_style->Read(ar);
    }
    if (v >= kKindVersion)
    {
        m_kind = suReadInt32(ar);
        // Only kinds 1 to 3 are followed by an entry count; reading one for another kind would
        // swallow the next field. Three entries give 24 raw bytes.
        if (m_kind >= 1 && m_kind <= 3)
        {
            const std::int32_t k = suReadInt32(ar);
            if (k > 0)
            {
                ar.EnsureAvailable(static_cast<std::uint64_t>(k), kKindEntryBytes);
                m_kindData.resize(static_cast<std::size_t>(k) * kKindEntryBytes);
                ar.Read(m_kindData.data(), m_kindData.size());
            }
        }
    }
    if (v >= kValueDVersion)
        m_valueD = suReadInt32(ar);
    if (v >= kValueEVersion)
        m_valueE = suReadInt32(ar);
    if (v >= kValueFVersion)
        m_valueF = suReadInt32(ar);
    if (v >= kValueGVersion)
        m_valueG = suReadInt32(ar);
}

void gcReadPolylineList(mfc::CArchive& ar, std::vector<gcPolylineData>& list)
{
    const std::int32_t count = suReadInt32(ar);
    if (count <= 0)
        return;
    // Checked before the reserve, so that a damaged count is not turned straight into a huge
    // allocation: 10 polylines need at least 160 bytes.
    ar.EnsureAvailable(static_cast<std::uint64_t>(count), gcPolylineData::kMinStreamBytes);
    list.reserve(list.size() + static_cast<std::size_t>(count));
    // Only polylines read whole enter the list: a reader of a list cut short takes its
    // last entry for a complete one.
    for (std::int32_t i = 0; i < count; ++i)
    {
        gcPolylineData polyline;
        polyline.Read(ar);
        list.push_back(std::move(polyline));
    }
}

void gcPolylineGroupData::Read(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    for (std::int32_t& value : m_values)
        value = suReadInt32(ar);
    // This int has no member and is dropped, but skipping the read would make the polyline count
    // below come from the wrong place.
    if (v >= kGroupExtraFirst && v <= kGroupExtraLast)
        suReadInt32(ar);
    gcReadPolylineList(ar, m_polylines);
}
