#pragma once
// Matrix factories, inversion, decomposition and rotation quaternions for blending transform
// key frames. Matrices are the scene core's values (row-major, column points, translation in
// the fourth column).
#include "core/Quorin3DVertex.h"
#include "core/QuorinMatrix.h"

#include <array>
#include <optional>

class CQuorinTransform;

// w, x, y, z; the identity rotation is (1, 0, 0, 0).
using CQuorinQuaternion = std::array<double, 4>;

CQuorinMatrix Matrix4Copy(const CQuorinMatrix& matrix);
// Sixteen values row by row.
CQuorinMatrix Matrix4FromValues(const double (&values)[16]);
// Empties the holder.
void Matrix4Free(std::optional<CQuorinMatrix>& holder);
CQuorinMatrix Matrix4Translation(double tx, double ty, double tz);
CQuorinMatrix Matrix4Scale(double sx, double sy, double sz);
// The identity with the factor at row 1 column 0, row 2 column 0, row 2 column 1.
CQuorinMatrix Matrix4ShearYX(double a);
CQuorinMatrix Matrix4ShearZX(double a);
CQuorinMatrix Matrix4ShearZY(double a);
// The right-handed rotation by the angle (radians) about the axis through the origin; a
// zero axis gives the identity.
CQuorinMatrix Matrix4Rotation(double angle, double x, double y, double z);

double Matrix4Determinant(const CQuorinMatrix& matrix);
// The transposed cofactor matrix.
CQuorinMatrix Matrix4Adjugate(const CQuorinMatrix& matrix);
// Whether the matrix has no usable inverse: its determinant is negligible beside the product
// of its row lengths, so a small uniform scale is not mistaken for a singular matrix.
bool Matrix4IsSingular(const CQuorinMatrix& matrix);
// The inverse; for a singular matrix the adjugate, and false.
bool Matrix4Invert(const CQuorinMatrix& matrix, CQuorinMatrix& inverse);

// Scale, shear (xy, xz, yz), rotation angles and perspective of the matrix, its rows taken
// as basis vectors; false when element (3, 3) is 0 or the matrix is singular. The angles
// come negated, as the blend's rotation factories expect them.
bool DecomposeMatrix(const CQuorinMatrix& matrix, CQuorin3DVertex& shear, CQuorin3DVertex& scale,
                     CQuorin3DVertex& angles, CQuorin3DVertex& perspective, double& perspectiveW);

// The quaternion of a rotation matrix, read in the transposed sense (QuaternionToMatrix
// gives the matrix back).
CQuorinQuaternion MatrixToQuaternion(const CQuorinMatrix& rotation);
// Normalises the quaternion in place and returns its rotation matrix.
CQuorinMatrix QuaternionToMatrix(CQuorinQuaternion& quaternion);
// -1 for a zero quaternion (left as it is), 0 when it is already of unit length, 1 when it
// was normalised.
int NormalizeQuaternion(CQuorinQuaternion& quaternion);
// Spherical interpolation (not normalised); pairs more than a half turn apart are folded
// and blended linearly.
CQuorinQuaternion SlerpQuaternion(const CQuorinQuaternion& q1, CQuorinQuaternion q2, double t);

// Two matrices prepared for blending: the parts of A and the differences to B's parts.
class DecomposedTransform
{
public:
    CQuorin3DVertex GetScale() const { return m_scale; }
    CQuorin3DVertex GetShear() const { return m_shear; }
    CQuorin3DVertex GetTranslation() const { return m_translation; }
    CQuorin3DVertex GetScaleDelta() const { return m_scaleDelta; }
    CQuorin3DVertex GetShearDelta() const { return m_shearDelta; }
    CQuorin3DVertex GetTranslationDelta() const { return m_translationDelta; }
    const CQuorinQuaternion& GetRotation() const { return m_rotation; }
    const CQuorinQuaternion& GetRotationOfB() const { return m_rotationB; }

    // inverse(c) * inverse(a) * b * c, each product skipped when its right factor is the
    // identity.
    static CQuorinMatrix Compose(const CQuorinMatrix& a, const CQuorinMatrix& b,
                                 const CQuorinMatrix& c);

private:
    friend bool MatrixToQuaternionParts(DecomposedTransform& record, const CQuorinMatrix& a,
                                        const CQuorinMatrix& b);

    CQuorin3DVertex m_scale;
    CQuorin3DVertex m_shear;
    CQuorin3DVertex m_translation;
    CQuorinQuaternion m_rotation{1.0, 0.0, 0.0, 0.0};
    CQuorin3DVertex m_scaleDelta;
    CQuorin3DVertex m_shearDelta;
    CQuorin3DVertex m_translationDelta;
    CQuorinQuaternion m_rotationB{1.0, 0.0, 0.0, 0.0};
};

// Fills the record from A and B; false when either cannot be decomposed.
bool MatrixToQuaternionParts(DecomposedTransform& record, const CQuorinMatrix& a,
                             const CQuorinMatrix& b);
// The matrix a fraction t of the way from A to B: scale, shear and translation linearly,
// rotation by slerp. Matrices that cannot be decomposed (a key scaled to 0) are blended
// entry by entry instead, which is exact at both ends.
CQuorinMatrix DecomposeAndBlend(const CQuorinMatrix& a, const CQuorinMatrix& b, double t);
// The blend from A to B at t about a pivot: the centre of the box of the first node that the
// target transform places (the origin when there is none or its box is empty), so that
// rotations turn about the object rather than the origin.
CQuorinMatrix BlendMatrices(const CQuorinTransform* target, const CQuorinMatrix& a,
                            const CQuorinMatrix& b, double t);
