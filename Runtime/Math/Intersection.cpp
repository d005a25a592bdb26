/*
 * Tests boxes, spheres and plane sets for overlap. Box against sphere compares squared distances,
 * which avoids a square root. The plane tests reject a shape once it lies wholly on the negative
 * side of one plane, so normals must point into the kept region.
 */
#include "Runtime/Math/Intersection.h"

float CalculateSqrDistance(const Vector3f& point, const AABB& box)
{
    const Vector3f d = point - box.m_Center;
    float sum = 0.0f;
    // Each axis adds only its overshoot: with extents of 1 and d = (3, 0, -2), the sum is 4 + 0 +
    // 1 = 5.
    for (int i = 0; i < 3; ++i)
    {
        const float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            const float delta = d[i] + e;
            sum += delta * delta;
        }
        else if (d[i] > e)
        {
            const float delta = d[i] - e;
            sum += delta * delta;
        }
    }
    return sum;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return CalculateSqrDistance(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int planeCount)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < planeCount; ++i)
    {
        const Plane& p = planes[i];
        const float distance = Dot(p.normal, c) + p.d;
        // How far the box reaches towards the plane from its centre.
        const float reach = Abs(p.normal.x) * e.x + Abs(p.normal.y) * e.y + Abs(p.normal.z) * e.z;
        // Distance and reach both scale with the plane's length, so it need not be normalised.
        // True means that no single plane separates the box; one outside near a frustum corner can
        // still pass.
        if (distance + reach < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane* frustumPlanes)
{
    return IntersectAABBPlanes(box, frustumPlanes, 6);
}

bool IntersectSpherePlanes(const Vector3f& center, float radius, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
    {
        if (planes[i].GetDistanceToPoint(center) + radius < 0.0f)
            return false;
    }
    return true;
}

bool IntersectSphereFrustum(const Vector3f& center, float radius, const Plane* frustumPlanes)
{
    return IntersectSpherePlanes(center, radius, frustumPlanes, 6);
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Negated so that a NaN centre or extent counts as no overlap.
        if (!(Abs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}
