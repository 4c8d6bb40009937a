/*
 * Checks kyvMatrix against results worked out by hand: the order in which calls compose, the axis
 * order of rotations, inversion, and the transformation of normals. Comparisons allow a small
 * tolerance, since sines and cosines of rounded angles are not exact.
 */
#include "platform/kyvrender/kyvMatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const double kHalfPi = 1.57079632679489661923;

void expect_near(const kyvVector& a, const kyvVector& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}
} // namespace

TEST(KyvMatrix, EachCallComposesAfterTheEarlierOnes)
{
    kyvMatrix m;
    m.scale(2, 2, 2);
    m.translate(1, 0, 0);
    expect_near(m.transform_pos(kyvVector(1, 1, 1)), kyvVector(3, 2, 2)); // scaled, then moved

    kyvMatrix n;
    n.translate(1, 0, 0);
    n.scale(2, 2, 2);
    expect_near(n.transform_pos(kyvVector(1, 1, 1)), kyvVector(4, 2, 2)); // moved, then scaled

    n.make_identity();
    expect_near(n.transform_pos(kyvVector(1, 2, 3)), kyvVector(1, 2, 3));
}

TEST(KyvMatrix, RotatesAboutXThenYThenZ)
{
    // x first: (0,1,0) -> (0,0,1); then y: (0,0,1) -> (1,0,0); then z: (1,0,0) -> (0,1,0).
    kyvMatrix m;
    m.rotate(kHalfPi, kHalfPi, kHalfPi);
    expect_near(m.transform_pos(kyvVector(0, 1, 0)), kyvVector(0, 1, 0));
    // The x turn leaves (1,0,0) alone, the y turn takes it to (0,0,-1), and the z turn leaves that
    // alone.
    expect_near(m.transform_pos(kyvVector(1, 0, 0)), kyvVector(0, 0, -1));

    kyvMatrix d;
    d.rotate_deg(90, 0, 0);
    expect_near(d.transform_pos(kyvVector(0, 1, 0)), kyvVector(0, 0, 1));

    kyvVectorf f = d.transform_pos(kyvVectorf(0, 0, 1));
    EXPECT_NEAR(f.y, -1.0f, 1e-6f);
}

TEST(KyvMatrix, InvertUndoesAndNormalsFollowTheInverse)
{
    kyvMatrix m;
    m.scale(1, 4, 1);
    m.rotate(0.3, -0.2, 0.9);
    m.translate(5, -3, 2);
    // invert works in place, so it is applied to a copy and m stays usable for the forward
    // transform.
    kyvMatrix inverse = m;
    ASSERT_EQ(inverse.invert(), 1);
    kyvVector p(0.25, -1.5, 8);
    expect_near(inverse.transform_pos(m.transform_pos(p)), p);

    // A plane's normal stays perpendicular to the plane's image under a non-uniform scale.
    kyvMatrix s;
    s.scale(1, 4, 1);
    kyvMatrix s_inverse = s;
    ASSERT_EQ(s_inverse.invert(), 1);
    kyvVectorf normal = s_inverse.transform_normal(kyvVectorf(1, 1, 0));
    // The in-plane direction becomes (1,-4,0), so the normal has to be parallel to (1,0.25,0): 1 -
    // 1 = 0.
    kyvVectorf in_plane = s.transform_pos(kyvVectorf(1, -1, 0));
    EXPECT_NEAR(normal.dot(in_plane), 0.0f, 1e-6f);

    // A zero y scale flattens space, so there is no inverse; invert reports 0 and m[0][0] must
    // keep its value.
    kyvMatrix singular;
    singular.scale(1, 0, 1);
    kyvMatrix before = singular;
    EXPECT_EQ(singular.invert(), 0);
    EXPECT_EQ(singular.m[0][0], before.m[0][0]);
}
