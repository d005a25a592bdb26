/*
 * Covers an indexed triangle mesh with strips and joins them into a single one. Init sorts the
 * triangles' edges to link neighbours; Compute then takes unused triangles, those with the fewest
 * neighbours first, grows the longest strip it finds from each, and stitches the strips together
 * with repeated indices. Winding is tracked throughout, since every second triangle of a strip
 * runs the other way round. Compute returns false unless the latest Init succeeded. An adapter at
 * the end exposes this through the TriangleStripifier interface.
 */
#include "Runtime/Filters/Mesh/Stripifier.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Math/TriangleStripifier.h"

// Byte-wise radix sort, lowest byte first, that moves ranks and leaves the keys alone. It is
// stable and starts from the ranks of the previous call if the count is the same, so chained calls
// sort by several keys, the last one being the most significant.
RadixSorter& RadixSorter::Sort(const uint32_t* keys, size_t count, bool isSigned)
{
    // A new key count starts over from the identity order (ranks of another count would index
    // outside the keys).
    if (count != m_Ranks.size())
    {
        m_Ranks.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_Ranks[i] = static_cast<uint32_t>(i);
    }
    if (count == 0)
        return *this;
    m_Scratch.resize(count);
    // All four bytes are counted in one pass. The counts do not depend on the order, so they stay
    // valid while the ranks move.
    uint32_t histogram[4][256] = {};
    bool sorted = true;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t key = keys[m_Ranks[i]];
        for (int b = 0; b < 4; ++b)
            ++histogram[b][(key >> (8 * b)) & 0xFF];
        if (i > 0)
        {
            const uint32_t previous = keys[m_Ranks[i - 1]];
            const bool inOrder = isSigned ? static_cast<int32_t>(previous) <= static_cast<int32_t>(key) : previous <= key;
            sorted = sorted && inOrder;
        }
    }
    if (sorted)
        return *this;
    for (int b = 0; b < 4; ++b)
    {
        // If all keys share this byte the pass would change nothing, so any key can serve as the
        // sample.
        const uint32_t first = (keys[m_Ranks[0]] >> (8 * b)) & 0xFF;
        if (histogram[b][first] == count)
            continue;
        uint32_t offsets[256];
        uint32_t running = 0;
        if (isSigned && b == 3)
        {
            // Negative keys (top byte 128-255) come first.
            for (int v = 128; v < 256; ++v)
            {
                offsets[v] = running;
                running += histogram[b][v];
            }
            for (int v = 0; v < 128; ++v)
            {
                offsets[v] = running;
                running += histogram[b][v];
            }
        }
        else
            for (int v = 0; v < 256; ++v)
            {
                offsets[v] = running;
                running += histogram[b][v];
            }
        for (size_t i = 0; i < count; ++i)
        {
            const uint32_t rank = m_Ranks[i];
            m_Scratch[offsets[(keys[rank] >> (8 * b)) & 0xFF]++] = rank;
        }
        m_Ranks.swap(m_Scratch);
    }
    return *this;
}

// Edges match in either direction and are numbered 0 for v[0]-v[1], 1 for v[0]-v[2] and 2 for
// v[1]-v[2]; links is indexed by the same numbers.
int TriangleAdjacency::Triangle::FindEdge(uint32_t v0, uint32_t v1) const
{
    auto is = [&](uint32_t x, uint32_t y) { return (x == v0 && y == v1) || (x == v1 && y == v0); };
    if (is(v[0], v[1]))
        return 0;
    if (is(v[0], v[2]))
        return 1;
    if (is(v[1], v[2]))
        return 2;
    return -1;
}

// Gives kNoLink when a repeated index leaves no third vertex, as for edge 5-7 of triangle (5, 5,
// 7).
uint32_t TriangleAdjacency::Triangle::OppositeVertex(uint32_t v0, uint32_t v1) const
{
    for (uint32_t x : v)
        if (x != v0 && x != v1)
            return x;
    return kNoLink;
}

bool TriangleAdjacency::UpdateLink(uint32_t first, uint32_t second, uint32_t v0, uint32_t v1)
{
    Triangle& a = m_Triangles[first];
    Triangle& b = m_Triangles[second];
    const int edgeA = a.FindEdge(v0, v1);
    const int edgeB = b.FindEdge(v0, v1);
    if (edgeA < 0 || edgeB < 0)
        return false;
    // A link holds the neighbour in its low 30 bits and the neighbour's number for the shared edge
    // in the top 2: triangle 9 through its edge 2 is 0x80000009.
    a.links[edgeA] = second | (static_cast<uint32_t>(edgeB) << 30);
    b.links[edgeB] = first | (static_cast<uint32_t>(edgeA) << 30);
    return true;
}

