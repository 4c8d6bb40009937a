/*
 * Computes the boxes of scene nodes and documents by recursion: a node merges its visible
 * children, then its own geometry or placed document, and applies its transform last when asked
 * to. DocumentBox starts the same recursion at a document's roots, and both register with one walk
 * guard. Merging grows only the corners, so the valid flag has to be settled by UpdateValidity
 * after the last merge and before the box is passed to Union, which drops invalid boxes.
 */
#include "core/animation/QuorinBoundingBox.h"

#include "core/Quorin3DObject.h"
#include "core/QuorinArchive.h"
#include "core/QuorinDocument.h"
#include "core/QuorinDocumentInstance.h"
#include "core/QuorinGeometry.h"
#include "core/QuorinMatrix.h"
#include "core/QuorinSceneNode.h"
#include "core/QuorinTransform.h"
#include "core/QuorinWalkGuard.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

void CQuorinBoundingBox::Reset()
{
    m_valid = false;
    m_min.Set(kEmptyExtent, kEmptyExtent, kEmptyExtent);
    m_max.Set(-kEmptyExtent, -kEmptyExtent, -kEmptyExtent);
}

void CQuorinBoundingBox::UpdateValidity()
{
    // The first axis that differs decides: min (0, 0, 0) with max (0, 0, 5) is valid although flat
    // in x and y, while a reset box already fails on x.
    m_valid = std::make_tuple(m_min.GetX(), m_min.GetY(), m_min.GetZ()) <
              std::make_tuple(m_max.GetX(), m_max.GetY(), m_max.GetZ());
}

void CQuorinBoundingBox::Include(const CQuorin3DVertex& point)
{
    m_min.Set(std::min(m_min.GetX(), point.GetX()), std::min(m_min.GetY(), point.GetY()),
              std::min(m_min.GetZ(), point.GetZ()));
    m_max.Set(std::max(m_max.GetX(), point.GetX()), std::max(m_max.GetY(), point.GetY()),
              std::max(m_max.GetZ(), point.GetZ()));
}

void CQuorinBoundingBox::Union(const CQuorinBoundingBox* other)
{
    // The corners of a reset box lie at the far ends of the number range the wrong way round;
    // taking them in would stretch this box over the whole range.
    if (!other || !other->m_valid)
        return;
    Include(other->m_min);
    Include(other->m_max);
}

CQuorin3DVertex CQuorinBoundingBox::GetCenter() const
{
    return {m_min.GetX() + (m_max.GetX() - m_min.GetX()) * 0.5,
            m_min.GetY() + (m_max.GetY() - m_min.GetY()) * 0.5,
            m_min.GetZ() + (m_max.GetZ() - m_min.GetZ()) * 0.5};
}

void CQuorinBoundingBox::FromNode(const CQuorinMatrix& matrix)
{
    // These refer to the members themselves, so the corners must be copied out before Reset
    // overwrites them. All eight are needed: turned by 45 degrees, the square (0, 0) to (1, 1) has
    // its min and max corners on one axis, and only the other two show its width of about 1.41.
    const CQuorin3DVertex& a = m_min;
    const CQuorin3DVertex& b = m_max;
    std::array<CQuorin3DVertex, 8> corners = {CQuorin3DVertex(a.GetX(), a.GetY(), a.GetZ()),
                                              CQuorin3DVertex(b.GetX(), a.GetY(), a.GetZ()),
                                              CQuorin3DVertex(a.GetX(), b.GetY(), a.GetZ()),
                                              CQuorin3DVertex(b.GetX(), b.GetY(), a.GetZ()),
                                              CQuorin3DVertex(a.GetX(), a.GetY(), b.GetZ()),
                                              CQuorin3DVertex(b.GetX(), a.GetY(), b.GetZ()),
                                              CQuorin3DVertex(a.GetX(), b.GetY(), b.GetZ()),
                                              CQuorin3DVertex(b.GetX(), b.GetY(), b.GetZ())};
    const bool valid = m_valid;
    Reset();
    m_valid = valid;
    for (CQuorin3DVertex& corner : corners)
    {
        corner.TransformVirtual(matrix);
        Include(corner);
    }
}

