#pragma once
// A skinning job as the skinned-mesh code fills it: the inputs of the skinning routine, where the
// skinned vertices go, and the temporary buffer (bone matrices) that finishing the job frees.
// The routine and the finish step belong to the mesh code, which installs them.

#include <cstdint>

class VBO;

struct SkinMeshInfo
{
    const void* inVertices = nullptr;
    void* outVertices = nullptr;
    const void* boneMatrices = nullptr;
    const void* boneInfluences = nullptr;
    int32_t vertexCount = 0;
    int32_t boneCount = 0;
    int32_t bonesPerVertex = 0;
    int32_t inStride = 0;
    int32_t outStride = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool skinNormals = false;
    bool skinTangents = false;
    VBO* destinationVBO = nullptr;
    // Freed by the finish step; its memory label travels with it.
    void* allocatedBuffer = nullptr;
    int32_t allocatedBufferLabel = 0;
};

using SkinMeshRoutine = void (*)(SkinMeshInfo& job);
// Null restores the defaults: no skinning routine (the job is only finished), and a finish step
// that frees allocatedBuffer under its label.
void SetSkinMeshRoutines(SkinMeshRoutine skin, SkinMeshRoutine finish);
