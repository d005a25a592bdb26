#pragma once
// Vertex buffers of the OpenGL ES 2.0 device. GLES2VBO keeps one mesh's interleaved vertices in
// one GL array buffer (three used in turn for meshes rewritten every frame) and its indices in one
// element buffer, and caches the attribute set-up of each direct channel assignment in a vertex
// array object, left bound after the draw. DynamicGLES2VBO is the device's buffer for geometry made every frame: its chunks
// live in client memory and are drawn with client-side pointers; quads go through one shared
// index buffer. Channels reach the generic attributes of the program: position 0, colour 1
// (normalised), normal 2, texture coordinates of units 0-7 at 3-10.

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

class GfxDeviceGLES20;

enum : uint32_t
{
    // The shared quad index list: 16380 quads of six indices (65520 vertices).
    kGLES20MaxChunkQuads = 16380,
    // The most vertices a chunk of quads or of a strip without indices holds.
    kGLES20MaxChunkVertices = kGLES20MaxChunkQuads * 4,
};

// Points the program's attributes at the channels an assignment wants (the enabled-attribute
// mask is kept across draws, so only changes reach GL); fixed-function texture generation gets
// positions or normals on the units that need them.
// ARRAYBUFFER is the array buffer bound for the layout's pointers (0: they point at client memory,
// and a pointer the default vertex array already holds is not sent again).
void BindChannelsGLES20(const ChannelBindings& channels, const VertexBufferLayout& layout, int32_t stride,
                        uint32_t missingChannels, GLuint arrayBuffer);
// Unbinds any vertex array object and disables every attribute array the device may use.
void DisableAllAttributesGLES20();
// The vertex array object binding: a mesh's object stays bound after its draw, so that the next
// draw of the same mesh binds nothing. Whatever sets attribute arrays or the element buffer binding
// outside an object of its own unbinds first (the binding would change the bound object).
void BindVertexArrayGLES20(GLuint object);
// Binds the default vertex array (0) when objects are in use and another one is bound.
void UnbindVertexArrayGLES20();
// The binding is unknown (a new context, or GL calls made past the device): the next bind is sent,
// and the next attribute pointers.
void ForgetVertexArrayBindingGLES20();
// Attribute pointers were set past BindChannelsGLES20: the next ones are sent.
void ForgetAttributePointersGLES20();
// The object bound through BindVertexArrayGLES20; read back by tests.
GLuint GetBoundVertexArrayGLES20();
// The enabled-attribute mask, in target bits (bit 1 position, 2 colour, 3 normal, 5-12 units).
uint32_t GetEnabledAttributeMaskGLES20();
// After every attribute array was disabled by other means (the device's state reset).
void ResetEnabledAttributeMaskGLES20();

class GLES2VBO : public VBO
{
public:
    GLES2VBO();
    ~GLES2VBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                 uint32_t triangleCount, uint32_t firstVertex, uint32_t vertexCount,
                 uint32_t missingChannels) override;
    void DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount, bool strip,
                           uint32_t triangleCount, uint32_t lowestVertex, uint32_t highestVertex,
                           uint32_t vertexCount, uint32_t missingChannels) override;
    void Recreate() override;
    // Only buffers in stream mode 1 can be mapped; false for the others and when mapping fails.
    bool MapVertexStream(VertexBufferLayout& outLayout) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override;
    int32_t GetVertexBufferSize() const override;
    void Cleanup() override;

    // Read back by tests.
    uint32_t GetCurrentBufferName() const { return m_VertexBuffers[m_CurrentBuffer]; }
    int32_t GetCurrentBufferIndex() const { return m_CurrentBuffer; }
    size_t GetVertexArrayObjectCount() const;
    bool UsesVertexArrayObjects() const { return m_UseVertexArrayObjects; }

private:
    void Draw(const ChannelBindings& channels, GLuint indexBuffer, const void* indices, uint32_t indexCount,
              bool strip, uint32_t triangleCount, uint32_t vertexCount, uint32_t missingChannels,
              std::map<uint32_t, GLuint>* cache);
    void CreateVertexBuffers(int count);
    void UploadVertexBuffers(bool respecify);
    void EmptyCaches();

    VertexBufferLayout m_Layout;
    GLuint m_VertexBuffers[3] = {0, 0, 0};
    int32_t m_CurrentBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLenum m_Usage = GL_STATIC_DRAW;
    uint8_t* m_VertexCopy = nullptr;
    int32_t m_VertexSize = 0;
    const uint16_t* m_IndexData = nullptr;
    int32_t m_IndexCount = 0;
    int32_t m_IndexSize = 0;
    std::map<uint32_t, GLuint> m_Caches[3];
    // The object each cache handed out last and the source map it serves (object 0: none).
    uint32_t m_LastSourceMaps[3] = {0, 0, 0};
    GLuint m_LastObjects[3] = {0, 0, 0};
    bool m_UseVertexArrayObjects = true;
};

class DynamicGLES2VBO : public DynamicVBO
{
public:
    DynamicGLES2VBO();
    ~DynamicGLES2VBO() override;

    // Refuses (false, with an error) a quad chunk of more than 16380 quads, which the shared quad
    // index list cannot draw.
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelBindings& channels, uint32_t triangleCount) override;
    void Recreate() override;

    // The chunk memory for a target (GL_ARRAY_BUFFER vertices, GL_ELEMENT_ARRAY_BUFFER indices),
    // grown to at least bytes; its old contents are not kept when it grows.
    void* GetChunkMemory(GLenum target, size_t bytes);

    // The vertex bytes the last GetChunk reserved.
    size_t GetLastChunkVertexBytes() const { return m_LastVertexBytes; }
    size_t GetVertexCapacity() const { return m_VertexCapacity; }
    size_t GetIndexCapacity() const { return m_IndexCapacity; }
    GLuint GetQuadIndexBuffer() const { return m_QuadIndexBuffer; }

private:
    VertexBufferLayout m_ChunkLayout;
    int32_t m_RenderMode = 0;
    size_t m_LastVertexBytes = 0;
    uint8_t* m_VertexMemory = nullptr;
    size_t m_VertexCapacity = 0;
    uint8_t* m_IndexMemory = nullptr;
    size_t m_IndexCapacity = 0;
    uint16_t* m_QuadIndices = nullptr;
    GLuint m_QuadIndexBuffer = 0;
};