// Sorts all edges so that equal ones lie side by side. For triangles (0, 1, 2) and (2, 1, 3), edge
// 1-2 appears twice and links edge 2 of the first to edge 0 of the second.
bool TriangleAdjacency::Init(size_t triangleCount, const uint32_t* indices)
{
    m_Triangles.assign(triangleCount, Triangle{});
    const size_t edgeCount = 3 * triangleCount;
    std::vector<uint32_t> smaller(edgeCount), larger(edgeCount), owner(edgeCount);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        Triangle& triangle = m_Triangles[t];
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        triangle.v[0] = a;
        triangle.v[1] = b;
        triangle.v[2] = c;
        for (uint32_t& link : triangle.links)
            link = kNoLink;
        const uint32_t pairs[3][2] = {{a, b}, {a, c}, {b, c}};
        for (int e = 0; e < 3; ++e)
        {
            smaller[3 * t + e] = std::min(pairs[e][0], pairs[e][1]);
            larger[3 * t + e] = std::max(pairs[e][0], pairs[e][1]);
            owner[3 * t + e] = static_cast<uint32_t>(t);
        }
    }
    RadixSorter sorter;
    // The least significant key goes first: the result is ordered by larger, then smaller, then
    // owner.
    const uint32_t* ranks = sorter.Sort(owner.data(), edgeCount, true)
                                .Sort(smaller.data(), edgeCount, true)
                                .Sort(larger.data(), edgeCount, true)
                                .GetRanks();
    size_t i = 0;
    while (i < edgeCount)
    {
        size_t end = i + 1;
        while (end < edgeCount && smaller[ranks[end]] == smaller[ranks[i]] && larger[ranks[end]] == larger[ranks[i]])
            ++end;
        const size_t group = end - i;
        // An edge with one owner is a border and keeps kNoLink. One with three or more does not
        // fit a single link, so the whole mesh is refused.
        if (group > 2)
            return false;
        if (group == 2 && !UpdateLink(owner[ranks[i]], owner[ranks[i + 1]], smaller[ranks[i]], larger[ranks[i]]))
            return false;
        i = end;
    }
    return true;
}

bool Stripifier::Init(size_t triangleCount, const uint32_t* indices)
{
    Release();
    // The count must stay below 2^30 because a link has only 30 bits for the triangle.
    m_HasAdjacency = triangleCount != 0 && triangleCount < (1u << 30) && m_Adjacency.Init(triangleCount, indices);
    return m_HasAdjacency;
}

void Stripifier::Release()
{
    m_Adjacency = TriangleAdjacency();
    m_HasAdjacency = false;
    m_Tags.clear();
    m_StripLengths.clear();
    m_StripIndices.clear();
}

// Walks across the edge of the two newest vertices until a border, a tagged triangle or a winding
// mismatch stops it, and returns the vertex count, which is the face count plus 2. The start
// triangle's own tag is not checked, which lets ComputeBestStrip retrace it. A parity of 0 means
// that triangle is wound oldest, middle, newest; 1 means the reverse.
uint32_t Stripifier::TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t parity,
                                uint32_t* strip, uint32_t* faces, std::vector<uint8_t>& tags) const
{
    const std::vector<TriangleAdjacency::Triangle>& triangles = m_Adjacency.GetTriangles();
    uint32_t length = 2;
    strip[0] = oldest;
    strip[1] = middle;
    uint32_t faceCount = 0;
    for (;;)
    {
        const TriangleAdjacency::Triangle& current = triangles[triangle];
        const uint32_t newest = current.OppositeVertex(oldest, middle);
        strip[length++] = newest;
        faces[faceCount++] = triangle;
        tags[triangle] = 1;
        const int edge = current.FindEdge(middle, newest);
        if (edge < 0 || current.links[edge] == TriangleAdjacency::kNoLink)
            break;
        const uint32_t next = current.links[edge] & 0x3FFFFFFFu;
        parity ^= 1u;
        if (tags[next] != 0)
            break;
        // The neighbour must run the shared edge the way the strip's next triangle does.
        const uint32_t from = parity == 0 ? middle : newest;
        // After (0, 1, 2) with parity 0 the neighbour must run 2 to 1, as (2, 1, 3) does.
        const uint32_t to = parity == 0 ? newest : middle;
        const uint32_t* v = triangles[next].v;
        const bool directed = (v[0] == from && v[1] == to) || (v[1] == from && v[2] == to) || (v[2] == from && v[0] == to);
        if (!directed)
            break;
        triangle = next;
        oldest = middle;
        middle = newest;
    }
    return length;
}

