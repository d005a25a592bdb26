/*
 * Builds, combines and inverts column-major 4x4 matrices and applies them to points and
 * directions. Setters overwrite the whole matrix, while the modifying methods multiply on the
 * right, so the newest transform acts on a point first. Affine inversion uses cofactors of the 3x3
 * part; the full inversion eliminates with row pivoting and also handles projections. Both
 * inversions read their input before writing the output and zero it on failure.
 */
#include "Runtime/Math/Matrix4x4f.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

Matrix4x4f::Matrix4x4f(const float data[16])
{
    // The array parameter is really a pointer, so the size is taken from m_Data; the caller must
    // supply 16 readable floats.
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            Get(row, column) = m.Get(row, column);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    SetIdentity();
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    // The rotation with its columns scaled in one pass, as QuaternionToMatrix and then the scale.
    WriteScaledRotation(q, s.x, s.y, s.z, m_Data, 4);
    // Indices 3, 7 and 11 form the bottom row under the three basis columns. Clearing them removes
    // leftovers such as the -1 a perspective matrix keeps at index 11.
    m_Data[3] = 0.0f;
    m_Data[7] = 0.0f;
    m_Data[11] = 0.0f;
    SetPosition(t);
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& t, const Quaternionf& q)
{
    // The inverse of T * R is R inverse * T inverse. Translate multiplies on the right, so the
    // rotation must be in place before -t is applied.
    QuaternionToMatrix(Conjugate(q), *this);
    Translate(-t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetIdentity();
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    // Each axis maps to -1 ... 1. With left 0 and right 10 the scale is 0.2 and the offset -1, so
    // x = 10 gives 1. The z scale is negative because the view looks down -z: z = -zNear gives -1.
    Get(0, 0) = 2.0f / width;
    Get(0, 3) = -(left + right) / width;
    Get(1, 1) = 2.0f / height;
    Get(1, 3) = -(bottom + top) / height;
    Get(2, 2) = -2.0f / depth;
    Get(2, 3) = -(zNear + zFar) / depth;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 90 degrees gives about 0.785 and a cotangent of 1.
    const float halfAngle = ((fovYDegrees * 0.5f) / 360.0f) * 2.0f * kPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which resets the whole matrix and writes the same scale to
    // x and y.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    // Negative when zFar is beyond zNear. With planes 1 and 3 it is -2, giving a z scale of -2 and
    // an offset of -3: z = -1 ends at -1, and z = -3 gives 3 / 3 = 1 after the divide.
    const float depth = zNear - zFar;
    *this = Matrix4x4f();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    // Makes w equal to -z, so the later divide shrinks points with distance in front of the
    // viewer.
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    // Only column 3 changes and only columns 0 to 2 are read, so no temporary is needed. Row 3 is
    // included to keep the product right for projections too.
    for (int row = 0; row < 4; ++row)
        Get(row, 3) += Get(row, 0) * v.x + Get(row, 1) * v.y + Get(row, 2) * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    // Scaling on the right multiplies whole columns; column 3, the translation, stays as it is.
    for (int row = 0; row < 4; ++row)
    {
        Get(row, 0) *= v.x;
        Get(row, 1) *= v.y;
        Get(row, 2) *= v.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyInPlace(const Matrix4x4f& other)
{
    // The kernel must not write into its right-hand operand, and other may be this.
    Matrix4x4f result;
    MultiplyMatrices4x4(this, &other, &result);
    *this = result;
    return *this;
}

bool Matrix4x4f::InvertAffine(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float m00 = in.Get(0, 0), m01 = in.Get(0, 1), m02 = in.Get(0, 2);
    const float m10 = in.Get(1, 0), m11 = in.Get(1, 1), m12 = in.Get(1, 2);
    const float m20 = in.Get(2, 0), m21 = in.Get(2, 1), m22 = in.Get(2, 2);
    const Vector3f t = in.GetPosition();

    // Summing the positive and negative products apart limits cancellation error.
    const float products[6] = {m00 * m11 * m22, m10 * m21 * m02, m20 * m01 * m12,
                               -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    float positive = 0.0f;
    float negative = 0.0f;
    for (float p : products)
    {
        // NaN fails this test and lands in the negative sum, so it still reaches the determinant.
        if (p >= 0.0f)
            positive += p;
        else
            negative += p;
    }
    const float det = positive + negative;

    const double detSquared = static_cast<double>(det) * static_cast<double>(det);
    // Rejects |det| below about 3.2e-13, and NaN through the negated test. The limit depends on
    // scale: a uniform scale of 1e-4 has det 1e-12 and passes, while 1e-5 has 1e-15 and fails.
    if (!(detSquared >= 1e-25))
    {
        out = Matrix4x4f();
        return false;
    }

    const float invDet = 1.0f / det;
    Matrix4x4f result;
    // The transposed cofactors divided by the determinant. They go into a local, and bottom-row
    // elements not set later keep their zeros.
    result.Get(0, 0) = (m11 * m22 - m21 * m12) * invDet;
    result.Get(0, 1) = -(m01 * m22 - m21 * m02) * invDet;
    result.Get(0, 2) = (m01 * m12 - m11 * m02) * invDet;
    result.Get(1, 0) = -(m10 * m22 - m20 * m12) * invDet;
    result.Get(1, 1) = (m00 * m22 - m20 * m02) * invDet;
    result.Get(1, 2) = -(m00 * m12 - m10 * m02) * invDet;
    result.Get(2, 0) = (m10 * m21 - m20 * m11) * invDet;
    result.Get(2, 1) = -(m00 * m21 - m20 * m01) * invDet;
    result.Get(2, 2) = (m00 * m11 - m10 * m01) * invDet;

    // Undoing p -> A * p + t needs the translation -(A inverse * t): a scale of 2 with an offset
    // of 6 inverts to 0.5 and -3.
    for (int row = 0; row < 3; ++row)
        result.Get(row, 3) = -(result.Get(row, 0) * t.x + result.Get(row, 1) * t.y + result.Get(row, 2) * t.z);
    result.Get(3, 3) = 1.0f;
    out = result;
    return true;
}

bool Matrix4x4f::InvertFull(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan elimination on [in | I], row by row. Rows are swapped through an index table.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    // Swapping pointers reorders rows without moving their floats. From here on rows must be
    // reached through this table, including in the final copy.
    float* row[4] = {rows[0], rows[1], rows[2], rows[3]};

    for (int k = 0; k < 4; ++k)
    {
        // Bubble the largest remaining entry of column k up to row k; ties keep the upper row.
        for (int r = 3; r > k; --r)
        {
            // Column entries 0, 3, 1, 2 become 3, 0, 2, 1 for k = 0. Besides avoiding a zero
            // pivot, this keeps the elimination factors small.
            if (Abs(row[r][k]) > Abs(row[r - 1][k]))
            {
                float* t = row[r];
                row[r] = row[r - 1];
                row[r - 1] = t;
            }
        }
        const float pivot = row[k][k];
        // An exact zero after the bubbling means that every remaining entry in this column is
        // zero, so no inverse exists. There is no tolerance: a tiny pivot is accepted.
        if (pivot == 0.0f)
        {
            out = Matrix4x4f();
            return false;
        }

        for (int r = k + 1; r < 4; ++r)
        {
            const float factor = row[r][k] / pivot;
            // Starts right of the pivot: the entries below it would become zero but are not read
            // again, so they are left uncleared.
            for (int c = k + 1; c < 4; ++c)
                row[r][c] -= factor * row[k][c];
            for (int c = 4; c < 8; ++c)
            {
                // The right half starts as the identity, so many of these entries are zero and
                // need no subtraction.
                if (row[k][c] != 0.0f)
                    row[r][c] -= factor * row[k][c];
            }
        }
    }

    // Back substitution from the last row; the right half of row i becomes row i of the inverse.
    for (int i = 3; i >= 0; --i)
    {
        // Rows below i already hold finished inverse rows, which is why the loop runs upwards from
        // the last row.
        const float invPivot = 1.0f / row[i][i];
        for (int c = 4; c < 8; ++c)
        {
            float value = row[i][c];
            for (int j = i + 1; j < 4; ++j)
                value -= row[j][c] * row[i][j];
            row[i][c] = value * invPivot;
        }
    }

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = row[r][4 + c];
    return true;
}

bool Matrix4x4f::IsIdentity(float epsilon) const
{
    for (int i = 0; i < 16; ++i)
    {
        // The strict, negated test makes NaN fail, and an epsilon of 0 rejects even an exact
        // identity.
        if (!(Abs(m_Data[i] - identity.m_Data[i]) < epsilon))
            return false;
    }
    return true;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    const float w = m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15];
    // A negative w is divided as well, so under a perspective matrix a point behind the viewer
    // still returns true, with x and y mirrored.
    if (Abs(w) > 1.0e-7f)
    {
        const float invW = 1.0f / w;
        out = MultiplyPoint3(v) * invW;
        return true;
    }
    out = Vector3f::zero;
    return false;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
    {
        // The tolerance is absolute, not relative to the size of the elements. Equal infinities
        // compare as different, because their difference is NaN.
        if (!(Abs(a.m_Data[i] - b.m_Data[i]) < epsilon))
            return false;
    }
    return true;
}

void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Computed into a local so that an out aliasing a or b still gets the right product.
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float value = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) +
                          a.Get(row, 2) * b.Get(2, column);
            // Stands in for the unread bottom row of b, taken as (0, 0, 0, 1): only the last
            // column picks up the translation of a.
            if (column == 3)
                value += a.Get(row, 3);
            result.Get(row, column) = value;
        }
    }
    result.Get(3, 3) = 1.0f;
    out = result;
}

namespace
{
// Strided buffers may hold positions at any byte offset, so they are moved with memcpy.
Vector3f LoadVector3(const unsigned char* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void StoreVector3(unsigned char* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}
}

void TransformPoints3x4Strided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                               size_t outStride, int count)
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    // Strides advance byte pointers, so positions can sit inside larger vertex records; output
    // bytes between the positions are left untouched.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
        StoreVector3(dst, m.MultiplyPoint3(LoadVector3(src)));
}

void TransformPoints3x3Strided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                               size_t outStride, int count)
{
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    // Leaving out the translation suits directions, which must not move with the origin.
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
        StoreVector3(dst, m.MultiplyVector3(LoadVector3(src)));
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = m.MultiplyVector3(in[i]);
}
