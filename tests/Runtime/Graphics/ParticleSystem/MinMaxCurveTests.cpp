// Min-max curves and gradients: the polynomial form against SciPy's Hermite spline, the states,
// and the gradient's file form inside a particle system.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ParticleTestSupport.h"
#include "Runtime/Graphics/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// The temporary vector gives SetKeys the pointer and count it takes, and it is destroyed when this
// helper returns. Calling the helper again on the same curve is how a test swaps its keys.
void SetKeys(AnimationCurve& curve, std::initializer_list<AnimationCurve::Keyframe> keys)
{
    std::vector<AnimationCurve::Keyframe> list(keys);
    curve.SetKeys(list.data(), list.size());
}

// Both slopes get the same value, so the tangent does not break at the key. With the default slope
// of 0, two neighbouring keys of equal value give a flat segment.
AnimationCurve::Keyframe Key(float time, float value, float slope = 0.0f)
{
    AnimationCurve::Keyframe key(time, value);
    key.inSlope = key.outSlope = slope;
    return key;
}

TEST(MinMaxCurveTest, PolynomialAndCurveFormsEqualSciPysHermiteSplineAtSamplePoints)
{
    // Each row is a list of numbers, read in sequence by the shared index line: a key count, that
    // many rows of time, value, in slope and out slope, a sample count, then that many rows of
    // time and expected value. The loops must consume exactly those rows, or the next curve starts
    // at the wrong place.
    const auto lines = RunParticleOracle("curves 7 40");
    size_t line = 0;
    int curves = 0;
    while (line < lines.size())
    {
        const int keyCount = static_cast<int>(lines[line++][0]);
        MinMaxCurve curve;
        curve.minMaxState = kMinMaxCurve;
        std::vector<AnimationCurve::Keyframe> keys;
        for (int k = 0; k < keyCount; ++k, ++line)
        {
            AnimationCurve::Keyframe key(static_cast<float>(lines[line][0]), static_cast<float>(lines[line][1]));
            key.inSlope = static_cast<float>(lines[line][2]);
            key.outSlope = static_cast<float>(lines[line][3]);
            keys.push_back(key);
        }
        curve.maxCurve.SetKeys(keys.data(), keys.size());
        curve.BuildPolynomials();
        // An assert rather than an expect, because the loop below calls the polynomial form
        // directly and its results mean nothing for a curve that was not converted.
        ASSERT_TRUE(curve.isOptimized) << "curve " << curves;
        const int samples = static_cast<int>(lines[line++][0]);
        for (int s = 0; s < samples; ++s, ++line)
        {
            const float t = static_cast<float>(lines[line][0]);
            const double expected = lines[line][1];
            // The tolerance is absolute for small values and relative for large ones: an expected
            // 0.1 allows 2e-4, an expected 50 allows 0.01.
            const double tolerance = 2e-4 * std::max(1.0, std::fabs(expected));
            // The blend factor 0.3 must have no effect in the single-curve state, since the
            // expected value knows nothing of it. The scalar is left at its default, so these
            // comparisons also need that default to leave the curve unscaled.
            EXPECT_NEAR(curve.EvaluatePolynomialForm(t, 0.3f), expected, tolerance) << "curve " << curves << " t " << t;
            EXPECT_NEAR(curve.EvaluateCurveForm(t, 0.3f), expected, tolerance) << "curve " << curves << " t " << t;
            EXPECT_NEAR(curve.Evaluate(t, 0.3f), expected, tolerance);
        }
        ++curves;
    }
    // Without this count, empty output from the oracle would skip the loop and the test would pass
    // having compared nothing. It matches the 40 in the command.
    EXPECT_EQ(curves, 40);
}

