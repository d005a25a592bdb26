/*
 * Draws mesh and per-frame chunk vertices through the fixed-function client arrays of OpenGL ES
 * 1.1. A mesh buffer interleaves its channels into its own memory, uploads them in stream mode 0,
 * and then draws with either recorded vertex array objects or freshly set pointers. A chunk goes
 * through GetChunk, ReleaseChunk and DrawChunk in that order, and GL reads it straight from client
 * memory. Both paths share s_EnabledArrays, which describes the default vertex array object, so a
 * draw that binds another object has to put object 0 and the mask back. Draws also leave
 * GL_ARRAY_BUFFER at 0, so later client pointers are not taken as buffer offsets.
 */
#include "Runtime/GfxDevice/opengles/GLESVBO.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Indexed by source shader channel, in step with kChannelTypes below: entry 2, for instance, is
// four unsigned bytes, while the others are floats.
const GLint kChannelComponents[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
const GLenum kChannelTypes[kShaderChannelCount] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE,
                                                   GL_FLOAT, GL_FLOAT, GL_FLOAT};
enum : uint32_t
{
    kArrayVertex = 2,
    kArrayColor = 4,
    kArrayNormal = 8,
    kArrayTexCoord0 = 32,
};

// The arrays enabled in the default vertex array object, shared by all buffers. It has to match
// GL, because ApplyArray skips enable and disable calls on its word.
uint32_t s_EnabledArrays = 0;

GfxDeviceGLES& Device()
{
    return static_cast<GfxDeviceGLES&>(GetRealGfxDevice());
}

uint8_t* AllocateAligned(size_t bytes, size_t alignment)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 32 become 131 /
    // 32 * 32 = 128. A size of 0 asks for one alignment unit, so that a null result means failure.
    const size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    return static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded > 0 ? rounded : alignment));
}

// Grows a block to exactly bytes when it is smaller; its contents are not kept.
bool GrowBlock(uint8_t*& block, size_t& capacity, size_t bytes, size_t alignment)
{
    if (block != nullptr && capacity >= bytes)
        return true;
    // The old block is freed before the new one is allocated, so pointers handed out earlier die
    // here. On failure the block is null and the capacity 0, which makes the next call try again.
    std::free(block);
    block = AllocateAligned(bytes, alignment);
    capacity = block != nullptr ? bytes : 0;
    return block != nullptr;
}

int32_t TextureUnitCount()
{
    // Held to kGLESMaxTextureUnits even when the GPU reports more units, so the loops over units
    // and the array bits derived from them stay bounded.
    const int32_t units = GetGraphicsCaps().maxTexUnits;
    return units < kGLESMaxTextureUnits ? units : kGLESMaxTextureUnits;
}

// One client array: enabled and pointed when wanted, disabled when it no longer is.
void ApplyArray(GLenum array, uint32_t bit, uint32_t wanted, uint32_t enabled, int32_t channel,
                const VertexBufferLayout& layout, int32_t stride)
{
    // An unwanted array returns before layout.channels is read, since its channel may be negative.
    if ((wanted & bit) == 0)
    {
        if ((enabled & bit) != 0)
            GLES1.DisableClientState(array);
        return;
    }
    if ((enabled & bit) == 0)
        GLES1.EnableClientState(array);
    // The pointer is sent even when the array was already enabled, because buffer, layout and
    // stride change between draws. GL takes it as a byte offset if an array buffer is bound at
    // this moment, and as a memory address otherwise.
    const void* pointer = layout.channels[channel];
    switch (array)
    {
        case GL_VERTEX_ARRAY:
            GLES1.VertexPointer(kChannelComponents[channel], kChannelTypes[channel], stride, pointer);
            break;
        case GL_COLOR_ARRAY:
            GLES1.ColorPointer(kChannelComponents[channel], kChannelTypes[channel], stride, pointer);
            break;
        case GL_NORMAL_ARRAY:
            // glNormalPointer has no component count: normals are always three components.
            GLES1.NormalPointer(kChannelTypes[channel], stride, pointer);
            break;
        default:
            // Applies to the unit last chosen with ClientActiveTexture, so the caller selects the
            // unit first.
            GLES1.TexCoordPointer(kChannelComponents[channel], kChannelTypes[channel], stride, pointer);
            break;
    }
}

