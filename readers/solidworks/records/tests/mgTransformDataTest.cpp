// Placements: both stream forms, the orthonormalisation, the arithmetic the readers place
// components with, and the scale clamp of copies. Expected values are worked by hand.
#include "readers/solidworks/records/mgTransformData.h"
#include "readers/solidworks/records/tests/RecordStreams.h"
#include "readers/solidworks/records/uoBoxData.h"
#include "readers/solidworks/tests/support/SwDisplayListWriters.h"

#include <cmath>
#include <numbers>

namespace
{

using swrecords::test::EndWithMarker;
using swrecords::test::ReadThenMarker;
using swrecords::test::ReadWritten;
using swrecords::test::RecordTest;
using Rows = mgTransformData::Rows;

// The tolerance is absolute and applies to each coordinate separately. It serves results that pass
// through sine, cosine or rounding; values that must survive unchanged are compared with
// EXPECT_EQ.
void ExpectNear(const suPoint3& actual, const suPoint3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Covers the stream form, in which the rotation is optional and gets orthonormalised. The raw form
// has its own reader, ReadRaw, and its own test.
mgTransformData ReadTransform(const swtest::TransformDesc& desc)
{
    return ReadWritten<mgTransformData>(4100, [&](swtest::StreamBuilder& s)
                                        { swtest::WriteTransform(s, desc); });
}

using TransformTest = RecordTest;

TEST_F(TransformTest, StreamFormWithoutRotationKeepsTheIdentity)
{
    swtest::TransformDesc desc;
    desc.translation = {1.5, -2.0, 3.25};
    desc.scale = 0.5;
    // The byte has to be consumed, yet it must not show up anywhere: the parity stays 0 and no
    // perspective appears.
    desc.ignored = 0x7F;
    const mgTransformData t = ReadTransform(desc);
    EXPECT_EQ(t.m_rotation, (Rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    EXPECT_TRUE(t.m_identityFlag);
    EXPECT_EQ(t.m_translation, (suPoint3{1.5, -2.0, 3.25}));
    EXPECT_EQ(t.m_scale, 0.5);
    EXPECT_EQ(t.m_parity, 0);
    EXPECT_FALSE(t.m_perspective);
}

// A deviation this small skips the correction, so the stored 1e-16 survives bit for bit. The
// identity flag is set all the same, which means a set flag does not promise rows that are exactly
// the unit axes.
TEST_F(TransformTest, RowsCloseToOrthonormalAreKeptExactly)
{
    swtest::TransformDesc desc;
    desc.hasRotation = true;
    desc.rows = {{{1, 1e-16, 0}, {0, 1, 0}, {0, 0, 1}}}; // deviations sum to 1e-16
    const mgTransformData t = ReadTransform(desc);
    EXPECT_EQ(t.m_rotation[0].y, 1e-16);
    EXPECT_EQ(t.m_rotation[2], (suPoint3{0, 0, 1}));
    EXPECT_TRUE(t.m_identityFlag); // within 1e-12 of the unit axes
}

// The length correction is a single step and works only for rows near unit length. Here the
// squared length 4 is so far off that the factor turns negative and 2 becomes -1. The third row is
// not scaled but replaced by the cross product of the first two, which comes out as (0, 0, 1).
TEST_F(TransformTest, UnitAxesScaledByTwoFlipTheFirstTwoRows)
{
    swtest::TransformDesc desc;
    desc.hasRotation = true;
    desc.rows = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
    const mgTransformData t = ReadTransform(desc);
    // Correction factor 1 + (1 - 4) / 2 = -0.5; the third row is r0 x r1.
    EXPECT_EQ(t.m_rotation, (Rows{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}));
    EXPECT_FALSE(t.m_identityFlag);
}

TEST_F(TransformTest, SkewedRowsAreOrthonormalised)
{
    swtest::TransformDesc desc;
    desc.hasRotation = true;
    desc.rows = {{{1, 0, 0}, {0.1, 1, 0}, {0, 0, -1}}};
    const mgTransformData t = ReadTransform(desc);
    // e0 = 0, e1 = -0.01, d01 = 0.1: r1 = (0.1, 1, 0) x 0.995 - 0.1 x (1, 0, 0)
    // = (-0.0005, 0.995, 0); n = r0 x r1 = (0, 0, 0.995), flipped to face r2.
    ExpectNear(t.m_rotation[1], {-0.0005, 0.995, 0}, 1e-15);
    // The flip keeps the handedness of the stored rows: without it the mirrored input would come
    // back as a plain rotation. The cross product is not normalised again, so its length remains
    // 0.995.
    ExpectNear(t.m_rotation[2], {0, 0, -0.995}, 1e-15);
}

TEST_F(TransformTest, RawFormReadsParityAndDropsThePerspective)
{
    swtest::StreamBuilder s;
    swtest::RawTransformDesc desc;
    desc.rows = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    desc.identityFlag = 0;
    desc.translation = {4, 5, 6};
    desc.scale = 3;
    desc.parity = 1;
    swtest::WriteRawTransform(s, desc);
    // Measured before the marker is appended, which would add to the size.
    ASSERT_EQ(s.Size(), 120u);
    EndWithMarker(s);
    mgTransformData t;
    // A fresh transform has no perspective, so one is put in first; otherwise the check at the end
    // could not show that ReadRaw removes it.
    t.m_perspective = std::make_unique<mgPerspInfo_c>();
    ReadThenMarker(s, 4100, [&](mfc::CArchive& ar) { t.ReadRaw(ar); });
    EXPECT_EQ(t.m_rotation, (Rows{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}})); // as stored
    EXPECT_FALSE(t.m_identityFlag);
    EXPECT_EQ(t.m_translation, (suPoint3{4, 5, 6}));
    EXPECT_EQ(t.m_scale, 3);
    EXPECT_EQ(t.m_parity, 1);
    EXPECT_FALSE(t.m_perspective);
}

// A copy keeps a scale strictly between the two limits and replaces anything else by 1. Both
// limits are outside: 6e12 becomes 1, while the nearest double below it is kept. Zero and -2 fall
// below the lower limit and become 1 too.
TEST_F(TransformTest, ScaleIsClampedOnCopyNotOnRead)
{
    const double minScale = 1.0000000000000002e-13;
    const struct
    {
        double stored;
        double copied;
    } cases[] = {
        {0.0, 1.0},      {1e20, 1.0},
        {6e12, 1.0},     {std::nextafter(6e12, 0.0), std::nextafter(6e12, 0.0)},
        {minScale, 1.0}, {std::nextafter(minScale, 1.0), std::nextafter(minScale, 1.0)},
        {-2.0, 1.0},     {2.5, 2.5},
    };
    for (const auto& c : cases)
    {
        swtest::TransformDesc desc;
        desc.scale = c.stored;
        const mgTransformData read = ReadTransform(desc);
        // The transform was returned by value, yet the stored scale must still be there, so that
        // return must not run through the copy constructor that clamps.
        EXPECT_EQ(read.m_scale, c.stored);
        const mgTransformData copy(read);
        EXPECT_EQ(copy.m_scale, c.copied) << c.stored;
        mgTransformData assigned;
        assigned = read;
        EXPECT_EQ(assigned.m_scale, c.copied) << c.stored;
        // Building a transform from a rotation applies the same limits as copying and assigning.
        EXPECT_EQ(mgTransformData::FromRotation(read.m_rotation, true, {}, c.stored).m_scale,
                  c.copied);
    }
}

// The source is deliberately inconsistent: its rows turn by 90 degrees while its flag claims the
// identity. Code that changes the rows must therefore keep the flag in step, or the rotation is
// lost at the next copy.
TEST_F(TransformTest, CopyTakesTheIdentityForFlaggedRotationsAndDropsTinyTranslations)
{
    mgTransformData source;
    source.m_rotation = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    source.m_identityFlag = true; // the flag wins on copy
    source.m_translation = {1e-9, -1e-9, 5e-9};
    source.m_parity = 1;
    const mgTransformData copy(source);
    EXPECT_EQ(copy.m_rotation, (Rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    EXPECT_EQ(copy.m_translation, (suPoint3{0, 0, 0}));
    EXPECT_EQ(copy.m_parity, 1);

    source.m_identityFlag = false;
    // The component of 1e-8 is large enough to keep the whole translation, including the 1e-9
    // beside it. The decision is made for the vector, not for each component.
    source.m_translation = {1e-9, 1e-8, 0};
    const mgTransformData second(source);
    EXPECT_EQ(second.m_rotation, source.m_rotation);
    EXPECT_EQ(second.m_translation, source.m_translation);
}

// A copy gets a perspective object of its own, so changing or destroying one transform leaves the
// other's intact.
TEST_F(TransformTest, PerspectiveOnCopyAndAssignment)
{
    mgTransformData withPerspective;
    withPerspective.m_perspective = std::make_unique<mgPerspInfo_c>();
    withPerspective.m_perspective->m_distance = 7;
    const mgTransformData copy(withPerspective);
    ASSERT_TRUE(copy.m_perspective);
    EXPECT_EQ(copy.m_perspective->m_distance, 7);
    EXPECT_NE(copy.m_perspective.get(), withPerspective.m_perspective.get());

    const mgTransformData plain;
    EXPECT_FALSE(mgTransformData(plain).m_perspective);
    mgTransformData kept;
    kept.m_perspective = std::make_unique<mgPerspInfo_c>();
    const mgTransformData none;
    // Assignment thus does not make the target equal to its source, unlike construction from it. A
    // transform that is reused as a target needs its perspective reset by the caller.
    kept = none; // assignment from a transform without one leaves it
    EXPECT_TRUE(kept.m_perspective);
}

// The axis (2, 0, 0) counts as (1, 0, 0). The turn maps (x, y, z) to (x, -z, y), which takes (1,
// 2, 3) to (1, -3, 2). The cosine of the rounded right angle is not exactly zero, hence the
// tolerance.
TEST_F(TransformTest, NinetyDegreesAboutXMapsOneTwoThree)
{
    const mgTransformData t =
        mgTransformData::AxisRotation({2, 0, 0}, std::numbers::pi / 2); // axis normalised
    ExpectNear(t.Applied({1, 2, 3}), {1, -3, 2}, 1e-15);
    EXPECT_FALSE(t.m_identityFlag);
    ExpectNear(t.RotateVector({0, 1, 0}), {0, 0, 1}, 1e-15);
}

TEST_F(TransformTest, TinyAnglesAndAxesGiveTheIdentity)
{
    const mgTransformData small = mgTransformData::AxisRotation({0, 0, 1}, 1e-13);
    EXPECT_TRUE(small.m_identityFlag);
    EXPECT_EQ(small.m_rotation, (Rows{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    // A vanishing axis becomes (0, 0, 0): the rows are c = cos 0.5 on the diagonal, and one
    // correction step scales the first two by 1 + (1 - c^2) / 2; the third is their cross
    // product.
    const mgTransformData noAxis = mgTransformData::AxisRotation({1e-9, 0, 0}, 0.5);
    const double c = std::cos(0.5);
    // The factor 1 + (1 - c^2) / 2 equals 1.5 - c^2 / 2. With c about 0.8776, k is about 0.9784
    // and k * k about 0.9573, so a vanishing axis yields a slight shrinking and neither the
    // identity nor a true rotation.
    const double k = c * (1.5 - c * c / 2);
    ExpectNear(noAxis.m_rotation[0], {k, 0, 0}, 1e-15);
    ExpectNear(noAxis.m_rotation[1], {0, k, 0}, 1e-15);
    ExpectNear(noAxis.m_rotation[2], {0, 0, k * k}, 1e-15);
    EXPECT_FALSE(noAxis.m_identityFlag);
}

TEST_F(TransformTest, ComposeRotationThenTranslationAndScale)
{
    // A: 90 degrees about z ((x, y, z) -> (-y, x, z)), then (1, 2, 3); B: scale 2, then
    // (10, 0, 0), parity 1.
    mgTransformData a = mgTransformData::AxisRotation({0, 0, 1}, std::numbers::pi / 2);
    a.m_translation = {1, 2, 3};
    mgTransformData b;
    b.m_translation = {10, 0, 0};
    b.m_scale = 2;
    b.m_parity = 1;

    // The first argument acts first: applying the result equals applying a and then b. Swapping
    // the arguments would give a different placement.
    const mgTransformData ab = mgTransformData::Composed(a, b);
    // t = (1, 2, 3) x 2 + (10, 0, 0)
    EXPECT_EQ(ab.m_translation, (suPoint3{12, 4, 6}));
    EXPECT_EQ(ab.m_scale, 2);
    EXPECT_EQ(ab.m_parity, 1);
    EXPECT_FALSE(ab.m_perspective);
    // (1, 0, 0): rotated (0, 1, 0), moved (1, 3, 3), scaled (2, 6, 6), moved (12, 6, 6).
    ExpectNear(ab.Applied({1, 0, 0}), {12, 6, 6}, 1e-14);
    ExpectNear(b.Applied(a.Applied({1, 0, 0})), {12, 6, 6}, 1e-14);
    // The first transform is left as it was.
    EXPECT_EQ(a.m_translation, (suPoint3{1, 2, 3}));

    // Points are row vectors here: each of the first three rows is the scaled image of an axis,
    // and the translation fills the last row. The x axis turns into (0, 1, 0), which times 2 gives
    // m[0][1] = 2, and the y axis gives m[1][0] = -2.
    const auto m = ab.To4x4();
    EXPECT_NEAR(m[0][0], 0, 1e-15);
    EXPECT_NEAR(m[0][1], 2, 1e-15);
    EXPECT_NEAR(m[1][0], -2, 1e-15);
    EXPECT_EQ(m[2][2], 2);
    EXPECT_EQ(m[0][3], 0);
    EXPECT_EQ(m[2][3], 0);
    EXPECT_EQ(m[3], (std::array<double, 4>{12, 4, 6, 1}));

    // A zero translation takes B's outright.
    mgTransformData c;
    c.m_parity = 1;
    b.m_perspective = std::make_unique<mgPerspInfo_c>();
    b.m_perspective->m_distance = 3;
    // Compose changes its own object, whereas Composed returned a new one. Both parities are 1
    // here and cancel to 0; in the first case 0 and 1 gave 1. The perspective comes from b.
    c.Compose(b);
    EXPECT_EQ(c.m_translation, (suPoint3{10, 0, 0}));
    EXPECT_EQ(c.m_parity, 0); // exclusive or
    ASSERT_TRUE(c.m_perspective);
    EXPECT_EQ(c.m_perspective->m_distance, 3);
}

TEST_F(TransformTest, ApplyThroughAPerspective)
{
    mgTransformData t;
    t.m_perspective = std::make_unique<mgPerspInfo_c>();
    t.m_perspective->m_eyePoint = {0, 0, 10};
    t.m_perspective->m_distance = 5;
    // delta = 0 - 10: x = 0 + (5 / -10) x 2, y likewise; z stays.
    ExpectNear(t.Applied({2, 4, 0}), {-1, -2, 0}, 1e-15);
    // An override that is not negative replaces the distance: 4 / -10 = -0.4, which takes 2 to
    // -0.8 and 4 to -1.6.
    t.m_perspective->m_overrideDistance = 4;
    ExpectNear(t.Applied({2, 4, 0}), {-0.8, -1.6, 0}, 1e-15);
    // An override of zero switches the projection off instead of collapsing x and y onto the eye.
    t.m_perspective->m_overrideDistance = 0;
    EXPECT_EQ(t.Applied({2, 4, 0}), (suPoint3{2, 4, 0}));
    // A negative override falls back to m_distance. The point at z = 10 has a delta of 0, so it
    // must be returned unchanged instead of being divided by zero. The projection point also uses
    // the distance 5: 10 + 5 = 15.
    t.m_perspective->m_overrideDistance = -1;
    EXPECT_EQ(t.Applied({2, 4, 10}), (suPoint3{2, 4, 10})); // on the eye plane
    EXPECT_EQ(t.m_perspective->ProjectionPoint(), (suPoint3{0, 0, 15}));
}

// Any use of the translation would add 5 to each coordinate. The two methods differ by the scale
// alone: (1, 0, 0) turns into (0, 1, 0), and the factor 3 makes it (0, 3, 0).
TEST_F(TransformTest, VectorsIgnoreTheTranslation)
{
    mgTransformData t = mgTransformData::AxisRotation({0, 0, 1}, std::numbers::pi / 2);
    t.m_translation = {5, 5, 5};
    t.m_scale = 3;
    ExpectNear(t.RotateAndScaleVector({1, 0, 0}), {0, 3, 0}, 1e-15);
    ExpectNear(t.RotateVector({1, 0, 0}), {0, 1, 0}, 1e-15);
    EXPECT_EQ(t.RotateAndScaleVector({0, 0, 0}), (suPoint3{0, 0, 0}));
}

TEST_F(TransformTest, BoxReadsEightyBytes)
{
    uoBoxData fresh;
    // A box that has not been read has a low corner of -1 in each coordinate and the value -2.0.
    EXPECT_EQ(fresh.m_low, (suPoint3{-1, -1, -1}));
    EXPECT_EQ(fresh.m_value, -2.0);
    swtest::StreamBuilder s;
    swtest::WriteBox(s, {{1, 2, 3}, {-4, -5, -6}, {7, 8, 9}, 0.25});
    // Three points of three doubles and one more double make 10 x 8 = 80 bytes, in the order
    // pointA, low, high, value.
    ASSERT_EQ(s.Size(), 80u);
    EndWithMarker(s);
    uoBoxData box;
    ReadThenMarker(s, 4100, [&](mfc::CArchive& ar) { box.Read(ar); });
    EXPECT_EQ(box.m_pointA, (suPoint3{1, 2, 3}));
    EXPECT_EQ(box.m_low, (suPoint3{-4, -5, -6}));
    EXPECT_EQ(box.m_high, (suPoint3{7, 8, 9}));
    EXPECT_EQ(box.m_value, 0.25);
}

} // namespace
