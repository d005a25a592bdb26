#include "Runtime/Math/VertexWelding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Mixes the raw bit patterns of the three coordinates. +0.0 and -0.0 differ only in the bit that
// is cleared here, so they always share a bucket.
uint32_t HashPosition(const Vector3f& p)
{
    uint32_t h = FloatBits(p.y) * 11u + FloatBits(p.x) - FloatBits(p.z) * 17u;
    h &= 0x7fffffffu;
    return h ^ (h >> 12) ^ (h >> 22);
}

bool SameInfluence(const BoneInfluence& a, const BoneInfluence& b)
{
    for (int k = 0; k < 4; ++k)
    {
        if (!(std::fabs(a.weight[k] - b.weight[k]) < 0.000001f) || a.boneIndex[k] != b.boneIndex[k])
            return false;
    }
    return true;
}

// The caller's arrays must agree before anything is touched: an index past the vertex array or a
// skin of another length would make the weld read outside them.
bool CheckWeldInput(size_t vertexCount, size_t skinCount, const dynamic_array<uint16_t>& indices)
{
    char message[160];
    if (skinCount != 0 && skinCount != vertexCount)
    {
        std::snprintf(message, sizeof(message), "WeldVertices: the skin has %zu entries for %zu vertices", skinCount,
                      vertexCount);
        ErrorString(message);
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= vertexCount)
        {
            std::snprintf(message, sizeof(message),
                          "WeldVertices: index %u at position %zu is out of range (%zu vertices)",
                          static_cast<unsigned>(indices[i]), i, vertexCount);
            ErrorString(message);
            return false;
        }
    }
    return true;
}
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& skin,
                  dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t n = positions.size();
    const bool hasSkin = !skin.empty();
    if (!CheckWeldInput(n, skin.size(), indices) || !remap.resize(n))
        return false;

    size_t bucketCount = 1;
    while (bucketCount < n)
        bucketCount <<= 1;
    const uint32_t bucketMask = static_cast<uint32_t>(bucketCount - 1);

    // Bucket heads followed by one chain link per unique vertex, in a single allocation.
    int32_t* table = new int32_t[bucketCount + n];
    int32_t* heads = table;
    int32_t* links = table + bucketCount;
    for (size_t b = 0; b < bucketCount; ++b)
        heads[b] = -1;

    int32_t unique = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f p = positions[j];
        const uint32_t bucket = HashPosition(p) & bucketMask;
        int32_t match = -1;
        for (int32_t k = heads[bucket]; k != -1; k = links[k])
        {
            if (positions[k] == p && (!hasSkin || SameInfluence(skin[k], skin[j])))
            {
                match = k;
                break;
            }
        }
        if (match != -1)
        {
            remap[j] = match;
            continue;
        }
        // Unique vertices are compacted in place: unique <= j, so slot j has been read already.
        remap[j] = unique;
        positions[unique] = p;
        if (hasSkin)
            skin[unique] = skin[j];
        links[unique] = heads[bucket];
        heads[bucket] = unique;
        ++unique;
    }
    delete[] table;

    if (static_cast<size_t>(unique) == n)
        return false;

    positions.resize(unique);
    if (hasSkin)
        skin.resize(unique);
    for (uint16_t& index : indices)
        index = static_cast<uint16_t>(remap[index]);
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<int32_t>& remap)
{
    dynamic_array<BoneInfluence> noSkin;
    return WeldVertices(positions, noSkin, indices, remap);
}
