/*
 * Pins down the edge behaviour of the rotation conversions: where the Euler conversion changes
 * branch, how angles are wrapped, and what happens with opposite directions, quaternions that are
 * not unit length and parallel look vectors. Outputs are loaded with distinctive values where the
 * test must tell a written result from an untouched one.
 */
#include "Runtime/Math/Rotation.h"

#include <gtest/gtest.h>

#include "Runtime/Math/Matrix3x3f.h"

namespace
{
// A matrix whose only interesting element is m(1, 2), the sine that selects the Euler branch.
Matrix3x3f WithM12(float s)
{
    // The rest stays identity, so for a nonzero s this is no true rotation.
    Matrix3x3f m;
    m.SetIdentity();
    m.Get(1, 2) = s;
    return m;
}

TEST(Rotation, MatrixToEulerGimbalThresholds)
{
    struct Case
    {
        float m12;
        bool general;
        float x;
    };
    // The switch lies between 0.998 and 0.999. Past it x is a quarter turn with the sign opposite
    // to m12; for positive m12 that is -1.5707964 + 6.2831855 = 4.712389.
    const Case cases[] = {
        {0.999f, false, 4.712389f},   // -1.5707964 made positive
        {1.0f, false, 4.712389f},
        {-0.999f, false, 1.5707964f},
        {0.998f, true, 4.7756453f}, // asin(-0.998) made positive
        {0.0f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        // The nines make sure that the z of 0 checked below was written by the call.
        Vector3f e(9, 9, 9);
        SCOPED_TRACE(c.m12);
        EXPECT_EQ(MatrixToEuler(WithM12(c.m12), e), c.general);
        EXPECT_NEAR(e.x, c.x, 1e-5f);
        if (!c.general)
        {
            EXPECT_EQ(e.z, 0.0f);
        }
    }
}

TEST(Rotation, MakePositiveMovesByOneTurnOnlyOutsideTheRange)
{
    struct Case
    {
        float in;
        float out;
    };
    const Case cases[] = {
        {-0.0001f, -0.0001f},             // the lower bound itself stays
        {-0.00011f, -0.00011f + 6.2831855f},
        {6.2830853f, 6.2830853f},         // 2pi - 0.0001 stays
        {6.2830860f, 6.2830860f - 6.2831855f},
        {7.0f, 7.0f - 6.2831855f},
        {-7.0f, -7.0f + 6.2831855f},      // one step only: still below the range
        {3.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        // The same angle goes into x and z, while y is already in range and must stay put.
        Vector3f e(c.in, 0.0f, c.in);
        MakePositive(e);
        EXPECT_EQ(e.x, c.out) << c.in;
        EXPECT_EQ(e.z, c.out) << c.in;
        EXPECT_EQ(e.y, 0.0f);
    }
}

TEST(Rotation, FromToRotationOfOppositeXTurnsAboutY)
{
    Matrix3x3f m;
    // Opposite vectors do not fix a rotation axis, so the function has to choose one. The expected
    // matrix negates x and z and keeps y, a half turn about y.
    FromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), m);
    const float expected[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(m.m_Data[i], expected[i]) << i;
}

TEST(Rotation, QuaternionToMatrixDoesNotNormalise)
{
    Matrix3x3f m;
    // With x = w = 1, element (1, 1) is 1 - 2 = -1 and (2, 1) is 2xw = 2. Normalising first would
    // give 0 and 1.
    QuaternionToMatrix(Quaternionf(1, 0, 0, 1), m);
    // 1 - 2(x^2 + z^2) for a quaternion of length sqrt(2).
    EXPECT_EQ(m.Get(1, 1), -1.0f);
    EXPECT_EQ(m.Get(2, 1), 2.0f);
}

TEST(Rotation, FailedLookRotationLeavesTheOutputAlone)
{
    Quaternionf q(1, 2, 3, 4);
    // Forward and up are parallel, so no sideways axis can be derived from them.
    EXPECT_FALSE(LookRotationToQuaternion(Vector3f(0, 1, 0), Vector3f(0, 2, 0), q));
    EXPECT_EQ(q, Quaternionf(1, 2, 3, 4));
    EXPECT_TRUE(LookRotationToQuaternion(Vector3f(0, 0, 1), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf::identity);
}
}
