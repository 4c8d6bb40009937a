// Matrix factories, inversion, decomposition, quaternions and the blend of transform keys,
// with expected values worked out by hand.
#include "core/animation/QuorinMatrixFactories.h"
#include "core/Quorin3DObject.h"
#include "core/QuorinDocument.h"
#include "core/QuorinTransform.h"
#include "core/QuorinTransformNode.h"
#include "core/tests/support/CoreTest.h"
#include "core/tests/support/SceneBuilder.h"

#include <cmath>
#include <numbers>

namespace
{

using quorin::test::makeGeometry;
using quorin::test::makeObject;

class MatrixFactoriesTest : public quorin::test::CoreTest
{
};

constexpr double kPi = std::numbers::pi;

void expectNear(const CQuorinMatrix& actual, const CQuorinMatrix& expected, double tolerance = 1e-9)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "(" << r << ", " << c << ")";
}

bool allFinite(const CQuorinMatrix& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.GetValues()[i]))
            return false;
    return true;
}

CQuorinMatrix rotationZ(double degrees)
{
    const double a = degrees * kPi / 180.0;
    return CQuorinMatrix(std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1,
                         0, 0, 0, 0, 1);
}

TEST_F(MatrixFactoriesTest, FactoriesDeterminantAndInverse)
{
    EXPECT_EQ(Matrix4Translation(1, 2, 3),
              CQuorinMatrix(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1));
    EXPECT_EQ(Matrix4Scale(2, 3, 4), CQuorinMatrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
    EXPECT_EQ(Matrix4ShearYX(5)(1, 0), 5.0);
    EXPECT_EQ(Matrix4ShearZX(6)(2, 0), 6.0);
    EXPECT_EQ(Matrix4ShearZY(7)(2, 1), 7.0);
    // Right-handed about the normalised axis: a quarter turn about +z takes x to y, about +x
    // takes y to z; a zero axis gives the identity.
    expectNear(Matrix4Rotation(kPi / 2, 0, 0, 5), rotationZ(90), 1e-15);
    expectNear(Matrix4Rotation(kPi / 2, 2, 0, 0),
               CQuorinMatrix(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1), 1e-15);
    EXPECT_TRUE(Matrix4Rotation(1.0, 0, 0, 0).IsIdentity());
    const double v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Matrix4FromValues(v)(1, 2), 7.0);
    std::optional<CQuorinMatrix> holder = Matrix4Copy(Matrix4FromValues(v));
    Matrix4Free(holder);
    EXPECT_FALSE(holder);

    // det(T * S(2, 3, 4)) = 24; the inverse undoes it.
    const CQuorinMatrix m = Matrix4Translation(1, 2, 3) * Matrix4Scale(2, 3, 4);
    EXPECT_DOUBLE_EQ(Matrix4Determinant(m), 24.0);
    CQuorinMatrix inverse;
    ASSERT_TRUE(Matrix4Invert(m, inverse));
    expectNear(m * inverse, CQuorinMatrix(), 1e-15);
    // The adjugate of a singular matrix comes back unscaled, reported.
    const CQuorinMatrix flat = Matrix4Scale(1, 1, 0);
    EXPECT_FALSE(Matrix4Invert(flat, inverse));
    EXPECT_EQ(inverse, Matrix4Adjugate(flat));
    EXPECT_EQ(inverse, CQuorinMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0));
    // A small uniform scale is not singular (its determinant is 1e-9).
    const CQuorinMatrix small = Matrix4Translation(10, 0, 0) * Matrix4Scale(0.001, 0.001, 0.001);
    EXPECT_FALSE(Matrix4IsSingular(small));
    ASSERT_TRUE(Matrix4Invert(small, inverse));
    expectNear(small * inverse, CQuorinMatrix(), 1e-12);
}

