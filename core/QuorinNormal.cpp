/*
 * Stores, loads and transforms a point with a direction, keeping translation out of the direction.
 */
#include "core/QuorinNormal.h"

#include "core/QuorinMatrix.h"

bool CQuorinNormal::Write(CQuorinArchive& archive) const
{
    return m_point.Write(archive) && m_direction.Write(archive);
}

bool CQuorinNormal::Read(CQuorinArchive& archive)
{
    return m_point.Read(archive) && m_direction.Read(archive);
}

void CQuorinNormal::Transform(const CQuorinMatrix& matrix)
{
    m_point.Transform(matrix);
    CQuorin3DVertex origin;
    origin.Transform(matrix);
    m_direction.Transform(matrix);
    // Under a translation by (5,0,0), (0,0,1) maps to (5,0,1); subtracting (5,0,0) restores it.
    m_direction = CQuorin3DVertex::Subtract(m_direction, origin);
    m_direction.Normalize();
}
