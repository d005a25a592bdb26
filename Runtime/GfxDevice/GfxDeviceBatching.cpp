// Static and dynamic batches of the base device: several index ranges of one shared buffer drawn
// with one call, or several small meshes transformed into one dynamic chunk and drawn once.

#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/StaticBatching.h"
#include "Runtime/Math/VectorKernelSupport.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct StaticBatchState
{
    bool active = false;
    uint64_t startTicks = 0;
    ChannelBindings channels;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t meshCount = 0;
    bool strip = false;
    uint32_t lowestVertex = 0xFFFFFFFFu;
    uint32_t highestVertex = 0;
    uint16_t* indexScratch = nullptr; // allocated once, never freed
};

struct DynamicBatchState
{
    uint64_t startTicks = 0;
    ChannelBindings channels;
    uint32_t channelMask = 0;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    bool strip = false;
    bool chunkValid = false;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t stride = 0;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    uint32_t meshCount = 0;
};

StaticBatchState s_Static;
DynamicBatchState s_Dynamic;

// Indices a mesh of n indices adds after k already there.
uint32_t AppendedIndexCount(uint32_t k, uint32_t n, bool strip)
{
    if (!strip)
        return n;
    return n + (k > 0 ? 2 : 0) + (n & 1);
}

// Appends n indices (each plus shift) after k; strips are joined with two degenerate indices and
// padded to an even length. Returns the new count. The caller checked the room.
uint32_t AppendIndices(uint16_t* destination, uint32_t k, const uint16_t* source, uint32_t n, bool strip,
                       int32_t shift)
{
    if (n == 0)
        return k;
    if (strip && k > 0)
    {
        destination[k] = destination[k - 1];
        destination[k + 1] = static_cast<uint16_t>(source[0] + shift);
        k += 2;
    }
    for (uint32_t i = 0; i < n; ++i)
        destination[k + i] = static_cast<uint16_t>(source[i] + shift);
    k += n;
    if (strip && (n & 1) != 0)
    {
        destination[k] = destination[k - 1];
        ++k;
    }
    return k;
}

uint32_t PrimitiveCount(uint32_t indexCount, bool strip)
{
    if (strip)
        return indexCount >= 2 ? indexCount - 2 : 0;
    return indexCount / 3;
}

uint32_t MaskStride(uint32_t mask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((mask & (1u << c)) != 0)
            stride += static_cast<uint32_t>(GetVertexChannelSize(c));
    return stride;
}

// The n positions from source (step bytes apart) through the matrix, written stride bytes apart,
// four lanes at a time, summed in the order of Matrix4x4f::MultiplyPoint3, so bit for bit its values.
// In line in the walk over the channels, where a mesh has a handful of vertices.
[[gnu::always_inline]] inline void TransformPoints(const Matrix4x4f& m, const uint8_t* source, size_t step,
                                                   uint32_t n, uint8_t* out, size_t stride)
{
    const simd::Columns matrix = simd::LoadColumns(m.GetPtr());
    for (uint32_t v = 0; v < n; ++v, source += step, out += stride)
        simd::Store3(out, simd::TransformPoint(matrix, simd::Load3(source)));
}

// simd::TransformPoint with each lane of v spread by simd::SpreadLane, which keeps v in its register:
// the same products and sums in the same order, so the same values.
inline simd::float4 TransformPointLanes(const simd::Columns& m, simd::float4 v)
{
    simd::float4 r = simd::Mul(m.c0, simd::SpreadLane<0>(v));
    r = simd::MulAdd(r, m.c1, simd::SpreadLane<1>(v));
    r = simd::MulAdd(r, m.c2, simd::SpreadLane<2>(v));
    return simd::Add(r, m.c3);
}

// TransformPoints for a chunk of positions alone (12 bytes a vertex) and n > 0: every vertex but the
// last is read and written as 16 bytes. The four bytes past its position are the next vertex's
// first: read, left out of the sums, and their slot in the chunk written over by the next vertex.
// The last vertex reads and writes exactly its 12 bytes.
[[gnu::always_inline]] inline void TransformPackedPoints(const Matrix4x4f& m, const uint8_t* source, size_t step,
                                                         uint32_t n, uint8_t* out)
{
    const simd::Columns matrix = simd::LoadColumns(m.GetPtr());
    const uint8_t* const last = source + step * (n - 1);
    for (; source != last; source += step, out += 3 * sizeof(float))
        simd::Store4(out, TransformPointLanes(matrix, simd::Load4(source)));
    simd::Store3(out, TransformPointLanes(matrix, simd::Load3(last)));
}

