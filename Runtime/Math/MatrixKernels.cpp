/*
 * Provides the 4x4 product, copy and transpose kernels behind the matrix classes. The vector
 * versions go through shared column helpers, while the scalar versions spell out the same sums.
 * Array versions repeat the single product per element and take raw pointers, so the caller
 * guarantees that count matrices exist in each array.
 */
#include "Runtime/Math/MatrixKernels.h"

#include "Runtime/Math/VectorKernelSupport.h"

namespace
{
// Column j of out = sum over k of lhs column k * rhs(k, j). Both inputs are read completely
// before out is written, so an out that aliases lhs (or even rhs) gets the true product.
inline void MultiplyScalar(const float* lhs, const float* rhs, float* out)
{
    float l[16], r[16];
    for (int i = 0; i < 16; ++i)
    {
        l[i] = lhs[i];
        r[i] = rhs[i];
    }
    for (int j = 0; j < 4; ++j)
    {
        // Points at column j of the right operand, whose four entries weight the four columns of
        // the left one.
        const float* rc = r + 4 * j;
        for (int row = 0; row < 4; ++row)
            out[row + 4 * j] = l[row] * rc[0] + l[row + 4] * rc[1] + l[row + 8] * rc[2] + l[row + 12] * rc[3];
    }
}

inline void MultiplySimd(const float* lhs, const float* rhs, float* out)
{
    // Both operands are loaded before the store, which is what allows out to be the left operand.
    const simd::Columns l = simd::LoadColumns(lhs);
    const simd::Columns r = simd::LoadColumns(rhs);
    simd::StoreColumns(out, simd::Multiply(l, r));
}
}

extern "C" {

void MultiplyMatrices4x4_NEON(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    MultiplySimd(lhs->m_Data, rhs->m_Data, out->m_Data);
}

void MultiplyMatrices4x4_VFP(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    MultiplyScalar(lhs->m_Data, rhs->m_Data, out->m_Data);
}

void MultiplyMatrixArray4x4_NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplySimd(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArray4x4_VFP(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    // Each product is finished before the next starts, so out may equal a. With out at a + 1, the
    // first result would overwrite a[1] before it is read.
    for (int i = 0; i < count; ++i)
        MultiplyScalar(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void MultiplyMatrixArrayWithBase4x4_NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                         Matrix4x4f* out, int count)
{
    // Returns before base is touched, so an empty batch does not read it.
    if (count <= 0)
        return;
    const simd::Columns baseColumns = simd::LoadColumns(base->m_Data);
    for (int i = 0; i < count; ++i)
    {
        // For column vectors b[i] acts first, then a[i], then base.
        const simd::Columns t = simd::Multiply(simd::LoadColumns(a[i].m_Data), simd::LoadColumns(b[i].m_Data));
        simd::StoreColumns(out[i].m_Data, simd::Multiply(baseColumns, t));
    }
}

void CopyMatrix_NEON(const Matrix4x4f* src, Matrix4x4f* dst)
{
    simd::StoreColumns(dst->m_Data, simd::LoadColumns(src->m_Data));
}

void TransposeMatrix4x4_NEON(const Matrix4x4f* src, Matrix4x4f* dst)
{
    // The load and the transpose are complete before the store begins, so a matrix can be
    // transposed onto itself.
    simd::StoreColumns(dst->m_Data, simd::Transpose(simd::LoadColumns(src->m_Data)));
}

} // extern "C"
