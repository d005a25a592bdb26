/*
 * Deforms mesh vertices on the CPU by blending bone matrices, and builds smooth vertex normals
 * from triangles. A device job enters through SkinDeviceJob, which translates it into a SkinJob
 * and passes it to DeformSkinnedMesh. That function checks the job, offers it to the vector
 * kernels and falls back to the templated plain loops when they decline. Both paths read the
 * influences through an untyped pointer, so bonesPerVertex alone decides how that array is
 * interpreted. CalculateNormals stands apart from the skinning path and shares only the vector
 * helpers.
 */
#include "Runtime/Filters/Deformation/SkinJob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Math/BoneInfluence.h"
#include "Runtime/Math/SkinningKernels.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/Word.h"

bool SkinJob::AllocateMatrices()
{
    // A count of zero or less fails and leaves skinMatrices as it was. An earlier block is not
    // freed here, so call Release before allocating again.
    if (boneCount <= 0)
        return false;
    skinMatrices = static_cast<Matrix4x4f*>(
        ZENTRO_MALLOC_ALIGNED(kMemSkinning, static_cast<size_t>(boneCount) * sizeof(Matrix4x4f), 64));
    return skinMatrices != nullptr;
}

void SkinJob::Release()
{
    if (skinMatrices != nullptr)
        ZENTRO_FREE(kMemSkinning, skinMatrices);
    // Clearing the pointer makes a second Release harmless and lets DeformSkinnedMesh recognise
    // the job as having no matrices.
    skinMatrices = nullptr;
}

float InvSqrtSafe(float x)
{
    // Zero maps to zero instead of infinity, so a zero vector scaled by the result stays zero
    // rather than becoming NaN.
    return x == 0.0f ? 0.0f : 1.0f / std::sqrt(x);
}

Vector3f NormalizeSafe(const Vector3f& v)
{
    // For (0, 3, 4) the squared length is 25, the factor 0.2 and the result (0, 0.6, 0.8).
    return v * InvSqrtSafe(SqrMagnitude(v));
}