TEST(MinMaxCurveTest, StatesAndFallbacks)
{
    // A last key at 0.99 is not eligible: the curve form answers, with the same values.
    MinMaxCurve moved;
    moved.minMaxState = kMinMaxCurve;
    SetKeys(moved.maxCurve, {Key(0, 0, 2), Key(0.99f, 2, 2)});
    moved.BuildPolynomials();
    EXPECT_FALSE(moved.isOptimized);
    EXPECT_FLOAT_EQ(moved.Evaluate(0.5f, 1.0f), moved.maxCurve.Evaluate(0.5f));
    // Only the time of the last key changes in a way that matters here, from 0.99 to 1.
    // BuildPolynomials has to run again after the keys change, since isOptimized reflects the keys
    // it last saw.
    SetKeys(moved.maxCurve, {Key(0, 0, 2), Key(1, 2, 2)});
    moved.BuildPolynomials();
    EXPECT_TRUE(moved.isOptimized);

    // Two constants: scalar x the first keys' values, blended by r.
    MinMaxCurve constants;
    constants.minMaxState = kMinMaxTwoScalars;
    constants.scalar = 2.0f;
    SetKeys(constants.maxCurve, {Key(0, 5)});
    SetKeys(constants.minCurve, {Key(0, 1)});
    constants.BuildPolynomials();
    // With r at 1 the maximum side answers alone, 2 x 5 = 10; with r at 0 the minimum side does, 2
    // x 1 = 2. The time 0.7 plays no part.
    EXPECT_FLOAT_EQ(constants.Evaluate(0.7f, 1.0f), 10.0f);
    EXPECT_FLOAT_EQ(constants.Evaluate(0.7f, 0.0f), 2.0f);

    // A straight curve from 0 to 4 scaled by 0.5, and a one-key curve: scalar x value everywhere.
    MinMaxCurve straight;
    straight.minMaxState = kMinMaxCurve;
    straight.scalar = 0.5f;
    // Slopes of 4 equal the rise over the run, so the cubic collapses to a straight line: at 0.5
    // it gives 2, and the scalar 0.5 makes that 1.
    SetKeys(straight.maxCurve, {Key(0, 0, 4), Key(1, 4, 4)});
    straight.BuildPolynomials();
    EXPECT_NEAR(straight.Evaluate(0.5f, 0.2f), 1.0f, 1e-6f);
    MinMaxCurve single;
    single.minMaxState = kMinMaxCurve;
    single.scalar = 3.0f;
    SetKeys(single.maxCurve, {Key(0.4f, 2)});
    single.BuildPolynomials();
    ASSERT_TRUE(single.isOptimized);
    // The times lie before, on and after the single key at 0.4, including both ends of the range.
    // Each must give 3 x 2 = 6.
    for (float t : {0.0f, 0.4f, 0.9f, 1.0f})
        EXPECT_FLOAT_EQ(single.Evaluate(t, 0.5f), 6.0f) << t;

    // Two curves: both sides must be eligible.
    MinMaxCurve twoCurves;
    twoCurves.minMaxState = kMinMaxTwoCurves;
    SetKeys(twoCurves.maxCurve, {Key(0, 4), Key(1, 4)});
    // This side starts at 0 and ends at 1, so its end time is not what rules it out, unlike the
    // 0.99 case above. Its four keys make three segments, and that alone keeps the pair on the
    // curve form although the other side is a plain constant.
    SetKeys(twoCurves.minCurve, {Key(0, 0), Key(0.3f, 1), Key(0.6f, 1), Key(1, 0)});
    twoCurves.BuildPolynomials();
    EXPECT_FALSE(twoCurves.isOptimized);
    // At time 0 the sides are 0 and 4, so r = 0.25 gives 0 + 0.25 x 4 = 1.
    EXPECT_FLOAT_EQ(twoCurves.Evaluate(0.0f, 0.25f), 1.0f);
}

TEST(MinMaxGradientTest, StatesBlendAsBytesOrFloats)
{
    MinMaxGradient colours;
    colours.minMaxState = 2;
    colours.minColor = ColorRGBA32(0, 10, 200, 255);
    colours.maxColor = ColorRGBA32(255, 20, 100, 0);
    // A weight of zero must return the minimum colour exactly, in all four channels.
    EXPECT_EQ(colours.Evaluate32(0.5f, 0.0f), colours.minColor);
    // r near 1 rounds to the weight 255: a channel going from 0 to 255 reaches 254.
    const ColorRGBA32 high = colours.Evaluate32(0.5f, 0.9999f);
    // The blend multiplies by the weight and shifts by 8, dividing by 256 and not 255: (255 x 255)
    // >> 8 = 65025 >> 8 = 254. The top of the range is therefore never quite reached.
    EXPECT_EQ(high.r, 254);
    // The product is -25500, and -25500 / 256 is about -99.6. Flooring gives -100 and a channel of
    // 100, where rounding toward zero would give 101.
    EXPECT_EQ(high.b, 200 + ((-100 * 255) >> 8)); // the shift floors: 100

    // One colour key gives that colour for every t; state 3 blends two gradients in floats.
    MinMaxGradient gradients;
    gradients.minMaxState = 3;
    gradients.maxGradient.m_NumColorKeys = 1;
    gradients.maxGradient.m_Key[0] = ColorRGBA32(200, 100, 0, 255);
    // This gradient keeps its default key count, so both of its first keys are set to the same
    // black to make it constant over time.
    gradients.minGradient.m_Key[0] = gradients.minGradient.m_Key[1] = ColorRGBA32(0, 0, 0, 255);
    for (float t : {0.0f, 0.5f, 1.0f})
    {
        EXPECT_EQ(gradients.Evaluate32(t, 1.0f), ColorRGBA32(200, 100, 0, 255)) << t;
        // Halfway between black and (200, 100, 0) is (100, 50, 0), at each of the three times.
        EXPECT_EQ(gradients.Evaluate32(t, 0.5f), ColorRGBA32(100, 50, 0, 255)) << t;
    }
}

