/*
 * Keeps a curve's points and flag as plain data on a scene node: it registers new curves, copies
 * them into a target document, bounds them and streams them. Bounding and streaming run the base
 * node's part first and then add the curve's own.
 */
#include "core/QuorinBSpline.h"

#include "core/QuorinArchive.h"

#include <memory>

CQuorinBSpline* CQuorinBSpline::Create(CQuorinDocument* document)
{
    return Register(std::unique_ptr<CQuorinBSpline>(new CQuorinBSpline), document);
}

CQuorinSceneNode* CQuorinBSpline::CloneInto(CQuorinDocument* target, bool /*deep*/)
{
    CQuorinBSpline* copy = CreateNamedCopy(*this, target);
    if (copy)
    {
        // Points are plain values, so the copy shares nothing with this curve and the deep
        // argument makes no difference.
        copy->m_points = m_points;
        copy->m_flag = m_flag;
    }
    return copy;
}

void CQuorinBSpline::SetDeleted(bool deleted)
{
    if (deleted != IsDeleted())
        CQuorinSceneNode::SetDeleted(deleted);
}

void CQuorinBSpline::GetBoundingBoxes(CQuorinBoundingBoxList& list, int mask)
{
    CQuorinSceneNode::GetBoundingBoxes(list, mask);
    if ((mask & eQuorinTypeBSpline) || IsAutoDeleted() || m_points.empty())
        return;
    CQuorinBoxRecord box;
    box.FromBSpline(*this);
    box.SetValid(true);
    list.push_back(box);
}

bool CQuorinBSpline::Write(CQuorinArchive& archive) const
{
    if (!CQuorinSceneNode::Write(archive) || !archive.WriteInt(static_cast<int>(m_points.size())))
        return false;
    for (const CQuorinNormal& point : m_points)
        if (!point.Write(archive))
            return false;
    return archive.WriteBool(m_flag);
}

bool CQuorinBSpline::Read(CQuorinArchive& archive)
{
    int count = 0;
    if (!CQuorinSceneNode::Read(archive) || !QuorinReadCount(archive, count))
        return false;
    std::vector<CQuorinNormal> points;
    for (int i = 0; i < count; ++i)
    {
        CQuorinNormal point;
        if (!point.Read(archive))
            return false;
        points.push_back(point);
    }
    // Replaced once the whole list has been read. The flag comes after it in the stream, so a
    // failure there leaves the new points in place.
    m_points = std::move(points);
    return archive.ReadBool(m_flag);
}
