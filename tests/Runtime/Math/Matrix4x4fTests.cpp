/*
 * Checks the 4x4 and 3x3 float matrix types against hand-worked numbers, against slower routes to
 * the same result, and bit for bit where rounding must not differ. The layout test comes first
 * because the others read entries through Get(row, column) or m_Data, with element (r, c) stored
 * at r + 4c. Several tests load the output with junk before a call that is expected to fail, so
 * that zeros found afterwards must have been written by the call. Others pass an operand as the
 * output as well, or read and write points at unaligned strides.
 */
#include "Runtime/Math/Matrix4x4f.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

namespace
{
// Element i holds start + i, so all sixteen values differ and a misplaced element shows up by its
// value.
Matrix4x4f Filled(float start)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = start + i;
    return m;
}

TEST(Matrix4x4f, ElementLayoutIsColumnMajor)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(1, 2, 3));
    EXPECT_EQ(m.m_Data[12], 1.0f);
    EXPECT_EQ(m.m_Data[13], 2.0f);
    EXPECT_EQ(m.m_Data[14], 3.0f);
    EXPECT_EQ(m.Get(1, 3), 2.0f);

    // Each entry equals its own index here, so the 3x3 copy must pick 0-2, 4-6 and 8-10, skipping
    // the bottom row (3, 7, 11) and the last column (12-15).
    const Matrix4x4f f = Filled(0);
    Matrix3x3f upper(f);
    const float expected3[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    EXPECT_EQ(0, std::memcmp(upper.m_Data, expected3, sizeof(expected3)));

    // Widening fills the new row and column from the identity: zeros, with a 1 at index 15.
    const Matrix4x4f wide(upper);
    const float expected4[16] = {0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(wide.m_Data, expected4, sizeof(expected4)));
}

TEST(Matrix4x4f, TRSInvertedAndMultipliedGivesIdentity)
{
    // The raw length is sqrt(0.09 + 0.25 + 0.04 + 0.64) = sqrt(1.02), so it has to be normalised
    // before it stands for a pure rotation.
    const Quaternionf q = Quaternionf::Normalize(Quaternionf(0.3f, -0.5f, 0.2f, 0.8f));
    Matrix4x4f trs;
    // The scales multiply to 2 * 0.5 * -3 = -3, so the inverse is also tried on a matrix that
    // mirrors space and has a negative determinant.
    trs.SetTRS(Vector3f(4, -2, 7), q, Vector3f(2, 0.5f, -3));
    Matrix4x4f inverse;
    ASSERT_TRUE(Matrix4x4f::InvertFull(trs, inverse));
    Matrix4x4f product = trs;
    product.MultiplyInPlace(inverse);
    EXPECT_TRUE(product.IsIdentity(1e-5f));

    // Without scale the inverse can be built straight from the translation and rotation. The
    // general inverse of the same TR matrix serves as the reference.
    Matrix4x4f tr, trInverse, expected;
    tr.SetTR(Vector3f(4, -2, 7), q);
    trInverse.SetTRInverse(Vector3f(4, -2, 7), q);
    ASSERT_TRUE(Matrix4x4f::InvertFull(tr, expected));
    EXPECT_TRUE(CompareApproximately(trInverse, expected, 1e-5f));
}

TEST(Matrix4x4f, TRSHoldsTheRotationsEntriesScaledBitForBit)
{
    // Every entry is the rotation matrix's entry times its column's scale, to the bit, as when the
    // scale was applied to QuaternionToMatrix's result.
    struct Case
    {
        Quaternionf q;
        Vector3f s;
    } cases[] = {
        {Quaternionf::Normalize(Quaternionf(0.3f, -0.5f, 0.2f, 0.8f)), Vector3f(2, 0.5f, -3)},
        {Quaternionf::Normalize(Quaternionf(0.1f, 0.7f, -0.6f, 0.3f)), Vector3f(1.1f, 0.9f, 1.0f / 3.0f)},
        {Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(0, -0.0f, 1e-30f)},
        {Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Vector3f(1e30f, -7, 1)},
        {Quaternionf(1.3f, -0.2f, 0.4f, 0.1f), Vector3f(1, 1, 1)}, // not unit: not normalised first
    };
    for (const Case& c : cases)
    {
        Matrix4x4f expected;
        QuaternionToMatrix(c.q, expected);
        for (int row = 0; row < 3; ++row)
        {
            // Column c takes scale component c, which is the order rotation * scale: a point is
            // scaled first and rotated afterwards. Scaling rows instead would give scale *
            // rotation.
            expected.Get(row, 0) *= c.s.x;
            expected.Get(row, 1) *= c.s.y;
            expected.Get(row, 2) *= c.s.z;
        }
        // The position goes in after the scaling and lands in the fourth column, which the loop
        // above does not touch.
        expected.SetPosition(Vector3f(4, -2, 7));
        Matrix4x4f trs;
        trs.SetTRS(Vector3f(4, -2, 7), c.q, c.s);
        // A byte comparison tells -0.0 from 0.0, which == does not. The case with scales 0 and
        // -0.0 depends on that.
        EXPECT_EQ(0, std::memcmp(trs.m_Data, expected.m_Data, sizeof(trs.m_Data))) << c.s.x << " " << c.s.y;
    }
}

