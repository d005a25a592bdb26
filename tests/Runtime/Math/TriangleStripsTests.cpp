/*
 * Checks how triangle strips expand into triangle lists and how a list is turned back into a
 * strip. The expansion tests feed small hand-written strips, then a generated grid, and compare
 * count, order and winding of what comes back. The stripify tests install a fake stripifier
 * through the global factory. Since StripifyIndices creates its own instance, the fake is scripted
 * and observed through static members. The fixture must set those and the factory before each
 * call, and clear the factory afterwards so that later tests start without one.
 */
#include "Runtime/Math/TriangleStrips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Math/TriangleStripifier.h"
#include "support/ConsoleCapture.h"

namespace
{
using Triangle = std::array<uint32_t, 3>;

// Keeps the index order within and between triangles, so comparing flattened lists also checks the
// emission order.
std::vector<uint32_t> Flatten(const std::vector<Triangle>& triangles)
{
    std::vector<uint32_t> out;
    for (const Triangle& t : triangles)
        out.insert(out.end(), t.begin(), t.end());
    return out;
}

// The same triangle with the same winding starts at its smallest index.
Triangle Canonical(Triangle t)
{
    // Rotation keeps the winding, while a swap would reverse it. (7, 1, 6) becomes (1, 6, 7), but
    // (7, 6, 1) becomes (1, 7, 6), so opposite windings stay different keys. A repeated smallest
    // index also ends the loop, because the comparisons are strict.
    while (t[0] > t[1] || t[0] > t[2])
        t = {t[1], t[2], t[0]};
    return t;
}
} // namespace

TEST(TriangleStrips, ExpandsStripsIntoTriangles)
{
    struct Row
    {
        // Candidate i uses indices i to i + 2, and an odd candidate swaps its first two to keep
        // the winding. In {0, 1, 2, 3}, candidate 1 reads 1, 2, 3 and is expected as (2, 1, 3).
        std::vector<uint16_t> strip;
        std::vector<Triangle> expected;
    };
    const Row rows[] = {
        {{}, {}},
        {{0, 1}, {}},
        {{0, 1, 2}, {{0, 1, 2}}},
        {{0, 1, 2, 3}, {{0, 1, 2}, {2, 1, 3}}},
        // Candidates (1, 2, 2) and (2, 2, 3) are degenerate; candidate 3 is odd.
        {{0, 1, 2, 2, 3, 4}, {{0, 1, 2}, {3, 2, 4}}},
        {{5, 5, 5, 5}, {}},
        {{0, 1, 2, 3, 4}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {{65535, 1, 65534}, {{65535, 1, 65534}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("strip of " + std::to_string(row.strip.size()));
        const std::vector<uint32_t> expected = Flatten(row.expected);
        // The count leaves out degenerate candidates, so it gives the output size a caller needs:
        // three indices for each counted triangle.
        EXPECT_EQ(row.expected.size(), CountStripTriangles(row.strip.data(), row.strip.size()));

        // One extra element holds a marker, so a converter that also stored a degenerate triangle
        // would overwrite it.
        std::vector<uint16_t> out16(expected.size() + 1, 0xBEEF);
        ConvertStripToTriangles(row.strip.data(), row.strip.size(), out16.data());
        EXPECT_EQ(std::vector<uint16_t>(expected.begin(), expected.end()),
                  std::vector<uint16_t>(out16.begin(), out16.end() - 1));
        EXPECT_EQ(0xBEEF, out16.back());

        std::vector<uint32_t> out32(expected.size() + 1, 0xBEEF);
        // Same strip with 32-bit output. The 65535 row shows that the top 16-bit index widens
        // unchanged and is not taken as a restart marker.
        ConvertStripToTriangles32(row.strip.data(), row.strip.size(), out32.data());
        EXPECT_EQ(expected, std::vector<uint32_t>(out32.begin(), out32.end() - 1));
        EXPECT_EQ(0xBEEFu, out32.back());
    }
}

TEST(TriangleStrips, AppendKeepsWhatTheListHeld)
{
    std::vector<uint32_t> list = {7, 8, 9};
    const uint16_t strip[] = {0, 1, 2, 3};
    AppendStripAsTriangles(strip, 4, list);
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 9, 0, 1, 2, 2, 1, 3}), list);
    // Two indices make no triangle, so the list must stay at nine entries.
    AppendStripAsTriangles(strip, 2, list);
    EXPECT_EQ(9u, list.size());

    // The same call has to accept this index type as well as a plain vector, here starting empty.
    GeometryTempIndices labelled;
    AppendStripAsTriangles(strip, 4, labelled);
    EXPECT_EQ((GeometryTempIndices{0, 1, 2, 2, 1, 3}), labelled);
}

