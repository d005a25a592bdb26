#pragma once
// Vertex buffers of the OpenGL ES 1.1 device. GLESVBO keeps one mesh's interleaved vertices in
// memory and mirrors them in a GL array buffer (stream mode 0); its indices stay in the mesh's
// memory and are drawn from there, bounded by the size the mesh gave. DynamicGLESVBO draws its
// chunks from client memory. Both bind the fixed-function client arrays through one routine
// that keeps the enabled-array mask across draws, so only changes reach GL; mesh buffers record
// the binding of each directly wired assignment in a vertex array object when the extension
// is there.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/glescommon/QuadIndicesGLES.h"

enum : uint32_t
{
    // The quad index list of the dynamic buffer: 16380 quads of six indices (65520 vertices).
    kGLESMaxChunkQuads = 16380,
    kGLESMaxChunkVertices = kGLESMaxChunkQuads * 4,
};

// Enables and points the client arrays an assignment wants at the layout (the enabled-array
// mask is kept across draws); texture generation gets positions or normals on the units that
// need them.
void BindClientArraysGLES(const ChannelBindings& channels, const VertexBufferLayout& layout, int32_t stride,
                          uint32_t missingChannels);
// Unbinds any vertex array object and disables every client array the device may use.
void DisableAllClientArraysGLES();
// Bit 2 vertex, 4 colour, 8 normal, 32 << u the coordinates of unit u.
uint32_t GetEnabledArrayMaskGLES();

class GLESVBO : public VBO
{
public:
    GLESVBO() = default;
    ~GLESVBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    // Draws nothing (one error) when the offset and count run past the index data the mesh gave.
    void DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                 uint32_t triangleCount, uint32_t firstVertex, uint32_t vertexCount,
                 uint32_t missingChannels) override;
    void DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount, bool strip,
                           uint32_t triangleCount, uint32_t lowestVertex, uint32_t highestVertex,
                           uint32_t vertexCount, uint32_t missingChannels) override;
    void Recreate() override;
    bool MapVertexStream(VertexBufferLayout& outLayout) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override;
    int32_t GetVertexBufferSize() const override { return m_VertexSize; }
    void Cleanup() override;

    // Read back by tests.
    uint32_t GetBufferName() const { return m_Buffer; }
    size_t GetVertexArrayObjectCount() const { return m_VertexArrays.size(); }

private:
    void Draw(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount, bool strip,
              uint32_t triangleCount, uint32_t vertexCount, uint32_t missingChannels);
    void Upload();
    void DeleteVertexArrays();

    VertexBufferLayout m_Layout;
    // The same channels over the kept data, which mapping hands out: stream mode 0 draws through
    // offsets, where the first channel's offset 0 reads as an absent channel.
    VertexBufferLayout m_DataLayout;
    const uint16_t* m_IndexData = nullptr;
    int32_t m_IndexCount = 0;
    size_t m_IndexSize = 0;
    uint32_t m_Buffer = 0;
    int32_t m_VertexSize = 0;
    uint8_t* m_VertexData = nullptr;
    std::map<uint32_t, uint32_t> m_VertexArrays;
};

class DynamicGLESVBO : public DynamicVBO
{
public:
    DynamicGLESVBO();
    ~DynamicGLESVBO() override;

    // Refuses (false, with an error) a quad or strip chunk of more than 65520 vertices, which the
    // quad index list cannot draw.
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelBindings& channels, uint32_t triangleCount) override;

    size_t GetVertexCapacity() const { return m_VertexCapacity; }
    size_t GetIndexCapacity() const { return m_IndexCapacity; }

private:
    VertexBufferLayout m_ChunkLayout;
    std::vector<uint16_t> m_QuadIndices;
    uint8_t* m_VertexMemory = nullptr;
    size_t m_VertexCapacity = 0;
    uint8_t* m_IndexMemory = nullptr;
    size_t m_IndexCapacity = 0;
    int32_t m_RenderMode = 0;
};