TEST(MinMaxGradientTest, BytesOfAConstantOrAGradientAreTheBytesOfItsFloatForm)
{
    // Evaluate32 hands a constant's or a gradient's bytes back without the float round trip:
    // every byte value must come out of that trip unchanged.
    for (int v = 0; v < 256; ++v)
    {
        const auto b = static_cast<uint8_t>(v);
        MinMaxGradient constant;
        constant.minMaxState = 0;
        // Red and green run in opposite directions and are never equal, so mixing up those two
        // channels would show.
        constant.maxColor = ColorRGBA32(b, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2), b);
        EXPECT_EQ(constant.Evaluate32(0.3f, 0.7f), ColorToBytes(constant.Evaluate(0.3f, 0.7f))) << v;
        MinMaxGradient gradient;
        gradient.minMaxState = 1;
        // As v grows, the first key's red rises while the second key's falls, so the sweep covers
        // rising, falling and nearly flat blends. The time 0.37 adds mixed values to the ones at
        // the ends.
        gradient.maxGradient.m_Key[0] = ColorRGBA32(b, 0, 255, b);
        gradient.maxGradient.m_Key[1] = ColorRGBA32(static_cast<uint8_t>(255 - v), b, 0, 255);
        for (float t : {0.0f, 0.37f, 1.0f})
            EXPECT_EQ(gradient.Evaluate32(t, 0.5f), ColorToBytes(gradient.Evaluate(t, 0.5f))) << v << " " << t;
    }
}

// Adds nothing to the base fixture; it gives the transfer tests their own suite name.
class ParticleTransferTest : public ParticleFixture
{
};

TEST_F(ParticleTransferTest, GradientFieldsAndModulesTravelInFileOrderAndReadBackEqual)
{
    ParticleSystem* source = MakeSystem([](ParticleSystem& system) {
        GradientNEW& gradient = system.GetInitialModule().startColor.maxGradient;
        gradient.m_NumColorKeys = 3;
        gradient.m_Key[2] = ColorRGBA32(1, 2, 3, 4);
        // 40000 does not fit a signed 16-bit integer and would come back as -25536, so this value
        // also checks that key times are handled as unsigned.
        gradient.m_ColorTime[2] = 40000;
        gradient.m_AlphaTime[1] = 123;
        system.GetInitialModule().startColor.minMaxState = 1;
        system.GetUVModule().tilesX = 3;
        system.GetSubModule().enabled = true;
    });
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);
    const TypeTree* gradient = FindTypeTreeNodeByPath(tree, "InitialModule.startColor.maxGradient");
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->m_Type, "GradientNEW");
    std::vector<std::string> names;
    for (const TypeTree& child : gradient->m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    // 26 is eight colour keys, eight colour times, eight alpha times and the two counts. All eight
    // slots are listed although only three colour keys are in use. The assert also protects the
    // fixed indices below.
    ASSERT_EQ(names.size(), 26u);
    EXPECT_EQ(names[0], "key0:ColorRGBA");
    EXPECT_EQ(names[8], "ctime0:UInt16");
    EXPECT_EQ(names[16], "atime0:UInt16");
    EXPECT_EQ(names[24], "m_NumColorKeys:UInt8");
    EXPECT_EQ(names[25], "m_NumAlphaKeys:UInt8");
    // The modules follow the eight settings, each under its own name.
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_Name);
    // The 23 names are the eight settings plus fifteen modules. Counting from the end leaves out
    // whatever fields come before them in the tree.
    const std::vector<std::string> tail(fields.end() - 23, fields.end());
    const std::vector<std::string> expected = {
        "lengthInSec",      "startDelay",          "speed",           "randomSeed",        "looping",
        "prewarm",          "playOnAwake",         "moveWithTransform", "InitialModule",   "ShapeModule",
        "EmissionModule",   "SizeModule",          "RotationModule",  "ColorModule",       "UVModule",
        "VelocityModule",   "ForceModule",         "ClampVelocityModule", "SizeBySpeedModule", "RotationBySpeedModule",
        "ColorBySpeedModule", "CollisionModule",   "SubModule"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "randomSeed")->m_Type, "UInt32");

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(*source, bytes, 0);
    // The values are read into a newly made system that never saw the setup above, so a match can
    // only come from the buffer. Writing and reading use the same flags.
    ParticleSystem* copy = Make<ParticleSystem>(ParticleSystem::kClassID);
    ReadObjectFromBuffer(*copy, bytes, 0);
    const GradientNEW& read = copy->GetInitialModule().startColor.maxGradient;
    EXPECT_EQ(read.m_NumColorKeys, 3);
    EXPECT_EQ(read.m_Key[2], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(read.m_ColorTime[2], 40000);
    EXPECT_EQ(read.m_AlphaTime[1], 123);
    EXPECT_EQ(copy->GetInitialModule().startColor.minMaxState, 1);
    EXPECT_EQ(copy->GetUVModule().tilesX, 3);
    EXPECT_TRUE(copy->GetSubModule().enabled);
}

