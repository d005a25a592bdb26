/*
 * Checks how bounding boxes behave under transforms and how a min/max box grows from nothing. An
 * AABB holds a centre and half sizes: a transform moves the centre like a point and recomputes the
 * half sizes so that the new box still encloses the turned one. MinMaxAABB starts out empty and
 * becomes valid once something is encapsulated.
 */
#include "Runtime/Math/AABB.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MinMaxAABB.h"
#include "Runtime/Math/Quaternionf.h"

namespace
{
Quaternionf AboutZ(float radians)
{
    // A unit quaternion holds the sine and cosine of half the angle, with w last.
    return Quaternionf(0, 0, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

TEST(AABB, RotatedBoxExtents)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    // The half sizes in x and y become |cos 45°| + |sin 45°| = 1.4142. The centre is rotated first
    // and then moved: (1, 0, 0) turns to (0.7071, 0.7071, 0), and z gains 5.
    const AABB moved = TransformAABBByPositionRotation(box, Vector3f(0, 0, 5), AboutZ(kPI / 4));
    EXPECT_NEAR(moved.m_Extent.x, 1.4142135f, 1e-6f);
    EXPECT_NEAR(moved.m_Extent.y, 1.4142135f, 1e-6f);
    EXPECT_NEAR(moved.m_Extent.z, 1.0f, 1e-6f);
    EXPECT_NEAR(moved.m_Center.x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(moved.m_Center.y, 0.70710677f, 1e-6f);
    EXPECT_NEAR(moved.m_Center.z, 5.0f, 1e-6f);
}

TEST(AABB, NegativeScaleGivesPositiveExtents)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(-2, -2, -2));
    const AABB moved = TransformAABB(AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), m);
    // The absolute value of the scale is used, |-2| * 1 = 2, while the centre keeps the sign.
    EXPECT_EQ(moved.m_Extent, Vector3f(2, 4, 6));
    EXPECT_EQ(moved.m_Center, Vector3f(-2, -4, -6));
}

TEST(AABB, InverseAfterForwardReturnsTheCentre)
{
    // The squares add up to 1.02, so the quaternion has to be normalized to be a pure rotation.
    const Quaternionf q = Quaternionf::Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
    const Vector3f p(3, -7, 2);
    const AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2));
    const AABB back = InverseTransformAABBByPositionRotation(TransformAABBByPositionRotation(box, p, q), p, q);
    EXPECT_TRUE(CompareApproximately(back.m_Center, box.m_Center, 1e-5f));
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(back.m_Extent[i], box.m_Extent[i] - 1e-5f) << i;
}

TEST(MinMaxAABB, ValidOnceSomethingIsEncapsulated)
{
    MinMaxAABB box;
    EXPECT_FALSE(box.IsValid());
    box.Encapsulate(Vector3f(1, -2, 3));
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.GetMin(), Vector3f(1, -2, 3));
    EXPECT_EQ(box.GetMax(), Vector3f(1, -2, 3));

    box.Encapsulate(AABB(Vector3f(0, 0, 0), Vector3f(2, 1, 1)));
    // The box spans (-2, -1, -1) to (2, 1, 1); the earlier point still supplies the minimum y of
    // -2 and the maximum z of 3.
    EXPECT_EQ(box.GetMin(), Vector3f(-2, -2, -1));
    EXPECT_EQ(box.GetMax(), Vector3f(2, 1, 3));
}

TEST(MinMaxAABB, IsValidTable)
{
    const float inf = Vector3f::infinity;
    struct Case
    {
        Vector3f min;
        Vector3f max;
        bool valid;
    };
    // Validity only means not empty. The third case has a minimum x above its maximum x and still
    // counts as valid.
    const Case cases[] = {
        {Vector3f(inf, inf, inf), Vector3f(0, 0, 0), false},   // min still empty
        {Vector3f(0, 0, 0), Vector3f(-inf, -inf, -inf), false}, // max still empty
        {Vector3f(inf, inf, 0), Vector3f(-inf, 0, -inf), true}, // only all three equal counts
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MinMaxAABB(c.min, c.max).IsValid(), c.valid);
}
}