// The n normals or tangents through the matrix without its translation (as MultiplyVector3); a
// tangent's fourth value, its sign, is kept as it is.
void TransformDirections(const Matrix4x4f& m, const uint8_t* source, size_t step, bool tangent, uint32_t n,
                         uint8_t* out, size_t stride)
{
    const simd::Columns matrix = simd::LoadColumns(m.GetPtr());
    for (uint32_t v = 0; v < n; ++v, source += step, out += stride)
    {
        if (tangent)
        {
            const simd::float4 in = simd::Load4(source);
            simd::Store4(out, simd::WithW(simd::TransformVector(matrix, in), in));
        }
        else
            simd::Store3(out, simd::TransformVector(matrix, simd::Load3(source)));
    }
}

template <size_t Size>
void CopyValues(const uint8_t* source, size_t step, uint32_t n, uint8_t* out, size_t stride)
{
    for (uint32_t v = 0; v < n; ++v, source += step, out += stride)
        std::memcpy(out, source, Size);
}

// The mesh's present channels (their mask the batch's) of vertexCount vertices from firstVertex,
// interleaved in channel order at out: positions, normals and tangents through the matrix, the
// other channels copied. Channel by channel, each a loop of one fixed size.
void WriteBatchVertices(const Matrix4x4f& m, const VertexBufferData& data, uint32_t firstVertex,
                        uint32_t vertexCount, uint8_t* out, uint32_t stride)
{
    size_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (data.channels[c] == nullptr)
            continue;
        const size_t size = static_cast<size_t>(kVertexChannelSizes[c]);
        const size_t step = data.stride != 0 ? static_cast<size_t>(data.stride) : size;
        const uint8_t* source = static_cast<const uint8_t*>(data.channels[c]) + step * firstVertex;
        uint8_t* target = out + offset;
        if (c == kShaderChannelVertex)
            TransformPoints(m, source, step, vertexCount, target, stride);
        else if (c == kShaderChannelNormal || c == kShaderChannelTangent)
            TransformDirections(m, source, step, c == kShaderChannelTangent, vertexCount, target, stride);
        else if (size == 4)
            CopyValues<4>(source, step, vertexCount, target, stride);
        else
            CopyValues<8>(source, step, vertexCount, target, stride);
        offset += size;
    }
}

// The count indices from source, each plus shift, to out: eight or four at a time in 16-bit lanes,
// whose wrapping sum is the cast of the sum that AppendIndices writes. A count that is not a multiple
// of the step ends with the last eight or four again, overlapping ones already written with the same
// values (source and out are apart: the mesh's data and the chunk), so that only a mesh of fewer than
// four indices has them one by one.
inline void ShiftIndices(uint16_t* out, const uint16_t* source, uint32_t count, int32_t shift)
{
    const simd::index8 add = simd::SplatIndex(static_cast<uint16_t>(shift));
    if (count >= 8)
    {
        uint32_t i = 0;
        for (; i + 8 <= count; i += 8)
            simd::AddIndices8(out + i, source + i, add);
        if (i < count)
            simd::AddIndices8(out + count - 8, source + count - 8, add);
    }
    else if (count >= 4)
    {
        simd::AddIndices4(out, source, add);
        simd::AddIndices4(out + count - 4, source + count - 4, add);
    }
    else
        for (uint32_t i = 0; i < count; ++i)
            out[i] = static_cast<uint16_t>(source[i] + shift);
}

// The mask of the channels the mesh's data has (the pointers that are set).
inline uint32_t ChannelMaskOf(const VertexBufferData& data)
{
    // Positions alone, the usual small mesh, with one test of the other pointers together.
    static_assert(kShaderChannelVertex == 0 && kShaderChannelCount == 6);
    const void* const* channels = data.channels;
    if (channels[0] != nullptr &&
        (reinterpret_cast<uintptr_t>(channels[1]) | reinterpret_cast<uintptr_t>(channels[2]) |
         reinterpret_cast<uintptr_t>(channels[3]) | reinterpret_cast<uintptr_t>(channels[4]) |
         reinterpret_cast<uintptr_t>(channels[5])) == 0)
        return 1u << kShaderChannelVertex;
    uint32_t mask = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        mask |= static_cast<uint32_t>(channels[c] != nullptr) << c;
    return mask;
}

// The reasons a mesh is left out of a dynamic batch, apart from the adding path so that it stays small.
// Each returns the batch's vertex count, the mesh's answer.
[[gnu::noinline, gnu::cold]] uint32_t ReportNoRoom(const DynamicBatchState& batch, uint32_t vertexCount,
                                                   uint32_t indexCount)
{
    ErrorString("Dynamic batch: a mesh of " + std::to_string(vertexCount) + " vertices and " +
                std::to_string(indexCount) + " indices does not fit the chunk (" + std::to_string(batch.vertexTotal) +
                " of " + std::to_string(batch.maxVertices) + " vertices, " + std::to_string(batch.indexTotal) +
                " of " + std::to_string(batch.maxIndices) + " indices used); it is left out");
    return batch.vertexTotal;
}

