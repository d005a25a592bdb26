#pragma once
// 4x4 matrix kernels with plain C linkage, called from transforms, cameras, the graphics device
// and the renderers. Matrices are column-major (Matrix4x4f); products multiply column vectors.
//
// Every kernel exists as a _NEON member (the vector build, four-lane SSE on x86_64) that callers
// use; the products also have a scalar _VFP twin with the same contract and the same results up
// to float rounding. No kernel allocates, reports or needs more than float alignment.

#include "Runtime/Math/Matrix4x4f.h"

extern "C" {

// out = lhs * rhs. out may be lhs; out must not be rhs.
void MultiplyMatrices4x4_NEON(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);
void MultiplyMatrices4x4_VFP(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);

// out[i] = a[i] * b[i] for i = 0 ... count - 1; a count of 0 or less writes nothing.
void MultiplyMatrixArray4x4_NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
void MultiplyMatrixArray4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);

// out[i] = base * (a[i] * b[i]); base is read once, before the first output is written. A count
// of 0 or less writes nothing.
void MultiplyMatrixArrayWithBase4x4_NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                         Matrix4x4f* out, int count);

// dst = src (16 floats).
void CopyMatrix_NEON(const Matrix4x4f* src, Matrix4x4f* dst);

// dst = transpose of src; src and dst may be the same matrix.
void TransposeMatrix4x4_NEON(const Matrix4x4f* src, Matrix4x4f* dst);

} // extern "C"

// The general product every caller goes through.
inline void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    MultiplyMatrices4x4_NEON(lhs, rhs, out);
}
