/*
 * Checks how a GradientNEW turns a time into a colour. Times are stored as 16-bit words, so 0 to 1
 * maps to 0 to 65535. The tests write keys straight into the public arrays and compare what
 * Evaluate returns with colours worked out by hand. Colour and alpha share the m_Key entries but
 * have their own counts and time tables, which is why two helpers fill them.
 */
#include "Runtime/Math/GradientNEW.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/ActiveColorSpace.h"

namespace
{
// Leaves the entry's alpha alone, so a new gradient stays opaque when a test sets just its
// colours.
void SetColorKey(GradientNEW& g, int i, uint8_t r, uint8_t gr, uint8_t b, uint16_t time)
{
    g.m_Key[i].r = r;
    g.m_Key[i].g = gr;
    g.m_Key[i].b = b;
    g.m_ColorTime[i] = time;
}

void SetAlphaKey(GradientNEW& g, int i, uint8_t a, uint16_t time)
{
    g.m_Key[i].a = a;
    g.m_AlphaTime[i] = time;
}

TEST(GradientNEW, NewGradientIsWhiteEverywhere)
{
    const GradientNEW g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.m_ColorTime[1], 65535);
    EXPECT_EQ(g.m_AlphaTime[1], 65535);
    for (int i = 2; i < GradientNEW::kMaxNumKeys; ++i)
    {
        EXPECT_EQ(g.m_Key[i], ColorRGBA32(0, 0, 0, 0));
        EXPECT_EQ(g.m_ColorTime[i], 0);
        EXPECT_EQ(g.m_AlphaTime[i], 0);
    }
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        EXPECT_EQ(g.Evaluate(t), ColorRGBA32(255, 255, 255, 255)) << t;
}

TEST(GradientNEW, NormalizedToWordTable)
{
    struct Case
    {
        float in;
        uint16_t out;
    };
    // 0.5 * 65535 is 32767.5, which must come out as 32768. Inputs outside 0 to 1 go to the nearer
    // end, and NaN goes to 0.
    const Case cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 32768}, {1.0f, 65535}, {2.0f, 65535}, {std::nanf(""), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(NormalizedToWord(c.in), c.out) << c.in;
    EXPECT_EQ(WordToNormalized(65535), 1.0f);
    EXPECT_EQ(WordToNormalized(0), 0.0f);
}

TEST(GradientNEW, InverseLerpFast01)
{
    // (0.3 - 0.2) / (0.6 - 0.2) = 0.25.
    EXPECT_FLOAT_EQ(InverseLerpFast01(0.2f, 0.6f, 0.3f), 0.25f);
    EXPECT_EQ(InverseLerpFast01(0.5f, 0.6f, 0.1f), 0.0f);           // t - a clamped at 0
    EXPECT_NEAR(InverseLerpFast01(0.5f, 0.5f, 0.50005f), 0.5f, 1e-3f); // divisor 0 becomes 0.0001
}

TEST(GradientNEW, BlackToWhiteMidpoint)
{
    GradientNEW g;
    SetColorKey(g, 0, 0, 0, 0, 0);
    SetColorKey(g, 1, 255, 255, 255, 65535);
    // 0.5 becomes word 32768, and 255 * 32768 / 65535 is just over 127.5, hence 128.
    EXPECT_EQ(g.Evaluate(0.5f), ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(g.Evaluate(0.0f), ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(g.Evaluate(1.0f), ColorRGBA32(255, 255, 255, 255));
}

TEST(GradientNEW, ATimeOnAKeyInterpolatesTowardsTheNextKey)
{
    GradientNEW g;
    g.m_NumColorKeys = 3;
    SetColorKey(g, 0, 255, 0, 0, 0);
    SetColorKey(g, 1, 0, 255, 0, 32768);
    SetColorKey(g, 2, 0, 0, 255, 65535);
    // The word of t is exactly 32768: between key 1 and key 2, factor near 0.
    const ColorRGBA32 c = g.Evaluate(32768.0f / 65535.0f);
    EXPECT_EQ(c, ColorRGBA32(0, 255, 0, 255));
    // Word 49151 lies (49151 - 32768) / (65535 - 32768), about half, of the way from green to
    // blue. Both channels land near 127.5, so the checks allow 1 either way.
    const ColorRGBA32 later = g.Evaluate(0.75f);
    EXPECT_EQ(later.r, 0);
    EXPECT_NEAR(later.g, 128, 1);
    EXPECT_NEAR(later.b, 128, 1);
}

TEST(GradientNEW, EqualKeyTimesDoNotDivideByZero)
{
    GradientNEW g;
    g.m_NumColorKeys = 3;
    SetColorKey(g, 0, 10, 20, 30, 30000);
    SetColorKey(g, 1, 200, 100, 50, 30000);
    SetColorKey(g, 2, 0, 0, 0, 65535);
    // Word 13107 comes before the first key at 30000, so key 0's colour holds. At exactly 30000
    // the later of the two equal keys wins.
    EXPECT_EQ(g.Evaluate(0.2f), ColorRGBA32(10, 20, 30, 255));
    EXPECT_EQ(g.Evaluate(30000.0f / 65535.0f), ColorRGBA32(200, 100, 50, 255));
}

TEST(GradientNEW, ColourAndAlphaKeysAreIndependent)
{
    GradientNEW g;
    g.m_NumColorKeys = 3;
    SetColorKey(g, 0, 0, 0, 0, 0);
    SetColorKey(g, 1, 100, 100, 100, 20000);
    SetColorKey(g, 2, 40, 50, 60, 40000);
    SetAlphaKey(g, 0, 0, 0);
    SetAlphaKey(g, 1, 200, 65535);
    // Past the last colour key: its colour; alpha still interpolates between the alpha keys.
    EXPECT_EQ(g.Evaluate(0.9f), ColorRGBA32(40, 50, 60, 180));
}

TEST(GradientNEW, NoKeysGiveOpaqueWhite)
{
    GradientNEW g;
    // A stored colour other than white shows that a count of 0 ignores the keys.
    SetColorKey(g, 0, 1, 2, 3, 0);
    g.m_NumColorKeys = 0;
    g.m_NumAlphaKeys = 0;
    EXPECT_EQ(g.Evaluate(0.4f), ColorRGBA32(255, 255, 255, 255));
}

TEST(GradientNEW, KeyCountsAboveEightReadOnlyTheStoredKeys)
{
    // Counts come from serialized data; a corrupt file may hold any byte.
    GradientNEW g;
    for (int i = 0; i < GradientNEW::kMaxNumKeys; ++i)
    {
        SetColorKey(g, i, static_cast<uint8_t>(i * 30), 0, 0, static_cast<uint16_t>(i * 1000));
        SetAlphaKey(g, i, static_cast<uint8_t>(i * 20), static_cast<uint16_t>(i * 1000));
    }
    g.m_NumColorKeys = 200;
    g.m_NumAlphaKeys = 255;
    // The last stored key is index 7: red 7 * 30 = 210 and alpha 7 * 20 = 140.
    EXPECT_EQ(g.Evaluate(1.0f), ColorRGBA32(210, 0, 0, 140));
}

TEST(ActiveColorSpace, UnsetUntilTheGraphicsDeviceSetsIt)
{
    // Each test runs in its own process, so nothing has set the value yet.
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);
    SetActiveColorSpace(kLinearColorSpace);
    EXPECT_EQ(GetActiveColorSpace(), kLinearColorSpace);
}
}
