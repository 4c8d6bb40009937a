#pragma once

#include "CrtBase.h"

// Helpers on the layer's column-major 4x4 float matrices (row r, column c at 4c + r).

void CrtMatrixTranspose(const CrtMatrix& source, CrtMatrix& destination);
// out = b . a (a is applied first).
void CrtMatrixMultiply(const CrtMatrix& a, const CrtMatrix& b, CrtMatrix& out);
// m = m . t
void CrtMatrixMultiplyInto(const CrtMatrix& t, CrtMatrix& m);
// The rotation of a quaternion (x, y, z, w); it need not be of unit length.
void CrtQuaternionToMatrix(const float q[4], CrtMatrix& m);
// m = m . R, R the rotation by angle degrees about (x, y, z).
void CrtMatrixRotate(CrtMatrix& m, float x, float y, float z, float angle);
// m = m . T
void CrtMatrixTranslate(CrtMatrix& m, float x, float y, float z);
// m = m . S
void CrtMatrixScale(CrtMatrix& m, float x, float y, float z);
// The upper 3x3 part times a vector.
void CrtMatrixRotateVector(const CrtMatrix& m, const float v[3], float out[3]);
// The whole matrix times a point (w = 1).
void CrtMatrixTransformPoint(const CrtMatrix& m, const float p[3], float out[3]);
// Inverse of an affine matrix: the inverse of the 3x3 part and the translation moved back.
void CrtMatrixInvertAffine(const CrtMatrix& m, CrtMatrix& out);
// A matrix given row by row in a file, into column-major order.
CrtMatrix CrtMatrixFromRows(const float rows[16]);
