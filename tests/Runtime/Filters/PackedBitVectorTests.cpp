/*
 * Checks the packed integer, float and quaternion arrays, first on hand-picked edge cases and then
 * against an outside packer. The edge cases pack a few values, look at the bit size or the stored
 * bytes, and mostly unpack them again. The last test hands random inputs to RunMeshOracle as text
 * and compares its answers with the packed bytes in hex, so both sides must keep the cases in the
 * same order. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "MeshOracle.h"
#include "Runtime/Filters/Mesh/PackedBitVector.h"

TEST(PackedBitVector, IntegerEdgeCases)
{
    struct Row
    {
        std::vector<uint32_t> values;
        uint8_t bits;
        size_t bytes;
    };
    // The width is what the largest value needs, and the total is rounded up to whole bytes: {3,
    // 0, 2} takes 2 bits each, 6 in all, so 1 byte, while {256} takes 9 bits and so 2 bytes.
    const Row rows[] = {
        {{0, 0, 0, 0}, 0, 0},
        {{1}, 1, 1},
        {{3, 0, 2}, 2, 1},
        {{255, 1}, 8, 2},
        {{256}, 9, 2},
        {{0xFFFFFFFFu, 0}, 32, 8},
        {{}, 0, 0},
    };
    for (const Row& row : rows)
    {
        PackedIntVector packed;
        packed.PackInts(row.values.data(), row.values.size());
        EXPECT_EQ(row.bits, packed.m_BitSize);
        EXPECT_EQ(row.bytes, packed.m_Data.size());
        // The filler 77 shows that unpacking writes each item: the row of four zeros stores no
        // bits, yet must come back as zeros.
        std::vector<uint32_t> back(row.values.size(), 77);
        packed.UnpackInts(back.data());
        EXPECT_EQ(row.values, back);
        std::string problem;
        EXPECT_TRUE(packed.CheckStored("v", problem)) << problem;
    }
}

TEST(PackedBitVector, FloatEdgeCases)
{
    // A constant channel has range 0: no bits, and every item unpacks to the start.
    PackedFloatVector constant;
    const float same[] = {2.5f, 2.5f, 2.5f};
    constant.PackFloats(same, 1, 4, 3, 16, true);
    EXPECT_EQ(0, constant.m_BitSize);
    EXPECT_TRUE(constant.m_Data.empty());
    float back[3] = {};
    constant.UnpackFloats(back, 1, 4);
    for (float v : back)
        EXPECT_EQ(2.5f, v);

    // A small range pushes the adjusted bit size below zero: clamped to 0, never wrapped.
    PackedFloatVector tiny;
    const float close[] = {1.0f, 1.0f + 1e-6f};
    tiny.PackFloats(close, 1, 4, 2, 16, true);
    EXPECT_LE(tiny.m_BitSize, 32);
    // 32 bits keep the end points exactly.
    PackedFloatVector wide;
    const float ends[] = {-1.0f, 3.0f, 1.0f};
    // The call asks for 40 bits and the vector keeps 32, the most an item can have.
    wide.PackFloats(ends, 1, 4, 3, 40, false);
    EXPECT_EQ(32, wide.m_BitSize);
    float wideBack[3] = {};
    wide.UnpackFloats(wideBack, 1, 4);
    EXPECT_EQ(-1.0f, wideBack[0]);
    EXPECT_EQ(3.0f, wideBack[1]);
    EXPECT_NEAR(1.0f, wideBack[2], 1e-6f);
}

TEST(PackedBitVector, QuaternionTiesKeepTheEarlierComponentOmitted)
{
    // |x| = |y| largest: x is the omitted component (flags 0), y takes 9 bits.
    const float q[] = {0.5f, 0.5f, 0.5f, 0.5f, -0.7071068f, 0.7071068f, 0.0f, 0.0f};
    PackedQuatVector packed;
    packed.PackQuats(q, 2);
    // Each quaternion takes 4 bytes, so the flags of the second one are in the low bits of byte 4.
    ASSERT_EQ(8u, packed.m_Data.size());
    EXPECT_EQ(0u, packed.m_Data[0] & 7u);
    // 4 is binary 100: the low two bits give component 0 as omitted, and the third bit records its
    // minus sign.
    EXPECT_EQ(4u, packed.m_Data[4] & 7u) << "x omitted and negative";
    float back[8] = {};
    packed.UnpackQuats(back);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(q[i], back[i], 4e-3f) << i;
}

TEST(PackedBitVector, StoredCountsAreChecked)
{
    PackedIntVector packed;
    const uint32_t values[] = {5, 6, 7};
    packed.PackInts(values, 3);
    std::string problem;
    // Three values of 3 bits need 9 bits, so 2 bytes; with one byte gone only 8 bits are left.
    packed.m_Data.pop_back();
    EXPECT_FALSE(packed.CheckStored("m_Triangles", problem));
    EXPECT_EQ(0u, problem.find("m_Triangles.m_Data")) << problem;
    // Packing again restores the bytes, which leaves the bit size as the one wrong count in the
    // second check.
    packed.PackInts(values, 3);
    packed.m_BitSize = 33;
    EXPECT_FALSE(packed.CheckStored("m_Triangles", problem));
    EXPECT_EQ(0u, problem.find("m_Triangles.m_BitSize")) << problem;
}

// A packer written in Python from the bit-order rules agrees byte for byte.
TEST(PackedBitVector, AgreesWithThePythonPacker)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    std::vector<PackedFloatVector> floatCases;
    std::ostringstream floatText;
    for (int bits = 1; bits <= 32; ++bits)
    {
        for (int adjust = 0; adjust < 2; ++adjust)
        {
            std::vector<float> floats(29);
            floatText << bits << " " << adjust;
            for (float& f : floats)
            {
                f = value(random);
                floatText << " " << FloatText(f);
            }
            floatText << "\n";
            // Two cases are added per width, so case i has 1 + i / 2 bits and adjust i % 2; case 5
            // is 3 bits with adjust on.
            floatCases.emplace_back();
            floatCases.back().PackFloats(floats.data(), 1, 4, floats.size(), bits, adjust != 0);
        }
    }
    std::istringstream floatOracle(RunMeshOracle("floats", floatText.str()));
    for (size_t i = 0; i < floatCases.size(); ++i)
    {
        const PackedFloatVector& packed = floatCases[i];
        std::string range, start, hex;
        // If the oracle's output ends early, this stays at -1 and the comparison fails.
        int oracleBits = -1;
        floatOracle >> range >> start >> oracleBits >> hex;
        EXPECT_EQ(range, FloatText(packed.m_Range)) << i;
        EXPECT_EQ(start, FloatText(packed.m_Start)) << i;
        EXPECT_EQ(oracleBits, packed.m_BitSize) << "bits " << 1 + i / 2 << " adjust " << i % 2;
        // The oracle prints "-" for no bytes, because an empty token would be skipped by >> and
        // shift the later cases.
        EXPECT_EQ(hex, packed.m_Data.empty() ? "-" : Hex(packed.m_Data.data(), packed.m_Data.size()))
            << "bits " << 1 + i / 2 << " adjust " << i % 2;
    }

    std::uniform_int_distribution<uint32_t> integer;
    std::vector<PackedIntVector> intCases;
    std::ostringstream intText;
    for (int bits = 1; bits <= 32; ++bits)
    {
        std::vector<uint32_t> ints(41);
        for (uint32_t& v : ints)
        {
            // Shifting a 32-bit value by 32 is undefined, so the full width takes the draw
            // unmasked; for 3 bits the mask is 7.
            v = bits == 32 ? integer(random) : integer(random) & ((1u << bits) - 1u);
            intText << v << " ";
        }
        intText << "\n";
        intCases.emplace_back();
        intCases.back().PackInts(ints.data(), ints.size());
    }
    std::istringstream intOracle(RunMeshOracle("ints", intText.str()));
    for (const PackedIntVector& packed : intCases)
    {
        int oracleBits = -1;
        std::string hex;
        intOracle >> oracleBits >> hex;
        EXPECT_EQ(oracleBits, packed.m_BitSize);
        EXPECT_EQ(hex, Hex(packed.m_Data.data(), packed.m_Data.size())) << oracleBits;
    }

    std::normal_distribution<float> gauss;
    std::vector<float> quats;
    std::ostringstream text;
    for (int k = 0; k < 25; ++k)
    {
        float q[4];
        float length = 0.0f;
        for (float& c : q)
        {
            c = gauss(random);
            length += c * c;
        }
        for (float& c : q)
        {
            // The length variable holds the sum of squares until here, hence the root.
            c /= std::sqrt(length);
            quats.push_back(c);
            text << FloatText(c) << " ";
        }
    }
    PackedQuatVector packed;
    packed.PackQuats(quats.data(), quats.size() / 4);
    std::string oracle = RunMeshOracle("quats", text.str());
    // The whole output is compared as one string, so trailing white space has to go first.
    while (!oracle.empty() && (oracle.back() == '\n' || oracle.back() == ' '))
        oracle.pop_back();
    EXPECT_EQ(oracle, Hex(packed.m_Data.data(), packed.m_Data.size()));
}