// Tries the three edges of the start triangle, growing a strip from each in both directions, and
// keeps the longest, or the first on a tie. Returns how many triangles the strip uses.
uint32_t Stripifier::ComputeBestStrip(uint32_t start)
{
    const TriangleAdjacency::Triangle& first = m_Adjacency.GetTriangles()[start];
    const uint32_t starts[3][2] = {{first.v[0], first.v[1]}, {first.v[2], first.v[0]}, {first.v[1], first.v[2]}};
    const size_t capacity = m_Adjacency.GetTriangles().size() * 2 + 8;
    std::vector<uint32_t> bestStrip, bestFaces;
    uint32_t bestLength = 0, bestForward = 0;
    for (const auto& edge : starts)
    {
        // Each try marks its own copy of the tags, so a losing strip leaves no trace.
        std::vector<uint8_t> tags = m_Tags;
        std::vector<uint32_t> strip(capacity), faces(capacity);
        const uint32_t forward = TrackStrip(start, edge[0], edge[1], 0, strip.data(), faces.data(), tags);
        std::reverse(strip.begin(), strip.begin() + forward);
        std::reverse(faces.begin(), faces.begin() + (forward - 2));
        // After the reversal the start triangle is the last of the strip. It is walked again
        // backwards, hence parity 1, and rewrites the same three vertices in place, which is why
        // the length below subtracts 3.
        const uint32_t backward = TrackStrip(start, strip[forward - 3], strip[forward - 2], 1, strip.data() + forward - 3,
                                             faces.data() + forward - 3, tags);
        const uint32_t length = forward + backward - 3;
        if (length > bestLength)
        {
            bestLength = length;
            bestForward = forward;
            strip.resize(length);
            faces.resize(length - 2);
            bestStrip.swap(strip);
            bestFaces.swap(faces);
        }
    }
    for (uint32_t face : bestFaces)
        m_Tags[face] = 1;
    // The start triangle sits at position forward - 3 in reversed order, which is its winding
    // only on an odd position: otherwise the strip is turned around.
    if ((bestForward & 1u) != 0)
    {
        // Here swapping the middle pair flips the winding without an extra index: a, b, c, d
        // becomes a, c, b, d and covers the same triangles.
        if (bestLength == 3 || bestLength == 4)
            std::swap(bestStrip[1], bestStrip[2]);
        else
        {
            std::reverse(bestStrip.begin(), bestStrip.end());
            // Turned around, the start triangle sits at position bestLength - bestForward. With 6
            // and 3 that is 3, an odd position, so repeating the first index moves it to an even
            // one.
            if (((bestLength - bestForward) & 1u) != 0)
            {
                bestStrip.insert(bestStrip.begin(), bestStrip.front());
                ++bestLength;
            }
        }
    }
    m_StripIndices.insert(m_StripIndices.end(), bestStrip.begin(), bestStrip.end());
    m_StripLengths.push_back(bestLength);
    return static_cast<uint32_t>(bestFaces.size());
}

void Stripifier::ConnectAllStrips(Result& result) const
{
    result.stripIndices.clear();
    size_t at = 0;
    for (size_t s = 0; s < m_StripLengths.size(); ++s)
    {
        const uint32_t* strip = m_StripIndices.data() + at;
        uint32_t length = m_StripLengths[s];
        at += length;
        if (s > 0)
        {
            result.stripIndices.push_back(result.stripIndices.back());
            result.stripIndices.push_back(strip[0]);
            // Each strip must begin at an even position to keep its winding. Joining 0, 1, 2 and
            // 3, 4, 5 first gives 0, 1, 2, 2, 3, so another 3 is added and the strip is copied to
            // position 6. If it already starts with a repeated index, leaving one out works as
            // well.
            if ((result.stripIndices.size() & 1u) != 0)
            {
                if (length > 1 && strip[0] == strip[1])
                {
                    ++strip;
                    --length;
                }
                else
                    result.stripIndices.push_back(strip[0]);
            }
        }
        result.stripIndices.insert(result.stripIndices.end(), strip, strip + length);
    }
    result.stripCount = 1;
    result.stripLengths.assign(1, static_cast<uint32_t>(result.stripIndices.size()));
}

bool Stripifier::Compute(Result& result)
{
    if (!m_HasAdjacency)
        return false;
    const std::vector<TriangleAdjacency::Triangle>& triangles = m_Adjacency.GetTriangles();
    const size_t count = triangles.size();
    std::vector<uint32_t> connectivity(count);
    for (size_t t = 0; t < count; ++t)
        for (uint32_t link : triangles[t].links)
            connectivity[t] += link != TriangleAdjacency::kNoLink ? 1u : 0u;
    RadixSorter sorter;
    // Triangles with few neighbours go first, since they have the fewest ways into a later strip.
    const uint32_t* order = sorter.Sort(connectivity.data(), count, true).GetRanks();
    m_Tags.assign(count, 0);
    m_StripLengths.clear();
    m_StripIndices.clear();
    size_t used = 0;
    for (size_t i = 0; i < count && used < count; ++i)
    {
        if (m_Tags[order[i]] != 0)
            continue;
        used += ComputeBestStrip(order[i]);
    }
    ConnectAllStrips(result);
    return true;
}

namespace
{
class MeshStripifier : public TriangleStripifier
{
public:
    bool Init(size_t triangleCount, const uint32_t* indices) override { return m_Stripifier.Init(triangleCount, indices); }
    bool Stripify(TriangleStripifierResult& result) override
    {
        if (!m_Stripifier.Compute(m_Result))
            return false;
        result.stripCount = m_Result.stripCount;
        // These pointers borrow the storage of m_Result: they hold until the next successful
        // Stripify or the destruction of this object.
        result.stripLengths = m_Result.stripLengths.data();
        result.stripIndices = m_Result.stripIndices.data();
        return true;
    }

private:
    Stripifier m_Stripifier;
    Stripifier::Result m_Result;
};

TriangleStripifier* MakeMeshStripifier()
{
    return new MeshStripifier();
}
}

void InstallMeshStripifier()
{
    SetTriangleStripifierFactory(&MakeMeshStripifier);
}
