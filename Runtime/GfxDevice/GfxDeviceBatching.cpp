// Static and dynamic batches of the base device: several index ranges of one shared buffer drawn
// with one call, or several small meshes transformed into one dynamic chunk and drawn once.

#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/StaticBatching.h"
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

// A mesh's channel in a batch: where its first vertex's value lies, the step to the next vertex's
// and the value's size.
struct ChannelSource
{
    const uint8_t* data;
    size_t step;
    size_t size;
    int channel;
};

// The mesh's present channels in channel order, from its first vertex, into sources (room for every
// channel); returns their mask.
uint32_t GatherChannels(const VertexBufferData& data, uint32_t firstVertex, ChannelSource* sources, int& count)
{
    uint32_t mask = 0;
    count = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (data.channels[c] == nullptr)
            continue;
        mask |= 1u << c;
        ChannelSource& source = sources[count++];
        source.channel = c;
        source.size = static_cast<size_t>(GetVertexChannelSize(c));
        source.step = data.stride != 0 ? static_cast<size_t>(data.stride) : source.size;
        source.data = static_cast<const uint8_t*>(data.channels[c]) + source.step * firstVertex;
    }
    return mask;
}

// The gathered channels' vertexCount vertices, positions, normals and tangents through the matrix.
void TransformVertices(const Matrix4x4f& m, ChannelSource* sources, int count, uint32_t vertexCount, uint8_t* out)
{
    if (count == 1 && sources[0].channel == kShaderChannelVertex)
    {
        const ChannelSource& source = sources[0];
        float* written = reinterpret_cast<float*>(out);
        // A copy of the matrix, which the stores below cannot alias, so it stays in registers.
        const Matrix4x4f matrix = m;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* position = source.data + source.step * v;
            float x, y, z;
            std::memcpy(&x, position, sizeof(float));
            std::memcpy(&y, position + sizeof(float), sizeof(float));
            std::memcpy(&z, position + 2 * sizeof(float), sizeof(float));
            const Vector3f result = matrix.MultiplyPoint3(Vector3f(x, y, z));
            written[0] = result.x;
            written[1] = result.y;
            written[2] = result.z;
            written += 3;
        }
        return;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        for (int i = 0; i < count; ++i)
        {
            ChannelSource& source = sources[i];
            if (source.channel == kShaderChannelVertex || source.channel == kShaderChannelNormal ||
                source.channel == kShaderChannelTangent)
            {
                float in[4];
                std::memcpy(in, source.data, source.size);
                Vector3f result(in[0], in[1], in[2]);
                result = source.channel == kShaderChannelVertex ? m.MultiplyPoint3(result) : m.MultiplyVector3(result);
                float written[4] = {result.x, result.y, result.z, source.channel == kShaderChannelTangent ? in[3] : 0.0f};
                std::memcpy(out, written, source.size);
            }
            else
                std::memcpy(out, source.data, source.size);
            out += source.size;
            source.data += source.step;
        }
    }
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
    s_Static.startTicks = GetTicks();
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
                     GetTicks() - s_Static.startTicks);
    s_Static.active = false;
}

void GfxDevice::BeginDynamicBatching(const ChannelBindings& channels, uint32_t channelMask, uint32_t maxVertices,
                                     uint32_t maxIndices, bool strip)
{
    s_Dynamic.startTicks = GetTicks();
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
    if (!s_Dynamic.chunkValid)
        return s_Dynamic.vertexTotal;
    const uint32_t written = AppendedIndexCount(s_Dynamic.indexTotal, indexCount, s_Dynamic.strip);
    if (vertexCount > s_Dynamic.maxVertices - s_Dynamic.vertexTotal ||
        written > s_Dynamic.maxIndices - s_Dynamic.indexTotal)
    {
        ErrorString("Dynamic batch: a mesh of " + std::to_string(vertexCount) + " vertices and " +
                    std::to_string(indexCount) + " indices does not fit the chunk (" +
                    std::to_string(s_Dynamic.vertexTotal) + " of " + std::to_string(s_Dynamic.maxVertices) +
                    " vertices, " + std::to_string(s_Dynamic.indexTotal) + " of " +
                    std::to_string(s_Dynamic.maxIndices) + " indices used); it is left out");
        return s_Dynamic.vertexTotal;
    }
    ChannelSource sources[kShaderChannelCount];
    int sourceCount = 0;
    const uint32_t present = GatherChannels(vertices, firstVertex, sources, sourceCount);
    if (present != s_Dynamic.channelMask)
    {
        ErrorString("Dynamic batch: a mesh with channel mask " + std::to_string(present) +
                    " does not match the batch's mask " + std::to_string(s_Dynamic.channelMask) +
                    "; it is left out");
        return s_Dynamic.vertexTotal;
    }
    if (indexCount > 0)
    {
        if (indices.indices == nullptr ||
            static_cast<size_t>(firstIndexByte) + static_cast<size_t>(indexCount) * 2 > GetIndexDataSize(indices))
        {
            ErrorString("Dynamic batch: index range " + std::to_string(firstIndexByte) + " + " +
                        std::to_string(indexCount) + " indices lies outside the mesh's index data; it is left out");
            return s_Dynamic.vertexTotal;
        }
        const uint16_t* source = reinterpret_cast<const uint16_t*>(
            reinterpret_cast<const uint8_t*>(indices.indices) + firstIndexByte);
        const int32_t shift = static_cast<int32_t>(s_Dynamic.vertexTotal) - static_cast<int32_t>(firstVertex);
        // Written from the chunk's start offset 0 so that strip joins see the indices before.
        const uint32_t before = s_Dynamic.indexTotal;
        if (!s_Dynamic.strip)
        {
            // A list needs no joins: the indices moved by the shift, as AppendIndices writes them.
            uint16_t* out = s_Dynamic.indexWrite;
            for (uint32_t i = 0; i < indexCount; ++i)
                out[i] = static_cast<uint16_t>(source[i] + shift);
            s_Dynamic.indexWrite += indexCount;
            s_Dynamic.indexTotal = before + indexCount;
        }
        else
        {
            uint16_t* base = s_Dynamic.indexWrite - before;
            const uint32_t after = AppendIndices(base, before, source, indexCount, s_Dynamic.strip, shift);
            s_Dynamic.indexWrite += after - before;
            s_Dynamic.indexTotal = after;
        }
    }
    TransformVertices(matrix, sources, sourceCount, vertexCount, s_Dynamic.vertexWrite);
    s_Dynamic.vertexWrite += static_cast<size_t>(vertexCount) * s_Dynamic.stride;
    s_Dynamic.vertexTotal += vertexCount;
    ++s_Dynamic.meshCount;
    return s_Dynamic.vertexTotal;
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
                     s_Dynamic.meshCount, GetTicks() - s_Dynamic.startTicks);
    s_Dynamic.chunkValid = false;
}
