/*
 * Draws meshes and dynamically built geometry on ES 2.0. GLES2VBO interleaves a mesh into a CPU
 * copy, sends it to one GL buffer, or three when streaming, and draws through cached vertex array
 * objects where it can; otherwise BindChannelsGLES20 sets up the arrays. DynamicGLES2VBO lends
 * client memory in GetChunk, takes the final counts in ReleaseChunk and draws in DrawChunk, in
 * that order. Both rely on file-wide records of the bound vertex array object and of the default
 * array's enabled attributes and client pointers, which must be reset when GL state changes behind
 * them.
 */
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The 32 leading bytes of a mesh buffer carry nothing; the vertices start after them.
constexpr int32_t kVertexDataOffset = 32;

// Indexed by shader channel, in step with kChannelTypes below. The four unsigned bytes are the
// colour channel, which BindChannelsGLES20 has GL scale to 0..1 when it feeds the colour target.
const GLint kChannelComponents[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
const GLenum kChannelTypes[kShaderChannelCount] = {GL_FLOAT, GL_FLOAT, GL_UNSIGNED_BYTE,
                                                   GL_FLOAT, GL_FLOAT, GL_FLOAT};

// The enabled arrays of the default vertex array (objects keep their own).
uint32_t s_EnabledAttributes = 0;

// Matches no object name in use, so the next BindVertexArrayGLES20 reaches GL instead of being
// skipped as already bound.
constexpr GLuint kUnknownVertexArray = ~0u;
GLuint s_BoundVertexArray = kUnknownVertexArray;

// What each attribute of the default vertex array was last pointed at, when that was client memory
// (no array buffer bound): a draw from the same memory with the same layout, as every dynamic batch
// of a frame is, sets no pointer again. Pointers into buffers are never kept (a deleted buffer's
// name may come back for another buffer).
struct ClientPointer
{
    bool known = false;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};
// Attributes from 16 up are not remembered; SetAttributePointer sets them on each call.
constexpr GLuint kKeptPointers = 16;
ClientPointer s_ClientPointers[kKeptPointers];

// The capability flag alone is not enough: the entry point must have been loaded too, since it is
// called through a pointer.
bool VertexArraysSupported()
{
    return GetGraphicsCaps().gles20.hasVertexArrayObject && GLES2.BindVertexArrayOES != nullptr;
}

// glVertexAttribPointer, left out when the default vertex array's attribute already points at the
// same client memory the same way.
void SetAttributePointer(GLuint attribute, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                         const void* pointer, GLuint arrayBuffer)
{
    // An unknown binding counts as the default array only where vertex array objects do not exist.
    // Otherwise some object might be bound, and its pointers must not be mixed up with the ones
    // remembered here.
    const bool defaultArray = s_BoundVertexArray == 0 || (s_BoundVertexArray == kUnknownVertexArray && !VertexArraysSupported());
    if (!defaultArray || attribute >= kKeptPointers)
    {
        GLES2.VertexAttribPointer(attribute, size, type, normalized, stride, pointer);
        return;
    }
    ClientPointer& kept = s_ClientPointers[attribute];
    if (arrayBuffer == 0 && kept.known && kept.size == size && kept.type == type && kept.normalized == normalized &&
        kept.stride == stride && kept.pointer == pointer)
        return;
    GLES2.VertexAttribPointer(attribute, size, type, normalized, stride, pointer);
    // The record is dropped first, so that after a pointer into a buffer no old client pointer
    // seems current. Without this, a return to the earlier client memory would be skipped and the
    // draw would read from the buffer.
    kept = ClientPointer();
    if (arrayBuffer == 0)
        kept = ClientPointer{true, size, type, normalized, stride, pointer};
}

GfxDeviceGLES20& Device()
{
    // The cast is unchecked: this code may run only while the real device is the ES 2.0 one.
    return static_cast<GfxDeviceGLES20&>(GetRealGfxDevice());
}

// The attribute of a target: 1 position -> 0, 2 colour -> 1, 3 normal -> 2, 5-12 -> 3-10;
// -1 for targets without one.
GLint AttributeOfTarget(int32_t target)
{
    switch (target)
    {
        case kVertexCompVertex: return 0;
        case kVertexCompColor: return 1;
        case kVertexCompNormal: return 2;
        default:
            // Texture coordinate targets follow the three fixed attributes: target 5 gives 5 - 2 =
            // 3 and target 12 gives 10.
            return target >= kVertexCompTexCoord0 && target <= kVertexCompTexCoord7 ? target - 2 : -1;
    }
}

// The targets that have an attribute. Target 4 is left out, so AttributeOfTarget does not return
// -1 for an entry of this list.
const int32_t kTargetOrder[] = {kVertexCompVertex, kVertexCompColor, kVertexCompNormal, 5, 6, 7, 8, 9, 10, 11, 12};

uint8_t* AllocateAligned(size_t bytes)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 33 bytes become 64. Zero
    // bytes become 32, so even an empty request gets a block. The result is released with
    // std::free.
    const size_t rounded = (bytes + 31) / 32 * 32;
    return static_cast<uint8_t*>(std::aligned_alloc(32, rounded > 0 ? rounded : 32));
}