// Every unit in units reads three-component coordinates from the pointer (texture generation).
void FeedTexGenUnits(uint32_t units, const void* pointer, int32_t stride, uint32_t& mask)
{
    const int32_t count = TextureUnitCount();
    for (int32_t unit = 0; unit < count; ++unit)
    {
        if ((units & (1u << unit)) == 0)
            continue;
        const uint32_t bit = kArrayTexCoord0 << unit;
        GLES1.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        // The mask already holds the arrays enabled for this draw. A unit that also had mesh
        // coordinates stays enabled and just has its pointer replaced.
        if ((mask & bit) == 0)
            GLES1.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        GLES1.TexCoordPointer(3, GL_FLOAT, stride, pointer);
        mask |= bit;
    }
}
}

uint32_t GetEnabledArrayMaskGLES()
{
    return s_EnabledArrays;
}

void BindClientArraysGLES(const ChannelBindings& channels, const VertexBufferLayout& layout, int32_t stride,
                          uint32_t missingChannels)
{
    // Target bits of the assignment become array bits; a missing source removes its array.
    uint32_t wanted = 0;
    // An array is wanted when the assignment targets it and its source is not missing. With vertex
    // and colour targeted but colour missing, wanted ends as 2 rather than 6, and ApplyArray then
    // disables a colour array left on by an earlier draw.
    const uint32_t targets = channels.targetMap;
    if ((targets & (1u << kVertexCompVertex)) != 0 && (missingChannels & (1u << kShaderChannelVertex)) == 0)
        wanted |= kArrayVertex;
    if ((targets & (1u << kVertexCompColor)) != 0 && (missingChannels & (1u << kShaderChannelColor)) == 0)
        wanted |= kArrayColor;
    if ((targets & (1u << kVertexCompNormal)) != 0 && (missingChannels & (1u << kShaderChannelNormal)) == 0)
        wanted |= kArrayNormal;
    const int32_t units = TextureUnitCount();
    for (int32_t unit = 0; unit < units; ++unit)
    {
        const int32_t channel = channels.channels[kVertexCompTexCoord0 + unit];
        // The negative test also protects the shift by channel below.
        if (channel < 0 || (targets & (1u << (kVertexCompTexCoord0 + unit))) == 0)
            continue;
        if ((missingChannels & (1u << channel)) != 0)
            continue;
        wanted |= kArrayTexCoord0 << unit;
    }
    const uint32_t enabled = s_EnabledArrays;
    ApplyArray(GL_VERTEX_ARRAY, kArrayVertex, wanted, enabled, channels.channels[kVertexCompVertex], layout, stride);
    ApplyArray(GL_COLOR_ARRAY, kArrayColor, wanted, enabled, channels.channels[kVertexCompColor], layout, stride);
    ApplyArray(GL_NORMAL_ARRAY, kArrayNormal, wanted, enabled, channels.channels[kVertexCompNormal], layout, stride);
    for (int32_t unit = 0; unit < units; ++unit)
    {
        const uint32_t bit = kArrayTexCoord0 << unit;
        // A unit neither wanted now nor enabled before needs no call, not even the unit switch.
        // One that was enabled still has to be visited to be turned off.
        if (((wanted | enabled) & bit) == 0)
            continue;
        GLES1.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        ApplyArray(GL_TEXTURE_COORD_ARRAY, bit, wanted, enabled, channels.channels[kVertexCompTexCoord0 + unit],
                   layout, stride);
    }
    // Runs after the ordinary arrays so that generated coordinates override them. Normals come
    // second, so a unit present in both masks ends up reading normals.
    const GfxDeviceGLES& device = Device();
    if (device.GetPositionTexGenMask() != 0 && (channels.sourceMap & (1u << kShaderChannelVertex)) != 0)
        FeedTexGenUnits(device.GetPositionTexGenMask(), layout.channels[kShaderChannelVertex], stride, wanted);
    if (device.GetNormalTexGenMask() != 0 && (channels.sourceMap & (1u << kShaderChannelNormal)) != 0)
        FeedTexGenUnits(device.GetNormalTexGenMask(), layout.channels[kShaderChannelNormal], stride, wanted);
    // FeedTexGenUnits has added its bits to wanted, so the next draw without texture generation
    // disables those arrays again.
    s_EnabledArrays = wanted;
}

