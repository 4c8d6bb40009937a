/*
 * Reads sketch pictures: a leading block that is only stepped over, the data record with the
 * picture's stream name, and an optional placement. Each part depends on the file version, and
 * fields that a file lacks keep their earlier values. Skipped values must still be read with their
 * exact types, since the data record is found only by consuming all that precedes it.
 */
#include "readers/solidworks/records/moSketchBitmap.h"

#include "readers/solidworks/archive/suArchiveContext.h"
#include "readers/solidworks/records/moComponentProperty.h"

using mfc::CObject;

namespace
{

// File versions from which the records hold more.
constexpr std::uint32_t kHeaderVersion = 1904;
constexpr std::uint32_t kHeaderStringVersion = 2011;
constexpr std::uint32_t kHeaderByteVersion = 2024;
constexpr std::uint32_t kHeaderSettingsVersion = 2057;
constexpr std::uint32_t kHeaderIntAVersion = 2342;
constexpr std::uint32_t kHeaderIntBVersion = 2461;
constexpr std::uint32_t kOptionalStringFirstVersion = 2645;
constexpr std::uint32_t kHeaderIntCVersion = 2665; // also ends the optional string
constexpr std::uint32_t kHeaderBytePairVersion = 2763;
// Lower than the header version, so files from 1900 to 1903 have a placement but no leading block.
constexpr std::uint32_t kPlacementVersion = 1900;

constexpr std::uint32_t kDataIntVersion = 1828;
constexpr std::uint32_t kDataStreamNameVersion = 1900;
constexpr std::uint32_t kDataSecondIntVersion = 2956;
constexpr std::uint32_t kDataFourIntsVersion = 2993;
constexpr std::uint32_t kDataByteVersion = 3060;

// The leading block of a sketch picture; nothing of it is kept.
void SkipSketchBitmapHeader(mfc::CArchive& ar, std::uint32_t v)
{
    // The node name and folder belong to the archive, which frees them with the rest.
    ar.ReadObject(moNodeName_c::GetThisClass());
    for (int i = 0; i < 8; ++i)
        suReadInt32(ar);
    suReadByte(ar);
    for (int i = 0; i < 4; ++i)
        suReadInt32(ar);
    suReadDouble(ar);
    suReadInt32(ar);
    ar.ReadObject(moFolder_c::GetThisClass());
    // From here on the version steps ascend in stream order, so a newer file adds its fields
    // behind the older ones.
    if (v >= kHeaderStringVersion)
        suReadString(ar);
    if (v >= kHeaderByteVersion)
        suReadByte(ar);
    // Needs the file version too, because the block itself grows at a later one.
    if (v >= kHeaderSettingsVersion)
        moReadComponentPropertySettings(ar, v);
    if (v >= kHeaderIntAVersion)
        suReadInt32(ar);
    if (v >= kHeaderIntBVersion)
        suReadInt32(ar);
    // Only files from 2645 to 2664 have this byte, which tells whether a string follows. The
    // version tests must come first, or the byte would be read from files that lack it.
    if (v >= kOptionalStringFirstVersion && v < kHeaderIntCVersion && suReadByte(ar) != 0)
        suReadString(ar);
    if (v >= kHeaderIntCVersion)
        suReadInt32(ar);
    if (v >= kHeaderBytePairVersion)
    {
        suReadByte(ar);
        suReadByte(ar);
    }
}

} // namespace

MFC_IMPLEMENT_SERIAL(moNodeName_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moFolder_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moSketchBitmap_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(moSketchBitmapData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)

void moNodeName_c::Serialize(mfc::CArchive& ar)
{
    m_name = suReadString(ar);
}

void moFolder_c::Serialize(mfc::CArchive&) {}

void moSketchBitmap_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    if (v >= kHeaderVersion)
        SkipSketchBitmapHeader(ar, v);
    m_data = mfc::ReadObjectOf<moSketchBitmapData_c>(ar);
    // The flag is read only when the version test passes. A zero flag leaves any present placement
    // as it is.
    if (v >= kPlacementVersion && suReadInt32(ar) != 0)
    {
        // A new transform starts as the identity, which matters because Read leaves the rotation
        // alone when the stream holds none.
        if (!m_placement)
            m_placement = std::make_unique<mgTransformData>();
        m_placement->Read(ar);
    }
}

void moSketchBitmapData_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    m_point = suReadPoint(ar);
    m_values[1] = suReadDouble(ar);
    m_values[0] = suReadDouble(ar);
    m_values[2] = suReadDouble(ar);
    m_ints[0] = suReadInt32(ar);
    m_ints[1] = suReadInt32(ar);
    // The remaining fields were appended version by version. A file of version 2000 reads this
    // integer and the stream name and ends there.
    if (v >= kDataIntVersion)
        m_valueB1 = suReadInt32(ar);
    if (v >= kDataStreamNameVersion)
        m_streamName = suReadString(ar);
    if (v >= kDataSecondIntVersion)
        m_valueB2 = suReadInt32(ar);
    if (v >= kDataFourIntsVersion)
        for (std::int32_t& value : m_valuesB3)
            value = suReadInt32(ar);
    if (v >= kDataByteVersion)
        m_byteB4 = suReadByte(ar);
}
