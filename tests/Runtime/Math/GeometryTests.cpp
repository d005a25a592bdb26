// Frustum corners, triangle area and power-of-two rounding.

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Math/Frustum.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Triangle.h"

namespace
{
TEST(Geometry, FrustumPointsOrder)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 0, 0), Quaternionf(), Vector3f(2, 3, 4));
    Vector3f points[8];
    GetFrustumPoints(m, points);
    // These are the corners of the cube from -1 to 1 after the transform: (-1, -1, -1) becomes (10
    // - 2, -3, -4). The four with z = -1 come first, each four going round in the same order.
    const Vector3f expected[8] = {
        Vector3f(8, -3, -4), Vector3f(12, -3, -4), Vector3f(12, 3, -4), Vector3f(8, 3, -4),
        Vector3f(8, -3, 4),  Vector3f(12, -3, 4),  Vector3f(12, 3, 4),  Vector3f(8, 3, 4),
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(points[i], expected[i]) << i;

    // A matrix that gives w = 0 yields zero vectors.
    Matrix4x4f flat = m;
    // The bottom row was 0, 0, 0, 1, so w is now 0 for each corner and cannot be divided by.
    flat.Get(3, 3) = 0.0f;
    GetFrustumPoints(flat, points);
    for (const Vector3f& p : points)
        EXPECT_EQ(p, Vector3f::zero);
}

TEST(Geometry, TriangleAreaTable)
{
    struct Case
    {
        Vector3f a, b, c;
        float area;
    };
    // Half the length of the cross product of two edges: 2 * 3 / 2 = 3, and 4 * 3 / 2 = 6 in the
    // last row.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 3, 0), 3.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 3, 0), Vector3f(2, 0, 0), 3.0f},   // winding does not matter
        {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3), 0.0f},   // collinear
        {Vector3f(0, 0, 5), Vector3f(0, 4, 5), Vector3f(0, 0, 8), 6.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(TriangleArea(c.a, c.b, c.c), c.area);
    EXPECT_EQ(TriangleNormal(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)), Vector3f(0, 0, 1));
}

TEST(Geometry, NextPowerOfTwoTable)
{
    struct Case
    {
        uint32_t in;
        uint32_t out;
    };
    // Powers of two stay as they are, and so does 0. Above 0x80000000 the next power would be
    // 2^32, which does not fit in 32 bits, so the result is 0.
    const Case cases[] = {
        {0, 0},           {1, 1},          {2, 2},          {3, 4},          {4, 4},
        {1000, 1024},     {1025, 2048},    {0x80000000u, 0x80000000u},       {0x80000001u, 0},
        {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c.in), c.out) << c.in;
}
}
