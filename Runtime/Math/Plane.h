#pragma once
// Plane as normal and distance: the signed distance of p is normal . p + d, and p is on the
// inner side when it is >= 0.

#include "Runtime/Math/Vector3f.h"

class Plane
{
public:
    Vector3f normal;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inD) : normal(inNormal), d(inD) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
};
