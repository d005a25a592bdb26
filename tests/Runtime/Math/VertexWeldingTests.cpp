/*
 * Exercises WeldVertices in both its forms, with positions and indices alone and with a skin array
 * as well. Each test copies plain vectors into dynamic_arrays through Assign, lets the weld change
 * them in place, and reads them back through ToVector to compare. The remap array gives the new
 * index of each old vertex, and the return value tells whether a merge took place. Tables pin down
 * small hand-worked meshes, a seeded random mesh is compared with a slow reference weld, and the
 * last test feeds input that must be rejected untouched.
 */
#include "Runtime/Math/VertexWelding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/ConsoleCapture.h"

namespace
{
// Only the third weight and the fourth bone index can vary, so two records made here differ in
// just the field a test is about. The weights need not add up to 1.
BoneInfluence Influence(float w2, int32_t b3 = 3) { return {{0.4f, 0.3f, w2, 0.1f}, {0, 1, 2, b3}}; }

// Stricter than the weld's own comparison: 0.2f and 0.2f + 0.0000005f differ here although the
// weld merges them. That lets a test tell which of two merged records was kept.
bool SameBits(const BoneInfluence& a, const BoneInfluence& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// T is deduced from the array alone when the values are a braced list, so calls such as
// Assign(remap, {99}) compile.
template <class T>
void Assign(dynamic_array<T>& array, const std::vector<T>& values)
{
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with an
    // unfilled array and an already recorded failure.
    ASSERT_TRUE(array.resize(values.size()));
    std::copy(values.begin(), values.end(), array.begin());
}

// A std::vector can be compared with EXPECT_EQ, which prints the elements when they differ.
template <class T>
std::vector<T> ToVector(const dynamic_array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}
} // namespace

TEST(VertexWelding, WeldsPositionsAndRewritesIndices)
{
    // The remap has one entry per original vertex, and weldedIndices is as long as indices:
    // welding renumbers triangle corners but removes none.
    struct Row
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        bool merged;
        std::vector<int32_t> remap;
        std::vector<Vector3f> weldedPositions;
        std::vector<uint16_t> weldedIndices;
    };
    const Vector3f a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    // In the first row vertex 2 equals vertex 0, so it maps to 0, and c moves down from slot 3 to
    // slot 2. The indices 0 1 2 2 1 3 therefore become 0 1 0 0 1 2.
    const Row rows[] = {
        {"0 and 2 share a position", {a, b, a, c}, {0, 1, 2, 2, 1, 3}, true, {0, 1, 0, 2}, {a, b, c},
         {0, 1, 0, 0, 1, 2}},
        {"no duplicates", {a, b, c}, {0, 1, 2}, false, {0, 1, 2}, {a, b, c}, {0, 1, 2}},
        {"all the same", {c, c, c}, {2, 1, 0}, true, {0, 0, 0}, {c}, {0, 0, 0}},
        {"nothing at all", {}, {}, false, {}, {}, {}},
        {"first occurrences keep their order", {c, a, c, b, a}, {4, 3, 2, 1, 0}, true, {0, 1, 0, 2, 1}, {c, a, b},
         {1, 2, 0, 1, 0}},
        // +0 and -0 differ only in the sign bit, which the hash clears: same bucket, equal floats.
        {"signed zeros", {Vector3f(0, 1, 2), Vector3f(-0.0f, 1, 2)}, {1, 0, 1}, true, {0, 0}, {Vector3f(0, 1, 2)},
         {0, 0, 0}},
        // Nearly equal is not equal.
        {"exact comparison", {a, Vector3f(1, 2, std::nextafter(3.0f, 4.0f))}, {0, 1}, false, {0, 1},
         {a, Vector3f(1, 2, std::nextafter(3.0f, 4.0f))}, {0, 1}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        dynamic_array<Vector3f> positions;
        dynamic_array<uint16_t> indices;
        dynamic_array<int32_t> remap;
        Assign(positions, row.positions);
        Assign(indices, row.indices);
        // The leftover 99 must be gone afterwards, even for the empty mesh, whose remap has to end
        // up empty.
        Assign(remap, {99});
        // False here means that nothing was merged. The remap is still filled in that case, with
        // each vertex mapped to itself.
        EXPECT_EQ(row.merged, WeldVertices(positions, indices, remap));
        EXPECT_EQ(row.remap, ToVector(remap));
        EXPECT_EQ(row.weldedPositions, ToVector(positions));
        EXPECT_EQ(row.weldedIndices, ToVector(indices));
    }
}

TEST(VertexWelding, SkinRecordsMustMatchToo)
{
    // The field named second is the skin record of vertex 2, which shares its position with vertex
    // 0. The two may merge only if their records match too.
    struct Row
    {
        const char* what;
        BoneInfluence second;
        bool merged;
    };
    // Weights are compared with a small tolerance: a difference of 0.0000005 still merges, 0.01
    // does not. A changed bone index keeps the vertices apart even with equal weights.
    const Row rows[] = {
        {"identical", Influence(0.2f), true},
        {"third weight within 0.000001", Influence(0.2f + 0.0000005f), true},
        {"third weight off by 0.01", Influence(0.21f), false},
        {"another bone index", Influence(0.2f, 4), false},
    };
    const Vector3f p(1, 1, 1), q(2, 2, 2);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The 0.9f of the middle record marks it, so a skin array compacted in the wrong order
        // would show up.
        const std::vector<BoneInfluence> originalSkin = {Influence(0.2f), Influence(0.9f), row.second};
        dynamic_array<Vector3f> positions;
        dynamic_array<BoneInfluence> skin;
        dynamic_array<uint16_t> indices;
        dynamic_array<int32_t> remap;
        Assign(positions, {p, q, p});
        Assign(skin, originalSkin);
        Assign(indices, {0, 1, 2});
        EXPECT_EQ(row.merged, WeldVertices(positions, skin, indices, remap));
        if (row.merged)
        {
            EXPECT_EQ((std::vector<int32_t>{0, 1, 0}), ToVector(remap));
            EXPECT_EQ((std::vector<uint16_t>{0, 1, 0}), ToVector(indices));
            ASSERT_EQ(2u, skin.size());
            // The survivor keeps the first vertex's record bit for bit. In the tolerance row
            // skin[0] must hold 0.2f, neither the slightly larger weight nor a mean of the two.
            EXPECT_TRUE(SameBits(originalSkin[0], skin[0]));
            EXPECT_TRUE(SameBits(originalSkin[1], skin[1]));
        }
        else
        {
            EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ToVector(remap));
            EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), ToVector(indices));
            ASSERT_EQ(3u, skin.size());
            EXPECT_EQ(3u, positions.size());
        }
    }
}

