#pragma once
// 4x4 float matrix, column-major: element (row r, column c) at index r + 4*c. Points are column
// vectors multiplied on the right; the translation is column 3 (indices 12, 13, 14).

#include <cstddef>

#include "Runtime/Math/Vector3f.h"

struct Matrix3x3f;
struct Quaternionf;

struct Matrix4x4f
{
    float m_Data[16] = {};

    constexpr Matrix4x4f() = default;
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m) { FromMatrix3x3(m); }

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& v) { m_Data[12] = v.x; m_Data[13] = v.y; m_Data[14] = v.z; }

    // Construction.
    Matrix4x4f& SetIdentity();
    // Upper-left 3x3 from m, the rest identity.
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR(t, q) for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);
    // The projections below divide by the plane distances unguarded: callers pass distinct planes
    // and a non-zero field of view.
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);

    // Modification: this = this * translation(v), this = this * scale(v), this = this * other.
    Matrix4x4f& Translate(const Vector3f& v);
    Matrix4x4f& Scale(const Vector3f& v);
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other);

    // Inverts the upper-left 3x3 and translation, ignoring the last row of in. False with an all-zero
    // out when the 3x3 is singular.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);
    // Full inverse by Gauss-Jordan elimination; in and out may be the same matrix. False with an
    // all-zero out when a pivot is zero.
    static bool InvertFull(const Matrix4x4f& in, Matrix4x4f& out);

    // Every element differs from the identity's by less than epsilon.
    bool IsIdentity(float epsilon = kMathEpsilon) const;

    // M * (v, 1), upper three rows.
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    // M * (v, 0), upper three rows.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // M * (v, 1) divided by w. When |w| <= 1e-7 out becomes the zero vector and the result is false.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    static const Matrix4x4f identity;

private:
    constexpr Matrix4x4f(float d0, float d5, float d10, float d15)
        : m_Data{d0, 0, 0, 0, 0, d5, 0, 0, 0, 0, d10, 0, 0, 0, 0, d15}
    {
    }
};

inline constexpr Matrix4x4f Matrix4x4f::identity(1.0f, 1.0f, 1.0f, 1.0f);

// All 16 elements differ by less than epsilon.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

// out = a * b for affine matrices: rows 0-2 computed, row 3 of b not read, last row of out
// (0, 0, 0, 1). out must be a separate matrix.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// Batch transforms; strides are in bytes, in and out are separate buffers.
// out = upper three rows of m times (p, 1).
void TransformPoints3x4Strided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                               size_t outStride, int count);
// Upper-left 3x3 only, no translation.
void TransformPoints3x3Strided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out,
                               size_t outStride, int count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