// Returns the block, replaced by a larger one when it is too small. The old contents are not
// carried over and pointers into the old block become invalid, so callers must fill the memory
// again after asking for it.
void* GrowBlock(uint8_t*& block, size_t& capacity, size_t bytes)
{
    if (capacity < bytes || block == nullptr)
    {
        std::free(block);
        block = AllocateAligned(bytes);
        capacity = bytes;
    }
    return block;
}

size_t RoundUp1024(size_t bytes)
{
    // For example, 1 gives 1024, 1024 stays as it is and 1025 gives 2048.
    return (bytes + 1023) / 1024 * 1024;
}

// Every unit i in bits gets attribute 3 + i pointed at the channel (three floats).
void FeedTexGenUnits(uint32_t units, const uint8_t* pointer, int32_t stride, GLuint arrayBuffer, uint32_t& mask)
{
    const GLint maxAttributes = GetGraphicsCaps().gles20.maxAttributes;
    for (int unit = 0; unit < kGLES20MaxTextureUnits; ++unit)
    {
        if ((units & (1u << unit)) == 0 || 3 + unit >= maxAttributes)
            continue;
        // The mask is kept by target while GL counts attributes: unit 2 is bit 7 (target 5 + 2)
        // but attribute 5. An array already enabled in this pass is not enabled again, though its
        // pointer is replaced.
        const uint32_t bit = 1u << (kVertexCompTexCoord0 + unit);
        if ((mask & bit) == 0)
            GLES2.EnableVertexAttribArray(static_cast<GLuint>(3 + unit));
        SetAttributePointer(static_cast<GLuint>(3 + unit), 3, GL_FLOAT, GL_FALSE, stride, pointer, arrayBuffer);
        mask |= bit;
    }
}
}

void BindVertexArrayGLES20(GLuint object)
{
    // Skipping a repeated bind is only right while s_BoundVertexArray matches GL. Callers check
    // first that vertex array objects are supported, as the entry point is called without a test.
    if (s_BoundVertexArray == object)
        return;
    GLES2.BindVertexArrayOES(object);
    s_BoundVertexArray = object;
}

void UnbindVertexArrayGLES20()
{
    if (VertexArraysSupported())
        BindVertexArrayGLES20(0);
}

void ForgetVertexArrayBindingGLES20()
{
    // Object names and pointers of the earlier state mean nothing any more. If they were kept, a
    // needed bind or pointer call could be skipped because a new value happens to equal an old
    // one.
    s_BoundVertexArray = kUnknownVertexArray;
    ForgetAttributePointersGLES20();
}

void ForgetAttributePointersGLES20()
{
    for (ClientPointer& kept : s_ClientPointers)
        kept = ClientPointer();
}

GLuint GetBoundVertexArrayGLES20()
{
    return s_BoundVertexArray;
}

uint32_t GetEnabledAttributeMaskGLES20()
{
    return s_EnabledAttributes;
}

void ResetEnabledAttributeMaskGLES20()
{
    s_EnabledAttributes = 0;
}

