/*
 * Builds, multiplies and inverts 3x3 matrices in place. The setters and products return the matrix
 * for chaining, while the inversions return success. Inversion borrows the 4x4 elimination by
 * widening the matrix and copying the result back.
 */
#include "Runtime/Math/Matrix3x3f.h"

#include "Runtime/Math/Matrix4x4f.h"

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    return SetScale(Vector3f::one);
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    for (float& v : m_Data)
        v = 0.0f;
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f* columns[3] = {&a, &b, &c};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = (*columns[column])[row];
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    // Starting at row + 1 visits each off-diagonal pair once; a full loop would swap every pair
    // back again.
    for (int row = 0; row < 3; ++row)
        for (int column = row + 1; column < 3; ++column)
        {
            const float t = Get(row, column);
            Get(row, column) = Get(column, row);
            Get(column, row) = t;
        }
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyInPlace(const Matrix3x3f& other)
{
    // Both operands are read before this is written, so other may be this.
    Matrix3x3f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = Get(row, 0) * other.Get(0, column) + Get(row, 1) * other.Get(1, column) +
                                      Get(row, 2) * other.Get(2, column);
    *this = result;
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The added row and column are those of the identity, so the upper-left 3x3 of the wide
    // inverse is exactly the inverse wanted here.
    Matrix4x4f wide(*this);
    const bool inverted = Matrix4x4f::InvertFull(wide, wide);
    // Copied back even on failure: a singular matrix becomes all zeros.
    FromMatrix4x4(wide);
    return inverted;
}

// This is the matrix that keeps normals perpendicular under non-uniform scale: a diagonal of (2,
// 1, 1) becomes (0.5, 1, 1). After a failed inversion the transpose leaves the zeros unchanged.
bool Matrix3x3f::InvertTranspose()
{
    const bool inverted = Invert();
    Transpose();
    return inverted;
}
