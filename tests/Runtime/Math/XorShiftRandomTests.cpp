/*
 * Checks XorShiftRandom against a known output sequence, its seeding rule, its range and sphere
 * functions and the program-wide generator. Several tests copy the generator before a call, draw
 * raw words from the copy and work out from them what the call must return. The copy has to come
 * first, because each draw advances the state. This also pins down how many words a function
 * consumes, since a differing count would put the next round out of step.
 */
#include "Runtime/Math/XorShiftRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>

namespace
{
// 8388608 is 2 to the 23rd, so a 23-bit integer times this constant is an exact float in [0, 1).
constexpr float kTwoToMinus23 = 1.0f / 8388608.0f;

// The published xorshift128 reference: its four seed words and its first outputs.
TEST(XorShiftRandom, ReproducesTheReferenceSequence)
{
    // The four-word constructor sets the state directly and bypasses the seeding rule tested
    // below.
    XorShiftRandom random(123456789u, 362436069u, 521288629u, 88675123u);
    const uint32_t expected[] = {3701687786u, 458299110u, 2500872618u, 3633119408u, 516391518u,
                                 2377269574u, 2599949379u, 717229868u,  137866584u,  395339113u};
    for (uint32_t value : expected)
        EXPECT_EQ(random.Next(), value);
}

TEST(XorShiftRandom, SeedFillsTheWordsByTheMultiplierRule)
{
    struct Case
    {
        uint32_t seed;
        uint32_t x, y, z, w;
    };
    // Each word is the previous one times 0x6c078965 plus 1, modulo 2 to the 32nd, and x is the
    // seed itself. Seed 0 gives y = 1 and z = 0x6c078966, which is why the words of seed 1 are
    // those of seed 0 moved on by one place.
    const Case cases[] = {
        {0u, 0x0u, 0x1u, 0x6c078966u, 0x714acb3fu},
        {1u, 0x1u, 0x6c078966u, 0x714acb3fu, 0xdbffe6dcu},
        {5489u, 0x1571u, 0x4d98ee96u, 0x431e672fu, 0x667fdc8cu},
        {0xffffffffu, 0xffffffffu, 0x93f8769cu, 0x66c4478du, 0x0695afa2u},
        {1700000000u, 0x6553f100u, 0x7d171501u, 0xb35fd266u, 0xd530983fu},
    };
    for (const Case& c : cases)
    {
        XorShiftRandom random(c.seed);
        EXPECT_EQ(random.GetX(), c.x) << c.seed;
        EXPECT_EQ(random.GetY(), c.y) << c.seed;
        EXPECT_EQ(random.GetZ(), c.z) << c.seed;
        EXPECT_EQ(random.GetW(), c.w) << c.seed;
    }
}

TEST(XorShiftRandom, SameSeedSameSequenceAndReseedingRestarts)
{
    XorShiftRandom a(42u);
    XorShiftRandom b(42u);
    uint32_t first[16];
    for (uint32_t& value : first)
    {
        value = a.Next();
        EXPECT_EQ(value, b.Next());
    }
    // Sixteen draws have changed the state by now, so Seed must rewrite all four words to restart
    // the sequence.
    a.Seed(42u);
    for (uint32_t value : first)
        EXPECT_EQ(a.Next(), value);
    XorShiftRandom other(43u);
    EXPECT_NE(other.Next(), first[0]);
}

TEST(XorShiftRandom, RangeFloatWeighsMinByTheLow23Bits)
{
    XorShiftRandom random(7u);
    for (int i = 0; i < 1000; ++i)
    {
        XorShiftRandom copy = random;
        // The fraction weighs min, not max: low bits of 0 give max, and 0x400000 gives f = 0.5 and
        // the value 1. The floats are compared exactly, so the expression must keep the same order
        // of operations as RangeFloat.
        const float f = static_cast<float>(copy.Next() & 0x7fffffu) * kTwoToMinus23;
        EXPECT_EQ(random.RangeFloat(-3.0f, 5.0f), -3.0f * f + 5.0f * (1.0f - f));
    }
}

TEST(XorShiftRandom, RangeFloatReachesMaxButNotMin)
{
    // x = 0 makes the step's t vanish: the next output is w ^ (w >> 19).
    XorShiftRandom zeroBits(0u, 0u, 0u, 0u);
    // With w = 0 the output is 0, so f = 0 and the result is exactly max.
    EXPECT_EQ(zeroBits.RangeFloat(0.0f, 1.0f), 1.0f);
    XorShiftRandom allBits(0u, 0u, 0u, 0x7ffff0u);
    // 0x7ffff0 shifted right by 19 is 0xf, so the output is 0x7fffff, the largest 23-bit value.
    // Then f is one step below 1, and the result stops one step above min.
    const float nearest = allBits.RangeFloat(0.0f, 1.0f);
    EXPECT_GT(nearest, 0.0f);
    EXPECT_EQ(nearest, kTwoToMinus23);

    XorShiftRandom random(11u);
    for (int i = 0; i < 10000; ++i)
    {
        const float value = random.RangeFloat(0.0f, 1.0f);
        EXPECT_GT(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
    XorShiftRandom same(3u);
    EXPECT_EQ(same.RangeFloat(5.0f, 5.0f), 5.0f);
}

TEST(XorShiftRandom, RangeIntTable)
{
    struct Case
    {
        int32_t min, max;
        int64_t low, high; // inclusive
    };
    // Max is exclusive in either direction. With min 10 and max 0 the draw modulo 10 is subtracted
    // from 10, giving 1 to 10. Equal bounds return that bound.
    const Case cases[] = {
        {0, 10, 0, 9},
        {10, 0, 1, 10},
        {5, 5, 5, 5},
        {-3, 2, -3, 1},
        {2, -3, -2, 2},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX - 1},
        {INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        XorShiftRandom random(99u);
        bool sawLow = false;
        bool sawHigh = false;
        for (int i = 0; i < 2000; ++i)
        {
            XorShiftRandom copy = random;
            const uint32_t draw = copy.Next();
            const int32_t value = random.RangeInt(c.min, c.max);
            EXPECT_GE(value, c.low) << c.min << ".." << c.max;
            EXPECT_LE(value, c.high) << c.min << ".." << c.max;
            // The unsigned modulo of the draw, worked out in 64 bits.
            const int64_t span = static_cast<int64_t>(c.max) - c.min;
            // Equal bounds skip both branches and so avoid a modulo by zero. The widest span,
            // 4294967295, would not fit in 32 signed bits.
            int64_t expected = c.min;
            if (span > 0)
                expected = c.min + static_cast<int64_t>(draw % static_cast<uint64_t>(span));
            else if (span < 0)
                expected = c.min - static_cast<int64_t>(draw % static_cast<uint64_t>(-span));
            EXPECT_EQ(value, expected) << c.min << ".." << c.max;
            sawLow |= value == c.low;
            sawHigh |= value == c.high;
        }
        // 2000 draws are plenty to hit both ends of a range of at most ten values, but not those
        // of the full 32-bit ranges.
        if (c.high - c.low < 100)
        {
            EXPECT_TRUE(sawLow) << c.min << ".." << c.max;
            EXPECT_TRUE(sawHigh) << c.min << ".." << c.max;
        }
    }
}

TEST(XorShiftRandom, OnUnitSphereTakesHeightThenAngle)
{
    XorShiftRandom random(2024u);
    for (int i = 0; i < 1000; ++i)
    {
        XorShiftRandom copy = random;
        const uint32_t a = copy.Next();
        const uint32_t b = copy.Next();
        // The first draw gives the height as RangeFloat(-1, 1) would, 1 - 2f, and the second the
        // angle. Swapping the draws would still give points on the sphere, but different ones.
        const double z = 1.0 - 2.0 * ((a & 0x7fffffu) * std::ldexp(1.0, -23));
        const double angle = (1.0 - (b & 0x7fffffu) * std::ldexp(1.0, -23)) * 6.2831855;
        // The radius of the circle at height z, which puts the point at distance 1 from the
        // centre.
        const double r = std::sqrt(1.0 - z * z);
        const Vector3f p = random.OnUnitSphere();
        EXPECT_NEAR(p.x, r * std::cos(angle), 1e-5);
        EXPECT_NEAR(p.y, r * std::sin(angle), 1e-5);
        EXPECT_NEAR(p.z, z, 1e-6);
        EXPECT_NEAR(std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z), 1.0, 1e-5);
    }
}

// The global generator is seeded before main with the calendar time; nothing in this program draws
// from it, so its words still show the seed.
TEST(XorShiftRandom, GlobalGeneratorIsSeededWithTheTimeAtStart)
{
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const XorShiftRandom& global = GetGlobalRandom();
    // x holds the seed unchanged, so seeding again with it must reproduce the other three words. A
    // single earlier draw from the global generator would break this.
    const XorShiftRandom reseeded(global.GetX());
    EXPECT_EQ(global.GetY(), reseeded.GetY());
    EXPECT_EQ(global.GetZ(), reseeded.GetZ());
    EXPECT_EQ(global.GetW(), reseeded.GetW());
    EXPECT_LE(global.GetX(), now);
    // The window allows for the time between program start and this test. A run that gets here
    // more than an hour after starting fails.
    EXPECT_GE(global.GetX(), now - 3600u) << "the seed is not this hour's calendar time";
    EXPECT_EQ(&GetGlobalRandom(), &global);
}
}
