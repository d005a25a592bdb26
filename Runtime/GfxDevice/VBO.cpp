/*
 * Supplies the arithmetic shared by mesh buffers and the per-frame scratch buffer: strides, sizes,
 * channel offsets and the copy into interleaved form. Present channels are packed in channel order
 * without padding, and the stride, the copy and both layout functions must agree on that order, or
 * draws would read the wrong bytes. For the scratch buffer, the layout relies on the last chunk's
 * mask and stride, and releasing an empty chunk clears the mask.
 */
#include "Runtime/GfxDevice/VBO.h"

#include <cstring>
#include <string>

#include "Runtime/Utilities/LogAssert.h"

bool IsIndexRangeInside(uint32_t firstIndexByte, uint32_t indexCount, uint64_t indexSize)
{
    // Widening before the multiply and add keeps a huge count from wrapping to a small sum that
    // passes. Three indices from byte 6 end at 12, so 12 bytes are just enough.
    if (static_cast<uint64_t>(firstIndexByte) + static_cast<uint64_t>(indexCount) * 2 <= indexSize)
        return true;
    ErrorString("DrawVBO: " + std::to_string(indexCount) + " indices from byte " + std::to_string(firstIndexByte) +
                " run past the mesh's " + std::to_string(indexSize) + " bytes of index data; nothing drawn");
    return false;
}

int32_t GetVertexDataStride(void* const channels[kShaderChannelCount])
{
    int32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (channels[c] != nullptr)
            stride += kVertexChannelSizes[c];
    return stride;
}

size_t GetVertexDataSize(const VertexBufferData& data)
{
    return static_cast<size_t>(GetVertexDataStride(data.channels)) * static_cast<size_t>(data.vertexCount);
}

int32_t InterleaveVertexData(const VertexBufferData& data, void* destination)
{
    const int32_t stride = GetVertexDataStride(data.channels);
    const uint32_t* sources[kShaderChannelCount];
    int32_t steps[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        sources[c] = static_cast<const uint32_t*>(data.channels[c]);
        // Steps are in 32-bit words: a source stride of 32 moves every channel 8 words per vertex,
        // while 0 moves a position by its own 3.
        steps[c] = (data.stride != 0 ? data.stride : kVertexChannelSizes[c]) / 4;
    }
    uint32_t* out = static_cast<uint32_t*>(destination);
    for (int32_t v = 0; v < data.vertexCount; ++v)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (sources[c] == nullptr)
                continue;
            const int words = kVertexChannelSizes[c] / 4;
            std::memcpy(out, sources[c], static_cast<size_t>(words) * 4);
            out += words;
            sources[c] += steps[c];
        }
    }
    return stride;
}

void ResetVertexStreams(VertexBufferData& data)
{
    for (StreamInfo& stream : data.streams)
        stream.Reset();
}

VertexBufferLayout ComputeInterleavedLayout(const VertexBufferData& data, uint8_t* base)
{
    VertexBufferLayout layout;
    size_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // An absent channel stays null, but with a null base the first present one is also at 0,
        // so the pointer alone doesn't tell them apart.
        if (data.channels[c] == nullptr)
            continue;
        // A null base gives offsets into a library buffer.
        layout.channels[c] = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + offset);
        offset += static_cast<size_t>(kVertexChannelSizes[c]);
    }
    layout.stride = static_cast<int32_t>(offset);
    return layout;
}

uint32_t DynamicVBO::GetChunkStride(uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((channelMask & (1u << c)) != 0)
            stride += static_cast<uint32_t>(GetVertexChannelSize(c));
    return stride;
}

bool DynamicVBO::ReleaseChunkCounts(uint32_t actualVertices, uint32_t actualIndices, int32_t renderMode)
{
    m_LendedChunk = 0;
    m_LastChunkVertices = actualVertices;
    m_LastChunkIndices = actualIndices;
    // Only modes 0 and 3 need indices; in the others a zero index count still leaves something to
    // draw.
    const bool indexed = renderMode == 0 || renderMode == 3;
    if (actualVertices == 0 || (indexed && actualIndices == 0))
    {
        // GetLastChunkLayout then yields no channel addresses, though the stride stays.
        m_LastChunkShaderChannelMask = 0;
        return false;
    }
    return true;
}

VertexBufferLayout DynamicVBO::GetLastChunkLayout(uint8_t* memory) const
{
    VertexBufferLayout layout;
    size_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_LastChunkShaderChannelMask & (1u << c)) == 0)
            continue;
        layout.channels[c] = memory + offset;
        offset += static_cast<size_t>(GetVertexChannelSize(c));
    }
    layout.stride = static_cast<int32_t>(m_LastChunkStride);
    return layout;
}
