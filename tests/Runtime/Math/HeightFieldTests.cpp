/*
 * Checks how a HeightField turns its grid of 16-bit samples into world heights, by index and by
 * normalized position. The fixture's Make sizes the field and must run before SetSample, which
 * writes into the array without a bounds check. The tests cover scaling, clamping of indices and
 * coordinates, the split of each cell into two triangles, and the console report given when
 * samples are missing.
 */
#include "Runtime/Math/HeightField.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/ConsoleCapture.h"

namespace
{
class HeightFieldTest : public testing::Test
{
protected:
    // A width x height field of zeros with world height 100 for the sample value 32766.
    void Make(int width, int height)
    {
        m_Field.m_Width = width;
        m_Field.m_Height = height;
        m_Field.m_Scale = Vector3f(2, 100, 3);
        m_Field.m_Heights.assign(static_cast<size_t>(width) * height, 0);
    }
    void SetSample(int x, int z, int16_t value) { m_Field.m_Heights[x * m_Field.m_Height + z] = value; }

    HeightField m_Field;
};

TEST_F(HeightFieldTest, SampleScaling)
{
    Make(3, 2);
    SetSample(0, 0, 32766);
    SetSample(1, 0, -32766);
    SetSample(2, 1, 32767);
    EXPECT_EQ(m_Field.GetHeight(0, 0), 100.0f);
    EXPECT_EQ(m_Field.GetHeight(1, 0), -100.0f);
    // 32767 is one step past full scale: 100 * 32767 / 32766 is about 100.003.
    EXPECT_GT(m_Field.GetHeight(2, 1), 100.0f);
    EXPECT_EQ(m_Field.m_Heights[2 * 2 + 1], 32767) << "sample (x, z) lives at x * height + z";
    // Size counts the gaps between samples: (3 - 1) * 2 = 4 along x and (2 - 1) * 3 = 3 along z.
    EXPECT_EQ(m_Field.GetSize(), Vector3f(4, 100, 3));
}

TEST_F(HeightFieldTest, IndicesAreClamped)
{
    Make(4, 5);
    // Each sample gets its own value, so a read from the wrong place shows up as a different
    // height.
    for (int x = 0; x < 4; ++x)
        for (int z = 0; z < 5; ++z)
            SetSample(x, z, static_cast<int16_t>(x * 100 + z));
    struct Case
    {
        int x, z, clampedX, clampedZ;
    };
    // Each axis has to be clamped by itself. For (2, -1) the raw index 2 * 5 - 1 = 9 is still
    // inside the array, but it is sample (1, 4).
    const Case cases[] = {{-5, 3, 0, 3}, {14, 3, 3, 3}, {2, -1, 2, 0}, {2, 99, 2, 4}, {-1, -1, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(m_Field.GetHeight(c.x, c.z), m_Field.GetHeight(c.clampedX, c.clampedZ)) << c.x << ", " << c.z;
}

TEST_F(HeightFieldTest, InterpolatesOverTheTwoTrianglesOfACell)
{
    // Only corner (1, 1) raised, to height 1.
    Make(2, 2);
    SetSample(1, 1, 32766);
    m_Field.m_Scale.y = 1.0f;
    struct Case
    {
        float u, v, expected;
    };
    // The off-diagonal cases tell triangles from bilinear blending: at (0.75, 0.25) the triangle
    // gives 0.25, while a bilinear blend would give 0.75 * 0.25 = 0.1875.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f},    // on the diagonal
        {0.75f, 0.25f, 0.25f}, // tx > tz: first triangle
        {0.25f, 0.75f, 0.25f}, // tx < tz: second triangle
        {0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f},    // the last sample
        {1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(m_Field.GetInterpolatedHeight(c.u, c.v), c.expected, 1e-6f) << c.u << ", " << c.v;
}

TEST_F(HeightFieldTest, BothTrianglesAgreeOnTheDiagonal)
{
    Make(3, 3);
    // Samples (2, 1) and (1, 2) are the off-diagonal corners of cell (1, 1). Their large, unequal
    // values would shift the result if either one leaked into it.
    SetSample(1, 1, 1000);
    SetSample(2, 1, -3000);
    SetSample(1, 2, 7000);
    SetSample(2, 2, 2000);
    // u = v = 0.75 is tx = tz = 0.5 in cell (1, 1): only h00 and h11 matter.
    const float h00 = m_Field.GetHeight(1, 1), h11 = m_Field.GetHeight(2, 2);
    EXPECT_NEAR(m_Field.GetInterpolatedHeight(0.75f, 0.75f), 0.5f * (h00 + h11), 1e-4f);
    EXPECT_NEAR(m_Field.GetInterpolatedHeight(1.0f, 1.0f), h11, 1e-4f);
}

TEST_F(HeightFieldTest, CoordinatesOutsideTheFieldAreClamped)
{
    Make(2, 2);
    SetSample(0, 0, 32766);
    SetSample(1, 1, -32766);
    EXPECT_EQ(m_Field.GetInterpolatedHeight(-3.0f, -1e30f), 100.0f);
    EXPECT_EQ(m_Field.GetInterpolatedHeight(5.0f, 1e30f), -100.0f);
    // NaN ends up at coordinate 0, so the result is the height of sample (0, 0).
    EXPECT_EQ(m_Field.GetInterpolatedHeight(std::nanf(""), std::nanf("")), 100.0f);
}

TEST_F(HeightFieldTest, TooFewSamplesReportAndGiveZero)
{
    Make(4, 4);
    // Width and height still say 16 samples, so (3, 3) would be index 15 of an array of 10.
    m_Field.m_Heights.resize(10, 5000);
    ConsoleCapture console;
    EXPECT_EQ(m_Field.GetHeight(3, 3), 0.0f);
    EXPECT_EQ(m_Field.GetInterpolatedHeight(1.0f, 1.0f), 0.0f);
    const std::string out = console.Take();
    EXPECT_NE(out.find("Height field of 4 x 4 has 10 samples"), std::string::npos) << out;

    HeightField empty;
    ConsoleCapture console2;
    EXPECT_EQ(empty.GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
    EXPECT_NE(console2.Take().find("Height field of 0 x 0 has 0 samples"), std::string::npos);
}
}
