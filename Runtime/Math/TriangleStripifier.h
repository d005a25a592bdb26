#pragma once
// Seam to the triangle stripifier. The stripifier belongs to the mesh code, which sits above the
// math layer; it installs a factory here at start-up and StripifyIndices creates one stripifier
// per call through it.

#include <cstddef>
#include <cstdint>

// What a stripifier hands back: the strips, owned by the stripifier until it is destroyed.
struct TriangleStripifierResult
{
    size_t stripCount = 0;
    const uint32_t* stripLengths = nullptr; // stripCount entries
    const uint32_t* stripIndices = nullptr; // the strips' indices, one strip after the other
};

class TriangleStripifier
{
public:
    virtual ~TriangleStripifier() = default;
    // Builds the adjacency of triangleCount triangles (3 indices each); false on failure.
    virtual bool Init(size_t triangleCount, const uint32_t* indices) = 0;
    // Computes the strips; false on failure.
    virtual bool Stripify(TriangleStripifierResult& result) = 0;
};

// Returns a new stripifier allocated with new; the caller deletes it.
using TriangleStripifierFactory = TriangleStripifier* (*)();

// Null uninstalls. Without a factory no list can be stripified.
void SetTriangleStripifierFactory(TriangleStripifierFactory factory);
TriangleStripifierFactory GetTriangleStripifierFactory();