// Points the attributes of the currently bound vertex array at the channels and enables exactly
// those it fed. The layout holds offsets when arrayBuffer is a buffer, and client addresses when
// it is 0; the caller must have bound that same buffer. s_EnabledAttributes must describe the
// bound array on entry, because only differences from it are sent to GL.
void BindChannelsGLES20(const ChannelBindings& channels, const VertexBufferLayout& layout, int32_t stride,
                        uint32_t missingChannels, GLuint arrayBuffer)
{
    uint32_t wanted = channels.targetMap;
    // Pairs a channel the vertex data lacks with the target of the same meaning, which is then not
    // fed: missing normals clear bit 3 of the wanted targets.
    const uint32_t removals[][2] = {{1u << kShaderChannelVertex, kVertexCompVertex},
                                    {1u << kShaderChannelColor, kVertexCompColor},
                                    {1u << kShaderChannelNormal, kVertexCompNormal},
                                    {1u << kShaderChannelTexCoord0, kVertexCompTexCoord0},
                                    {1u << kShaderChannelTexCoord1, kVertexCompTexCoord0 + 1}};
    for (const auto& [channelBit, target] : removals)
        if ((missingChannels & channelBit) != 0)
            wanted &= ~(1u << target);

    const GLint maxAttributes = GetGraphicsCaps().gles20.maxAttributes;
    uint32_t enabled = s_EnabledAttributes;
    uint32_t result = 0;
    for (int32_t target : kTargetOrder)
    {
        const uint32_t bit = 1u << target;
        const GLint attribute = AttributeOfTarget(target);
        const int32_t channel = channels.channels[target];
        // A negative channel means the target is not wired. Attributes the GPU does not have are
        // left alone here and in the disabling branch below.
        const bool usable = attribute < maxAttributes && channel >= 0 && channel < kShaderChannelCount;
        if ((wanted & bit) != 0 && usable)
        {
            if ((enabled & bit) == 0)
                GLES2.EnableVertexAttribArray(static_cast<GLuint>(attribute));
            SetAttributePointer(static_cast<GLuint>(attribute), kChannelComponents[channel], kChannelTypes[channel],
                                target == kVertexCompColor ? GL_TRUE : GL_FALSE, stride, layout.channels[channel],
                                arrayBuffer);
            result |= bit;
        }
        else if ((enabled & bit) != 0 && attribute < maxAttributes)
        {
            // An array left enabled from an earlier draw would still be fetched through its old
            // pointer, which may lead to memory or a buffer that is gone.
            GLES2.DisableVertexAttribArray(static_cast<GLuint>(attribute));
        }
    }

    // Generated coordinates come from the position or normal, so the units concerned read that
    // channel through their texture coordinate attribute. This has to follow the loop above, since
    // it replaces any pointer the loop set for the same unit and enables again what the loop
    // disabled.
    const GfxDeviceGLES20& device = Device();
    if (device.IsPositionRequiredForTexGenAny() && (channels.sourceMap & (1u << kShaderChannelVertex)) != 0)
        FeedTexGenUnits(device.GetState().positionTexGen, layout.channels[kShaderChannelVertex], stride, arrayBuffer,
                        result);
    if (device.IsNormalRequiredForTexGenAny() && (channels.sourceMap & (1u << kShaderChannelNormal)) != 0)
        FeedTexGenUnits(device.GetState().normalTexGen, layout.channels[kShaderChannelNormal], stride, arrayBuffer,
                        result);
    // Includes the units fed for generation, so the next call disables them when they are no
    // longer wanted.
    s_EnabledAttributes = result;
}

void DisableAllAttributesGLES20()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Enable flags belong to the bound vertex array object, so the default array has to be bound
    // before its arrays are disabled.
    UnbindVertexArrayGLES20();
    GLES2.DisableVertexAttribArray(0);
    GLES2.DisableVertexAttribArray(2);
    GLES2.DisableVertexAttribArray(1);
    for (int unit = 0; unit < caps.maxTexUnits && unit < kGLES20MaxTextureUnits; ++unit)
        if (3 + unit < caps.gles20.maxAttributes)
            GLES2.DisableVertexAttribArray(static_cast<GLuint>(3 + unit));
    // The remembered client pointers may stay: disabling an array does not change where it points.
    s_EnabledAttributes = 0;
}

// --- GLES2VBO ------------------------------------------------------------------------------

GLES2VBO::GLES2VBO() = default;

GLES2VBO::~GLES2VBO()
{
    // Cleanup does nothing once GL is unloaded, so the CPU copy is freed here in either case. The
    // index array is not freed, because m_IndexData only refers to the caller's memory.
    Cleanup();
    std::free(m_VertexCopy);
    m_VertexCopy = nullptr;
}

size_t GLES2VBO::GetVertexArrayObjectCount() const
{
    return m_Caches[0].size() + m_Caches[1].size() + m_Caches[2].size();
}

void GLES2VBO::CreateVertexBuffers(int count)
{
    // Existing names are kept, so a mesh going from one buffer to three gets only the two it
    // lacks.
    for (int i = 0; i < count; ++i)
        if (m_VertexBuffers[i] == 0)
            GLES2.GenBuffers(1, &m_VertexBuffers[i]);
}

void GLES2VBO::UploadVertexBuffers(bool respecify)
{
    // Sends the same bytes to each buffer that exists, so a streaming mesh of 1000 bytes counts as
    // three uploads and 3000 bytes. The last buffer stays bound; callers unbind it.
    GfxDeviceStats& stats = Device().GetFrameStats();
    for (GLuint buffer : m_VertexBuffers)
    {
        if (buffer == 0)
            continue;
        GLES2.BindBuffer(GL_ARRAY_BUFFER, buffer);
        // glBufferData creates the storage, which a new buffer or a changed size needs.
        // glBufferSubData reuses it and is only valid while the data fits in the existing storage.
        if (respecify)
            GLES2.BufferData(GL_ARRAY_BUFFER, m_VertexSize, m_VertexCopy, m_Usage);
        else
            GLES2.BufferSubData(GL_ARRAY_BUFFER, 0, m_VertexSize, m_VertexCopy);
        ++stats.vboUploads;
        stats.vboUploadBytes += static_cast<uint32_t>(m_VertexSize);
    }
}

