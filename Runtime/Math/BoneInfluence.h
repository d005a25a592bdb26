#pragma once
// Per-vertex bone influence records read by the skinning kernels, one per vertex, in step with
// the vertices. One-bone skinning reads a plain int32_t bone index per vertex instead.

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