namespace
{
// The weighted sum of one vertex's bone matrices, stored by columns: elements 12 to 14 hold the
// translation.
struct Blended
{
    float m[16];
};

// The same order of operations as the kernels, so both give the same bits.
inline Blended Blend(const Matrix4x4f* bones, int32_t index)
{
    // With one bone the influence is just a matrix index; there is no weight to apply, so the
    // matrix is copied whole.
    Blended r;
    std::memcpy(r.m, bones[index].m_Data, sizeof(r.m));
    return r;
}

inline Blended Blend(const Matrix4x4f* bones, const BoneInfluence2& influence)
{
    const float* b0 = bones[influence.boneIndex[0]].m_Data;
    const float* b1 = bones[influence.boneIndex[1]].m_Data;
    Blended r;
    for (int e = 0; e < 16; ++e)
        r.m[e] = b0[e] * influence.weight[0] + b1[e] * influence.weight[1];
    return r;
}

inline Blended Blend(const Matrix4x4f* bones, const BoneInfluence& influence)
{
    Blended r;
    for (int e = 0; e < 16; ++e)
    {
        // The sum starts from the first product and adds the others in order, because regrouping
        // float additions can change the last bits. Bones of weight 0 are still read, so their
        // indices must be valid too.
        float sum = bones[influence.boneIndex[0]].m_Data[e] * influence.weight[0];
        for (int k = 1; k < 4; ++k)
            sum = sum + bones[influence.boneIndex[k]].m_Data[e] * influence.weight[k];
        r.m[e] = sum;
    }
    return r;
}

// Treats the matrix as affine and ignores its bottom row. The results are held in locals until the
// end, so v and out may be the same array.
inline void TransformPoint(const float* m, const float* v, float* out)
{
    const float x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
    const float y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
    const float z = m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Leaves out the translation, which must not affect directions. The length is not restored, so a
// scaling bone also scales the normal or tangent.
inline void TransformVector(const float* m, const float* v, float* out)
{
    const float x = m[0] * v[0] + m[4] * v[1] + m[8] * v[2];
    const float y = m[1] * v[0] + m[5] * v[1] + m[9] * v[2];
    const float z = m[2] * v[0] + m[6] * v[1] + m[10] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// The flags are template parameters, so the per-vertex loop carries no run-time test for them.
// Attributes pass through local arrays with memcpy because the vertex bytes need not be aligned
// for float access.
template <class Influence, bool kNormals, bool kTangents>
void SkinPlain(const SkinJob& job)
{
    const Influence* influences = static_cast<const Influence*>(job.influences);
    const uint8_t* in = static_cast<const uint8_t*>(job.source);
    uint8_t* out = static_cast<uint8_t*>(job.destination);
    // Whole 4-byte words only: a copySize of 10 gives 2 words, so 8 bytes are copied.
    const size_t words = static_cast<size_t>(job.copySize) / 4;
    for (int32_t i = 0; i < job.vertexCount; ++i, in += job.sourceStride, out += job.destinationStride)
    {
        const Blended blended = Blend(job.skinMatrices, influences[i]);
        float v[4];
        float r[3];
        std::memcpy(v, in, 12);
        TransformPoint(blended.m, v, r);
        std::memcpy(out, r, 12);
        if constexpr (kNormals)
        {
            std::memcpy(v, in + job.normalOffset, 12);
            TransformVector(blended.m, v, r);
            std::memcpy(out + job.normalOffset, r, 12);
        }
        if (words != 0)
            std::memmove(out + job.copyOffset, in + job.copyOffset, words * 4);
        if constexpr (kTangents)
        {
            std::memcpy(v, in + job.tangentOffset, 16);
            TransformVector(blended.m, v, r);
            std::memcpy(out + job.tangentOffset, r, 12);
            // The tangent's fourth float is not a direction component, so it is carried over
            // unchanged.
            std::memcpy(out + job.tangentOffset + 12, &v[3], 4);
        }
    }
}

// Turns the two run-time flags into one of four compiled loops.
template <class Influence>
void SkinPlainFor(const SkinJob& job)
{
    if (job.hasNormals && job.hasTangents)
        SkinPlain<Influence, true, true>(job);
    else if (job.hasNormals)
        SkinPlain<Influence, true, false>(job);
    else if (job.hasTangents)
        SkinPlain<Influence, false, true>(job);
    else
        SkinPlain<Influence, false, false>(job);
}

// The arguments are the bone matrices, the first source vertex, the end of the source, the
// influences and the destination.
template <class Influence>
using SkinKernel = void (*)(const Matrix4x4f*, const void*, const void*, const Influence*, void*);

// [normals/tangents: 0 none, 1 normals, 2 both][words: 0 two, 1 four]
template <class Influence>
struct KernelTable
{
    // There is no row for tangents without normals, which is why SkinWithVectorRoutines turns such
    // jobs away.
    SkinKernel<Influence> kernels[3][2];
};

const KernelTable<int32_t> kOneBone = {{
    {s_SkinVertices_NoNormals_NEON, s_SkinVertices_NoNormals_Copy4Ints_NEON},
    {s_SkinVertices_NEON, s_SkinVertices_Copy4Ints_NEON},
    {s_SkinVertices_Tangents_NEON, s_SkinVertices_Tangents_Copy4Ints_NEON},
}};
const KernelTable<BoneInfluence2> kTwoBones = {{
    {s_SkinVertices2Bones_NoNormals_NEON, s_SkinVertices2Bones_NoNormals_Copy4Ints_NEON},
    {s_SkinVertices2Bones_NEON, s_SkinVertices2Bones_Copy4Ints_NEON},
    {s_SkinVertices2Bones_Tangents_NEON, s_SkinVertices2Bones_Tangents_Copy4Ints_NEON},
}};
const KernelTable<BoneInfluence> kFourBones = {{
    {s_SkinVertices4Bones_NoNormals_NEON, s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON},
    {s_SkinVertices4Bones_NEON, s_SkinVertices4Bones_Copy4Ints_NEON},
    {s_SkinVertices4Bones_Tangents_NEON, s_SkinVertices4Bones_Tangents_Copy4Ints_NEON},
}};

template <class Influence>
void RunKernel(const KernelTable<Influence>& table, const SkinJob& job, int row, int column)
{
    const uint8_t* source = static_cast<const uint8_t*>(job.source);
    // The kernel gets an end pointer instead of a count: 100 vertices of 32 bytes end 3200 bytes
    // after source.
    table.kernels[row][column](job.skinMatrices, source, source + static_cast<size_t>(job.sourceStride) * job.vertexCount,
                               static_cast<const Influence*>(job.influences), job.destination);
}

void CopyUnskinned(const SkinJob& job)
{
    const uint8_t* in = static_cast<const uint8_t*>(job.source);
    uint8_t* out = static_cast<uint8_t*>(job.destination);
    // Copying the smaller stride keeps each vertex inside its own slot in both buffers when the
    // strides differ.
    const size_t size = static_cast<size_t>(std::min(job.sourceStride, job.destinationStride));
    for (int32_t i = 0; i < job.vertexCount; ++i)
        std::memmove(out + static_cast<size_t>(i) * job.destinationStride,
                     in + static_cast<size_t>(i) * job.sourceStride, size);
}
}

// Returns false before writing anything to the destination, so the caller can still run the plain
// routines on the same job.
bool SkinWithVectorRoutines(SkinJob& job)
{
    const int words = job.copySize / 4;
    if (words != 2 && words != 4)
        return false;
    if (job.hasTangents && !job.hasNormals)
        return false;
    // The kernels assume the packed layout: position, [normal], the copy block, [tangent].
    const int wordsAt = job.hasNormals ? 24 : 12;
    // With normals, two words and tangents, the block starts at 24, the tangent at 32 and the
    // vertex is 48 bytes. Any other offset or stride is refused, since the kernels are not told
    // the layout.
    const int size = wordsAt + 4 * words + (job.hasTangents ? 16 : 0);
    if (job.copyOffset != wordsAt || (job.hasNormals && job.normalOffset != 12) ||
        (job.hasTangents && job.tangentOffset != wordsAt + 4 * words) || job.sourceStride != size ||
        job.destinationStride != size)
        return false;
    // Tangents without normals were refused above, so hasTangents here implies both and selects
    // row 2.
    const int row = job.hasTangents ? 2 : job.hasNormals ? 1 : 0;
    const int column = words == 4 ? 1 : 0;
    // The bone matrices, up to 4 KB of them.
    PrefetchBytes(job.skinMatrices, std::min<size_t>(size_t(job.boneCount) * sizeof(Matrix4x4f), 4096));
    switch (job.bonesPerVertex)
    {
    case 1:
        RunKernel(kOneBone, job, row, column);
        return true;
    case 2:
        RunKernel(kTwoBones, job, row, column);
        return true;
    case 4:
        RunKernel(kFourBones, job, row, column);
        return true;
    default:
        return false;
    }
}

// Takes any offsets and strides the job describes. The influence type chosen must match the
// array's real element type; counts other than 1, 2 and 4 write nothing.
void SkinWithPlainRoutines(SkinJob& job)
{
    switch (job.bonesPerVertex)
    {
    case 1:
        SkinPlainFor<int32_t>(job);
        break;
    case 2:
        SkinPlainFor<BoneInfluence2>(job);
        break;
    case 4:
        SkinPlainFor<BoneInfluence>(job);
        break;
    default:
        break;
    }
}

void DeformSkinnedMesh(SkinJob& job)
{
    if (job.bonesPerVertex != 1 && job.bonesPerVertex != 2 && job.bonesPerVertex != 4)
    {
        // Nothing can be skinned; the destination shows the mesh at rest rather than stale memory.
        ErrorString(FormatString("Skinning: expected 1, 2 or 4 bones per vertex, found %d; the mesh is drawn unskinned",
                                 job.bonesPerVertex));
        CopyUnskinned(job);
        return;
    }
    // An empty or incomplete job is skipped silently and the destination keeps its contents.
    if (job.vertexCount <= 0 || job.source == nullptr || job.destination == nullptr || job.skinMatrices == nullptr ||
        job.influences == nullptr)
        return;
    if (!SkinWithVectorRoutines(job))
        SkinWithPlainRoutines(job);
}

void CalculateNormals(const uint8_t* positions, size_t positionStride, const uint32_t* triangles, size_t vertexCount,
                      size_t triangleCount, uint8_t* normals, size_t normalStride)
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // The output array doubles as the accumulator, so it has to be cleared before any face is
    // added.
    for (size_t i = 0; i < vertexCount; ++i)
        std::memcpy(normals + i * normalStride, &zero, 12);
    auto position = [&](uint32_t i) {
        Vector3f p;
        std::memcpy(&p, positions + static_cast<size_t>(i) * positionStride, 12);
        return p;
    };
    for (size_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
        // One index out of range drops the whole triangle, which keeps both the reads and the
        // writes inside the arrays.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        const Vector3f pa = position(a);
        // The cross product is twice the triangle's area long, which provides the weighting: a
        // right triangle with legs 2 and 3 contributes length 6. A degenerate triangle contributes
        // nothing.
        const Vector3f face = Cross(position(b) - pa, position(c) - pa);
        for (uint32_t v : {a, b, c})
        {
            Vector3f n;
            std::memcpy(&n, normals + v * normalStride, 12);
            n = n + face;
            std::memcpy(normals + v * normalStride, &n, 12);
        }
    }
    // Normalising has to wait until all faces are added. Sums that cancel to zero stay zero
    // through NormalizeSafe.
    for (size_t i = 0; i < vertexCount; ++i)
    {
        Vector3f n;
        std::memcpy(&n, normals + i * normalStride, 12);
        n = NormalizeSafe(n);
        std::memcpy(normals + i * normalStride, &n, 12);
    }
}

namespace
{
void SkinDeviceJob(SkinMeshInfo& info)
{
    SkinJob job;
    job.bonesPerVertex = info.bonesPerVertex;
    job.influences = info.boneInfluences;
    job.boneCount = info.boneCount;
    job.source = info.inVertices;
    job.destination = info.outVertices;
    job.sourceStride = info.inStride;
    job.destinationStride = info.outStride;
    job.normalOffset = info.normalOffset;
    job.tangentOffset = info.tangentOffset;
    job.hasNormals = info.skinNormals;
    job.hasTangents = info.skinTangents;
    // The copied block runs from after the position (and normal) to the tangent or the vertex's end.
    job.copyOffset = info.skinNormals ? info.normalOffset + 12 : 12;
    // With normals at 12, tangents at 32 and a stride of 48, the block starts at 24 and is 8 bytes
    // long. The clamp turns a negative length into an empty block.
    job.copySize = std::max(0, (info.skinTangents ? info.tangentOffset : info.inStride) - job.copyOffset);
    job.vertexCount = info.vertexCount;
    // The matrices are borrowed from info and only read on this path, so the job must not call
    // Release on them.
    job.skinMatrices = const_cast<Matrix4x4f*>(static_cast<const Matrix4x4f*>(info.boneMatrices));
    DeformSkinnedMesh(job);
}
}

// SkinDeviceJob is local to its translation unit, so this registration is how a device gets to
// call it.
void InstallSkinMeshRoutine()
{
    SetSkinMeshRoutines(&SkinDeviceJob, nullptr);
}
