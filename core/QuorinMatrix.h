#pragma once
// The 4x4 transform of scene nodes, transforms and the writer: row-major, applied to column
// points, translation in the fourth column.
#include <optional>

class CQuorinArchive;

class CQuorinMatrix
{
public:
    // Entries this close to the identity's count as the identity: products and transforms by
    // such a matrix are skipped throughout the core.
    static constexpr double kIdentityTolerance = 1e-9;

    CQuorinMatrix() { SetIdentity(); }
    CQuorinMatrix(double m00, double m01, double m02, double m03, double m10, double m11,
                  double m12, double m13, double m20, double m21, double m22, double m23,
                  double m30, double m31, double m32, double m33);
    CQuorinMatrix(const CQuorinMatrix&) = default;
    CQuorinMatrix& operator=(const CQuorinMatrix&) = default;

    void SetIdentity();
    bool IsIdentity() const;

    double& operator()(int row, int column) { return m_values[row * 4 + column]; }
    double operator()(int row, int column) const { return m_values[row * 4 + column]; }
    const double* GetValues() const { return m_values; }

    // The inverse by elimination with full pivoting, or nothing when the matrix is singular
    // (or holds values that are not finite), so that callers can fall back.
    std::optional<CQuorinMatrix> TryGetInverse() const;
    // The same, giving the identity for a singular matrix; ok (when given) tells which.
    CQuorinMatrix GetInverse(bool* ok = nullptr) const;
    CQuorinMatrix GetTransposed() const;

    // this times right: right is applied first to a column point.
    CQuorinMatrix operator*(const CQuorinMatrix& right) const;
    CQuorinMatrix& operator*=(const CQuorinMatrix& right);

    bool operator==(const CQuorinMatrix& other) const;

    bool Write(CQuorinArchive& archive) const;
    bool Read(CQuorinArchive& archive);

private:
    double m_values[16];
};