TEST_F(ParticleTransferTest, LoadedValuesAreClampedIntoTheirRanges)
{
    ParticleSystem* source = MakeSystem([](ParticleSystem& system) {
        system.GetConfig().lengthInSec = 0.0f;
        system.GetConfig().speed = -2.0f;
        system.GetConfig().startDelay = -1.0f;
        system.GetInitialModule().startLifetime.scalar = 0.0f;
        system.GetShapeModule().angle = 120.0f;
        system.GetEmissionModule().m_BurstCount = 255;
        system.GetUVModule().cycles = 2.7f;
        system.GetUVModule().rowIndex = 9;
        system.GetUVModule().tilesY = 4;
        system.GetClampVelocityModule().dampen = 3.0f;
        system.GetSizeBySpeedModule().range = Vector2f(5, 5);
        system.GetRotationBySpeedModule().range = Vector2f(5, 5);
        system.GetCollisionModule().bounce = 5.0f;
    });
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(*source, bytes, 0);
    ParticleSystem* copy = Make<ParticleSystem>(ParticleSystem::kClassID);
    ReadObjectFromBuffer(*copy, bytes, 0);
    // The configured system and the one read back must both hold the limited values, so each
    // expectation runs on both.
    for (ParticleSystem* system : {source, copy})
    {
        EXPECT_FLOAT_EQ(system->GetConfig().lengthInSec, 0.1f);
        EXPECT_FLOAT_EQ(system->GetConfig().speed, 0.0f);
        EXPECT_FLOAT_EQ(system->GetConfig().startDelay, 0.0f);
        EXPECT_FLOAT_EQ(system->GetInitialModule().startLifetime.scalar, 0.05f);
        EXPECT_FLOAT_EQ(system->GetShapeModule().angle, 90.0f);
        EXPECT_EQ(system->GetEmissionModule().m_BurstCount, 4);
        // Cycles are cut down to a whole number, not rounded: 2.7 becomes 2.
        EXPECT_FLOAT_EQ(system->GetUVModule().cycles, 2.0f);
        // The row limit depends on another field: with tilesY at 4 the last valid row is 3.
        EXPECT_EQ(system->GetUVModule().rowIndex, 3);
        EXPECT_FLOAT_EQ(system->GetClampVelocityModule().dampen, 1.0f);
        // An empty speed range is widened by 0.001 so that its ends differ. This module lowers the
        // start to 4.999 and keeps the end, while the rotation module below keeps the start and
        // raises the end to 5.001.
        EXPECT_FLOAT_EQ(system->GetSizeBySpeedModule().range.x, 4.999f);
        EXPECT_FLOAT_EQ(system->GetSizeBySpeedModule().range.y, 5.0f);
        EXPECT_FLOAT_EQ(system->GetRotationBySpeedModule().range.x, 5.0f);
        EXPECT_FLOAT_EQ(system->GetRotationBySpeedModule().range.y, 5.001f);
        EXPECT_FLOAT_EQ(system->GetCollisionModule().bounce, 2.0f);
    }
}
}
