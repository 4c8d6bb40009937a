/*
 * Does the arithmetic of a 4x4 transform held as sixteen doubles, row after row. IsIdentity works
 * with a tolerance and lets products skip a right factor that is close enough to the identity.
 * TryGetInverse does the elimination on a local array, and GetInverse wraps it for callers that
 * accept the identity as a fallback.
 */
#include "core/QuorinMatrix.h"

#include "core/QuorinArchive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

CQuorinMatrix::CQuorinMatrix(double m00, double m01, double m02, double m03, double m10, double m11,
                             double m12, double m13, double m20, double m21, double m22, double m23,
                             double m30, double m31, double m32, double m33)
    : m_values{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
{
}

void CQuorinMatrix::SetIdentity()
{
    // The diagonal lies at indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m_values[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool CQuorinMatrix::IsIdentity() const
{
    for (int i = 0; i < 16; ++i)
    {
        double expected = (i % 5 == 0) ? 1.0 : 0.0;
        // Written so that NaN never counts as close.
        if (!(std::fabs(m_values[i] - expected) <= kIdentityTolerance))
            return false;
    }
    return true;
}

std::optional<CQuorinMatrix> CQuorinMatrix::TryGetInverse() const
{
    // Gauss-Jordan elimination in place with full pivoting; the column exchanges are undone
    // at the end.
    double a[4][4];
    double largestEntry = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        // Refused at the start, because a NaN fails every comparison and would slip past the pivot
        // search.
        if (!std::isfinite(m_values[i]))
            return std::nullopt;
        a[i / 4][i % 4] = m_values[i];
        largestEntry = std::max(largestEntry, std::fabs(m_values[i]));
    }
    // A pivot this small against the matrix's own scale is rounding noise of a rank-deficient
    // matrix; dividing by it would give huge values that only look like an inverse.
    const double pivotTolerance = largestEntry * 16.0 * std::numeric_limits<double>::epsilon();
    // The exchanges are recorded in step order, so that the last loop can undo them backwards.
    int pivotRow[4], pivotColumn[4];
    bool used[4] = {false, false, false, false};
    for (int step = 0; step < 4; ++step)
    {
        // Starts below zero so that even a zero entry is taken as a candidate, leaving the
        // decision to the tolerance test.
        double largest = -1.0;
        int row = 0, column = 0;
        for (int j = 0; j < 4; ++j)
        {
            if (used[j])
                continue;
            for (int k = 0; k < 4; ++k)
            {
                if (!used[k] && std::fabs(a[j][k]) > largest)
                {
                    largest = std::fabs(a[j][k]);
                    row = j;
                    column = k;
                }
            }
        }
        // With a largest entry of 1000 the limit is about 3.6e-12. An all-zero matrix stops at the
        // first step, as 0 is not greater than 0. The negated test also rejects a NaN.
        if (!(largest > pivotTolerance))
            return std::nullopt;
        used[column] = true;
        // Moves the pivot onto the diagonal, so that one used flag covers both its row and its
        // column.
        if (row != column)
            for (int l = 0; l < 4; ++l)
                std::swap(a[row][l], a[column][l]);
        pivotRow[step] = row;
        pivotColumn[step] = column;

        double inversePivot = 1.0 / a[column][column];
        // The pivot is replaced by 1 before the row is scaled, which builds the inverse in the
        // same array: a pivot of 4 ends as 1 * 0.25 = 0.25.
        a[column][column] = 1.0;
        for (int l = 0; l < 4; ++l)
            a[column][l] *= inversePivot;
        for (int other = 0; other < 4; ++other)
        {
            if (other == column)
                continue;
            // The factor is saved before its cell is cleared, because the cell then receives its
            // part of the inverse: with factor 2 and 0.25 in the pivot row it becomes 0 - 0.25 * 2
            // = -0.5.
            double factor = a[other][column];
            a[other][column] = 0.0;
            for (int l = 0; l < 4; ++l)
                a[other][l] -= a[column][l] * factor;
        }
    }
    // A row exchange in the matrix is a column exchange in its inverse. If a step swapped rows 0
    // and 2, columns 0 and 2 are swapped here, the latest step first.
    for (int step = 3; step >= 0; --step)
    {
        if (pivotRow[step] != pivotColumn[step])
            for (int k = 0; k < 4; ++k)
                std::swap(a[k][pivotRow[step]], a[k][pivotColumn[step]]);
    }

    CQuorinMatrix inverse;
    for (int i = 0; i < 16; ++i)
    {
        // Finite input can still overflow during the elimination, so the result is checked as
        // well.
        double value = a[i / 4][i % 4];
        if (!std::isfinite(value))
            return std::nullopt;
        inverse.m_values[i] = value;
    }
    return inverse;
}

CQuorinMatrix CQuorinMatrix::GetInverse(bool* ok) const
{
    std::optional<CQuorinMatrix> inverse = TryGetInverse();
    if (ok)
        *ok = inverse.has_value();
    return inverse ? *inverse : CQuorinMatrix();
}

CQuorinMatrix CQuorinMatrix::GetTransposed() const
{
    CQuorinMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = (*this)(c, r);
    return result;
}

CQuorinMatrix CQuorinMatrix::operator*(const CQuorinMatrix& right) const
{
    // Deviations within the tolerance are dropped here, not multiplied in. Only the right factor
    // is tested; an identity on the left goes through the full product.
    if (right.IsIdentity())
        return *this;
    CQuorinMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += (*this)(r, k) * right(k, c);
            result(r, c) = sum;
        }
    return result;
}

CQuorinMatrix& CQuorinMatrix::operator*=(const CQuorinMatrix& right)
{
    // The product is built in a matrix of its own before the assignment, so m *= m also works.
    if (!right.IsIdentity())
        *this = *this * right;
    return *this;
}

bool CQuorinMatrix::operator==(const CQuorinMatrix& other) const
{
    // Compares exactly, unlike IsIdentity: a difference of 1e-12 counts, and a matrix holding a
    // NaN is not equal even to itself.
    for (int i = 0; i < 16; ++i)
        if (m_values[i] != other.m_values[i])
            return false;
    return true;
}

bool CQuorinMatrix::Write(CQuorinArchive& archive) const
{
    for (double value : m_values)
        if (!archive.WriteDouble(value))
            return false;
    return true;
}

bool CQuorinMatrix::Read(CQuorinArchive& archive)
{
    // A failure part way leaves the entries read so far already overwritten.
    for (double& value : m_values)
        if (!archive.ReadDouble(value))
            return false;
    return true;
}
