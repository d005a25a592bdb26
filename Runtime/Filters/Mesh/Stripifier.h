#pragma once
// Turns a triangle list into triangle strips and joins them into one strip that keeps every
// triangle's winding: adjacency by sorted edges, a greedy strip builder that tries three starting
// edges and keeps the longest strip, a winding fix and a join step with degenerate triangles.

#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts 32-bit keys by ranks, least significant byte first. The ranks a call leaves are where the
// next call starts, so successive calls sort by the last key first, then by the earlier ones.
class RadixSorter
{
public:
    RadixSorter& Sort(const uint32_t* keys, size_t count, bool isSigned);
    const uint32_t* GetRanks() const { return m_Ranks.data(); }

private:
    std::vector<uint32_t> m_Ranks;
    std::vector<uint32_t> m_Scratch;
};

class TriangleAdjacency
{
public:
    static constexpr uint32_t kNoLink = 0xFFFFFFFFu;
    struct Triangle
    {
        uint32_t v[3];
        // Per edge (0 = a-b, 1 = a-c, 2 = b-c): the neighbour's index in the low 30 bits and its
        // own edge number in the top 2 bits, or kNoLink.
        uint32_t links[3];
        // The edge of this triangle joining v0 and v1 (either order), or -1.
        int FindEdge(uint32_t v0, uint32_t v1) const;
        uint32_t OppositeVertex(uint32_t v0, uint32_t v1) const;
    };

    // False for an edge shared by three or more triangles.
    bool Init(size_t triangleCount, const uint32_t* indices);
    const std::vector<Triangle>& GetTriangles() const { return m_Triangles; }

private:
    bool UpdateLink(uint32_t first, uint32_t second, uint32_t v0, uint32_t v1);
    std::vector<Triangle> m_Triangles;
};

class Stripifier
{
public:
    struct Result
    {
        uint32_t stripCount = 0;
        std::vector<uint32_t> stripLengths;
        std::vector<uint32_t> stripIndices;
    };

    bool Init(size_t triangleCount, const uint32_t* indices);
    // One strip: its length and its indices.
    bool Compute(Result& result);
    void Release();

private:
    uint32_t ComputeBestStrip(uint32_t start);
    uint32_t TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t parity, uint32_t* strip,
                        uint32_t* faces, std::vector<uint8_t>& tags) const;
    void ConnectAllStrips(Result& result) const;

    TriangleAdjacency m_Adjacency;
    bool m_HasAdjacency = false;
    std::vector<uint8_t> m_Tags;
    std::vector<uint32_t> m_StripLengths;
    std::vector<uint32_t> m_StripIndices;
};

// Installs the stripifier behind the math layer's stripifier seam.
void InstallMeshStripifier();