// A grid of quads stripped row by row and joined with degenerate triangles, the way a stripifier
// joins strips: every grid triangle comes back exactly once with its winding.
TEST(TriangleStrips, JoinedStripGivesEveryTriangleOnceWithItsWinding)
{
    constexpr uint16_t kColumns = 5, kRows = 4;
    // Vertices are numbered row by row with kColumns + 1 = 6 in each, so vertex(0, 1) is 6. The
    // cast is needed because the arithmetic is done in int.
    auto vertex = [](uint16_t column, uint16_t row) { return uint16_t(row * (kColumns + 1) + column); };
    std::vector<Triangle> grid;
    std::vector<uint16_t> strip;
    for (uint16_t r = 0; r < kRows; ++r)
    {
        std::vector<uint16_t> rowStrip;
        for (uint16_t c = 0; c <= kColumns; ++c)
        {
            // Alternating upper and lower vertices gives 0, 6, 1, 7, ... for the first row.
            // Candidate 0 is (0, 6, 1) and candidate 1, swapped, is (1, 6, 7): the two triangles
            // listed for that quad below.
            rowStrip.push_back(vertex(c, r));
            rowStrip.push_back(vertex(c, r + 1));
        }
        for (uint16_t c = 0; c < kColumns; ++c)
        {
            grid.push_back({vertex(c, r), vertex(c, r + 1), vertex(c + 1, r)});
            grid.push_back({vertex(c + 1, r), vertex(c, r + 1), vertex(c + 1, r + 1)});
        }
        if (!strip.empty())
        {
            // Repeat the last index and the next first one; pad once more when the next strip
            // would otherwise start on an odd position.
            strip.push_back(strip.back());
            // Row 0 ends in 5, 11 and row 1 starts with 6, 12, 7. Joined they read 5, 11, 11, 6,
            // 6, 12, 7, so the four candidates across the seam each repeat an index and drop out.
            // The first real one, (6, 12, 7), sits at position 14, which is even, and so keeps its
            // winding.
            strip.push_back(rowStrip.front());
            if (strip.size() % 2)
                strip.push_back(rowStrip.front());
        }
        strip.insert(strip.end(), rowStrip.begin(), rowStrip.end());
    }

    const size_t count = CountStripTriangles(strip.data(), strip.size());
    // Stops the test here on a mismatch, since the buffer and the loops below are sized from
    // count. The grid has 5 * 4 * 2 = 40 triangles.
    ASSERT_EQ(grid.size(), count);
    std::vector<uint32_t> triangles(3 * count);
    ConvertStripToTriangles32(strip.data(), strip.size(), triangles.data());

    std::map<Triangle, int> seen;
    for (size_t i = 0; i < triangles.size(); i += 3)
        ++seen[Canonical({triangles[i], triangles[i + 1], triangles[i + 2]})];
    // Looking up a missing key inserts it with 0, so a lost or flipped triangle fails here, and it
    // also makes the map larger than the grid in the size check below.
    for (const Triangle& t : grid)
        EXPECT_EQ(1, seen[Canonical(t)]) << t[0] << " " << t[1] << " " << t[2];
    EXPECT_EQ(grid.size(), seen.size());
}

namespace
{
// A scripted stand-in for the mesh code's stripifier.
struct FakeStripifier : TriangleStripifier
{
    static inline bool s_InitResult = true;
    static inline bool s_StripifyResult = true;
    static inline std::vector<std::vector<uint32_t>> s_Strips;
    // What the last Init call received. SetUp does not reset these two, so read them only after a
    // call that reached Init.
    static inline size_t s_ReceivedTriangles = 0;
    static inline const uint32_t* s_ReceivedIndices = nullptr;
    // Number of fakes alive. It returns to 0 only if the code under test destroys what the factory
    // handed out.
    static inline int s_Live = 0;

    // Backing storage for the result pointers, which stay valid only while this fake lives and its
    // vectors do not grow.
    std::vector<uint32_t> m_Lengths, m_Indices;

    FakeStripifier() { ++s_Live; }
    ~FakeStripifier() override { --s_Live; }