void DisableAllClientArraysGLES()
{
    // Client array enables belong to the bound vertex array object. Without going back to object 0
    // first, the calls below would change a mesh's recorded object and leave the default one as it
    // was.
    if (GetGraphicsCaps().gles11.hasVertexArrayObject && GLES1.BindVertexArrayOES != nullptr)
        GLES1.BindVertexArrayOES(0);
    // Sent without consulting s_EnabledArrays, so GL and the mask agree afterwards whatever state
    // came before.
    GLES1.DisableClientState(GL_VERTEX_ARRAY);
    GLES1.DisableClientState(GL_COLOR_ARRAY);
    GLES1.DisableClientState(GL_NORMAL_ARRAY);
    const int32_t units = TextureUnitCount();
    for (int32_t unit = 0; unit < units; ++unit)
    {
        GLES1.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLES1.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    s_EnabledArrays = 0;
}

// --- GLESVBO -------------------------------------------------------------------------------

GLESVBO::~GLESVBO()
{
    Cleanup();
}

void GLESVBO::Upload()
{
    // The buffer name is created once and reused by later uploads. If GL gives none, m_Buffer
    // stays 0, IsVertexBufferLost reports it and Draw does nothing.
    if (m_Buffer == 0)
        GLES1.GenBuffers(1, &m_Buffer);
    if (m_Buffer == 0)
        return;
    GLES1.BindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    GLES1.BufferData(GL_ARRAY_BUFFER, m_VertexSize, m_VertexData, GL_STATIC_DRAW);
    GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
    GfxDeviceStats& stats = Device().GetFrameStats();
    ++stats.vboUploads;
    stats.vboUploadBytes += static_cast<uint32_t>(m_VertexSize);
}

void GLESVBO::UpdateVertexData(const VertexBufferData& data)
{
    const int32_t size = static_cast<int32_t>(GetVertexDataSize(data));
    // Memory is reallocated only when the size changes; otherwise the new vertices overwrite the
    // old in place. Interleaving has to come before Upload, which sends this memory.
    if (size != m_VertexSize || m_VertexData == nullptr)
    {
        std::free(m_VertexData);
        m_VertexData = AllocateAligned(static_cast<size_t>(size), 32);
        m_VertexSize = size;
    }
    m_Stride = InterleaveVertexData(data, m_VertexData);
    // Stream mode 0 draws from the GL buffer (offsets), stream mode 1 from the kept data.
    m_DataLayout = ComputeInterleavedLayout(data, m_VertexData);
    m_Layout = m_StreamMode == kStreamModeNoAccess ? ComputeInterleavedLayout(data, nullptr) : m_DataLayout;
    if (m_StreamMode == kStreamModeNoAccess)
        Upload();
    // Recorded vertex array objects hold the pointers and stride of the previous layout, so they
    // are dropped and recorded again at the next draw.
    DeleteVertexArrays();
}

void GLESVBO::UpdateIndexData(const IndexBufferData& data)
{
    // Only the pointer is kept, so the mesh must keep its indices alive and in place until the
    // next update. m_IndexSize is the limit DrawVBO checks ranges against.
    m_IndexData = data.indices;
    m_IndexCount = data.count;
    m_IndexSize = GetIndexDataSize(data);
}

void GLESVBO::Draw(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount, bool strip,
                   uint32_t triangleCount, uint32_t vertexCount, uint32_t missingChannels)
{
    // Stream mode 0 without its GL buffer has only offsets, no memory to read from.
    if (m_VertexData == nullptr || IsVertexBufferLost())
        return;
    GfxDeviceGLES& device = Device();
    // While another vertex array object is bound, the default object's enables do not change, so
    // this saved mask is still right once object 0 is bound again.
    const uint32_t remembered = s_EnabledArrays;
    bool usedObject = false;
    bool bound = false;
    if (GetGraphicsCaps().gles11.hasVertexArrayObject && GLES1.BindVertexArrayOES != nullptr && m_Buffer != 0)
    {
        // Objects are looked up by source mask alone, which says nothing about texture generation
        // or remapped targets. Draws with either use the default object and set their pointers
        // each time.
        if (!device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny() &&
            channels.isDirectlyWired)
        {
            auto found = m_VertexArrays.find(channels.sourceMap);
            if (found != m_VertexArrays.end())
            {
                // The object already holds the enables, pointers and buffer, so a hit skips the
                // whole binding step.
                GLES1.BindVertexArrayOES(found->second);
                bound = true;
            }
            else
            {
                GLES1.BindVertexArrayOES(0);
                GLuint object = 0;
                GLES1.GenVertexArraysOES(1, &object);
                m_VertexArrays.emplace(channels.sourceMap, object);
                // A new object starts with every array disabled. Clearing the mask makes
                // BindClientArraysGLES issue all the enables it needs, and they are recorded in
                // the object bound next.
                s_EnabledArrays = 0;
                GLES1.BindVertexArrayOES(object);
            }
            usedObject = true;
        }
        else
            GLES1.BindVertexArrayOES(0);
    }
    if (!bound)
    {
        // Must come before the pointer calls, which capture the buffer bound at that time. In
        // stream mode 0 m_Layout holds offsets into it.
        GLES1.BindBuffer(GL_ARRAY_BUFFER, m_Buffer);
        BindClientArraysGLES(channels, m_Layout, m_Stride, missingChannels);
    }
    device.BeforeDrawCall(false);
    const uint64_t start = device.StartStatsTicks();
    // The indices are a client memory address, which GL accepts as such only while no element
    // array buffer is bound.
    GLES1.DrawElements(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                       indices);
    const uint64_t elapsed = device.StatsTicksSince(start);
    // A strip of 5 indices gives 3 primitives and a list of 12 gives 4. The test for 2 keeps a
    // shorter strip from wrapping the unsigned subtraction.
    const uint32_t primitives = strip ? (indexCount >= 2 ? indexCount - 2 : 0) : indexCount / 3;
    device.GetFrameStats().AddDrawCall(triangleCount, vertexCount, primitives, elapsed);
    if (usedObject)
    {
        GLES1.BindVertexArrayOES(0);
        s_EnabledArrays = remembered;
    }
    GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLESVBO::DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                      uint32_t triangleCount, uint32_t, uint32_t vertexCount, uint32_t missingChannels)
{
    if (m_IndexData == nullptr)
        return;
    // The indices are read from the mesh's memory: a range past what it gave is refused.
    if (!IsIndexRangeInside(firstIndexByte, indexCount, m_IndexSize))
        return;
    // firstIndexByte counts bytes, so it is added to a byte pointer: 12 starts at the seventh
    // 16-bit index.
    const uint16_t* indices =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(m_IndexData) + firstIndexByte);
    Draw(channels, indices, indexCount, strip, triangleCount, vertexCount, missingChannels);
}

