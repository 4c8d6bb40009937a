/*
 * Reads one face's tessellation from an archive, together with its optional edge block. The stream
 * carries no field tags, so the file version decides which fields are present, and one read too
 * many or too few shifts everything after it. Values without a member are therefore still read and
 * dropped. Strip codes are normalised in place as soon as their counts are known. Blocks absent
 * from a file leave their members untouched, so Read expects a freshly made object.
 */
#include "readers/solidworks/records/uoFaceMeshData.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/archive/suDynArray.h"

namespace
{
constexpr std::uint32_t kFrameVersion = 2418;

// File versions that switch parts of the mesh stream on or off. A LastVersion bound still includes
// its block, while a Below bound is the first version without it.
constexpr std::uint32_t kCodesVersion = 990;
constexpr std::uint32_t kCodeExtrasVersion = 1332;
constexpr std::uint32_t kCodeExtrasMarkedBelow = 1750;
constexpr std::uint32_t kExtraListsFirstVersion = 1254;
constexpr std::uint32_t kExtraListsLastVersion = 2672;
constexpr std::uint32_t kOldParametersVersion = 731;
constexpr std::uint32_t kCountedParametersVersion = 817;
constexpr std::uint32_t kIgnoredIntFirstVersion = 1182;
constexpr std::uint32_t kIgnoredIntBelow = 2012;
constexpr std::uint32_t kExtras2Version = 1254;
constexpr std::uint32_t kDroppedArrayFirstVersion = 1276;
constexpr std::uint32_t kDroppedArrayBelow = 3182;
constexpr std::uint32_t kValueAAVersion = 1674;
constexpr std::uint32_t kValueABVersion = 2090;
constexpr std::uint32_t kValuesACADVersion = 2107;
constexpr std::uint32_t kTextureVersion = 2305;
constexpr std::uint32_t kEdgeDataVersion = 2407;
constexpr std::uint32_t kDroppedObjectFirstVersion = 2597;
constexpr std::uint32_t kDroppedObjectBelow = 3196;
constexpr std::uint64_t kFloatBytes = 4;

// Called with its result unused, this steps over an array that has no member.
template <typename T> std::vector<T> ReadArray(mfc::CArchive& ar)
{
    return suDynArrayReadValues<T>(ar);
}
} // namespace

void uoFaceEdgeData::Read(mfc::CArchive& ar)
{
    m_value1 = suReadInt32(ar);
    m_value2 = suReadInt32(ar);
    m_array1 = ReadArray<std::uint8_t>(ar);
    m_array2 = ReadArray<std::uint8_t>(ar);
    m_value3 = suReadInt32(ar);
    m_array3 = ReadArray<std::uint8_t>(ar);
    m_array4 = ReadArray<std::uint8_t>(ar);
    m_array5 = ReadArray<std::uint8_t>(ar);
    // The version test must come first: older files have no flag int here, and reading one would
    // consume the next field.
    if (suArchiveContext::FileVersionOf(ar) >= kFrameVersion && suReadInt32(ar) != 0)
    {
        std::array<suVector3, 3> frame;
        for (suVector3& axis : frame)
            axis = suReadVector(ar);
        // Assigned only once all three vectors are in, so a read that throws leaves no partial
        // frame.
        m_frame = frame;
    }
}

// Only the first code of each strip is rewritten. With codes {2024, 7, 2016}, counts {2, 1} and
// two strips, index 0 becomes 1, the index advances by 2, and index 2 becomes 0, giving {1, 7, 0}.
// A count of zero leads the next strip to the code just rewritten, which is no longer 2024 or
// 2016, so the walk ends there.
void uoFaceMeshData::NormaliseStripCodes(std::vector<std::int32_t>& codes,
                                         const std::vector<std::int32_t>& codeCounts,
                                         std::int32_t stripCount)
{
    std::uint64_t k = 0;
    for (std::int32_t i = 0; i < stripCount; ++i)
    {
        // The strip count and both arrays are read separately and need not agree, so both indices
        // are checked before use.
        if (k >= codes.size() || static_cast<std::size_t>(i) >= codeCounts.size())
            return;
        std::int32_t& code = codes[k];
        if (code == kCodeOne)
            code = 1;
        else if (code == kCodeZero)
            code = 0;
        else
            return;
        // Checked before the cast to unsigned, which would turn a negative count into a huge step.
        // This strip's code has already been rewritten by then.
        if (codeCounts[static_cast<std::size_t>(i)] < 0)
            return;
        k += static_cast<std::uint64_t>(codeCounts[static_cast<std::size_t>(i)]);
    }
}