bool CQuorinBoundingBox::WriteBox(CQuorinArchive& archive) const
{
    return archive.WriteBool(m_valid) && m_min.Write(archive) && m_max.Write(archive);
}

bool CQuorinBoundingBox::ReadBox(CQuorinArchive& archive)
{
    return archive.ReadBool(m_valid) && m_min.Read(archive) && m_max.Read(archive);
}

namespace
{

// Nodes and documents on the current path, so that cyclic input ends the computation.
quorin::ActiveWalk& BoxWalk()
{
    static quorin::ActiveWalk walk;
    return walk;
}

// The box of every root of the document that is neither hidden nor deleted, each placed by
// its transform; valid by the validity rule.
CQuorinBoundingBox DocumentBox(CQuorinDocument& document)
{
    CQuorinBoundingBox box;
    // The entry lasts until the function returns, so two instances of a document side by side are
    // both measured. Only a document met inside itself is refused; its box stays reset and
    // invalid, and Union ignores it.
    quorin::ActiveWalk::Entry entry(BoxWalk(), &document);
    if (entry.Entered())
    {
        std::vector<CQuorinSceneNode*> roots;
        document.GetRootNodes(roots);
        for (const CQuorinSceneNode* root : roots)
            if (!root->IsHidden() && !root->IsDeleted())
            {
                const CQuorinBoundingBox rootBox = root->GetBoundingBox(true);
                box.Union(&rootBox);
            }
    }
    box.UpdateValidity();
    return box;
}

} // namespace

CQuorinBoundingBox CQuorinSceneNode::GetBoundingBox(bool withTransform) const
{
    CQuorinBoundingBox box;
    quorin::ActiveWalk::Entry entry(BoxWalk(), this);
    if (!entry.Entered())
        return box;
    std::vector<CQuorinSceneNode*> children;
    GetChildren(children);
    for (const CQuorinSceneNode* child : children)
        if (!child->IsHidden() && !child->IsDeleted())
        {
            const CQuorinBoundingBox childBox = child->GetBoundingBox(true);
            box.Union(&childBox);
        }
    // Own content: the vertices that a 3D object's polygons use, and a placed document.
    // Cameras, lights and the other kinds add nothing, so that a fitted view is not pulled
    // toward them.
    if (GetType() == eQuorinType3DObject)
    {
        if (CQuorinGeometry* geometry = static_cast<const CQuorin3DObject*>(this)->GetGeometry())
        {
            const CQuorinBoxRecord& record = geometry->GetBoundingBox();
            // A geometry without used vertices keeps the record's reset extent.
            if (record.GetMin().GetX() <= record.GetMax().GetX())
            {
                // Included directly, not through Union, so that even a single used vertex extends
                // the box.
                box.Include(record.GetMin());
                box.Include(record.GetMax());
            }
        }
    }
    else if (GetType() == eQuorinTypeDocumentInstance)
    {
        if (CQuorinDocument* placed =
                static_cast<const CQuorinDocumentInstance*>(this)->GetDocument())
        {
            const CQuorinBoundingBox placedBox = DocumentBox(*placed);
            box.Union(&placedBox);
        }
    }
    // Must come before the transform. FromNode rebuilds an empty box from corners at plus and
    // minus kEmptyExtent, after which min can lie below max and the box would pass as valid.
    box.UpdateValidity();
    if (withTransform)
        if (const CQuorinTransform* transform = GetTransform())
            box.FromNode(transform->GetMatrix());
    return box;
}

const CQuorinBoundingBox& CQuorinDocument::GetBoundingBox()
{
    // The object is allocated on first use and overwritten in place by later calls, so a reference
    // obtained earlier shows the newest result.
    if (!m_boundingBox)
        m_boundingBox = std::make_unique<CQuorinBoundingBox>();
    *m_boundingBox = DocumentBox(*this);
    return *m_boundingBox;
}