// Rebuilds the CPU copy and the layout, then brings the number of GL buffers in line with the
// stream mode: three for streaming, one otherwise. With a stride of 24, 100 vertices give 32 +
// 2400 = 2432 bytes.
void GLES2VBO::UpdateVertexData(const VertexBufferData& data)
{
    const bool streaming = m_StreamMode == kStreamModeWritePersist;
    m_Usage = streaming ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const int32_t newSize = static_cast<int32_t>(GetVertexDataSize(data)) + kVertexDataOffset;
    std::free(m_VertexCopy);
    m_VertexCopy = AllocateAligned(static_cast<size_t>(newSize));
    std::memset(m_VertexCopy, 0, kVertexDataOffset);
    m_Stride = InterleaveVertexData(data, m_VertexCopy + kVertexDataOffset);
    // The base is an offset and not an address, as the vertices are read from a bound buffer.
    // Starting at 32 also keeps the first channel's entry from being null, which MapVertexStream
    // takes to mean that there is no such channel.
    m_Layout = ComputeInterleavedLayout(data, reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(kVertexDataOffset)));

    bool respecify = false;
    if (m_VertexBuffers[0] == 0)
    {
        CreateVertexBuffers(streaming ? 3 : 1);
        respecify = true;
    }
    else
    {
        respecify = newSize != m_VertexSize;
        if (streaming && m_VertexBuffers[1] == 0)
        {
            CreateVertexBuffers(3);
            // The two added buffers have no storage yet, so a sub-data upload to them would fail
            // even though the size is unchanged.
            respecify = true;
        }
        else if (!streaming && m_VertexBuffers[1] != 0)
        {
            GLES2.DeleteBuffers(2, &m_VertexBuffers[1]);
            m_VertexBuffers[1] = m_VertexBuffers[2] = 0;
        }
    }
    m_VertexSize = newSize;
    UploadVertexBuffers(respecify);
    // The buffers now hold the same data, so the cycle can start again at the first.
    m_CurrentBuffer = 0;
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Cached objects recorded the old stride and offsets, and possibly buffers deleted above. The
    // next draw makes new ones.
    EmptyCaches();
}

void GLES2VBO::UpdateIndexData(const IndexBufferData& data)
{
    if (m_IndexBuffer == 0)
        GLES2.GenBuffers(1, &m_IndexBuffer);
    m_IndexSize = static_cast<int32_t>(GetIndexDataSize(data));
    // Only the pointer is kept. The caller's array must stay valid, since DrawVBO may draw from it
    // and Recreate uploads it again.
    m_IndexData = data.indices;
    m_IndexCount = data.count;
    // The element buffer binding belongs to the bound vertex array object.
    UnbindVertexArrayGLES20();
    GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    GLES2.BufferData(GL_ELEMENT_ARRAY_BUFFER, m_IndexSize, m_IndexData, GL_STATIC_DRAW);
    GfxDeviceStats& stats = Device().GetFrameStats();
    ++stats.ibUploads;
    stats.ibUploadBytes += static_cast<uint32_t>(m_IndexSize);
}