[[gnu::noinline, gnu::cold]] uint32_t ReportChannelMask(const DynamicBatchState& batch, uint32_t present)
{
    ErrorString("Dynamic batch: a mesh with channel mask " + std::to_string(present) +
                " does not match the batch's mask " + std::to_string(batch.channelMask) + "; it is left out");
    return batch.vertexTotal;
}

[[gnu::noinline, gnu::cold]] uint32_t ReportIndexRange(const DynamicBatchState& batch, uint32_t firstIndexByte,
                                                       uint32_t indexCount)
{
    ErrorString("Dynamic batch: index range " + std::to_string(firstIndexByte) + " + " + std::to_string(indexCount) +
                " indices lies outside the mesh's index data; it is left out");
    return batch.vertexTotal;
}
}

uint32_t GetStaticBatchIndexLimit()
{
    return kStaticBatchIndexLimit;
}

void GfxDevice::BeginStaticBatching(const ChannelBindings& channels, bool strip)
{
    if (s_Static.indexScratch == nullptr)
        s_Static.indexScratch = static_cast<uint16_t*>(
            ZENTRO_MALLOC_ALIGNED(kMemGLib, kStaticBatchIndexLimit * sizeof(uint16_t), 32));
    s_Static.startTicks = StartStatsTicks();
    s_Static.channels = channels;
    s_Static.indexCount = 0;
    s_Static.vertexCount = 0;
    s_Static.meshCount = 0;
    s_Static.strip = strip;
    s_Static.lowestVertex = 0xFFFFFFFFu;
    s_Static.highestVertex = 0;
    s_Static.active = true;
}

void GfxDevice::StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices,
                                uint32_t firstIndexByte, uint32_t indexCount)
{
    if (s_Static.indexScratch == nullptr)
        return;
    const uint32_t needed = AppendedIndexCount(s_Static.indexCount, indexCount, s_Static.strip);
    if (needed > kStaticBatchIndexLimit - s_Static.indexCount)
    {
        ErrorString("Static batch: a mesh of " + std::to_string(indexCount) + " indices does not fit (" +
                    std::to_string(s_Static.indexCount) + " of " + std::to_string(kStaticBatchIndexLimit) +
                    " used); it is left out");
        return;
    }
    const size_t available = indices.indices != nullptr ? GetIndexDataSize(indices) : 0;
    if (indexCount > 0 && (static_cast<size_t>(firstIndexByte) + static_cast<size_t>(indexCount) * 2 > available))
    {
        ErrorString("Static batch: index range " + std::to_string(firstIndexByte) + " + " +
                    std::to_string(indexCount) + " indices lies outside the mesh's " +
                    std::to_string(available) + " index bytes; it is left out");
        return;
    }
    s_Static.vertexCount += vertexCount;
    if (firstVertex < s_Static.lowestVertex)
        s_Static.lowestVertex = firstVertex;
    if (firstVertex + vertexCount > s_Static.highestVertex)
        s_Static.highestVertex = firstVertex + vertexCount;
    if (indexCount > 0)
    {
        const uint16_t* source = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(indices.indices) + firstIndexByte);
        s_Static.indexCount =
            AppendIndices(s_Static.indexScratch, s_Static.indexCount, source, indexCount, s_Static.strip, 0);
    }
    ++s_Static.meshCount;
}

void GfxDevice::EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int32_t transformType, int32_t triangleCount,
                                  uint32_t missingChannels, int32_t)
{
    SetWorldMatrixAndType(matrix.GetPtr(), transformType);
    vbo.DrawCustomIndexed(s_Static.channels, s_Static.indexScratch, s_Static.indexCount, s_Static.strip,
                          static_cast<uint32_t>(triangleCount), s_Static.lowestVertex, s_Static.highestVertex,
                          s_Static.vertexCount, missingChannels);
    m_Stats.AddBatch(PrimitiveCount(s_Static.indexCount, s_Static.strip), s_Static.vertexCount, s_Static.meshCount,
                     StatsTicksSince(s_Static.startTicks));
    s_Static.active = false;
}

