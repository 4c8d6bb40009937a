/*
 * Applies 4x4 matrices to a vertex, scales it to unit length and stores it as three doubles.
 * Transform takes the raw product and w from MultiplyHomogeneous and adds its own rule for the
 * division.
 */
#include "core/Quorin3DVertex.h"

#include "core/QuorinArchive.h"
#include "core/QuorinMatrix.h"

#include <cmath>

namespace
{
constexpr double kTinyLength = 1e-9;
constexpr int kMaxRescales = 10;
} // namespace

double CQuorin3DVertex::MultiplyHomogeneous(const CQuorinMatrix& m)
{
    const double x = m(0, 0) * m_x + m(0, 1) * m_y + m(0, 2) * m_z + m(0, 3);
    const double y = m(1, 0) * m_x + m(1, 1) * m_y + m(1, 2) * m_z + m(1, 3);
    const double z = m(2, 0) * m_x + m(2, 1) * m_y + m(2, 2) * m_z + m(2, 3);
    const double w = m(3, 0) * m_x + m(3, 1) * m_y + m(3, 2) * m_z + m(3, 3);
    // Stored only after all four rows are computed, since each row needs the old x, y and z.
    Set(x, y, z);
    return w;
}

void CQuorin3DVertex::Transform(const CQuorinMatrix& m)
{
    if (m.IsIdentity())
        return;
    double w = MultiplyHomogeneous(m);
    if (std::fabs(w) < kTinyLength)
        w = 1.0;
    // With w = -2 the product (4, 6, 8) becomes (2, 3, 4), not (-2, -3, -4).
    w = std::fabs(w);
    m_x /= w;
    m_y /= w;
    m_z /= w;
}

void CQuorin3DVertex::Normalize()
{
    // Very short vectors are lifted by 1e9 at a time so that their direction survives; the
    // factor is 1 / 1e-9 as a double, not the literal 1e9.
    const double lift = 1.0 / kTinyLength;
    // For example, (3e-12, 0, 4e-12) has length 5e-12, is lifted once to about (0.003, 0, 0.004)
    // and ends as about (0.6, 0, 0.8).
    for (int rescales = 0;; ++rescales)
    {
        const double length = Length();
        if (length >= kTinyLength)
        {
            m_x /= length;
            m_y /= length;
            m_z /= length;
            return;
        }
        if (rescales == kMaxRescales)
        {
            // Reached after ten lifts, also for NaN coordinates, whose length fails the comparison
            // above. This result has length 0.85, not 1.
            Set(0.0, 0.85, 0.0);
            return;
        }
        m_x *= lift;
        m_y *= lift;
        m_z *= lift;
    }
}

bool CQuorin3DVertex::Write(CQuorinArchive& archive) const
{
    return archive.WriteDouble(m_x) && archive.WriteDouble(m_y) && archive.WriteDouble(m_z);
}

bool CQuorin3DVertex::Read(CQuorinArchive& archive)
{
    return archive.ReadDouble(m_x) && archive.ReadDouble(m_y) && archive.ReadDouble(m_z);
}
