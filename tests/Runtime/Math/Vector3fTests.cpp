/*
 * Pins down edge cases of the vector and float helpers: normalizing tiny and huge vectors, picking
 * a perpendicular, how Min and Max treat signed zeros and NaN, and converting arbitrary floats to
 * bounded integers and bytes. Most tests run a table of inputs through one function and compare
 * with worked-out results. Tolerances are used where square roots or divisions round, and exact
 * comparison where the result must be a specific value. The tests share no state and can run in
 * any order.
 */
#include "Runtime/Math/Vector3f.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "Runtime/Math/ColorRGBA32.h"

namespace
{
struct RobustCase
{
    Vector3f input;
    Vector3f expected;
    // Reciprocal of the input's length, or 0 when the input counts as zero and the fallback (0, 1,
    // 0) is returned.
    float expectedInvLength;
};

TEST(Vector3f, NormalizeRobustTable)
{
    // (3, 3, 0) has length 3 * sqrt(2), so its components become k and its inverse length k / 3.
    const float k = 1.0f / std::sqrt(2.0f);
    const RobustCase cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f},
        {Vector3f(0, 0, -9e-6f), Vector3f(0, 1, 0), 0.0f}, // below 0.00001 counts as zero
        {Vector3f(1e-6f, 2, 0), Vector3f(0, 1, 0), 0.5f},
        {Vector3f(3, 3, 0), Vector3f(k, k, 0), k / 3.0f},
        {Vector3f(-4, 0, 3), Vector3f(-0.8f, 0, 0.6f), 0.2f},
        {Vector3f(0, -2e30f, 0), Vector3f(0, -1, 0), 0.5e-30f},
        // The naive length of this vector overflows a float.
        {Vector3f(1e30f, -1e30f, 1e30f), Vector3f(0.57735027f, -0.57735027f, 0.57735027f), 5.7735027e-31f},
    };
    for (const RobustCase& c : cases)
    {
        // No row expects a negative value, so an output that was never written shows up.
        float invLength = -1.0f;
        const Vector3f v = NormalizeRobust(c.input, invLength);
        SCOPED_TRACE(testing::Message() << c.input.x << ", " << c.input.y << ", " << c.input.z);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
        // The tolerance is relative because expected values go down to about 5e-31, where a fixed
        // 1e-6 would accept anything tiny. For an expected 0 it becomes 0, which demands an exact
        // result.
        EXPECT_NEAR(invLength, c.expectedInvLength, std::fabs(c.expectedInvLength) * 1e-6f);
    }
}

TEST(Vector3f, OrthoNormalVectorIsUnitAndPerpendicular)
{
    struct Case
    {
        Vector3f n;
        Vector3f expected;
    };
    // With |z| above the limit the result is (0, -z, y) scaled to unit length, otherwise (-y, x,
    // 0). The last row, (0, 0, -5), gives (0, 5, 0) / 5 = (0, 1, 0), so the input need not be
    // normalized.
    const Case cases[] = {
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0.6f, 0.8f), Vector3f(0, -0.8f, 0.6f)},  // |z| above 0.70710677: built from y and z
        {Vector3f(0.8f, 0, 0.6f), Vector3f(0, 1, 0)},         // |z| below: built from x and y
        {Vector3f(0, 0, -5), Vector3f(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        const Vector3f v = OrthoNormalVector(c.n);
        SCOPED_TRACE(testing::Message() << c.n.x << ", " << c.n.y << ", " << c.n.z);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(Dot(v, c.n), 0.0f, 1e-6f);
    }
}

TEST(Vector3f, MinMaxLetTheSecondArgumentWinOnlyWhenStrictly)
{
    // NaN makes every ordered comparison false, so a second argument that must compare strictly
    // smaller or larger cannot replace the first.
    const float nan = std::nanf("");
    // Equal values (+0 and -0) keep the first argument's sign.
    EXPECT_FALSE(std::signbit(Min(Vector3f(0.0f, 0, 0), Vector3f(-0.0f, 0, 0)).x));
    // The sign bit is tested because +0 == -0 would hold for either choice.
    EXPECT_TRUE(std::signbit(Min(Vector3f(-0.0f, 0, 0), Vector3f(0.0f, 0, 0)).x));
    EXPECT_FALSE(std::signbit(Max(Vector3f(0.0f, 0, 0), Vector3f(-0.0f, 0, 0)).x));
    // A NaN in the second argument never wins; one in the first stays.
    EXPECT_EQ(Min(Vector3f(1, 2, 3), Vector3f(nan, nan, nan)), Vector3f(1, 2, 3));
    EXPECT_EQ(Max(Vector3f(1, 2, 3), Vector3f(nan, nan, nan)), Vector3f(1, 2, 3));
    // NaN does not equal itself, so this needs isnan instead of a comparison.
    EXPECT_TRUE(std::isnan(Min(Vector3f(nan, 0, 0), Vector3f(1, 0, 0)).x));

    // Each component is chosen on its own: x comes from one argument, y and z from the other.
    EXPECT_EQ(Min(Vector3f(1, 5, -2), Vector3f(2, 4, -3)), Vector3f(1, 4, -3));
    EXPECT_EQ(Max(Vector3f(1, 5, -2), Vector3f(2, 4, -3)), Vector3f(2, 5, -2));
}

