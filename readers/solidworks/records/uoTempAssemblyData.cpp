/*
 * Reads the shaded and wireframe records of assembly components. Both kinds start with the
 * component data, which goes through one shared function that hides the two stored layouts. Part
 * records, view buckets and child records are objects the archive creates and owns; the records
 * only point to them.
 */
#include "readers/solidworks/records/uoTempAssemblyData.h"

#include "readers/solidworks/archive/suArchiveContext.h"

#include "platform/mfc/Archive.h"

using mfc::CObject;

// The base named here feeds the runtime class check, so a subassembly record is accepted wherever
// an assembly shaded record is asked for.
MFC_IMPLEMENT_SERIAL(uoTempAssemblySHDData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uoTempSubAssemblySHDData_c, uoTempAssemblySHDData_c,
                     mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uoTempAssemblySHDDataArray_c, suObArray, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uoTempAssemblyWFRData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(uoTempAssemblyWFRDataArray_c, suObArray, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
constexpr std::uint32_t kComponentDataVersion = 931;
constexpr std::uint32_t kValueAEVersion = 3183;
constexpr std::uint32_t kChildrenVersion = 3551;
constexpr std::uint32_t kValueAFVersion = 3959;
constexpr std::uint32_t kAppearancesVersion = 4056;
} // namespace

void uoReadComponentData(mfc::CArchive& ar, moViewerComponentData_c& componentData)
{
    if (suArchiveContext::FileVersionOf(ar) >= kComponentDataVersion)
    {
        componentData.Serialize(ar);
        return;
    }
    // Before 931 a file holds only the short header, which is converted so that callers see the
    // same type either way.
    uoLegacyComponentHeader header;
    header.Read(ar);
    componentData.SetFromLegacyHeader(header);
}

void uoTempAssemblySHDData_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t v = suArchiveContext::FileVersionOf(ar);
    uoReadComponentData(ar, m_componentData);
    m_partRecord = mfc::ReadObjectOf<uoTempPartTessData_c>(ar);
    if (v >= kValueAEVersion)
        m_valueAE = suReadInt32(ar);
    if (v >= kChildrenVersion)
    {
        m_children.Serialize(ar);
        // The child is a record of this same kind, so reading it can re-enter this method and nest
        // to the depth the file has.
        m_childRecord = mfc::ReadObjectOf<uoTempAssemblySHDData_c>(ar);
    }
    if (v >= kValueAFVersion)
        m_valueAF = suReadInt32(ar);
    if (v >= kAppearancesVersion)
        uoReadAppearances(ar, m_appearances);
}

void uoTempAssemblyWFRData_c::Serialize(mfc::CArchive& ar)
{
    uoReadComponentData(ar, m_componentData);
    m_viewBucket = mfc::ReadObjectOf<uiViewBucket_c>(ar);
    gcReadPolylineList(ar, m_polylines);
    m_valueAG = suReadInt32(ar);
}
