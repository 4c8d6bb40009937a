#pragma once
// The bounding-box record that scene nodes report: an axis-aligned min and max and the eight
// corners of the box, which stay the corners of the placed box after a transform.
#include "core/Quorin3DVertex.h"

#include <array>
#include <vector>

class CQuorinArchive;
class CQuorinBSpline;
class CQuorinGeometry;
class CQuorinMatrix;

class CQuorinBoxRecord
{
public:
    // Slightly below the largest double: an empty box has min above max.
    static constexpr double kEmptyExtent = 1.79769313e308;

    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    const CQuorin3DVertex& GetMin() const { return m_min; }
    const CQuorin3DVertex& GetMax() const { return m_max; }
    // In the order (min.x, min.y, min.z), (max.x, min.y, min.z), (min.x, max.y, min.z),
    // (max.x, max.y, min.z), then the same four with max.z.
    const std::array<CQuorin3DVertex, 8>& GetCorners() const { return m_corners; }

    // Grows min and max to take in the point; the corners are not touched.
    void Extend(const CQuorin3DVertex& point);
    // Recomputes the corners from min and max.
    void UpdateCorners();
    // Extends the box by every vertex that the geometry's polygons use, then recomputes the
    // corners; nothing without both a polygons and a vertices table. Valid is left alone.
    void FromGeometry(const CQuorinGeometry& geometry);
    // Extends the box by every point of the B-spline, then recomputes the corners. Valid is
    // left alone.
    void FromBSpline(const CQuorinBSpline& spline);
    // Transforms the eight corners and recomputes min and max from them; a matrix within
    // 1e-9 of the identity changes nothing.
    void Transform(const CQuorinMatrix& matrix);
    // min < max in the lexicographic order of points (x, then y, then z): the box encloses
    // more than one point.
    bool HasExtent() const;

    // Valid, min, max, then the eight corners, all as doubles.
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

private:
    bool m_valid = false;
    CQuorin3DVertex m_min{kEmptyExtent, kEmptyExtent, kEmptyExtent};
    CQuorin3DVertex m_max{-kEmptyExtent, -kEmptyExtent, -kEmptyExtent};
    std::array<CQuorin3DVertex, 8> m_corners{};
};

// The records that GetBoundingBoxes operations append to.
using CQuorinBoundingBoxList = std::vector<CQuorinBoxRecord>;
