/*
 * Reads analytic faces and their edge curves from an archive, and can replace one face's edges by
 * copies of another's. A derived Serialize calls its base first, because the base fields come
 * first in the stream. The edge list holds plain pointers, either to objects of the archive or to
 * copies that the face keeps in a separate owning list, so the two lists have to change together.
 */
#include "readers/solidworks/records/gcFCAnalytic.h"

using mfc::CObject;

// The base named here must match the C++ base class: IsKindOf follows this chain, and ReplaceEdges
// relies on it before its cast.
MFC_IMPLEMENT_SERIAL(gcFCEdgeData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCLine_c, gcFCEdgeData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCCircle_c, gcFCEdgeData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCEllipse_c, gcFCEdgeData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCAnalyticData_c, CObject, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCPlane_c, gcFCAnalyticData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCCylinder_c, gcFCAnalyticData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCCone_c, gcFCAnalyticData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCSphere_c, gcFCAnalyticData_c, mfc::VERSIONABLE_SCHEMA | 1)
MFC_IMPLEMENT_SERIAL(gcFCTorus_c, gcFCSphere_c, mfc::VERSIONABLE_SCHEMA | 1)

namespace
{
// An object takes at least its two-byte tag, so a count of 1000 edges needs 2000 bytes to be
// plausible.
constexpr std::uint64_t kObjectTagBytes = 2;
} // namespace

void gcFCEdgeData_c::Serialize(mfc::CArchive& ar)
{
    m_point1 = suReadPoint(ar);
    m_point2 = suReadPoint(ar);
    m_valueEA = suReadInt32(ar);
    m_box.Read(ar);
    m_valueEB = suReadInt32(ar);
}

void gcFCLine_c::Serialize(mfc::CArchive& ar)
{
    gcFCEdgeData_c::Serialize(ar);
    m_origin = suReadPoint(ar);
    m_direction = suReadVector(ar);
}

void gcFCCircle_c::Serialize(mfc::CArchive& ar)
{
    gcFCEdgeData_c::Serialize(ar);
    m_centre = suReadPoint(ar);
    m_radius = suReadDouble(ar);
    m_axis = suReadVector(ar);
}

void gcFCEllipse_c::Serialize(mfc::CArchive& ar)
{
    gcFCEdgeData_c::Serialize(ar);
    m_centre = suReadPoint(ar);
    m_radius1 = suReadDouble(ar);
    m_radius2 = suReadDouble(ar);
    m_vector1 = suReadVector(ar);
    m_vector2 = suReadVector(ar);
}

void gcFCAnalyticData_c::Serialize(mfc::CArchive& ar)
{
    const std::uint32_t count = suReadCount(ar);
    ar.EnsureAvailable(count, kObjectTagBytes);
    // Edges are appended, so a second read adds to the list instead of replacing it.
    m_edges.reserve(m_edges.size() + count);
    for (std::uint32_t i = 0; i < count; ++i)
        m_edges.push_back(suReadObject(ar));
}

namespace
{

template <typename Edge> std::unique_ptr<gcFCEdgeData_c> CopyAs(const CObject* edge)
{
    // The type code alone does not prove the class, so the cast checks it and a mismatch gives
    // null. The copy is exactly an Edge, even if the element's class derives from it.
    const auto* typed = dynamic_cast<const Edge*>(edge);
    return typed ? std::make_unique<Edge>(*typed) : nullptr;
}

} // namespace

// Only the edges are replaced; the surface's own geometry stays as it is.
void gcFCAnalyticData_c::ReplaceEdges(const gcFCAnalyticData_c& source)
{
    // The source may be this surface: take its list before letting go of ours.
    const std::vector<CObject*> sourceEdges = source.m_edges;
    // All copies are made before this surface changes, so an exception while copying leaves its
    // edges as they were.
    std::vector<std::unique_ptr<gcFCEdgeData_c>> copies;
    copies.reserve(sourceEdges.size());
    for (const CObject* element : sourceEdges)
    {
        std::unique_ptr<gcFCEdgeData_c> copy;
        // GetTypeCode exists only from the edge base class on, so null and foreign objects must be
        // held back before the cast.
        if (element && element->IsKindOf(MFC_RUNTIME_CLASS(gcFCEdgeData_c)))
        {
            switch (static_cast<const gcFCEdgeData_c*>(element)->GetTypeCode())
            {
            case gcFCLine_c::kTypeCode:
                copy = CopyAs<gcFCLine_c>(element);
                break;
            case gcFCCircle_c::kTypeCode:
                copy = CopyAs<gcFCCircle_c>(element);
                break;
            case gcFCEllipse_c::kTypeCode:
                copy = CopyAs<gcFCEllipse_c>(element);
                break;
            // A plain gcFCEdgeData_c, with code 3, also ends here and yields an empty entry.
            default:
                break;
            }
        }
        // Pushed even when empty, to keep positions aligned: line, null, circle gives three
        // entries with the middle one null.
        copies.push_back(std::move(copy));
    }
    m_edges.clear();
    // The addresses are taken while the copies still hold them; after the move below, get() would
    // return null. Moving the owners does not move the edges.
    for (const auto& copy : copies)
        m_edges.push_back(copy.get());
    m_ownedEdges.clear(); // after the source list was taken: it may hold these
    // Empty copies are not owned, so indexes of the two lists need not match: the three entries of
    // line, null, circle leave two owned edges.
    for (auto& copy : copies)
        if (copy)
            m_ownedEdges.push_back(std::move(copy));
}

void gcFCPlane_c::Serialize(mfc::CArchive& ar)
{
    gcFCAnalyticData_c::Serialize(ar);
    m_origin = suReadPoint(ar);
    m_normal = suReadVector(ar);
}

void gcFCCylinder_c::Serialize(mfc::CArchive& ar)
{
    gcFCAnalyticData_c::Serialize(ar);
    m_axisOrigin = suReadPoint(ar);
    m_axisDirection = suReadVector(ar);
    m_radius = suReadDouble(ar);
    m_valueCA = suReadDouble(ar);
}

void gcFCCone_c::Serialize(mfc::CArchive& ar)
{
    gcFCAnalyticData_c::Serialize(ar);
    m_axisOrigin = suReadPoint(ar);
    m_axisDirection = suReadVector(ar);
    m_valueKA = suReadDouble(ar);
    m_valueKB = suReadDouble(ar);
}

void gcFCSphere_c::Serialize(mfc::CArchive& ar)
{
    gcFCAnalyticData_c::Serialize(ar);
    m_centre = suReadPoint(ar);
    m_radius = suReadDouble(ar);
}

void gcFCTorus_c::Serialize(mfc::CArchive& ar)
{
    // The full stream order is edge list, centre, first radius, axis, second radius.
    gcFCSphere_c::Serialize(ar);
    m_axis = suReadVector(ar);
    m_radius2 = suReadDouble(ar);
}