    bool Init(size_t triangleCount, const uint32_t* indices) override
    {
        s_ReceivedTriangles = triangleCount;
        s_ReceivedIndices = indices;
        return s_InitResult;
    }

    bool Stripify(TriangleStripifierResult& result) override
    {
        // The result is filled in even when s_StripifyResult is false, so a caller that ignored
        // the return value would find a usable strip and fail the test.
        for (const std::vector<uint32_t>& strip : s_Strips)
        {
            m_Lengths.push_back(uint32_t(strip.size()));
            m_Indices.insert(m_Indices.end(), strip.begin(), strip.end());
        }
        // The pointers are taken after the loop because growing the vectors may move their
        // storage.
        result.stripCount = s_Strips.size();
        result.stripLengths = m_Lengths.data();
        result.stripIndices = m_Indices.data();
        return s_StripifyResult;
    }

    static TriangleStripifier* Create() { return new FakeStripifier; }
};

class StripifyIndicesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults describe the successful case, one strip. Tests that need another outcome
        // overwrite them.
        FakeStripifier::s_InitResult = true;
        FakeStripifier::s_StripifyResult = true;
        FakeStripifier::s_Strips = {{0, 1, 2, 3}};
        SetTriangleStripifierFactory(FakeStripifier::Create);
    }
    void TearDown() override
    {
        SetTriangleStripifierFactory(nullptr);
        EXPECT_EQ(0, FakeStripifier::s_Live) << "the stripifier was not destroyed";
    }

    // Two triangles of a quad plus two stray indices that do not make a triangle.
    const std::vector<uint32_t> m_List = {0, 1, 2, 2, 1, 3, 9, 9};
};
} // namespace

TEST_F(StripifyIndicesTest, OneStripReplacesTheVector)
{
    // Nine elements, more than the strip needs, so the capacity check below can tell new storage
    // of exactly four from a reuse of the old buffer.
    GeometryTempIndices strip = {42, 42, 42, 42, 42, 42, 42, 42, 42};
    EXPECT_EQ(1, StripifyIndices(m_List.data(), m_List.size(), strip));
    EXPECT_EQ((GeometryTempIndices{0, 1, 2, 3}), strip);
    EXPECT_EQ(4u, strip.capacity());
    // Eight indices hold 8 / 3 = 2 whole triangles. The list itself is passed on without a copy,
    // as the pointer check shows.
    EXPECT_EQ(2u, FakeStripifier::s_ReceivedTriangles);
    EXPECT_EQ(m_List.data(), FakeStripifier::s_ReceivedIndices);
}

TEST_F(StripifyIndicesTest, AnyOtherOutcomeKeepsTheVector)
{
    struct Row
    {
        const char* what;
        bool init, stripify;
        std::vector<std::vector<uint32_t>> strips;
    };
    const Row rows[] = {
        {"two strips", true, true, {{0, 1, 2}, {2, 1, 3}}},
        {"no strip", true, true, {}},
        {"init fails", false, true, {{0, 1, 2, 3}}},
        {"stripify fails", true, false, {{0, 1, 2, 3}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        FakeStripifier::s_InitResult = row.init;
        FakeStripifier::s_StripifyResult = row.stripify;
        FakeStripifier::s_Strips = row.strips;
        GeometryTempIndices strip = {5, 6, 7};
        // The address is kept to show that the vector is not even reallocated when no single strip
        // results.
        const uint32_t* storage = strip.data();
        EXPECT_EQ(0, StripifyIndices(m_List.data(), m_List.size(), strip));
        EXPECT_EQ((GeometryTempIndices{5, 6, 7}), strip);
        EXPECT_EQ(storage, strip.data());
        // Checked for each row, so an instance left behind on one failure path is reported with
        // that row's name.
        EXPECT_EQ(0, FakeStripifier::s_Live);
    }
}

TEST_F(StripifyIndicesTest, WithoutAStripifierTheListIsKeptAndTheMissingSeamReported)
{
    SetTriangleStripifierFactory(nullptr);
    GeometryTempIndices strip = {5, 6, 7};
    // Has to exist before the call in order to catch the assertion text.
    ConsoleCapture console;
    EXPECT_EQ(0, StripifyIndices(m_List.data(), m_List.size(), strip));
    EXPECT_NE(std::string::npos, console.Take().find("Assertion failed"));
    EXPECT_EQ((GeometryTempIndices{5, 6, 7}), strip);
}
