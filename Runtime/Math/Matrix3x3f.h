#pragma once
// 3x3 float matrix, column-major: element (row r, column c) at index r + 3*c.

#include "Runtime/Math/Vector3f.h"

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9] = {};

    constexpr Matrix3x3f() = default;
    explicit Matrix3x3f(const Matrix4x4f& m) { FromMatrix4x4(m); }

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Matrix3x3f& SetIdentity();
    // Diagonal s.x, s.y, s.z.
    Matrix3x3f& SetScale(const Vector3f& s);
    // Columns a, b, c.
    Matrix3x3f& SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // The upper-left 3x3 of m.
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    Matrix3x3f& Transpose();
    // this = this * other (other may be this).
    Matrix3x3f& MultiplyInPlace(const Matrix3x3f& other);
    // Inverts in place; a singular matrix becomes all zeros and the result is false.
    bool Invert();
    // Invert, then transpose; same failure behaviour as Invert.
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};
