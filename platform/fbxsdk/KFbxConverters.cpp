/*
 * Splits a mesh's polygons into triangles. TriangulateMesh hands each polygon's points to
 * TriangulatePolygon, which projects them onto a plane and clips ears, or falls back to Fan, and
 * gives back positions within the polygon that are then mapped to control-point indices. The other
 * two converter methods change nothing and only report on their argument.
 */
#include "platform/fbxsdk/KFbxConverters.h"

#include "platform/fbxsdk/KFbxMesh.h"
#include "platform/fbxsdk/KFbxScene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Ear clipping is quadratic to cubic in the corner count; beyond this many corners a
// polygon is split as a fan so that one huge polygon cannot stall the import.
constexpr std::size_t kMaxEarClippedCorners = 1000;

struct Point2
{
    double x;
    double y;
};

// Twice the signed area of the triangle, positive when a, b, c turn left: (0,0), (1,0), (1,1)
// gives 1.
double Cross(const Point2& a, const Point2& b, const Point2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Appends triangles around the first corner: five corners give (0,1,2), (0,2,3), (0,3,4). Fewer
// than three corners add nothing.
void Fan(const std::vector<int>& corners, std::vector<int>& triangles)
{
    for (std::size_t k = 1; k + 1 < corners.size(); ++k)
        triangles.insert(triangles.end(), {corners[0], corners[k], corners[k + 1]});
}

// Appends the n - 2 triangles of the polygon through the points, as positions in points.
void TriangulatePolygon(const std::vector<KFbxVector4>& points, std::vector<int>& triangles)
{
    const std::size_t n = points.size();
    std::vector<int> corners(n);
    for (std::size_t i = 0; i < n; ++i)
        corners[i] = static_cast<int>(i);
    if (n < 3)
        return;
    if (n == 3 || n > kMaxEarClippedCorners)
    {
        Fan(corners, triangles);
        return;
    }

    // Newell's normal of the polygon: the normal of its best-fit plane, as long as its area.
    double normal[3] = {0, 0, 0};
    double extent = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const KFbxVector4& a = points[i];
        const KFbxVector4& b = points[(i + 1) % n];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        for (int c = 0; c < 3; ++c)
            extent = std::max(extent, std::fabs(a[c] - points[0][c]));
    }
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // The limit grows with the square of the extent, as an area does, so the test does not depend
    // on the model's units. Written as a negation it also catches NaN, and a polygon shrunk to one
    // point fails it as 0 > 0.
    if (!(length > 1e-12 * extent * extent) || !std::isfinite(length))
    {
        Fan(corners, triangles);
        return;
    }
    for (double& c : normal)
        c /= length;
    // u and v span the plane with u × v = normal, so the polygon runs counter-clockwise in
    // (u, v) and ears are the corners that turn left.
    int smallest = 0;
    // The axis least aligned with the normal keeps the cross product well away from zero length.
    // For normal (0,0,1) the x axis is taken, giving u = (0,1,0) and v = (-1,0,0).
    for (int c = 1; c < 3; ++c)
        if (std::fabs(normal[c]) < std::fabs(normal[smallest]))
            smallest = c;
    double axis[3] = {0, 0, 0};
    axis[smallest] = 1.0;
    double u[3] = {normal[1] * axis[2] - normal[2] * axis[1],
                   normal[2] * axis[0] - normal[0] * axis[2],
                   normal[0] * axis[1] - normal[1] * axis[0]};
    const double uLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u)
        c /= uLength;
    // Needs no scaling, being the cross product of two perpendicular unit vectors.
    const double v[3] = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                         normal[0] * u[1] - normal[1] * u[0]};
    std::vector<Point2> flat(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const KFbxVector4& p = points[i];
        flat[i] = {p[0] * u[0] + p[1] * u[1] + p[2] * u[2],
                   p[0] * v[0] + p[1] * v[1] + p[2] * v[2]};
    }

    // Tests the corner at a position in corners, the list of those not yet clipped. It must turn
    // left, or at least not right when allowFlat is set, and no other remaining corner may lie in
    // or on its triangle.
    auto isEar = [&](std::size_t at, bool allowFlat)
    {
        const std::size_t m = corners.size();
        const Point2& a = flat[static_cast<std::size_t>(corners[(at + m - 1) % m])];
        const Point2& b = flat[static_cast<std::size_t>(corners[at])];
        const Point2& c = flat[static_cast<std::size_t>(corners[(at + 1) % m])];
        const double turn = Cross(a, b, c);
        if (allowFlat ? turn < 0.0 : turn <= 0.0)
            return false;
        for (std::size_t k = 0; k < m; ++k)
        {
            if (k == at || k == (at + m - 1) % m || k == (at + 1) % m)
                continue;
            const Point2& q = flat[static_cast<std::size_t>(corners[k])];
            // A polygon may pass through the same point twice; such a copy of a triangle corner
            // lies on the border and would otherwise block the ear.
            if ((q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) ||
                (q.x == c.x && q.y == c.y))
                continue;
            if (Cross(a, b, q) >= 0.0 && Cross(b, c, q) >= 0.0 && Cross(c, a, q) >= 0.0)
                return false;
        }
        return true;
    };

    std::size_t at = 0;
    while (corners.size() > 3)
    {
        const std::size_t m = corners.size();
        std::size_t found = m;
        // Corners on a straight line are clipped only when a whole first pass finds no proper ear,
        // which keeps triangles without area to a minimum at each step.
        for (int pass = 0; pass < 2 && found == m; ++pass)
            for (std::size_t step = 0; step < m; ++step)
                if (isEar((at + step) % m, pass == 1))
                {
                    found = (at + step) % m;
                    break;
                }
        if (found == m)
            break; // the rest crosses itself: split it as a fan
        triangles.insert(triangles.end(),
                         {corners[(found + m - 1) % m], corners[found], corners[(found + 1) % m]});
        corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(found));
        // After the erase, found already denotes the next corner; the modulo wraps it when the
        // last one was removed, as 4 % 4 = 0 after clipping position 4 of 5.
        at = found % corners.size();
    }
    // Each clip adds one triangle and removes one corner, and the fan over m remaining corners
    // adds m - 2, so the total is n - 2 even after an early break.
    Fan(corners, triangles);
}

} // namespace

