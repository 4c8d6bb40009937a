/*
 * Reports the stored frustum, the angles and aspect derived from it and the port, and switches off
 * validity flags whose numbers are unusable. The getters trust the flags, so CheckValidity has to
 * run after the fields are filled and before they are asked. GetFrustum copies its numbers even
 * when it returns false.
 */
#include "platform/opennurbs/ON_Viewport.h"

#include <algorithm>
#include <cmath>

bool ON_Viewport::GetFrustum(double* left, double* right, double* bottom, double* top,
                             double* nearDist, double* farDist) const
{
    if (left)
        *left = m_frus_left;
    if (right)
        *right = m_frus_right;
    if (bottom)
        *bottom = m_frus_bottom;
    if (top)
        *top = m_frus_top;
    if (nearDist)
        *nearDist = m_frus_near;
    if (farDist)
        *farDist = m_frus_far;
    return m_bValidFrustum;
}

bool ON_Viewport::GetCameraAngle(double* halfDiagonal, double* halfVertical,
                                 double* halfHorizontal) const
{
    double* outputs[] = {halfDiagonal, halfVertical, halfHorizontal};
    // Zeroed before the checks, so a failed call leaves 0 in each requested output.
    for (double* out : outputs)
        if (out)
            *out = 0.0;
    if (!m_bValidFrustum || !(m_frus_near > 0.0) || !ON_IsValid(m_frus_near))
        return false;
    // An off-centre frustum is measured to its farther side: left -1, right 3 and near 2 give w =
    // 3 and a half angle of atan(1.5).
    const double w = std::max(m_frus_right, -m_frus_left);
    const double h = std::max(m_frus_top, -m_frus_bottom);
    if (halfDiagonal)
        *halfDiagonal = std::atan(std::sqrt(w * w + h * h) / m_frus_near);
    if (halfVertical)
        *halfVertical = std::atan(h / m_frus_near);
    if (halfHorizontal)
        *halfHorizontal = std::atan(w / m_frus_near);
    return true;
}

bool ON_Viewport::GetCameraAngle(double* halfSmallest) const
{
    double vertical = 0.0, horizontal = 0.0;
    const bool ok = GetCameraAngle(nullptr, &vertical, &horizontal);
    if (halfSmallest)
        *halfSmallest = std::min(vertical, horizontal);
    return ok;
}

bool ON_Viewport::GetScreenPortAspect(double& aspect) const
{
    aspect = 0.0;
    // Converting before subtracting keeps ports far apart from overflowing int.
    const double width = static_cast<double>(m_port_right) - m_port_left;
    const double height = static_cast<double>(m_port_top) - m_port_bottom;
    if (!m_bValidPort || height == 0.0)
        return false;
    // Ports may run downwards: width 800 and height -600 still give 4/3.
    aspect = std::fabs(width / height);
    return true;
}

void ON_Viewport::CheckValidity()
{
    auto valid = [](const ON_3dPoint& p)
    { return ON_IsValid(p.x) && ON_IsValid(p.y) && ON_IsValid(p.z); };
    if (!valid(m_CamLoc) || !valid(m_CamDir) || !valid(m_CamUp))
        m_bValidCamera = false;
    const double frustum[] = {m_frus_left, m_frus_right, m_frus_bottom,
                              m_frus_top,  m_frus_near,  m_frus_far};
    // Flags are only ever cleared here; good numbers do not make an invalid frustum valid.
    bool frustumValid = std::all_of(std::begin(frustum), std::end(frustum), ON_IsValid);
    frustumValid = frustumValid && m_frus_left < m_frus_right && m_frus_bottom < m_frus_top &&
                   0.0 < m_frus_near && m_frus_near < m_frus_far;
    if (!frustumValid)
        m_bValidFrustum = false;
}
