#pragma once
// The renderer's small vectors: three floats (kyvVectorf) and three doubles (kyvVector).
// Everything here is inline so that callers need nothing from the library for them.
#include <cmath>

template <typename T> struct kyvVector3
{
    T x = 0, y = 0, z = 0;

    constexpr kyvVector3() = default;
    constexpr kyvVector3(T ax, T ay, T az) : x(ax), y(ay), z(az) {}

    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    T operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    kyvVector3 operator+(const kyvVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    kyvVector3 operator-(const kyvVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    kyvVector3 operator-() const { return {-x, -y, -z}; }
    kyvVector3 operator*(T s) const { return {x * s, y * s, z * s}; }
    kyvVector3 operator/(T s) const { return {x / s, y / s, z / s}; }
    kyvVector3& operator+=(const kyvVector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    kyvVector3& operator-=(const kyvVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    kyvVector3& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    kyvVector3& operator/=(T s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const kyvVector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const kyvVector3& o) const { return !(*this == o); }

    T dot(const kyvVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    kyvVector3 cross(const kyvVector3& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    T length2() const { return dot(*this); }
    T length() const { return std::sqrt(length2()); }
    // Scales to unit length; a zero vector becomes non-finite, as the callers expect to see.
    void normalize() { *this /= length(); }
    bool has_nan() const { return std::isnan(x) || std::isnan(y) || std::isnan(z); }
};

using kyvVectorf = kyvVector3<float>;
using kyvVector = kyvVector3<double>;