// Common end of the mesh draws. With an index buffer, indices is a byte offset into it; with
// indexBuffer 0 it is a client address. A null cache means drawing through the default vertex
// array.
void GLES2VBO::Draw(const ChannelBindings& channels, GLuint indexBuffer, const void* indices, uint32_t indexCount,
                    bool strip, uint32_t triangleCount, uint32_t vertexCount, uint32_t missingChannels,
                    std::map<uint32_t, GLuint>* cache)
{
    const GLuint vertexBuffer = m_VertexBuffers[m_CurrentBuffer];
    // Without vertex data (never given, or lost with the context) the layout's offsets would be
    // read as client memory addresses: nothing is drawn.
    if (vertexBuffer == 0 || (indices == nullptr && indexBuffer == 0))
        return;
    GfxDeviceGLES20& device = Device();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A new object's setup overwrites the mask with its own arrays, so the default array's mask is
    // put back at the end.
    const uint32_t remembered = s_EnabledAttributes;
    const bool hasColors = channels.channels[kVertexCompColor] == kShaderChannelColor;
    bool boundObject = false;
    bool bound = false;
    // The cache key is the source mask alone, so an object is used only when nothing else decides
    // the arrays: the channels are wired directly to their targets, and no unit takes generated
    // coordinates, which depend on device state.
    if (caps.gles20.hasVertexArrayObject && GLES2.BindVertexArrayOES != nullptr && cache != nullptr &&
        vertexBuffer != 0 && !device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny() &&
        channels.isDirectlyWired)
    {
        // A mesh is drawn again and again with one assignment: the object last used from this
        // cache is checked first, which spares the draw a walk to the map's node.
        const size_t slot = static_cast<size_t>(cache - m_Caches);
        GLuint object = m_LastObjects[slot];
        if (object == 0 || m_LastSourceMaps[slot] != channels.sourceMap)
        {
            auto found = cache->find(channels.sourceMap);
            object = found != cache->end() ? found->second : 0;
        }
        if (object != 0)
        {
            // The object holds the attribute arrays and the element buffer it was made with (the
            // index buffer keeps its name for the mesh's life; nothing rebinds it inside the object).
            BindVertexArrayGLES20(object);
            device.SetVertexDataHasColors(hasColors);
            boundObject = bound = true;
        }
        else
        {
            GLES2.GenVertexArraysOES(1, &object);
            cache->emplace(channels.sourceMap, object);
            BindVertexArrayGLES20(object);
            // A new object starts with its arrays disabled. With the default array's mask left in
            // place, BindChannelsGLES20 would skip enabling some of them.
            s_EnabledAttributes = 0;
            boundObject = true;
        }
        m_LastSourceMaps[slot] = channels.sourceMap;
        m_LastObjects[slot] = object;
    }
    if (!boundObject)
        UnbindVertexArrayGLES20();
    if (!bound)
    {
        // The device is told about colours before PrepareDraw, which follows on both the cached
        // and the uncached path.
        device.SetVertexDataHasColors(hasColors);
        GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        GLES2.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        // With a new object bound, these pointers and the element buffer are recorded in it, so
        // later draws with the same mask skip this block.
        BindChannelsGLES20(channels, m_Layout, m_Stride, missingChannels, vertexBuffer);
    }
    if (device.PrepareDraw())
    {
        const uint64_t start = device.StartStatsTicks();
        GLES2.DrawElements(strip ? GL_TRIANGLE_STRIP : GL_TRIANGLES, static_cast<GLsizei>(indexCount),
                           GL_UNSIGNED_SHORT, indices);
        const uint64_t elapsed = device.StatsTicksSince(start);
        // A strip of 10 indices holds 8 triangles and a list of 12 holds 4. The test keeps a strip
        // of 0 or 1 indices from wrapping round to a huge unsigned count.
        const uint32_t listTriangles = strip ? (indexCount >= 2 ? indexCount - 2 : 0) : indexCount / 3;
        device.GetFrameStats().AddDrawCall(triangleCount, vertexCount, listTriangles, elapsed);
    }
    // The object stays bound for the next draw; the mask goes on describing the default array.
    if (boundObject)
        s_EnabledAttributes = remembered;
}

void GLES2VBO::DrawVBO(const ChannelBindings& channels, uint32_t firstIndexByte, uint32_t indexCount, bool strip,
                       uint32_t triangleCount, uint32_t, uint32_t vertexCount, uint32_t missingChannels)
{
    // From the index buffer or from the mesh's memory: either holds the mesh's indices only, and a
    // range past them is refused.
    if (!IsIndexRangeInside(firstIndexByte, indexCount, static_cast<uint64_t>(std::max(m_IndexSize, 0))))
        return;
    std::map<uint32_t, GLuint>* cache = nullptr;
    // An object remembers its element buffer, so draws with an index buffer, from the kept array
    // and with custom indices use separate caches. An object from one would otherwise bring the
    // wrong element binding to another.
    if (m_UseVertexArrayObjects)
        cache = m_IndexBuffer != 0 ? &m_Caches[0] : &m_Caches[1];
    // With an index buffer bound, GL takes this pointer as a byte offset: starting at index 6
    // means firstIndexByte 12.
    const void* indices = reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndexByte));
    if (m_IndexBuffer == 0)
    {
        // No index buffer: the kept index array is drawn from memory.
        if (m_IndexData == nullptr)
            return;
        indices = reinterpret_cast<const uint8_t*>(m_IndexData) + firstIndexByte;
    }
    Draw(channels, m_IndexBuffer, indices, indexCount, strip, triangleCount, vertexCount, missingChannels, cache);
}

