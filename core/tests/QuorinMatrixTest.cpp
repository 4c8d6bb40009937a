/*
 * Checks the 4 by 4 matrix: entry layout, products, inversion and archiving. Small integer
 * matrices allow exact comparison, while inverses are compared within a tolerance. One rule runs
 * through the file: a right operand within a tiny distance of the identity is skipped by the
 * product, so the inverse test multiplies by hand instead of using the operator. The archive test
 * makes each of the sixteen transfers fail in turn.
 */
#include "core/QuorinMatrix.h"

#include "core/tests/support/MemoryArchive.h"
#include "core/tests/support/SceneBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using quorin::test::translation;

// Applies m to the column point (x, y, z, 1) and returns x'.
double transformedX(const CQuorinMatrix& m, double x, double y, double z)
{
    // The point's fourth coordinate is 1, so the last column is added unscaled. That is what makes
    // it the translation.
    return m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
}

// Compares entry by entry and names the failing row and column. A tolerance of 0 demands equal
// values.
void expectNear(const CQuorinMatrix& a, const CQuorinMatrix& b, double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "entry " << r << "," << c;
}

TEST(QuorinMatrix, ConstructionIsRowMajorWithTranslationInTheLastColumn)
{
    CQuorinMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m(0, 3), 4);
    EXPECT_EQ(m(1, 0), 5);
    EXPECT_EQ(m(3, 3), 16);
    EXPECT_EQ(transformedX(translation(5, 0, 0), 1, 2, 3), 6);
    EXPECT_TRUE(CQuorinMatrix().IsIdentity());
    // Transposing moves the entry 4 from row 0, column 3 to row 3, column 0; doing it twice
    // restores the matrix.
    EXPECT_EQ(m.GetTransposed()(3, 0), 4);
    EXPECT_EQ(m.GetTransposed().GetTransposed(), m);
}