TEST(Vector3f, SharedConstants)
{
    EXPECT_EQ(Vector3f::zero, Vector3f(0, 0, 0));
    EXPECT_EQ(Vector3f::one, Vector3f(1, 1, 1));
    EXPECT_EQ(Vector3f::xAxis, Vector3f(1, 0, 0));
    EXPECT_EQ(Vector3f::yAxis, Vector3f(0, 1, 0));
    EXPECT_EQ(Vector3f::zAxis, Vector3f(0, 0, 1));
    // isinf accepts both signs, so the sign is checked separately.
    EXPECT_TRUE(std::isinf(Vector3f::infinity) && Vector3f::infinity > 0);
    EXPECT_EQ(Vector3f::infinityVec, Vector3f(Vector3f::infinity, Vector3f::infinity, Vector3f::infinity));
    EXPECT_EQ(kMathEpsilon, 0.00001f);
}

TEST(FloatMath, ReciprocalOrZero)
{
    // The cut is on the signed value, not the magnitude: -2 gives 0 as well.
    EXPECT_EQ(ReciprocalOrZero(4.0f), 0.25f);
    EXPECT_EQ(ReciprocalOrZero(0.0001f), 0.0f); // the threshold itself is excluded
    EXPECT_EQ(ReciprocalOrZero(0.0f), 0.0f);
    EXPECT_EQ(ReciprocalOrZero(-2.0f), 0.0f);
}

// NaN, infinities and values beyond the integer's range reach these from files and scripts; the
// sanitizer pass reports any cast they leave undefined.
TEST(FloatMath, TruncateToIntAndBytesTakeAnyFloat)
{
    const float nan = std::nanf("");
    const float inf = kInfinity;
    struct Case
    {
        float value;
        // Both bounds are inclusive. NaN counts as 0 and is then clamped, which gives 5 in 5..9
        // and -5 in -9..-5.
        int32_t lo, hi, expected;
    };
    // INT32_MAX has no exact float and rounds to 2147483648, so that value must be caught before
    // the cast. INT32_MIN is exact. In the last row 16777217 rounds to 16777216 as a float, so an
    // input of 16777216 already reaches the bound and returns hi itself.
    const Case cases[] = {
        {2.9f, INT32_MIN, INT32_MAX, 2},
        {-2.9f, INT32_MIN, INT32_MAX, -2},
        {nan, INT32_MIN, INT32_MAX, 0},
        {nan, 5, 9, 5},
        {nan, -9, -5, -5},
        {inf, INT32_MIN, INT32_MAX, INT32_MAX},
        {-inf, INT32_MIN, INT32_MAX, INT32_MIN},
        {2147483648.0f, INT32_MIN, INT32_MAX, INT32_MAX},
        {-2147483648.0f, INT32_MIN, INT32_MAX, INT32_MIN},
        {1e30f, 0, 65535, 65535},
        {65535.5f, 0, 65535, 65535},
        {-0.5f, 0, 65535, 0},
        {16777216.0f, INT32_MIN, 16777217, 16777217}, // hi is no float: the nearest one bounds
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToInt(c.value, c.lo, c.hi), c.expected) << c.value << " in " << c.lo << ".." << c.hi;

    // 0.5 * 255 is 127.5 and must come out as 128, so the conversion rounds where TruncateToInt
    // would cut. Values outside 0..1 clamp, and NaN becomes 0.
    const float channels[] = {nan, -inf, -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, inf};
    const uint8_t bytes[] = {0, 0, 0, 0, 128, 255, 255, 255};
    for (size_t i = 0; i < std::size(channels); ++i)
        EXPECT_EQ(UnitFloatToByte(channels[i]), bytes[i]) << channels[i];
}
}
