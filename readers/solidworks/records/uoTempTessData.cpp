/*
 * Reads the shaded part, body and face records. Parts and bodies are object arrays: the base class
 * reads the elements first, which brings in the nested records, and the fields of the container
 * itself follow. A body then checks that its elements are faces. Visual properties are objects
 * owned by the archive, while appearances are stored by value.
 */
#include "readers/solidworks/records/uoTempTessData.h"

#include "readers/solidworks/archive/suArchiveContext.h"

#include "platform/mfc/Archive.h"

#include <ctime>

using mfc::CObject;

MFC_IMPLEMENT_SERIAL(uoTempFaceTessData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uoTempBodyTessData_c, suObArray, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uoTempPartTessData_c, suObArray, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kAppearancesVersion = 4056;
constexpr std::uint32_t kFaceValueUVersion = 4056;
constexpr std::uint32_t kBodyValueRVersion = 1287;
constexpr std::uint32_t kBodyValueSVersion = 2091;
constexpr std::uint32_t kValueTAndListsVersion = 2131;
constexpr std::uint32_t kBodyVisualPropertiesVersion = 2891;
constexpr std::uint32_t kPartVisualPropertiesVersion = 998;
constexpr std::uint32_t kTimeStampVersion = 1271;
constexpr std::uint32_t kLaterFormatVersion = 2160;
constexpr std::uint64_t kIntBytes = 4;
// Smallest stream form of an appearance: kind, ten floats, an empty name, a byte and
// three ints, before its texture and material blocks.
constexpr std::uint64_t kMinAppearanceBytes = 1 + 40 + 1 + 1 + 12;
constexpr long kGenericFileError = -1;

// Callers must pass a count that is not negative and has been checked against the archive, since
// it sizes the reservation directly.
std::vector<std::int32_t> ReadInts(mfc::CArchive& ar, std::int32_t n)
{
    std::vector<std::int32_t> values;
    values.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        values.push_back(suReadInt32(ar));
    return values;
}
} // namespace

void uoReadAppearances(mfc::CArchive& ar, std::vector<uoAppearanceData>& appearances)
{
    const std::int32_t n = suReadInt32(ar);
    if (n <= 0)
        return;
    // Every appearance takes at least 55 bytes, so a count of 10 asks for 550 before the loop
    // starts.
    ar.EnsureAvailable(static_cast<std::uint64_t>(n), kMinAppearanceBytes);
    for (std::int32_t i = 0; i < n; ++i)
    {
        uoAppearanceData appearance;
        appearance.Read(ar);
        appearances.push_back(std::move(appearance));
    }
}

void uoTempFaceTessData_c::Serialize(mfc::CArchive& ar)
{
    m_mesh.Read(ar);
    m_visualProperties = mfc::ReadObjectOf<moVisualProperties_c>(ar);
    // The fallback also resets the value, unlike fields that are merely skipped in older files.
    m_valueU = suArchiveContext::FileVersionOf(ar) >= kFaceValueUVersion ? suReadInt32(ar) : 0;
}

void uoTempBodyTessData_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    suObArray::Serialize(ar);
    m_valueR = v >= kBodyValueRVersion ? suReadInt32(ar) : 0;
    m_valueS = v >= kBodyValueSVersion ? suReadInt32(ar) : -1;
    if (v >= kValueTAndListsVersion)
        m_valueT = suReadInt32(ar);
    if (v >= kBodyVisualPropertiesVersion)
        m_visualProperties = mfc::ReadObjectOf<moVisualProperties_c>(ar);
    if (v >= kAppearancesVersion)
        uoReadAppearances(ar, m_appearances);
    // Runs last, after the whole body has been read. Null elements pass, so code that walks the
    // faces must expect them.
    for (const CObject* face : *this)
        if (face && !face->IsKindOf(MFC_RUNTIME_CLASS(uoTempFaceTessData_c)))
            throw mfc::CFileException(mfc::CFileException::genericException, kGenericFileError,
                                      ar.GetFileName());
}

// tm_year counts from 1900, so 90 is 1990, and a negative tm_isdst lets mktime decide on daylight
// saving. The result depends on the time zone of the machine: 631152000 under UTC, 631148400 one
// hour east of it.
std::int64_t uoTempPartTessData_c::DefaultTimeStamp()
{
    std::tm start{};
    start.tm_year = 90;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&start));
}

void uoTempPartTessData_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    suObArray::Serialize(ar);
    if (v >= kPartVisualPropertiesVersion)
        m_visualProperties = mfc::ReadObjectOf<moVisualProperties_c>(ar);
    m_timeStamp = v >= kTimeStampVersion ? suReadTime(ar) : DefaultTimeStamp();
    if (v >= kValueTAndListsVersion)
    {
        const std::int32_t n = suReadInt32(ar);
        if (n > 0)
        {
            // One count serves both lists, so 3 asks for 6 ints, or 24 bytes. Widening before
            // doubling keeps a large count from overflowing.
            ar.EnsureAvailable(2 * static_cast<std::uint64_t>(n), kIntBytes);
            m_listP = ReadInts(ar, n);
            m_listQ = ReadInts(ar, n);
        }
    }
    // Derived from the version alone; nothing is read for it.
    m_laterFormat = v >= kLaterFormatVersion;
    if (v >= kAppearancesVersion)
        uoReadAppearances(ar, m_appearances);
}
