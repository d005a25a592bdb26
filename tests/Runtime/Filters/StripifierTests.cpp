/*
 * Checks that triangle lists turned into a single strip expand back to the same triangles with the
 * same winding. Strip runs Init and then Compute, Expand turns the strip back into triangles, and
 * CanonicalList makes both sides comparable whatever their order or starting corner. A separate
 * test covers the order RadixSorter returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "Runtime/Filters/Mesh/Stripifier.h"
#include "Runtime/Math/TriangleStrips.h"

namespace
{
std::vector<uint32_t> Strip(const std::vector<uint32_t>& triangles)
{
    Stripifier stripifier;
    EXPECT_TRUE(stripifier.Init(triangles.size() / 3, triangles.data()));
    Stripifier::Result result;
    EXPECT_TRUE(stripifier.Compute(result));
    EXPECT_EQ(1u, result.stripCount);
    return result.stripIndices;
}

// A triangle as its rotation that starts with the smallest index (winding kept).
std::array<uint32_t, 3> Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotations are applied, so (2,0,1) becomes (0,1,2) while the mirrored (0,2,1) stays
    // different. The form is unique only for three distinct indices.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

std::vector<std::array<uint32_t, 3>> CanonicalList(const std::vector<uint32_t>& triangles)
{
    std::vector<std::array<uint32_t, 3>> list;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        list.push_back(Canonical(triangles[t], triangles[t + 1], triangles[t + 2]));
    // Sorting without removing duplicates means a triangle emitted twice still fails the
    // comparison.
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<uint32_t> Expand(const std::vector<uint32_t>& strip)
{
    // Indices must fit in 16 bits; the largest grid here, 10 by 10 cells, has 121 vertices.
    std::vector<uint16_t> narrow(strip.begin(), strip.end());
    std::vector<uint32_t> triangles;
    AppendStripAsTriangles(narrow.data(), narrow.size(), triangles);
    return triangles;
}
}

TEST(Stripifier, SmallCases)
{
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), Strip({0, 1, 2})) << "c, a, b with the triangle's winding";
    EXPECT_EQ(4u, Strip({0, 1, 2, 2, 1, 3}).size()) << "two triangles on one edge, same winding";
    // Two indices join the strips, and one more moves the second strip's start from position 5 to
    // 6, since an odd start would flip its winding.
    EXPECT_EQ(9u, Strip({0, 1, 2, 3, 4, 5}).size()) << "3 + 2 + 1 + 3";
    // Two pairs of triangles, each pair a strip of 4: 4 + 2 + 4.
    EXPECT_EQ(10u, Strip({0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}).size());
    // Opposite winding across an edge: two strips joined by degenerate triangles.
    const std::vector<uint32_t> opposite = {0, 1, 2, 1, 2, 3};
    EXPECT_EQ(CanonicalList(opposite), CanonicalList(Expand(Strip(opposite))));
    EXPECT_GT(Strip(opposite).size(), 4u);

    Stripifier stripifier;
    const uint32_t fan[] = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    EXPECT_FALSE(stripifier.Init(3, fan)) << "three triangles on one edge";
    Stripifier::Result result;
    EXPECT_FALSE(stripifier.Compute(result));
}

TEST(Stripifier, GridsWithHolesExpandToExactlyTheirTriangles)
{
    std::mt19937 random(42);
    for (int round = 0; round < 30; ++round)
    {
        const int width = 2 + static_cast<int>(random() % 9), height = 2 + static_cast<int>(random() % 9);
        std::vector<uint32_t> triangles;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                if (random() % 5 == 0)
                    continue; // a hole
                // Vertices are numbered row by row, width + 1 to a row. At width 3, cell (1,1) has
                // a = 5, b = 6, c = 9 and d = 10. Both splits below keep the same winding, so
                // neighbours cross shared edges in opposite directions.
                const uint32_t a = static_cast<uint32_t>(y * (width + 1) + x), b = a + 1,
                               c = a + static_cast<uint32_t>(width + 1), d = c + 1;
                if (random() % 2)
                    triangles.insert(triangles.end(), {a, c, b, b, c, d});
                else
                    triangles.insert(triangles.end(), {a, c, d, a, d, b});
            }
        if (triangles.empty())
            continue;
        const std::vector<uint32_t> strip = Strip(triangles);
        EXPECT_EQ(CanonicalList(triangles), CanonicalList(Expand(strip))) << "round " << round;
    }
}

TEST(Stripifier, RadixSorterChainsKeysAndPutsNegativesFirst)
{
    const uint32_t first[] = {1, 0, 1, 0};
    const uint32_t second[] = {static_cast<uint32_t>(-2), 5, static_cast<uint32_t>(-2), 3};
    RadixSorter sorter;
    // The first sort gives 1, 3, 0, 2. The second keeps that order among equal keys, so the two -2
    // entries come out as 0, 2, followed by 3 (key 3) and 1 (key 5).
    const uint32_t* ranks = sorter.Sort(first, 4, true).Sort(second, 4, true).GetRanks();
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 1}), std::vector<uint32_t>(ranks, ranks + 4));
}