TEST_F(MatrixFactoriesTest, Decomposition)
{
    CQuorin3DVertex shear, scale, angles, perspective;
    double w = 0.0;
    CQuorinMatrix zeroCorner;
    zeroCorner(3, 3) = 0.0;
    EXPECT_FALSE(DecomposeMatrix(zeroCorner, shear, scale, angles, perspective, w));
    EXPECT_FALSE(DecomposeMatrix(Matrix4Scale(1, 0, 1), shear, scale, angles, perspective, w));

    ASSERT_TRUE(DecomposeMatrix(Matrix4Scale(2, 3, 4) * rotationZ(30), shear, scale, angles,
                                perspective, w));
    // Rows of S * Rz: the scales come back per row and the angle about z, as stored (negated
    // twice), is +30 degrees.
    EXPECT_NEAR(scale.GetX(), 2, 1e-12);
    EXPECT_NEAR(scale.GetY(), 3, 1e-12);
    EXPECT_NEAR(scale.GetZ(), 4, 1e-12);
    EXPECT_NEAR(shear.Length(), 0, 1e-12);
    EXPECT_NEAR(angles.GetZ(), kPi / 6, 1e-12);
    EXPECT_NEAR(angles.GetX(), 0, 1e-12);

    // A mirror gives negative scales.
    ASSERT_TRUE(DecomposeMatrix(Matrix4Scale(-1, 1, 1), shear, scale, angles, perspective, w));
    EXPECT_LT(scale.GetX() * scale.GetY() * scale.GetZ(), 0.0);
    EXPECT_EQ(scale, CQuorin3DVertex(-1, -1, -1));
}

