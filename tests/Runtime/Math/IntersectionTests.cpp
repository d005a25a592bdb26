/*
 * Checks the overlap tests between boxes, spheres and planes, with most cases placed on or just
 * beside the point where the answer flips. The boundary rule differs by kind: a shape that just
 * touches a plane counts as inside, while a sphere touching a box, or two boxes sharing a face,
 * does not count as an intersection. Plane tests reject a shape only when it lies wholly behind
 * one plane, so an empty plane list accepts everything.
 */
#include "Runtime/Math/Intersection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The second argument is the half size, so this box runs from -1 to 1 on each axis.
const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

TEST(Intersection, SqrDistanceTable)
{
    struct Case
    {
        Vector3f point;
        float expected;
    };
    // Each axis adds the square of its distance past the face: (2, 3, -4) is 1, 2 and 3 beyond,
    // giving 1 + 4 + 9.
    const Case cases[] = {
        {Vector3f(0, 0, 0), 0.0f},
        {Vector3f(1, -1, 0.5f), 0.0f}, // on the surface
        {Vector3f(3, 0, 0), 4.0f},
        {Vector3f(-3, 0, 0), 4.0f},
        {Vector3f(2, -2, 0), 2.0f},    // beyond an edge: two axes contribute
        {Vector3f(2, 3, -4), 1.0f + 4.0f + 9.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateSqrDistance(c.point, kUnitBox), c.expected) << c.point.x << " " << c.point.y << " " << c.point.z;
    EXPECT_EQ(CalculateSqrDistance(Vector3f(5, 5, 5), AABB(Vector3f(5, 5, 5), Vector3f(2, 3, 4))), 0.0f);
}

TEST(Intersection, SphereTouchingABoxDoesNotIntersect)
{
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2.0f)));   // sqr distance 4 = r^2
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(3, 0, 0), 2.001f)));
    // A centre inside the box has distance 0, which is below 0.1 squared.
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(0, 0, 0), 0.1f)));
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere(Vector3f(0, 0, 0), 0.0f)));   // 0 < 0 is false
}

TEST(Intersection, BoxAgainstPlanes)
{
    // Inner side x >= 3: the unit box at x = 2 reaches exactly to the plane.
    const Plane plane(Vector3f(1, 0, 0), -3.0f);
    struct Case
    {
        float centerX;
        bool inside;
    };
    // A box passes when its centre's plane value plus its reach is at least 0. At x = 2 that is (2
    // - 3) + 1 = 0, and at 1.9999 it is -0.0001. The y and z of the centre play no part, as the
    // normal has only an x.
    const Case cases[] = {{2.0f, true}, {1.9999f, false}, {5.0f, true}, {-10.0f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IntersectAABBPlanes(AABB(Vector3f(c.centerX, 7, -7), Vector3f(1, 1, 1)), &plane, 1), c.inside)
            << c.centerX;

    // With a count of 0 there is no plane to read, so the pointer may be null.
    EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(1e9f, 0, 0), Vector3f(0, 0, 0)), nullptr, 0));

    // A tilted, unnormalised plane: reach uses |normal| per axis.
    const Plane tilted(Vector3f(-2, 2, 0), -4.0f); // inner side: y - x >= 2
    // The reach is 2 * 1 + 2 * 1 = 4 against a centre value of -4, so the sum is exactly 0. Moving
    // the centre to x = 0.01 lowers it to -0.02.
    EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), &tilted, 1));   // corner (-1, 1): 2
    EXPECT_FALSE(IntersectAABBPlanes(AABB(Vector3f(0.01f, 0, 0), Vector3f(1, 1, 1)), &tilted, 1));
}

TEST(Intersection, FrustumOfTheUnitCube)
{
    // All six normals point inwards, so the planes enclose -1 to 1 on each axis.
    const Plane planes[6] = {
        Plane(Vector3f(1, 0, 0), 1),  Plane(Vector3f(-1, 0, 0), 1), Plane(Vector3f(0, 1, 0), 1),
        Plane(Vector3f(0, -1, 0), 1), Plane(Vector3f(0, 0, 1), 1),  Plane(Vector3f(0, 0, -1), 1),
    };
    struct Case
    {
        Vector3f center;
        float size;
        bool boxInside;
        bool sphereInside;
    };
    const Case cases[] = {
        {Vector3f(0, 0, 0), 0.5f, true, true},
        {Vector3f(0, 0, 1.5f), 0.5f, true, true},   // touching the far face from outside
        {Vector3f(0, 0, 1.6f), 0.5f, false, false},
        {Vector3f(1.4f, 1.4f, 0), 0.5f, true, true}, // the sphere misses the edge: plane tests are conservative
        {Vector3f(0, -3, 0), 0.5f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.center.x << " " << c.center.y << " " << c.center.z);
        // The same size serves as the box's half size and, in the next check, as the sphere's
        // radius.
        EXPECT_EQ(IntersectAABBFrustum(AABB(c.center, Vector3f(c.size, c.size, c.size)), planes), c.boxInside);
        EXPECT_EQ(IntersectSphereFrustum(c.center, c.size, planes), c.sphereInside);
    }
    EXPECT_TRUE(IntersectSpherePlanes(Vector3f(1e9f, 0, 0), 0.0f, planes, 0));
}

TEST(Intersection, BoxOverlapIsStrict)
{
    struct Case
    {
        AABB b;
        bool overlap;
    };
    // Boxes overlap when the centres are closer than the summed half sizes on every axis. Sharing
    // a face means 2 < 2, which is false.
    const Case cases[] = {
        {AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), false},      // sharing a face
        {AABB(Vector3f(1.999f, 0, 0), Vector3f(1, 1, 1)), true},
        {AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)), true},
        {AABB(Vector3f(0.5f, 0.5f, -3), Vector3f(1, 1, 1)), false}, // apart along z only
        {AABB(Vector3f(-1.5f, 1.5f, 1.5f), Vector3f(1, 1, 1)), true},
    };
    for (const Case& c : cases)
    {
        // Both argument orders are tried because the answer must not depend on which box comes
        // first.
        EXPECT_EQ(IntersectAABBAABB(kUnitBox, c.b), c.overlap);
        EXPECT_EQ(IntersectAABBAABB(c.b, kUnitBox), c.overlap);
    }
}
}
