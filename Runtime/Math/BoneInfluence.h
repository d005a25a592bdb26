#pragma once
// Per-vertex bone influence records read by the skinning kernels, one per vertex, in step with
// the vertices. One-bone skinning reads a plain int32_t bone index per vertex instead.

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Two-bone record (16 bytes).
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};

// The mesh's four-bone skin record (32 bytes).
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};

static_assert(sizeof(BoneInfluence2) == 16 && sizeof(BoneInfluence) == 32);

// The smallest of a record's four bone indices.
inline int32_t MinBoneIndex(const BoneInfluence& record)
{
    return std::min(std::min(record.boneIndex[0], record.boneIndex[1]), std::min(record.boneIndex[2], record.boneIndex[3]));
}

// The first of count records with a negative bone index (which the kernels would read before the
// bone matrices), or count when there is none.
inline size_t FindNegativeBoneIndex(const BoneInfluence* records, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (MinBoneIndex(records[i]) < 0)
            return i;
    return count;
}