void GfxDevice::BeginDynamicBatching(const ChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices,
                                     uint32_t maxIndices, bool strip)
{
    s_Dynamic.startTicks = StartStatsTicks();
    s_Dynamic.channels = channels;
    s_Dynamic.channelMask = channelMask;
    s_Dynamic.maxVertices = maxVertices;
    s_Dynamic.maxIndices = maxIndices;
    s_Dynamic.strip = strip;
    s_Dynamic.vertexTotal = 0;
    s_Dynamic.indexTotal = 0;
    s_Dynamic.meshCount = 0;
    s_Dynamic.stride = MaskStride(channelMask);
    void* vertices = nullptr;
    void* indices = nullptr;
    s_Dynamic.chunkValid = GetDynamicVBO().GetChunk(channelMask, maxVertices, maxIndices,
                                                    strip ? kDrawIndexedTriangleStrip : kDrawIndexedTriangles,
                                                    &vertices, &indices);
    s_Dynamic.vertexWrite = static_cast<uint8_t*>(vertices);
    s_Dynamic.indexWrite = static_cast<uint16_t*>(indices);
    if (s_Dynamic.chunkValid && (vertices == nullptr || (maxIndices > 0 && indices == nullptr)))
    {
        GetDynamicVBO().ReleaseChunk(0, 0);
        s_Dynamic.chunkValid = false;
    }
}

uint32_t GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices,
                                     uint32_t firstVertex, uint32_t vertexCount, const IndexBufferData& indices,
                                     uint32_t firstIndexByte, uint32_t indexCount)
{
    DynamicBatchState& batch = s_Dynamic;
    const uint32_t vertexTotal = batch.vertexTotal;
    if (!batch.chunkValid)
        return vertexTotal;
    const uint32_t indexTotal = batch.indexTotal;
    const bool strip = batch.strip;
    const uint32_t written = AppendedIndexCount(indexTotal, indexCount, strip);
    if (vertexCount > batch.maxVertices - vertexTotal || written > batch.maxIndices - indexTotal)
        return ReportNoRoom(batch, vertexCount, indexCount);
    const uint32_t present = ChannelMaskOf(vertices);
    if (present != batch.channelMask)
        return ReportChannelMask(batch, present);
    uint16_t* const indexWrite = batch.indexWrite;
    uint32_t indexAfter = indexTotal;
    if (indexCount > 0)
    {
        if (static_cast<size_t>(firstIndexByte) + static_cast<size_t>(indexCount) * 2 > GetIndexDataSize(indices))
            return ReportIndexRange(batch, firstIndexByte, indexCount);
        const uint16_t* source = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(indices.indices) + firstIndexByte);
        const int32_t shift = static_cast<int32_t>(vertexTotal) - static_cast<int32_t>(firstVertex);
        if (!strip)
        {
            // A list needs no joins: the indices moved by the shift, as AppendIndices writes them.
            ShiftIndices(indexWrite, source, indexCount, shift);
            indexAfter = indexTotal + indexCount;
        }
        else
            // Written from the chunk's start so that the strip's join sees the index before.
            indexAfter = AppendIndices(indexWrite - indexTotal, indexTotal, source, indexCount, strip, shift);
    }
    uint8_t* const vertexWrite = batch.vertexWrite;
    const uint32_t stride = batch.stride;
    if (present == 1u << kShaderChannelVertex)
    {
        // Positions alone, so the chunk's stride is a position's: no walk over the channels.
        const size_t step = vertices.stride != 0 ? static_cast<size_t>(vertices.stride) : 3 * sizeof(float);
        if (vertexCount > 0)
            TransformPackedPoints(matrix,
                                  static_cast<const uint8_t*>(vertices.channels[kShaderChannelVertex]) +
                                      step * firstVertex,
                                  step, vertexCount, vertexWrite);
    }
    else
        WriteBatchVertices(matrix, vertices, firstVertex, vertexCount, vertexWrite, stride);
    batch.indexWrite = indexWrite + (indexAfter - indexTotal);
    batch.indexTotal = indexAfter;
    batch.vertexWrite = vertexWrite + static_cast<size_t>(vertexCount) * stride;
    batch.vertexTotal = vertexTotal + vertexCount;
    ++batch.meshCount;
    return vertexTotal + vertexCount;
}

void GfxDevice::EndDynamicBatching(int32_t transformType, int32_t triangleCount)
{
    if (!s_Dynamic.chunkValid)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(s_Dynamic.vertexTotal, s_Dynamic.indexTotal);
    SetWorldMatrixAndType(Matrix4x4f::identity.GetPtr(), transformType);
    vbo.DrawChunk(s_Dynamic.channels, static_cast<uint32_t>(triangleCount));
    m_Stats.AddBatch(PrimitiveCount(s_Dynamic.indexTotal, s_Dynamic.strip), s_Dynamic.vertexTotal,
                     s_Dynamic.meshCount, StatsTicksSince(s_Dynamic.startTicks));
    s_Dynamic.chunkValid = false;
}
