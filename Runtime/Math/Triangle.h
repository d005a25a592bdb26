#pragma once
// Triangle normal and area.

#include "Runtime/Math/Vector3f.h"

// Unnormalised normal (b - a) x (c - a).
inline Vector3f TriangleNormal(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return Cross(b - a, c - a);
}

inline float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(TriangleNormal(a, b, c));
}
