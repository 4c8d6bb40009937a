/*
 * Componentwise arithmetic on points and vectors, kept inline so that several source files can
 * include it.
 */
#pragma once
// The few vector operations curve and surface evaluation share.
#include "platform/opennurbs/ON_Core.h"

#include <cmath>

namespace quorin::opennurbs
{

inline ON_3dPoint Add(const ON_3dPoint& a, const ON_3dPoint& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline ON_3dPoint Sub(const ON_3dPoint& a, const ON_3dPoint& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline ON_3dPoint Scale(const ON_3dPoint& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

inline double Dot(const ON_3dVector& a, const ON_3dVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Finite operands can still overflow in the functions above, so the test belongs on the finished
// result; one bad coordinate fails it.
inline bool IsFinite(const ON_3dPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace quorin::opennurbs