TEST(Matrix4x4f, InvertAffineDeterminantThreshold)
{
    // The cases sit on either side of the threshold: 1e-13 squared is 1e-26, below 1e-25, so the
    // inverse fails, while 1e-12 squared is 1e-24 and passes. Squaring drops the sign, so the
    // negative determinants behave alike.
    struct Case
    {
        float det;
        bool inverted;
    };
    // det^2 is compared with 1e-25 in double precision.
    const Case cases[] = {{1e-13f, false}, {1e-12f, true}, {0.0f, false}, {-1e-13f, false}, {-1e-12f, true}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        // With scale (det, 1, 1) the determinant is det itself, and the position set next does not
        // change it.
        m.SetScale(Vector3f(c.det, 1, 1));
        m.SetPosition(Vector3f(1, 2, 3));
        Matrix4x4f out = Filled(1);
        SCOPED_TRACE(c.det);
        EXPECT_EQ(Matrix4x4f::InvertAffine(m, out), c.inverted);
        if (c.inverted)
        {
            EXPECT_FLOAT_EQ(out.Get(0, 0), 1.0f / c.det);
            // The y axis has scale 1, so the inverse translation there is just -2, whatever det
            // is.
            EXPECT_FLOAT_EQ(out.Get(1, 3), -2.0f);
            EXPECT_EQ(out.Get(3, 3), 1.0f);
        }
        else
        {
            EXPECT_TRUE(CompareApproximately(out, Matrix4x4f(), 1e-30f)) << "a failed inverse is all zeros";
        }
    }
}

TEST(Matrix4x4f, InvertFullOfAZeroRowFailsWithZeros)
{
    // Clearing row 2 makes the matrix singular whatever the other rows hold.
    Matrix4x4f m = Filled(1);
    for (int c = 0; c < 4; ++c)
        m.Get(2, c) = 0.0f;
    Matrix4x4f out = Filled(5);
    EXPECT_FALSE(Matrix4x4f::InvertFull(m, out));
    for (float v : out.m_Data)
        EXPECT_EQ(v, 0.0f);
    // Input and output are the same object here, so a failed inverse also wipes the source matrix.
    EXPECT_FALSE(Matrix4x4f::InvertFull(m, m));
    for (float v : m.m_Data)
        EXPECT_EQ(v, 0.0f);
}

TEST(Matrix4x4f, IdentityAndComparisonTolerancesAreStrict)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // This off-diagonal entry is 0 in the identity, so it is now off by exactly 0.5, which float
    // represents without rounding. A tolerance of 0.5 must reject it and a slightly larger one
    // must accept it.
    m.Get(0, 3) = 0.5f;
    EXPECT_FALSE(m.IsIdentity(0.5f));
    EXPECT_TRUE(m.IsIdentity(0.50001f));
    EXPECT_FALSE(CompareApproximately(m, Matrix4x4f::identity, 0.5f));
    EXPECT_TRUE(CompareApproximately(m, Matrix4x4f::identity, 0.50001f));
    EXPECT_TRUE(Matrix4x4f::identity.IsIdentity(kMathEpsilon));
}

TEST(Matrix4x4f, AffineProductIntoAnOperandStillCorrect)
{
    const Quaternionf q = Quaternionf::Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), q, Vector3f(2, 2, 2));
    b.SetTR(Vector3f(-4, 0, 5), Conjugate(q));
    Matrix4x4f separate;
    MultiplyAffineMatrices(a, b, separate);

    // Each call writes over one of its own operands. Storing result entries before every operand
    // entry has been read would make the bits differ from the separate product.
    Matrix4x4f intoA = a;
    MultiplyAffineMatrices(intoA, b, intoA);
    Matrix4x4f intoB = b;
    MultiplyAffineMatrices(a, intoB, intoB);
    EXPECT_EQ(0, std::memcmp(intoA.m_Data, separate.m_Data, sizeof(separate.m_Data)));
    EXPECT_EQ(0, std::memcmp(intoB.m_Data, separate.m_Data, sizeof(separate.m_Data)));
}

