/*
 * Provides a plain pair of floats with inline component-wise arithmetic, so including the header
 * is enough to use it. The operators check nothing: division by zero and overflow follow ordinary
 * float rules.
 */
#pragma once
// Two-component float vector.

#include "Runtime/Math/FloatMath.h"

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    void Set(float inX, float inY) { x = inX; y = inY; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // The index counts floats from x, so i must be 0 (x) or 1 (y); no range check is made.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    // s is passed by value, so v /= v.x divides both components by the old x.
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }
    // Exact comparison without tolerance: 0 and -0 are equal, while a vector holding a NaN differs
    // even from itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Only declared here because the struct is still incomplete; the inline definitions below may
    // appear in several translation units.
    static const float infinity;
    static const Vector2f infinityVec;
    static const Vector2f zero;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline constexpr float Vector2f::infinity = kInfinity;
inline constexpr Vector2f Vector2f::infinityVec(kInfinity, kInfinity);
inline constexpr Vector2f Vector2f::zero(0.0f, 0.0f);
inline constexpr Vector2f Vector2f::xAxis(1.0f, 0.0f);
inline constexpr Vector2f Vector2f::yAxis(0.0f, 1.0f);

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return Sqrt(Dot(v, v)); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// The second argument wins only when strictly smaller (greater).
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y); }
// Comparisons with NaN are false, so a's component is kept when either is NaN: a.x = 1 with b.x =
// NaN gives 1, but the reverse gives NaN.
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y); }
