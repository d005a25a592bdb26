/*
 * Stores an origin and a direction exactly as given, so unit length is up to the caller.
 */
#pragma once
// A ray: an origin and a direction of unit length.

#include "Runtime/Math/Vector3f.h"

class Ray
{
public:
    Ray() = default;
    Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    const Vector3f& GetOrigin() const { return m_Origin; }
    const Vector3f& GetDirection() const { return m_Direction; }
    void SetOrigin(const Vector3f& origin) { m_Origin = origin; }
    void SetDirection(const Vector3f& direction) { m_Direction = direction; }
    // The distance is a true length only for a unit direction; negative values lie behind the
    // origin.
    Vector3f GetPoint(float distance) const { return m_Origin + m_Direction * distance; }

private:
    Vector3f m_Origin;
    Vector3f m_Direction{0.0f, 0.0f, 1.0f};
};
