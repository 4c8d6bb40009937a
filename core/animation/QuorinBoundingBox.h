#pragma once
// The axis-aligned box of the key-frame code and the camera fit: a validity flag and two
// corner points. A scene node's box and a document's box are computed when asked.
#include "core/Quorin3DVertex.h"

class CQuorinArchive;
class CQuorinMatrix;

class CQuorinBoundingBox
{
public:
    // Slightly below the largest double: a reset box has min above max.
    static constexpr double kEmptyExtent = 1.79769313e308;

    CQuorinBoundingBox() { Reset(); }

    // min (+kEmptyExtent each), max (-kEmptyExtent each), not valid.
    void Reset();
    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    // Valid exactly when max is greater than min in the lexicographic order of points (x,
    // then y, then z): a box around a single point is not valid.
    void UpdateValidity();

    const CQuorin3DVertex& GetMin() const { return m_min; }
    const CQuorin3DVertex& GetMax() const { return m_max; }
    void SetMin(const CQuorin3DVertex& min) { m_min = min; }
    void SetMax(const CQuorin3DVertex& max) { m_max = max; }

    // Grows min and max to take in the point; valid is not changed.
    void Include(const CQuorin3DVertex& point);
    // Takes in the other box when there is one and it is valid; this box's valid flag is not
    // changed.
    void Union(const CQuorinBoundingBox* other);
    // min + (max - min) * 0.5 per axis (not finite for a reset box).
    CQuorin3DVertex GetCenter() const;
    // Replaces the box by the box around its eight corners transformed by the matrix
    // (TransformVirtual); valid is not changed.
    void FromNode(const CQuorinMatrix& matrix);

    // Valid, min x, y, z, max x, y, z; false at the first failing call.
    bool WriteBox(CQuorinArchive& archive) const;
    bool ReadBox(CQuorinArchive& archive);

private:
    bool m_valid = false;
    CQuorin3DVertex m_min;
    CQuorin3DVertex m_max;
};
