/*
 * Quaternion arithmetic for rotations, held as a plain value type with free operators around it.
 * Products, sums and scaling never renormalise, so code that blends or accumulates has to finish
 * with Normalize or NormalizeSafe. Both of those divide by Magnitude, which is built on Dot. Lerp
 * and Slerp are only declared here.
 */
#pragma once
// Rotation quaternion (x, y, z, w); rotations are unit quaternions, identity (0, 0, 0, 1).

#include "Runtime/Math/FloatMath.h"

struct Quaternionf
{
    // GetPtr and operator[] step from x, so the four floats must stay adjacent and in this order;
    // index 3 is w.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // There is no range check: i must be 0 to 3.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // Hamilton product: this = this * q.
    Quaternionf& operator*=(const Quaternionf& q);
    Quaternionf& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return *this; }
    Quaternionf& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }
    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    // Exact comparison: q and -q are the same rotation yet compare unequal.
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    // Divides by the 4-D length without a guard.
    static Quaternionf Normalize(const Quaternionf& q);
    // The identity when the length is below 0.00001, else Normalize(q).
    static Quaternionf NormalizeSafe(const Quaternionf& q);
    // Normalised linear interpolation towards b or -b, whichever is on a's side.
    static Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t);

    static const Quaternionf identity;
};

// Defined outside the struct because the type is still incomplete inside its own body.
inline constexpr Quaternionf Quaternionf::identity(0.0f, 0.0f, 0.0f, 1.0f);

// Order matters: a * b turns a vector by b first, then by a. (1, 0, 0, 0) * (0, 1, 0, 0) gives (0,
// 0, 1, 0), and swapping the two gives (0, 0, -1, 0).
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
// The product is complete in a temporary before the assignment, so q may be this same object.
inline Quaternionf& Quaternionf::operator*=(const Quaternionf& q) { return *this = *this * q; }

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// This is the inverse only for a unit quaternion, since nothing is divided by the squared length.
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return Sqrt(Dot(q, q)); }

inline Quaternionf Quaternionf::Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf Quaternionf::NormalizeSafe(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < 0.00001f ? identity : q / length;
}

// Spherical interpolation along the shorter arc; close inputs (dot >= 0.95) use Lerp.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
