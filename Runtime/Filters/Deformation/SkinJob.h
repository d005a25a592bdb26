#pragma once
// CPU skinning of one mesh: the job the skinned mesh code fills, the dispatcher that hands it to
// the vector kernels where their layouts fit and to the plain routines otherwise, and the
// area-weighted vertex normals of RecalculateNormals.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class VertexData;

// One vertex: position (12 bytes) at 0, the normal at normalOffset, the copy block (copySize bytes:
// colour and texture coordinates) at copyOffset, the tangent (16 bytes) at tangentOffset. Source
// and destination use the same layout.
struct SkinJob
{
    int32_t bonesPerVertex = 0;
    const void* influences = nullptr;
    int32_t boneCount = 0;
    const void* source = nullptr;
    void* destination = nullptr;
    int32_t sourceStride = 0;
    int32_t destinationStride = 0;
    int32_t copyOffset = 0;
    int32_t copySize = 0;
    int32_t normalOffset = 0;
    int32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    int32_t vertexCount = 0;
    const VertexData* sourceVertexData = nullptr;
    Matrix4x4f* skinMatrices = nullptr;

    // boneCount matrices, 64-byte aligned, under the Skinning label; Release frees them.
    bool AllocateMatrices();
    void Release();
    void Clear() { *this = SkinJob(); }
};

// Runs the job: the vector kernels when they serve it, else the plain routines. An unsupported
// bones-per-vertex value is reported with the value and the destination gets the unskinned source.
void DeformSkinnedMesh(SkinJob& job);
bool SkinWithVectorRoutines(SkinJob& job);
void SkinWithPlainRoutines(SkinJob& job);

// Area-weighted vertex normals: every normal the normalised sum of the unnormalised face normals
// of its triangles; (0, 0, 0) for vertices no triangle uses.
void CalculateNormals(const uint8_t* positions, size_t positionStride, const uint32_t* triangles, size_t vertexCount,
                      size_t triangleCount, uint8_t* normals, size_t normalStride);

float InvSqrtSafe(float x);
Vector3f NormalizeSafe(const Vector3f& v);
