#pragma once
// Overlap tests of boxes, spheres and plane sets (frustum culling). Planes are used as given: not
// normalised, not reordered; the tests stop at the first separating plane.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"

// Squared distance from the point to the box, 0 inside or on it.
float CalculateSqrDistance(const Vector3f& point, const AABB& box);
// Strict: a sphere that only touches the box does not intersect it.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// False when the box lies fully outside one plane; touching from outside counts as inside.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount);
bool IntersectAABBFrustum(const AABB& box, const Plane* frustumPlanes);
bool IntersectSpherePlanes(const Vector3f& center, float radius, const Plane* planes, int planeCount);
bool IntersectSphereFrustum(const Vector3f& center, float radius, const Plane* frustumPlanes);
// Strict on each axis: boxes that only touch do not overlap.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