TEST(QuorinMatrix, ProductAppliesTheRightMatrixFirst)
{
    // Scale by 2, then translate: the translation must not be scaled.
    CQuorinMatrix scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    CQuorinMatrix product = translation(10, 0, 0) * scale;
    // Scaling 1 by 2 and then adding 10 gives 12. The opposite order would give 22, so this number
    // pins down the order.
    EXPECT_EQ(transformedX(product, 1, 0, 0), 12);
    CQuorinMatrix accumulated = translation(10, 0, 0);
    accumulated *= scale;
    EXPECT_EQ(accumulated, product);

    CQuorinMatrix general(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    CQuorinMatrix squared = general * general;
    // Row 0 times column 0 gives 1 + 10 + 27 + 52 = 90. Distinct entries reveal swapped rows and
    // columns, which a symmetric matrix would hide.
    EXPECT_EQ(squared(0, 0), 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
    EXPECT_EQ(squared(2, 1), 9 * 2 + 10 * 6 + 11 * 10 + 12 * 14);
}

TEST(QuorinMatrix, NearIdentityRightOperandIsSkipped)
{
    CQuorinMatrix left(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    struct Case
    {
        int row, column;
        double offset;
        bool skipped;
    };
    // Offsets up to 0.9e-9 count as identity, whatever their sign or position, and 1e-8 no longer
    // does. NaN must also fail the identity test, so that bad values are not silently dropped.
    const Case cases[] = {
        {0, 0, 1e-10, true}, {2, 3, -1e-10, true}, {3, 3, 0.9e-9, true},
        {1, 2, 1e-8, false}, {0, 3, 1e-3, false},  {3, 0, NAN, false},
    };
    for (const Case& c : cases)
    {
        CQuorinMatrix right;
        right(c.row, c.column) += c.offset;
        EXPECT_EQ(right.IsIdentity(), c.skipped);
        CQuorinMatrix product = left * right;
        CQuorinMatrix accumulated = left;
        accumulated *= right;
        // Skipping returns the left matrix bit for bit, so long chains of near-identity factors
        // add no rounding drift. NaN takes neither branch, because it is unequal even to itself.
        if (c.skipped)
        {
            EXPECT_EQ(product, left);
            EXPECT_EQ(accumulated, left);
        }
        else if (!std::isnan(c.offset))
        {
            EXPECT_FALSE(product == left);
            EXPECT_EQ(accumulated, product);
        }
    }
}

TEST(QuorinMatrix, InverseTimesMatrixIsTheIdentity)
{
    const CQuorinMatrix matrices[] = {
        translation(1, -2, 3),
        CQuorinMatrix(0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1),
        // Zero on the diagonal: needs pivoting.
        CQuorinMatrix(0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 4, 0, 0, 5, 0),
        CQuorinMatrix(2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 0.5, 0, 1, 5),
        // Projective last row, badly scaled entries.
        CQuorinMatrix(1e-6, 0, 0, 1, 0, 1e6, 0, 2, 0, 0, 1, 3, 0, 0, -1, 0),
    };
    for (const CQuorinMatrix& m : matrices)
    {
        std::optional<CQuorinMatrix> inverse = m.TryGetInverse();
        ASSERT_TRUE(inverse.has_value());
        // Compare products entry by entry: the operator skips near-identity operands.
        CQuorinMatrix identity;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                // Both orders are checked, since the result has to be an inverse from the left and
                // from the right.
                double leftProduct = 0, rightProduct = 0;
                for (int k = 0; k < 4; ++k)
                {
                    leftProduct += m(r, k) * (*inverse)(k, c);
                    rightProduct += (*inverse)(r, k) * m(k, c);
                }
                EXPECT_NEAR(leftProduct, identity(r, c), 1e-9);
                EXPECT_NEAR(rightProduct, identity(r, c), 1e-9);
            }
        bool ok = false;
        // GetInverse must agree exactly with TryGetInverse. The flag starts as false, so the call
        // itself has to set it.
        expectNear(m.GetInverse(&ok), *inverse, 0.0);
        EXPECT_TRUE(ok);
    }
}

// Dependent rows, a flattened axis and non-finite entries are all refused. TryGetInverse returns
// no value, while GetInverse clears its flag and returns the identity, so a caller that ignores
// the flag still gets a usable matrix.
TEST(QuorinMatrix, SingularMatrixIsReportedNotInverted)
{
    const CQuorinMatrix singular[] = {
        CQuorinMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
        // Third row is the sum of the first two.
        CQuorinMatrix(1, 2, 3, 4, 0, 1, 0, 2, 1, 3, 3, 6, 0, 0, 0, 1),
        // Flattened onto the XY plane.
        CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1),
        CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, INFINITY, 0, 0, 0, 0, 1),
        CQuorinMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, NAN, 0, 0, 0, 0, 1),
    };
    for (const CQuorinMatrix& m : singular)
    {
        EXPECT_FALSE(m.TryGetInverse().has_value());
        bool ok = true;
        CQuorinMatrix fallback = m.GetInverse(&ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(fallback.IsIdentity());
    }
}

TEST(QuorinMatrix, ArchiveRoundTripAndFailure)
{
    CQuorinMatrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.5);
    quorin::test::MemoryArchive archive;
    ASSERT_TRUE(m.Write(archive));
    ASSERT_EQ(archive.values().size(), 16u);
    // Position 1 holds 2, the second entry of the first row; storing by columns would put 5 there.
    EXPECT_EQ(std::get<double>(archive.values()[1]), 2.0); // row by row
    EXPECT_EQ(std::get<double>(archive.values()[4]), 5.0);
    CQuorinMatrix back;
    ASSERT_TRUE(back.Read(archive));
    EXPECT_EQ(back, m);

    // Each of the 16 values gets its turn to fail. Write and Read must then return false and make
    // no further archive call.
    for (int failAt = 1; failAt <= 16; ++failAt)
    {
        quorin::test::MemoryArchive sink;
        quorin::test::FailingArchive failing(sink, failAt);
        EXPECT_FALSE(m.Write(failing));
        EXPECT_EQ(failing.callsAfterFailure(), 0);

        // Earlier reads have moved the position on, so each round must start again at the first
        // value.
        archive.rewind();
        quorin::test::FailingArchive failingRead(archive, failAt);
        CQuorinMatrix partial;
        EXPECT_FALSE(partial.Read(failingRead));
        EXPECT_EQ(failingRead.callsAfterFailure(), 0);
        // Values read before the failure are kept.
        if (failAt > 1)
        {
            EXPECT_EQ(partial(0, 0), 1.0);
        }
    }
}

} // namespace