void GLESVBO::DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount,
                                bool strip, uint32_t triangleCount, uint32_t, uint32_t, uint32_t vertexCount,
                                uint32_t missingChannels)
{
    if (indices == nullptr)
        return;
    Draw(channels, indices, indexCount, strip, triangleCount, vertexCount, missingChannels);
}

void GLESVBO::Recreate()
{
    // The names are forgotten without being deleted, so this is for when the GL objects are
    // already gone; with live ones they would leak. The vertices kept in memory make the new
    // upload possible without the mesh.
    m_Buffer = 0;
    m_VertexArrays.clear();
    if (m_StreamMode == kStreamModeNoAccess && m_VertexData != nullptr)
        Upload();
}

bool GLESVBO::MapVertexStream(VertexBufferLayout& outLayout)
{
    if (m_VertexData == nullptr)
        return false;
    GLES1.BindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    // Hands out the kept memory, not a mapping of the GL buffer, so writes reach GL only when
    // UnmapVertexStream uploads them.
    outLayout = m_DataLayout;
    m_IsMapped = 1;
    return true;
}

void GLESVBO::UnmapVertexStream()
{
    m_IsMapped = 0;
    if (m_Buffer != 0)
    {
        GLES1.BindBuffer(GL_ARRAY_BUFFER, m_Buffer);
        // Sends the whole block again. Buffer name, size and offsets stay the same, so recorded
        // vertex array objects remain valid.
        GLES1.BufferData(GL_ARRAY_BUFFER, m_VertexSize, m_VertexData, GL_STATIC_DRAW);
    }
    GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GLESVBO::IsVertexBufferLost() const
{
    // Other stream modes draw from the kept memory and so cannot lose their vertices.
    return m_StreamMode == kStreamModeNoAccess && m_Buffer == 0;
}

void GLESVBO::DeleteVertexArrays()
{
    if (GLES1.DeleteVertexArraysOES != nullptr)
        for (auto& [mask, object] : m_VertexArrays)
            GLES1.DeleteVertexArraysOES(1, &object);
    m_VertexArrays.clear();
}

void GLESVBO::Cleanup()
{
    // GL objects are deleted only while the function table is loaded; the memory is freed either
    // way. Everything released is reset, so the destructor can run this again after an explicit
    // call.
    if (GLES1.IsLoaded())
    {
        if (m_Buffer != 0)
            GLES1.DeleteBuffers(1, &m_Buffer);
        DeleteVertexArrays();
    }
    m_VertexArrays.clear();
    m_Buffer = 0;
    std::free(m_VertexData);
    m_VertexData = nullptr;
    m_VertexSize = 0;
}

// --- DynamicGLESVBO ------------------------------------------------------------------------

DynamicGLESVBO::DynamicGLESVBO()
{
    // Starting sizes in bytes; the index block holds 4048 16-bit indices. If either allocation
    // fails, GetChunk finds a null block and tries again.
    GrowBlock(m_VertexMemory, m_VertexCapacity, 32768, 32);
    GrowBlock(m_IndexMemory, m_IndexCapacity, 8096, 4);
}

DynamicGLESVBO::~DynamicGLESVBO()
{
    std::free(m_VertexMemory);
    std::free(m_IndexMemory);
}

bool DynamicGLESVBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                              void** outVertices, void** outIndices)
{
    // Quads draw through the 16380-quad index list; strips are held to the same count.
    if ((renderMode == 1 || renderMode == 2) && maxVertices > kGLESMaxChunkVertices)
    {
        // The limit keeps quad indices within 16 bits: 16380 * 4 = 65520 vertices, so the highest
        // index is 65519.
        ErrorString("Dynamic vertex buffer: a " + std::string(renderMode == 2 ? "quad" : "strip") + " chunk of " +
                    std::to_string(maxVertices) + " vertices is more than the " +
                    std::to_string(kGLESMaxChunkVertices) + " vertices (" + std::to_string(kGLESMaxChunkQuads) +
                    " quads) it can draw");
        return false;
    }
    m_LendedChunk = 1;
    m_RenderMode = renderMode;
    m_LastRenderMode = renderMode;
    m_LastChunkShaderChannelMask = channelMask;
    m_LastChunkStride = GetChunkStride(channelMask);
    // A request for 0 vertices still gets room for 8. The extra 4 bytes round a size that is a
    // multiple of 4 up to a multiple of 8: 3 vertices of 12 bytes take 36, then 40.
    size_t vertexBytes = static_cast<size_t>(maxVertices != 0 ? maxVertices : 8) * m_LastChunkStride;
    if (vertexBytes % 8 != 0)
        vertexBytes += 4;
    if (!GrowBlock(m_VertexMemory, m_VertexCapacity, vertexBytes, 32))
        return false;
    *outVertices = m_VertexMemory;
    // Stays null for modes 1 and 2, which draw without caller indices, and when no indices were
    // requested.
    if (outIndices != nullptr)
        *outIndices = nullptr;
    if ((renderMode == 0 || renderMode == 3) && maxIndices > 0)
    {
        if (!GrowBlock(m_IndexMemory, m_IndexCapacity, static_cast<size_t>(maxIndices) * 2, 4))
            return false;
        if (outIndices != nullptr)
            *outIndices = m_IndexMemory;
    }
    return true;
}

void DynamicGLESVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    // The layout holds addresses inside m_VertexMemory, which GetChunk may have moved, so it is
    // worked out anew for each accepted chunk.
    if (ReleaseChunkCounts(actualVertices, actualIndices, m_RenderMode))
        m_ChunkLayout = GetLastChunkLayout(m_VertexMemory);
}

void DynamicGLESVBO::DrawChunk(const ChannelBindings& channels, uint32_t triangleCount)
{
    if (m_LastChunkShaderChannelMask == 0)
        return;
    GfxDeviceGLES& device = Device();
    // The chunk layout holds memory addresses, which GL would read as offsets if a buffer were
    // bound.
    GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Channels the assignment reads but the chunk lacks are passed as missing: a source map of
    // 1101 against a chunk mask of 0101 leaves 1000, and that array is turned off.
    BindClientArraysGLES(channels, m_ChunkLayout, static_cast<int32_t>(m_LastChunkStride),
                         channels.sourceMap & ~m_LastChunkShaderChannelMask);
    device.BeforeDrawCall(false);
    const GLsizei vertices = static_cast<GLsizei>(m_LastChunkVertices);
    const GLsizei indexCount = static_cast<GLsizei>(m_LastChunkIndices);
    const uint64_t start = device.StartStatsTicks();
    switch (m_RenderMode)
    {
        case 0: GLES1.DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, m_IndexMemory); break;
        case 1: GLES1.DrawArrays(GL_TRIANGLE_STRIP, 0, vertices); break;
        case 2:
            // Built once at full length on the first quad chunk; smaller chunks draw a prefix of
            // it. Each quad's 4 vertices take 6 indices, so 8 vertices give 8 / 2 * 3 = 12.
            if (m_QuadIndices.empty())
                BuildQuadIndicesGLES(m_QuadIndices, kGLESMaxChunkQuads);
            GLES1.DrawElements(GL_TRIANGLES, vertices / 2 * 3, GL_UNSIGNED_SHORT, m_QuadIndices.data());
            break;
        case 3: GLES1.DrawElements(GL_TRIANGLE_STRIP, indexCount, GL_UNSIGNED_SHORT, m_IndexMemory); break;
        // An unknown mode draws nothing and is left out of the frame statistics.
        default: return;
    }
    const uint64_t elapsed = device.StatsTicksSince(start);
    device.GetFrameStats().AddDrawCall(triangleCount, m_LastChunkVertices, triangleCount, elapsed);
}
