#pragma once
// The SDK's vector and affine matrix. Internally the matrix is kept in column-vector form
// (a point p is moved as M·p, translation in the fourth column); element access answers in
// the SDK's layout, which is the transpose (translation in the fourth row). The product
// A * B applies B first, as the SDK's does.
#include <array>

class KFbxVector4
{
public:
    KFbxVector4() = default;
    KFbxVector4(double x, double y, double z, double w = 1.0) : m_data{x, y, z, w} {}

    double& operator[](int index) { return m_data[static_cast<std::size_t>(index & 3)]; }
    double operator[](int index) const { return m_data[static_cast<std::size_t>(index & 3)]; }
    void Set(double x, double y, double z, double w = 1.0) { m_data = {x, y, z, w}; }

private:
    std::array<double, 4> m_data{0.0, 0.0, 0.0, 1.0};
};

class KFbxXMatrix
{
public:
    KFbxXMatrix() { SetIdentity(); }

    void SetIdentity();
    // Replace the translation / the rotation part / the scaling part. SetR takes Euler angles
    // in degrees applied X first, then Y, then Z; SetR and SetS each rebuild the 3x3 part from
    // the rotation and scaling last given, as the SDK's matrix does.
    void SetT(const KFbxVector4& translation);
    void SetR(const KFbxVector4& rotation);
    void SetS(const KFbxVector4& scaling);
    void SetTRS(const KFbxVector4& translation, const KFbxVector4& rotation,
                const KFbxVector4& scaling);
    KFbxVector4 GetT() const;

    // Element (row, column) in the SDK's layout: Get(3, 0..2) is the translation.
    double Get(int row, int column) const { return m_m[column & 3][row & 3]; }
    void Set(int row, int column, double value) { m_m[column & 3][row & 3] = value; }
    // The same in column-vector form: entry (row, column) of M.
    double GetColumnForm(int row, int column) const { return m_m[row & 3][column & 3]; }
    void SetColumnForm(int row, int column, double value) { m_m[row & 3][column & 3] = value; }

    KFbxXMatrix operator*(const KFbxXMatrix& right) const;
    // The inverse; the identity when the matrix is singular. TryInverse tells the two apart.
    KFbxXMatrix Inverse() const;
    bool TryInverse(KFbxXMatrix& inverse) const;
    double Determinant3() const;
    // The point (w = 1) moved by the matrix.
    KFbxVector4 MultT(const KFbxVector4& point) const;

    // Elementary matrices in column-vector form.
    static KFbxXMatrix Translation(double x, double y, double z);
    static KFbxXMatrix Scaling(double x, double y, double z);
    // Rotation by Euler angles in degrees, X applied first, then Y, then Z (Rz·Ry·Rx).
    static KFbxXMatrix RotationXYZ(double x, double y, double z);
    static KFbxXMatrix RotationX(double degrees);
    static KFbxXMatrix RotationY(double degrees);
    static KFbxXMatrix RotationZ(double degrees);

private:
    void RebuildLinear();

    double m_m[4][4];
    KFbxVector4 m_rotation{0, 0, 0, 0};
    KFbxVector4 m_scaling{1, 1, 1, 0};
};