void uoFaceMeshData::Read(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_valueV = suReadInt32(ar);
    m_stripCount = suReadInt32(ar);
    m_stripLengths = ReadArray<std::int32_t>(ar);
    m_positions = ReadArray<float>(ar);
    m_normals = ReadArray<float>(ar);

    if (v >= kCodesVersion)
    {
        m_stripCodes = ReadArray<std::int32_t>(ar);
        m_codeCounts = ReadArray<std::int32_t>(ar);
        if (v >= kCodeExtrasVersion)
        {
            m_codeExtras = ReadArray<std::uint8_t>(ar);
            // From 1332 to 1749 the first byte is set to 1 whatever the file holds.
            if (v < kCodeExtrasMarkedBelow && !m_codeExtras.empty())
                m_codeExtras[0] = 1;
        }
        if (!m_codeCounts.empty())
            NormaliseStripCodes(m_stripCodes, m_codeCounts, m_stripCount);
    }
    m_hasCodes = !m_codeCounts.empty();

    if (v >= kExtraListsFirstVersion && v <= kExtraListsLastVersion)
    {
        m_extraListX = ReadArray<std::uint8_t>(ar);
        m_extraListY = ReadArray<std::uint8_t>(ar);
    }
    // Holds for files before 1254 only; from there on the flag int further down decides again.
    m_hasExtras = !m_extraListX.empty();

    // Three layouts: a dropped byte array before 731, a float array without a flag up to 816, and
    // from 817 a flag, then a count and bare floats. Floats are widened to double.
    if (v < kOldParametersVersion)
    {
        ReadArray<std::uint8_t>(ar);
    }
    else if (v < kCountedParametersVersion)
    {
        const std::vector<float> values = ReadArray<float>(ar);
        m_parameters.assign(values.begin(), values.end());
        m_hasParameters = true;
    }
    else
    {
        m_hasParameters = suReadInt32(ar) != 0;
        if (m_hasParameters)
        {
            const std::int32_t n = suReadInt32(ar);
            if (n > 0)
            {
                // The count comes from the stream, so the bytes it implies are asked for before
                // memory is reserved for it.
                ar.EnsureAvailable(static_cast<std::uint64_t>(n), kFloatBytes);
                m_parameters.reserve(static_cast<std::size_t>(n));
                for (std::int32_t i = 0; i < n; ++i)
                    m_parameters.push_back(suReadFloat(ar));
            }
        }
    }

    m_valueW = suReadInt32(ar);
    m_valueZ = suReadInt32(ar);
    m_box.Read(ar);
    m_valueDA = suReadDouble(ar);
    if (v >= kIgnoredIntFirstVersion && v < kIgnoredIntBelow)
        suReadInt32(ar);
    // The int has to stay the left operand: with the list test first, a filled list would
    // short-circuit the read and leave the int in the stream.
    if (v >= kExtras2Version)
        m_hasExtras = suReadInt32(ar) != 0 || !m_extraListX.empty();
    if (v >= kDroppedArrayFirstVersion && v < kDroppedArrayBelow)
        ReadArray<std::uint8_t>(ar);
    if (v >= kValueAAVersion)
        m_valueAA = suReadInt32(ar);
    if (v >= kValueABVersion)
        m_valueAB = suReadInt32(ar);
    if (v >= kValuesACADVersion)
    {
        m_valueAC = suReadInt32(ar);
        m_valueAD = suReadInt32(ar);
        std::array<float, 4> floats{};
        for (float& value : floats)
            value = suReadFloat(ar);
        m_floatsF1ToF4 = floats;
    }
    if (v >= kTextureVersion)
    {
        // Each of the two flag ints is present from 2305 on; only the arrays behind them depend on
        // their values.
        if (suReadInt32(ar) != 0)
            m_textureCoordinates = ReadArray<float>(ar);
        if (suReadInt32(ar) != 0)
        {
            m_secondSetA = ReadArray<std::uint8_t>(ar);
            m_secondSetB = ReadArray<std::uint8_t>(ar);
        }
    }
    if (v >= kEdgeDataVersion && suReadInt32(ar) != 0)
    {
        uoFaceEdgeData edgeData;
        edgeData.Read(ar);
        m_edgeData = std::move(edgeData);
    }
    // The object belongs to the archive, which frees it with everything else it read.
    if (v >= kDroppedObjectFirstVersion && v < kDroppedObjectBelow)
        suReadObject(ar);
}
