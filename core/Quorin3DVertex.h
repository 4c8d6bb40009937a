#pragma once
// A point or direction of the scene core: three doubles.
#include <cmath>

class CQuorinArchive;
class CQuorinMatrix;
class CQuorinTransform;

class CQuorin3DVertex
{
public:
    CQuorin3DVertex() = default;
    CQuorin3DVertex(double x, double y, double z) : m_x(x), m_y(y), m_z(z) {}

    static CQuorin3DVertex Subtract(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
    {
        return {a.m_x - b.m_x, a.m_y - b.m_y, a.m_z - b.m_z};
    }
    static CQuorin3DVertex Scaled(const CQuorin3DVertex& v, double s)
    {
        return {v.m_x * s, v.m_y * s, v.m_z * s};
    }
    // Right-handed cross product a x b.
    static CQuorin3DVertex Cross(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
    {
        return {a.m_y * b.m_z - a.m_z * b.m_y, a.m_z * b.m_x - a.m_x * b.m_z,
                a.m_x * b.m_y - a.m_y * b.m_x};
    }
    static double Dot(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
    {
        return a.m_x * b.m_x + a.m_y * b.m_y + a.m_z * b.m_z;
    }

    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetZ() const { return m_z; }
    void SetX(double x) { m_x = x; }
    void SetY(double y) { m_y = y; }
    void SetZ(double z) { m_z = z; }
    void Set(double x, double y, double z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    double Length() const { return std::sqrt(m_x * m_x + m_y * m_y + m_z * m_z); }

    // Applies the matrix to the point (x, y, z, 1) and divides by |w| (a w within 1e-9 of 0
    // counts as 1), so a negative w does not mirror the point. A matrix within 1e-9 of the
    // identity leaves the vertex unchanged.
    void Transform(const CQuorinMatrix& matrix);
    // Scales to unit length. A vector shorter than 1e-9 is first scaled up by 1e9, up to ten
    // times; one that is still too short (the zero vector) becomes (0, 0.85, 0).
    void Normalize();

    // The vector operations of the key-frame code.
    void SubtractInPlace(const CQuorin3DVertex& other)
    {
        m_x -= other.m_x;
        m_y -= other.m_y;
        m_z -= other.m_z;
    }
    void AddInPlace(const CQuorin3DVertex& other)
    {
        m_x += other.m_x;
        m_y += other.m_y;
        m_z += other.m_z;
    }
    void DivideInPlace(double s)
    {
        m_x /= s;
        m_y /= s;
        m_z /= s;
    }
    void MultiplyInPlace(double s)
    {
        m_x *= s;
        m_y *= s;
        m_z *= s;
    }
    void NormalizeVirtual() { Normalize(); }
    static CQuorin3DVertex SubtractVirtual(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
    {
        return Subtract(a, b);
    }
    static CQuorin3DVertex AddVirtual(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
    {
        return {a.m_x + b.m_x, a.m_y + b.m_y, a.m_z + b.m_z};
    }
    static CQuorin3DVertex ScaledVirtual(const CQuorin3DVertex& v, double s)
    {
        return Scaled(v, s);
    }
    static CQuorin3DVertex CrossVirtual(const CQuorin3DVertex& a, const CQuorin3DVertex& b)
    {
        return Cross(a, b);
    }
    // The key-frame code's homogeneous transform: unlike Transform, the result is divided by
    // w only when w > 1e-9 and left undivided otherwise. A matrix within 1e-9 of the
    // identity changes nothing.
    void TransformVirtual(const CQuorinMatrix& matrix);
    // TransformVirtual with the transform's matrix; nothing for none.
    void TransformByEntity(const CQuorinTransform* transform);
    // x, y, z as doubles, as Write and Read.
    bool WriteVirtual(CQuorinArchive& archive) const { return Write(archive); }
    bool ReadVirtual(CQuorinArchive& archive) { return Read(archive); }

    bool operator==(const CQuorin3DVertex& other) const = default;

    // x, y, z as doubles; false at the first failing call.
    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

private:
    // Replaces the vertex by the first three rows of matrix times (x, y, z, 1) and returns the
    // fourth, w, leaving the division to the caller's rule.
    double MultiplyHomogeneous(const CQuorinMatrix& matrix);

    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
};