void GLES2VBO::DrawCustomIndexed(const ChannelBindings& channels, const uint16_t* indices, uint32_t indexCount,
                                 bool strip, uint32_t triangleCount, uint32_t, uint32_t, uint32_t vertexCount,
                                 uint32_t missingChannels)
{
    // Index buffer 0 makes GL read the indices from the caller's memory. The index pointer is not
    // part of a vertex array object, so one cached object serves different index lists.
    Draw(channels, 0, indices, indexCount, strip, triangleCount, vertexCount, missingChannels,
         m_UseVertexArrayObjects ? &m_Caches[2] : nullptr);
}

// Lends memory for rewriting the vertices, either the next GL buffer mapped or the CPU copy, and
// fills outLayout with addresses into it. UnmapVertexStream must follow before the mesh is drawn.
bool GLES2VBO::MapVertexStream(VertexBufferLayout& outLayout)
{
    // Only a buffer in stream mode 1 has the three GL buffers that mapping cycles through.
    if (m_StreamMode != kStreamModeWritePersist || m_VertexBuffers[0] == 0)
        return false;
    // Goes 0, 1, 2, 0, so writing does not touch the buffer drawn last, which the GPU may still be
    // reading.
    const int32_t next = (m_CurrentBuffer + 1) % 3;
    // Cached objects point into the buffer they were made with. Once the current buffer moves,
    // they would draw old vertices, so this mesh draws without them from then on.
    if (next != m_CurrentBuffer)
        m_UseVertexArrayObjects = false;
    m_CurrentBuffer = next;
    GLES2.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentBuffer]);
    uint8_t* base = nullptr;
    if (GetGraphicsCaps().gles20.hasMapbuffer && GLES2.MapBufferOES != nullptr)
    {
        void* mapped = GLES2.MapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
        if (mapped == nullptr)
            return false;
        base = static_cast<uint8_t*>(mapped);
        // Later uploads go through mapping only.
        std::free(m_VertexCopy);
        // Without the copy, Recreate cannot restore the vertices after a lost context;
        // IsVertexBufferLost then returns true until UpdateVertexData supplies them.
        m_VertexCopy = nullptr;
    }
    else
    {
        if (m_VertexCopy == nullptr)
            return false;
        base = m_VertexCopy;
    }
    // The layout's offsets already include the 32 leading bytes: a channel after a three-float
    // position has offset 32 + 12 = 44 and comes out at base + 44. Absent channels stay null.
    for (int c = 0; c < kShaderChannelCount; ++c)
        outLayout.channels[c] = m_Layout.channels[c] != nullptr ? base + reinterpret_cast<uintptr_t>(m_Layout.channels[c]) : nullptr;
    outLayout.stride = m_Layout.stride;
    m_IsMapped = 1;
    return true;
}