// True when the node already carries a mesh; false for a null node, one without an attribute or
// one of another kind.
bool KFbxGeometryConverter::TriangulateInPlace(KFbxNode* node)
{
    const KFbxNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    return attribute && attribute->GetAttributeType() == KFbxNodeAttribute::eMESH;
}

// Carries over control points and polygon corners only. A null mesh gives an empty result, and
// polygons with fewer than three corners vanish.
KFbxMesh* KFbxGeometryConverter::TriangulateMesh(const KFbxMesh* mesh)
{
    KFbxMesh* result = KFbxMesh::Create(m_manager, "");
    if (!result || !mesh)
        return result;
    const int controlPointCount = mesh->GetControlPointsCount();
    result->InitControlPoints(controlPointCount);
    std::copy(mesh->GetControlPoints(), mesh->GetControlPoints() + controlPointCount,
              result->GetControlPoints());
    std::vector<KFbxVector4> points;
    std::vector<int> triangles;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    {
        const int size = mesh->GetPolygonSize(p);
        points.clear();
        // TriangulatePolygon appends, so triangles left from the previous polygon would be added
        // again.
        triangles.clear();
        for (int k = 0; k < size; ++k)
            points.push_back(mesh->GetControlPoints()[mesh->GetPolygonVertex(p, k)]);
        TriangulatePolygon(points, triangles);
        for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            result->BeginPolygon();
            // Triangle entries are positions within polygon p, and GetPolygonVertex turns them
            // back into control-point indices.
            for (std::size_t c = 0; c < 3; ++c)
                result->AddPolygon(mesh->GetPolygonVertex(p, triangles[t + c]));
            result->EndPolygon();
        }
    }
    return result;
}

bool KFbxMaterialConverter::ConnectTexturesToMaterials(KFbxScene* scene)
{
    (void)m_manager;
    (void)m_defaultMaterial;
    return scene != nullptr;
}
