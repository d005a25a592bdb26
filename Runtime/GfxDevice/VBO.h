#pragma once
// The two vertex buffer kinds a device makes: VBO, one per mesh, keeping the mesh's vertices
// interleaved; DynamicVBO, the device's one scratch buffer filled chunk by chunk every frame.

#include <cstddef>
#include <cstdint>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/IntrusiveList.h"

enum : int32_t
{
    kMaxVertexStreams = 4,
};

// Channel sizes in bytes: position 12, normal 12, colour 4, two coordinate sets 8 each, tangent 16.
inline constexpr int32_t kVertexChannelSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};

// Inline, like GetIndexDataSize below: the dynamic batch asks for them for every mesh it adds.
inline int32_t GetVertexChannelSize(int32_t channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kVertexChannelSizes[channel] : 0;
}

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t align = 16;

    void Reset() { channelMask = 0; offset = 0; stride = 0; align = 16; }
};

// A mesh's vertices as the buffer receives them. Each channel pointer points at the first vertex's
// element of that channel (null when absent); the source stride is the distance between vertices
// in every channel, or 0 when each channel is packed densely with its own size.
struct VertexBufferData
{
    void* channels[kShaderChannelCount] = {};
    int32_t stride = 0;
    StreamInfo streams[kMaxVertexStreams];
    int32_t channelLayout[kShaderChannelCount] = {}; // the mesh's own layout words
    int32_t vertexCount = 0;
};

struct IndexBufferData
{
    const uint16_t* indices = nullptr;
    int32_t count = 0;
    int32_t bytesPerIndex = 2;
};

// Channel addresses (inside the kept data, or offsets inside a library buffer) and the stride.
struct VertexBufferLayout
{
    uint8_t* channels[kShaderChannelCount] = {};
    int32_t stride = 0;
};

int32_t GetVertexDataStride(void* const channels[kShaderChannelCount]);
size_t GetVertexDataSize(const VertexBufferData& data);
inline size_t GetIndexDataSize(const IndexBufferData& data)
{
    return data.indices != nullptr ? static_cast<size_t>(data.count) * static_cast<size_t>(data.bytesPerIndex) : 0;
}
// Writes every vertex's present channels in channel order; returns the stride written.
int32_t InterleaveVertexData(const VertexBufferData& data, void* destination);
void ResetVertexStreams(VertexBufferData& data);
// The layout of interleaved data starting at base (null base gives offsets from 0).
VertexBufferLayout ComputeInterleavedLayout(const VertexBufferData& data, uint8_t* base);

enum VBOStreamMode : int32_t
{
    kStreamModeNoAccess = 0, // set once, drawn often
    kStreamModeWritePersist = 1, // rewritten often through MapVertexStream
};

// Whether indexCount 16-bit indices from byte firstIndexByte lie within indexSize bytes of index
// data; reports the range and returns false otherwise (a draw then draws nothing).
bool IsIndexRangeInside(uint32_t firstIndexByte, uint32_t indexCount, uint64_t indexSize);

class VBO
{
public:
    VBO() : m_ListNode(this) {}
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;
    virtual ~VBO() { m_ListNode.Unlink(); }

    virtual void UpdateVertexData(const VertexBufferData& data) = 0;
    virtual void UpdateIndexData(const IndexBufferData& data) = 0;
    virtual void DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                         uint32_t triangleCount, uint32_t firstVertex, uint32_t vertexCount,
                         uint32_t missingChannels) = 0;
    virtual void DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount,
                                   bool strip, uint32_t triangleCount, uint32_t lowestVertex, uint32_t highestVertex,
                                   uint32_t vertexCount, uint32_t missingChannels) = 0;
    virtual void Recreate() {}
    virtual bool MapVertexStream(VertexBufferLayout& outLayout) = 0;
    virtual bool ReservedBufferQuery() { return false; }
    virtual void UnmapVertexStream() = 0;
    virtual bool IsVertexBufferLost() const = 0;
    virtual bool IsMapped() const { return m_IsMapped != 0; }
    virtual void SetVertexStreamMode(int32_t mode) { m_StreamMode = mode; }
    virtual void MarkAsSkinningTarget() { m_IsSkinningTarget = 1; }
    virtual int32_t GetVertexBufferSize() const = 0;
    virtual void Cleanup() = 0;

    int32_t GetStreamMode() const { return m_StreamMode; }
    bool IsSkinningTarget() const { return m_IsSkinningTarget != 0; }
    int32_t GetStride() const { return m_Stride; }
    ListNode<VBO>& GetListNode() { return m_ListNode; }

protected:
    ListNode<VBO> m_ListNode;
    int32_t m_Stride = 0;
    uint8_t m_IsMapped = 0;
    uint8_t m_IsSkinningTarget = 0;
    int32_t m_StreamMode = kStreamModeNoAccess;
};

class DynamicVBO
{
public:
    DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;
    virtual ~DynamicVBO() = default;

    // Reserves room for at most the given counts and returns where to write; false when the
    // vertex storage cannot be had.
    virtual bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                          void** outVertices, void** outIndices) = 0;
    virtual void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) = 0;
    virtual void DrawChunk(const ChannelBindings& channels, uint32_t triangleCount) = 0;
    virtual void Recreate() {}

    uint32_t GetLastChunkChannelMask() const { return m_LastChunkShaderChannelMask; }
    uint32_t GetLastChunkStride() const { return m_LastChunkStride; }
    uint32_t GetLastChunkVertices() const { return m_LastChunkVertices; }
    uint32_t GetLastChunkIndices() const { return m_LastChunkIndices; }
    bool IsLocked() const { return m_LendedChunk != 0; }

protected:
    // The bytes of one interleaved vertex of the channels in the mask (bit per channel).
    static uint32_t GetChunkStride(uint32_t channelMask);
    // Ends the lent chunk with the counts written; false when there is nothing to draw (no
    // vertices, or no indices in an indexed mode, 0 or 3), which clears the chunk's channel mask.
    bool ReleaseChunkCounts(uint32_t actualVertices, uint32_t actualIndices, int32_t renderMode);
    // The layout of the last chunk's channels, interleaved in that order from memory on.
    VertexBufferLayout GetLastChunkLayout(uint8_t* memory) const;

    uint32_t m_LastChunkShaderChannelMask = 0;
    uint32_t m_LastChunkStride = 0;
    uint32_t m_LastChunkVertices = 0;
    uint32_t m_LastChunkIndices = 0;
    int32_t m_LastRenderMode = 0;
    uint8_t m_LendedChunk = 0;
};
