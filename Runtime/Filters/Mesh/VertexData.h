#pragma once
// A mesh's per-vertex attributes: one owned block of bytes in up to four streams, each stream
// interleaving a subset of the six vertex channels (position, normal, colour, uv0, uv1, tangent)
// in channel order. Channel c is present exactly when bit c of the channel set is set.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/VBO.h"

struct Matrix4x4f;
class BinaryReader;

enum VertexChannel : int32_t
{
    kVertexChannelVertex = 0,
    kVertexChannelNormal,
    kVertexChannelColor,
    kVertexChannelUV0,
    kVertexChannelUV1,
    kVertexChannelTangent,
    kVertexChannelCount
};

enum VertexChannelMask : uint32_t
{
    kVertexMaskVertex = 1u << kVertexChannelVertex,
    kVertexMaskNormal = 1u << kVertexChannelNormal,
    kVertexMaskColor = 1u << kVertexChannelColor,
    kVertexMaskUV0 = 1u << kVertexChannelUV0,
    kVertexMaskUV1 = 1u << kVertexChannelUV1,
    kVertexMaskTangent = 1u << kVertexChannelTangent,
    kVertexMaskAll = 63,
};

// Sets stream's mask and align, offset 0 and the stride of the channels in mask.
void SetStreamInfo(StreamInfo& stream, uint32_t mask, uint32_t align);

struct StreamLayout
{
    StreamInfo streams[kMaxVertexStreams];
};

// All six channels in stream 0, streams 1-3 empty; align 16 everywhere.
const StreamLayout& GetDefaultStreamLayout();

struct ChannelPlacement
{
    static constexpr uint32_t kAbsent = 0xFFFFFFFFu;
    uint32_t offset = kAbsent;
    uint32_t stride = 0;
    bool operator==(const ChannelPlacement& other) const { return offset == other.offset && stride == other.stride; }
};

// Copies the channels in mask of vertexCount vertices between two blocks of any placements.
void CopyChannels(const uint8_t* source, size_t vertexCount, const ChannelPlacement* sourcePlacements,
                  uint8_t* destination, const ChannelPlacement* destinationPlacements, uint32_t mask);

class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // The data size in bytes of the layout applied to channels and vertexCount (layout null: the
    // default layout); installs the applied streams and the stride sum, does not store the size.
    uint32_t UpdateStreams(const StreamInfo* layout, uint32_t channels, uint32_t vertexCount);
    void UpdateChannelPlacements(uint32_t channels, ChannelPlacement* placements) const;
    // The one way the vertex count, the channel set or the layout changes. Values of channels kept
    // and of vertices below both counts survive; new bytes are left unfilled.
    void Resize(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout = nullptr);
    void Swap(VertexData& other);

    bool HasChannel(int32_t channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetStrideSum() const { return m_StrideSum; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    const ChannelPlacement& GetPlacement(int32_t channel) const { return m_ChannelPlacements[channel]; }
    const ChannelPlacement* GetPlacements() const { return m_ChannelPlacements; }
    uint32_t GetChannelStride(int32_t channel) const { return m_ChannelPlacements[channel].stride; }
    uint8_t* GetDataBlock() { return m_DataBlock; }
    const uint8_t* GetDataBlock() const { return m_DataBlock; }
    // The channel's element of vertex 0, or null when the channel is absent.
    void* GetChannelPointer(int32_t channel)
    {
        return HasChannel(channel) ? m_DataBlock + m_ChannelPlacements[channel].offset : nullptr;
    }
    const void* GetChannelPointer(int32_t channel) const
    {
        return HasChannel(channel) ? m_DataBlock + m_ChannelPlacements[channel].offset : nullptr;
    }
    // True when every present channel lies in stream 0 (the layout every edit converts to).
    bool IsSingleStream() const;

    // Checks stored layout fields against the rules of the in-memory form; on failure fills
    // problem with "field: expected ..., found ..." and returns false.
    static bool CheckStoredLayout(uint32_t channels, uint32_t vertexCount, const StreamInfo* streams,
                                  uint32_t storedDataSize, std::string& problem);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }
    // The read pass with its refusal: stored layout fields that do not describe the stored bytes
    // leave the data empty and problem says which field, expected and found.
    bool Read(BinaryReader& reader, std::string& problem);

private:
    void FreeBlock();
    static uint8_t* AllocateBlock(uint32_t dataSize);

    StreamInfo m_Streams[kMaxVertexStreams];
    ChannelPlacement m_ChannelPlacements[kVertexChannelCount];
    uint32_t m_StrideSum = 0;
    uint8_t* m_DataBlock = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
};

// Transforms vertexCount interleaved vertices (every channel advancing by sourceStride; null
// pointers for absent channels) into densely packed destination vertices holding the given
// channels in channel order: positions as points, normals and tangent xyz by the 3x3 part (not
// renormalised), colour, uv0, uv1 and tangent w copied. The vector kernels serve the layouts
// they can; the plain routine every other.
void TransformVerticesStrided(const void* positions, const void* normals, const void* colors, const void* uv0,
                              const void* uv1, const void* tangents, void* destination, const Matrix4x4f& matrix,
                              size_t vertexCount, size_t sourceStride);
void TransformVerticesStridedPlain(const void* positions, const void* normals, const void* colors, const void* uv0,
                                   const void* uv1, const void* tangents, void* destination,
                                   const Matrix4x4f& matrix, size_t vertexCount, size_t sourceStride);