TEST_F(MatrixFactoriesTest, Quaternions)
{
    // The half turn about z, read in the transposed sense: (0, 0, 0, +-1); back to the matrix.
    CQuorinQuaternion q = MatrixToQuaternion(rotationZ(180));
    EXPECT_NEAR(std::fabs(q[3]), 1.0, 1e-12);
    expectNear(QuaternionToMatrix(q), rotationZ(180), 1e-12);
    // A quarter turn: w = cos 45 degrees, z = -sin 45 degrees.
    q = MatrixToQuaternion(rotationZ(90));
    EXPECT_NEAR(q[0], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(q[3], -std::sqrt(0.5), 1e-15);
    expectNear(QuaternionToMatrix(q), rotationZ(90), 1e-15);
    // Near half turns about tilted axes the trace is 0 only up to rounding.
    for (const CQuorin3DVertex axis : {CQuorin3DVertex(0, 1, 1), CQuorin3DVertex(1, 1, 0)})
    {
        const CQuorinMatrix half = Matrix4Rotation(kPi, axis.GetX(), axis.GetY(), axis.GetZ());
        CQuorinQuaternion h = MatrixToQuaternion(half);
        for (double c : h)
            EXPECT_TRUE(std::isfinite(c));
        expectNear(QuaternionToMatrix(h), half, 1e-12);
    }

    CQuorinQuaternion zero{0, 0, 0, 0};
    EXPECT_EQ(NormalizeQuaternion(zero), -1);
    CQuorinQuaternion unit{1, 0, 0, 0};
    EXPECT_EQ(NormalizeQuaternion(unit), 0);
    CQuorinQuaternion two{0, 2, 0, 0};
    EXPECT_EQ(NormalizeQuaternion(two), 1);
    EXPECT_EQ(two, (CQuorinQuaternion{0, 1, 0, 0}));

    // Equal quaternions take the linear weights and give themselves.
    const CQuorinQuaternion same{std::sqrt(0.5), 0, 0, std::sqrt(0.5)};
    const CQuorinQuaternion slerped = SlerpQuaternion(same, same, 0.3);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(slerped[i], same[i], 1e-15);
}

TEST_F(MatrixFactoriesTest, BlendingTransforms)
{
    struct Case
    {
        const char* label;
        CQuorinMatrix a, b;
        double t;
        CQuorinMatrix expected;
    };
    const CQuorinMatrix rst = Matrix4Translation(1, -2, 3) * rotationZ(40) *
                              Matrix4Rotation(0.7, 1, 2, 3) * Matrix4Scale(2, 2, 2);
    const Case cases[] = {
        {"a matrix with itself", rst, rst, 0.37, rst},
        {"translation 0 to 10 at 0.25", CQuorinMatrix(), Matrix4Translation(10, 0, 0), 0.25,
         Matrix4Translation(2.5, 0, 0)},
        {"0 to 90 degrees about z", CQuorinMatrix(), rotationZ(90), 0.5, rotationZ(45)},
        {"170 to -170 through 180", rotationZ(170), rotationZ(-170), 0.5, rotationZ(180)},
        // Half turns about tilted axes, halfway from the identity: quarter turns.
        {"half turn about (0, 1, 1)", CQuorinMatrix(), Matrix4Rotation(kPi, 0, 1, 1), 0.5,
         Matrix4Rotation(kPi / 2, 0, 1, 1)},
        {"half turn about (1, 1, 0)", CQuorinMatrix(), Matrix4Rotation(kPi, 1, 1, 0), 0.5,
         Matrix4Rotation(kPi / 2, 1, 1, 0)},
        {"small uniform scale", Matrix4Scale(0.001, 0.001, 0.001),
         Matrix4Translation(10, 0, 0) * Matrix4Scale(0.001, 0.001, 0.001), 0.25,
         Matrix4Translation(2.5, 0, 0) * Matrix4Scale(0.001, 0.001, 0.001)},
        {"a key scaled to 0", Matrix4Scale(0, 0, 0), Matrix4Scale(2, 2, 2), 0.25,
         Matrix4Scale(0.5, 0.5, 0.5)},
        {"at t = 0", rotationZ(10), Matrix4Translation(0, 1, 0), 0.0, rotationZ(10)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const CQuorinMatrix blended = BlendMatrices(nullptr, c.a, c.b, c.t);
        EXPECT_TRUE(allFinite(blended));
        expectNear(blended, c.expected);
    }
    // DecomposeAndBlend on its own, and at both ends of a blend.
    expectNear(DecomposeAndBlend(rst, rst, 0.8), rst);
    expectNear(BlendMatrices(nullptr, rotationZ(20), Matrix4Translation(0, 3, 0), 1.0),
               Matrix4Translation(0, 3, 0));
}

TEST_F(MatrixFactoriesTest, TheBlendTurnsAboutTheFirstUsersBox)
{
    CQuorinDocument* document = CQuorinDocument::Create(true);
    CQuorinTransform* transform = CQuorinTransform::Create(document);
    // A unit square around (2, 0, 0): the pivot.
    CQuorin3DObject* object = makeObject(
        document, nullptr,
        makeGeometry(document, {{1.5, -0.5, 0}, {2.5, -0.5, 0}, {2.5, 0.5, 0}, {1.5, 0.5, 0}}, {},
                     {{0, 1, 2, 3}}),
        nullptr);
    CQuorinSceneNode::SetTransform(transform, object);
    // Half of a half turn about z through (2, 0, 0) is the quarter turn through that point;
    // about the origin the same two keys would blend to T(2, 0, 0) * Rz(90).
    const CQuorinMatrix aboutPivot =
        Matrix4Translation(2, 0, 0) * rotationZ(180) * Matrix4Translation(-2, 0, 0);
    const CQuorinMatrix blended = BlendMatrices(transform, CQuorinMatrix(), aboutPivot, 0.5);
    expectNear(blended, Matrix4Translation(2, 0, 0) * rotationZ(90) * Matrix4Translation(-2, 0, 0));
    expectNear(BlendMatrices(nullptr, CQuorinMatrix(), aboutPivot, 0.5),
               Matrix4Translation(2, 0, 0) * rotationZ(90));

    // A group without geometry has no box: the blend turns about the origin, not NaN.
    CQuorinTransform* groupTransform = CQuorinTransform::Create(document);
    CQuorinSceneNode::SetTransform(groupTransform, CQuorinTransformNode::Create(document));
    const CQuorinMatrix aboutOrigin =
        BlendMatrices(groupTransform, CQuorinMatrix(), rotationZ(90), 0.5);
    EXPECT_TRUE(allFinite(aboutOrigin));
    expectNear(aboutOrigin, rotationZ(45));
}

} // namespace
