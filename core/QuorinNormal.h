#pragma once
// A point with a unit direction at it (the curve samples of B-splines).
#include "core/Quorin3DVertex.h"

class CQuorinArchive;
class CQuorinMatrix;

class CQuorinNormal
{
public:
    CQuorinNormal() = default;
    CQuorinNormal(const CQuorin3DVertex& point, const CQuorin3DVertex& direction)
        : m_point(point), m_direction(direction)
    {
    }
    CQuorinNormal(const CQuorinNormal&) = default;
    CQuorinNormal& operator=(const CQuorinNormal&) = default;
    virtual ~CQuorinNormal() = default;

    const CQuorin3DVertex& GetPoint() const { return m_point; }
    const CQuorin3DVertex& GetDirection() const { return m_direction; }
    void SetPoint(const CQuorin3DVertex& point) { m_point = point; }
    void SetDirection(const CQuorin3DVertex& direction) { m_direction = direction; }

    // Point x, y, z, then direction x, y, z.
    virtual bool Write(CQuorinArchive& archive) const;
    virtual bool Read(CQuorinArchive& archive);
    // The point is transformed; the direction follows the matrix's linear part (the image of
    // the direction minus the image of the origin) and is normalised again.
    virtual void Transform(const CQuorinMatrix& matrix);

private:
    CQuorin3DVertex m_point;
    CQuorin3DVertex m_direction{0.0, 0.0, 1.0};
};