void GLES2VBO::UnmapVertexStream()
{
    m_IsMapped = 0;
    const GLuint buffer = m_VertexBuffers[m_CurrentBuffer];
    if (buffer == 0)
        return;
    // Unmapping acts on the bound buffer, and another may have been bound since mapping. Without
    // mapping support, the edited CPU copy is uploaded here instead.
    GLES2.BindBuffer(GL_ARRAY_BUFFER, buffer);
    if (GetGraphicsCaps().gles20.hasMapbuffer && GLES2.UnmapBufferOES != nullptr)
        GLES2.UnmapBufferOES(GL_ARRAY_BUFFER);
    else if (m_VertexCopy != nullptr)
        GLES2.BufferSubData(GL_ARRAY_BUFFER, 0, m_VertexSize, m_VertexCopy);
    // Left bound, the buffer would make a later client memory pointer be taken as an offset into
    // it.
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GLES2VBO::IsVertexBufferLost() const
{
    return m_VertexBuffers[m_CurrentBuffer] == 0;
}

int32_t GLES2VBO::GetVertexBufferSize() const
{
    // Counts the vertices once, though a streaming mesh keeps them in three buffers.
    return m_VertexSize + m_IndexSize;
}

void GLES2VBO::Recreate()
{
    // The names belonged to a lost context, so they are dropped without being deleted; in the new
    // context the same numbers could name other objects. What is still held in CPU memory is then
    // uploaded under new names.
    m_VertexBuffers[0] = m_VertexBuffers[1] = m_VertexBuffers[2] = 0;
    m_IndexBuffer = 0;
    for (std::map<uint32_t, GLuint>& cache : m_Caches)
        cache.clear();
    std::fill(std::begin(m_LastObjects), std::end(m_LastObjects), 0u);
    if (m_VertexSize > 0 && m_VertexCopy != nullptr)
    {
        CreateVertexBuffers(m_StreamMode == kStreamModeWritePersist ? 3 : 1);
        UploadVertexBuffers(true);
    }
    if (m_IndexSize > 0 && m_IndexData != nullptr)
    {
        IndexBufferData data;
        data.indices = m_IndexData;
        data.count = m_IndexCount;
        UpdateIndexData(data);
    }
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// Deletes the cached vertex array objects and leaves the default array bound if there were any. It
// makes GL calls, so Recreate, whose objects are already gone, clears the maps itself.
void GLES2VBO::EmptyCaches()
{
    const bool supported = GetGraphicsCaps().gles20.hasVertexArrayObject && GLES2.BindVertexArrayOES != nullptr;
    for (std::map<uint32_t, GLuint>& cache : m_Caches)
    {
        if (supported)
        {
            for (auto& [mask, object] : cache)
            {
                BindVertexArrayGLES20(object);
                GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
                // The element binding is part of the object, so it is released while the object is
                // still bound.
                GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                BindVertexArrayGLES20(0);
                GLES2.DeleteVertexArraysOES(1, &object);
            }
        }
        cache.clear();
    }
    // Draw looks at the last-used object before the map, so a name left here would be bound after
    // its deletion.
    std::fill(std::begin(m_LastObjects), std::end(m_LastObjects), 0u);
}

void GLES2VBO::Cleanup()
{
    if (!GLES2.IsLoaded())
        return;
    // The objects refer to the buffers, so they go first.
    EmptyCaches();
    for (GLuint& buffer : m_VertexBuffers)
    {
        if (buffer != 0)
            GLES2.DeleteBuffers(1, &buffer);
        buffer = 0;
    }
    if (m_IndexBuffer != 0)
        GLES2.DeleteBuffers(1, &m_IndexBuffer);
    m_IndexBuffer = 0;
    // With an object still bound, the element buffer unbind below would change that object and not
    // the default array.
    UnbindVertexArrayGLES20();
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
    GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// --- DynamicGLES2VBO -----------------------------------------------------------------------

DynamicGLES2VBO::DynamicGLES2VBO()
{
    // GetChunk asks for multiples of 1024 bytes, so the first vertex block serves chunks of up to
    // 7168 bytes and the index block up to 2048 indices before either has to grow.
    GrowBlock(m_VertexMemory, m_VertexCapacity, 8096);
    GrowBlock(m_IndexMemory, m_IndexCapacity, 4096);
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    std::free(m_VertexMemory);
    std::free(m_IndexMemory);
    delete[] m_QuadIndices;
    if (m_QuadIndexBuffer != 0 && GLES2.IsLoaded())
        GLES2.DeleteBuffers(1, &m_QuadIndexBuffer);
}

void* DynamicGLES2VBO::GetChunkMemory(GLenum target, size_t bytes)
{
    if (target == GL_ELEMENT_ARRAY_BUFFER)
        return GrowBlock(m_IndexMemory, m_IndexCapacity, bytes);
    return GrowBlock(m_VertexMemory, m_VertexCapacity, bytes);
}

// Lends memory for a chunk. Mode 0 is an indexed triangle list, 1 a strip without indices, 2 quads
// and 3 an indexed strip. The memory is reused by the next call, so a chunk must be filled,
// released and drawn before another is requested. A refused request leaves the previous chunk's
// values as they were.
bool DynamicGLES2VBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                               void** outVertices, void** outIndices)
{
    // Quads draw through the shared index list; strips without indices are held to the same count,
    // so that no chunk hands the driver more vertices than a quad chunk may (a script's line of
    // millions of points would otherwise reach it whole).
    if ((renderMode == 1 || renderMode == 2) && maxVertices > kGLES20MaxChunkVertices)
    {
        const std::string limit = std::to_string(kGLES20MaxChunkVertices) + " vertices";
        ErrorString("Dynamic vertex buffer: a " + std::string(renderMode == 2 ? "quad" : "strip") + " chunk of " +
                    std::to_string(maxVertices) + " vertices is more than the " +
                    (renderMode == 2 ? std::to_string(kGLES20MaxChunkQuads) + " quads (" + limit + ")" : limit) +
                    " it can draw");
        return false;
    }
    m_LendedChunk = 1;
    m_RenderMode = renderMode;
    m_LastRenderMode = renderMode;
    m_LastChunkShaderChannelMask = channelMask;
    m_LastChunkStride = GetChunkStride(channelMask);
    // With a stride of 24, 100 vertices need 2400 bytes, rounded up to 3072. A maximum of 0 still
    // gets room for 8 vertices.
    const size_t vertexBytes = RoundUp1024(static_cast<size_t>(maxVertices != 0 ? maxVertices : 8) * m_LastChunkStride);
    m_LastVertexBytes = vertexBytes;
    *outVertices = GetChunkMemory(GL_ARRAY_BUFFER, vertexBytes);
    // Cleared first, so a caller asking for indices in mode 1 or 2 gets null and not a stale
    // pointer.
    if (outIndices != nullptr)
        *outIndices = nullptr;
    if (maxIndices > 0 && (renderMode == 0 || renderMode == 3) && outIndices != nullptr)
        *outIndices = GetChunkMemory(GL_ELEMENT_ARRAY_BUFFER, RoundUp1024(static_cast<size_t>(maxIndices) * 2));
    return true;
}

void DynamicGLES2VBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    // The layout is taken again only when ReleaseChunkCounts accepts the counts; its addresses lie
    // in m_VertexMemory, where the chunk was written.
    if (ReleaseChunkCounts(actualVertices, actualIndices, m_RenderMode))
        m_ChunkLayout = GetLastChunkLayout(m_VertexMemory);
}

// Draws the last released chunk. Both buffer bindings matter here: the vertices come from client
// memory, and the indices do too except for quads, which use a shared index buffer built at the
// first quad draw.
void DynamicGLES2VBO::DrawChunk(const ChannelBindings& channels, uint32_t triangleCount)
{
    if (m_LastChunkShaderChannelMask == 0)
        return;
    GfxDeviceGLES20& device = Device();
    const void* indices = m_IndexMemory;
    // Chunks are drawn from client memory through the default vertex array.
    UnbindVertexArrayGLES20();
    if (m_RenderMode == 2)
    {
        if (m_QuadIndices == nullptr)
        {
            m_QuadIndices = new uint16_t[kGLES20MaxChunkQuads * 6];
            for (uint32_t q = 0; q < kGLES20MaxChunkQuads; ++q)
            {
                // Two triangles per quad: quad 1 has vertices 4 to 7 and gets 5, 6, 4 and 6, 7, 4.
                const uint16_t v = static_cast<uint16_t>(q * 4);
                const uint16_t quad[6] = {static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), v,
                                          static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v};
                std::memcpy(m_QuadIndices + q * 6, quad, sizeof(quad));
            }
        }
        // Tested apart from the array, because after Recreate the list is still in memory and only
        // has to be uploaded again.
        if (m_QuadIndexBuffer == 0)
        {
            GLES2.GenBuffers(1, &m_QuadIndexBuffer);
            GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
            GLES2.BufferData(GL_ELEMENT_ARRAY_BUFFER, kGLES20MaxChunkQuads * 6 * sizeof(uint16_t), m_QuadIndices,
                             GL_STATIC_DRAW);
        }
        GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
        indices = nullptr;
    }
    else
    {
        // With a buffer still bound, the address in indices would be taken as an offset into it.
        GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Colours count only when the chunk contains them and the colour target is wired to the colour
    // channel.
    device.SetVertexDataHasColors((m_LastChunkShaderChannelMask & (1u << kShaderChannelColor)) != 0 &&
                                  channels.channels[kVertexCompColor] == kShaderChannelColor);
    const bool drawable = device.PrepareDraw();
    // The missing channels are those the wiring reads but the chunk was not built with; their
    // targets are not fed from the layout.
    BindChannelsGLES20(channels, m_ChunkLayout, static_cast<int32_t>(m_LastChunkStride),
                       channels.sourceMap & ~m_LastChunkShaderChannelMask, 0);
    if (!drawable)
        return;
    const GLsizei vertices = static_cast<GLsizei>(m_LastChunkVertices);
    const GLsizei indexCount = static_cast<GLsizei>(m_LastChunkIndices);
    const uint64_t start = device.StartStatsTicks();
    switch (m_RenderMode)
    {
        case 0: GLES2.DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices); break;
        case 1: GLES2.DrawArrays(GL_TRIANGLE_STRIP, 0, vertices); break;
        // Four vertices become six indices, so 8 vertices draw 12. The null pointer is offset 0 in
        // the shared index buffer.
        case 2: GLES2.DrawElements(GL_TRIANGLES, vertices / 2 * 3, GL_UNSIGNED_SHORT, nullptr); break;
        case 3: GLES2.DrawElements(GL_TRIANGLE_STRIP, indexCount, GL_UNSIGNED_SHORT, indices); break;
        default: return;
    }
    const uint64_t elapsed = device.StatsTicksSince(start);
    device.GetFrameStats().AddDrawCall(triangleCount, m_LastChunkVertices, triangleCount, elapsed);
}

void DynamicGLES2VBO::Recreate()
{
    // The name belonged to the lost context. The next quad draw makes a new buffer from the kept
    // list; the chunk memory is on the CPU and needs nothing.
    m_QuadIndexBuffer = 0;
}