// A larger mesh against a brute-force weld: every vertex maps to the first earlier vertex with
// the same position and skin, and unique vertices are compacted in order.
TEST(VertexWelding, MatchesBruteForceOnAShuffledMesh)
{
    // The seed is fixed, but standard libraries may implement the distributions differently. The
    // expected result is therefore computed from the generated mesh and not written down as
    // constants.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pick(0, 149);
    std::uniform_int_distribution<int> coordinate(-4, 4);
    // Positions in this pool may coincide despite the name, since x and y each take just nine
    // values and z seven. The reference weld below copes with that.
    std::vector<Vector3f> distinctPositions;
    for (int i = 0; i < 150; ++i)
        distinctPositions.push_back(Vector3f(float(coordinate(rng)), float(coordinate(rng)) * 0.5f, float(i % 7)));
    std::vector<Vector3f> positions;
    std::vector<BoneInfluence> skin;
    for (int i = 0; i < 1000; ++i)
    {
        // The skin depends on k, so equal positions from different k can carry weights 0.2f and
        // 0.25f and must then stay separate. That gap is far beyond the weld's tolerance, so the
        // bitwise test in the reference agrees with it.
        const int k = pick(rng);
        positions.push_back(distinctPositions[k]);
        skin.push_back(Influence(k % 3 ? 0.2f : 0.25f));
    }
    std::vector<uint16_t> indices;
    for (int i = 0; i < 3000; ++i)
        indices.push_back(uint16_t(rng() % 1000));

    std::vector<int32_t> expectedRemap(positions.size());
    std::vector<Vector3f> expectedPositions;
    std::vector<BoneInfluence> expectedSkin;
    for (size_t j = 0; j < positions.size(); ++j)
    {
        int32_t found = -1;
        // The search covers the unique vertices found so far and stops at the first match, so u is
        // already the compacted index.
        for (size_t u = 0; u < expectedPositions.size() && found < 0; ++u)
            if (expectedPositions[u] == positions[j] && SameBits(expectedSkin[u], skin[j]))
                found = int32_t(u);
        if (found < 0)
        {
            found = int32_t(expectedPositions.size());
            expectedPositions.push_back(positions[j]);
            expectedSkin.push_back(skin[j]);
        }
        expectedRemap[j] = found;
    }
    std::vector<uint16_t> expectedIndices;
    for (uint16_t i : indices)
        expectedIndices.push_back(uint16_t(expectedRemap[i]));

    dynamic_array<Vector3f> weldPositions;
    dynamic_array<BoneInfluence> weldSkin;
    dynamic_array<uint16_t> weldIndices;
    dynamic_array<int32_t> remap;
    Assign(weldPositions, positions);
    Assign(weldSkin, skin);
    Assign(weldIndices, indices);
    // At most 150 distinct vertices can come out of 1000, so a merge is certain and true is the
    // only right answer.
    ASSERT_TRUE(WeldVertices(weldPositions, weldSkin, weldIndices, remap));
    EXPECT_EQ(expectedRemap, ToVector(remap));
    EXPECT_EQ(expectedPositions, ToVector(weldPositions));
    // The sizes must agree before the loop, which indexes expectedSkin by the length of weldSkin.
    ASSERT_EQ(expectedSkin.size(), weldSkin.size());
    for (size_t i = 0; i < weldSkin.size(); ++i)
        EXPECT_TRUE(SameBits(expectedSkin[i], weldSkin[i])) << i;
    EXPECT_EQ(expectedIndices, ToVector(weldIndices));
}