TEST(Matrix4x4f, PerspectiveMultiplyPoint3DividesByW)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(1, 1, 1));
    // The bottom row becomes (0, 0, 0, 2), so w is 2 for every point and (2, 4, 6) comes out as
    // (1, 2, 3).
    m.Get(3, 3) = 2.0f;
    Vector3f out;
    EXPECT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(2, 4, 6), out));
    EXPECT_EQ(out, Vector3f(1, 2, 3));

    m.Get(3, 3) = 1e-7f; // |w| <= 1e-7 gives the zero vector
    // Junk in the output shows that the failing call stores the zero vector rather than leaving
    // the old value.
    out = Vector3f(9, 9, 9);
    EXPECT_FALSE(m.PerspectiveMultiplyPoint3(Vector3f(2, 4, 6), out));
    EXPECT_EQ(out, Vector3f::zero);
}

TEST(Matrix4x4f, StridedTransformsReadAndWriteOnlyTheirSlots)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(10, 20, 30), Quaternionf::identity, Vector3f(2, 3, 4));

    // 14-byte input slots and 18-byte output slots: positions at unaligned offsets.
    constexpr int kCount = 3;
    // A position takes 12 bytes, which leaves 2 spare bytes in each input slot and 6 in each
    // output slot.
    constexpr size_t kInStride = 14, kOutStride = 18;
    unsigned char in[kInStride * kCount];
    unsigned char out3x4[kOutStride * kCount];
    unsigned char out3x3[kOutStride * kCount];
    std::memset(in, 0, sizeof(in));
    std::memset(out3x4, 0xAB, sizeof(out3x4));
    std::memset(out3x3, 0xAB, sizeof(out3x3));
    const Vector3f points[kCount] = {Vector3f(1, 1, 1), Vector3f(-1, 0, 2), Vector3f(0.5f, 4, -1)};
    for (int i = 0; i < kCount; ++i)
        std::memcpy(in + i * kInStride, &points[i], sizeof(Vector3f));

    TransformPoints3x4Strided(m, reinterpret_cast<const Vector3f*>(in), kInStride,
                              reinterpret_cast<Vector3f*>(out3x4), kOutStride, kCount);
    TransformPoints3x3Strided(m, reinterpret_cast<const Vector3f*>(in), kInStride,
                              reinterpret_cast<Vector3f*>(out3x3), kOutStride, kCount);
    for (int i = 0; i < kCount; ++i)
    {
        Vector3f withTranslation, withoutTranslation;
        // The slots are not float aligned, so results are copied out instead of being read through
        // a Vector3f pointer.
        std::memcpy(&withTranslation, out3x4 + i * kOutStride, sizeof(Vector3f));
        std::memcpy(&withoutTranslation, out3x3 + i * kOutStride, sizeof(Vector3f));
        const Vector3f scaled = Scale(points[i], Vector3f(2, 3, 4));
        // All values are small and exact in float, so equality is fair: (0.5, 4, -1) scales to (1,
        // 12, -4) and moves to (11, 32, 26).
        EXPECT_EQ(withTranslation, scaled + Vector3f(10, 20, 30));
        EXPECT_EQ(withoutTranslation, scaled);
        // Bytes 12 to 17 of each slot must still hold the fill pattern, which catches a kernel
        // that stores four floats per point.
        for (size_t b = sizeof(Vector3f); b < kOutStride; ++b)
        {
            EXPECT_EQ(out3x4[i * kOutStride + b], 0xAB);
            EXPECT_EQ(out3x3[i * kOutStride + b], 0xAB);
        }
    }

    Vector3f packedOut[kCount];
    TransformPoints3x3(m, points, packedOut, kCount);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(packedOut[i], Scale(points[i], Vector3f(2, 3, 4)));
}

TEST(Matrix3x3f, InvertCopiesBackEvenOnFailure)
{
    Matrix3x3f m;
    // The second vector is twice the first, so the basis is singular and the inverse must fail.
    m.SetBasis(Vector3f(1, 2, 3), Vector3f(2, 4, 6), Vector3f(0, 1, 0));
    EXPECT_FALSE(m.Invert());
    for (float v : m.m_Data)
        EXPECT_EQ(v, 0.0f);

    // The determinant is 2 * 4 * 8 = 64, and the lone 1 off the diagonal makes the matrix
    // asymmetric, so a missing transpose cannot go unnoticed below.
    m.SetBasis(Vector3f(2, 0, 0), Vector3f(0, 4, 0), Vector3f(1, 0, 8));
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f transposed = m;
    ASSERT_TRUE(transposed.InvertTranspose());
    Matrix3x3f product = m;
    product.MultiplyInPlace(inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(product.Get(r, c), r == c ? 1.0f : 0.0f, 1e-6f);
            EXPECT_EQ(transposed.Get(r, c), inverse.Get(c, r));
        }
}
}