// Inconsistent input is reported and leaves every array as it was, instead of reading past the
// vertex or skin arrays.
TEST(VertexWelding, InconsistentInputIsReportedAndChangesNothing)
{
    struct Row
    {
        const char* what;
        size_t skinCount;
        std::vector<uint16_t> indices;
        const char* report;
    };
    // The first row has no skin entries for 3 vertices, yet the index is what gets reported: an
    // empty skin counts as an unskinned mesh. Two entries for three vertices are a mismatch.
    const Row rows[] = {
        {"index past the vertices", 0, {0, 1, 3}, "WeldVertices: index 3 at position 2 is out of range (3 vertices)"},
        {"skin of another length", 2, {0, 1, 2}, "WeldVertices: the skin has 2 entries for 3 vertices"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const Vector3f p(1, 1, 1);
        dynamic_array<Vector3f> positions;
        dynamic_array<BoneInfluence> skin;
        dynamic_array<uint16_t> indices;
        dynamic_array<int32_t> remap;
        Assign(positions, {p, p, p});
        Assign(skin, std::vector<BoneInfluence>(row.skinCount, Influence(0.2f)));
        Assign(indices, row.indices);
        // The 7 shows that a rejected call leaves the remap alone too, where a successful one
        // would overwrite it.
        Assign(remap, {7});
        ConsoleCapture console;
        EXPECT_FALSE(WeldVertices(positions, skin, indices, remap));
        EXPECT_NE(std::string::npos, console.Take().find(row.report));
        EXPECT_EQ((std::vector<Vector3f>{p, p, p}), ToVector(positions));
        EXPECT_EQ(row.skinCount, skin.size());
        EXPECT_EQ(row.indices, ToVector(indices));
        EXPECT_EQ((std::vector<int32_t>{7}), ToVector(remap));
    }
}
