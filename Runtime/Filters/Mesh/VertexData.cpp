/*
 * Keeps per-vertex channels interleaved in streams inside one owned block, resizes and serialises
 * that block, and transforms interleaved vertices into packed ones. A layout's inputs are its
 * masks and alignments: UpdateStreams derives offsets, strides and the total size from them, and
 * UpdateChannelPlacements then turns the streams into an offset and stride per channel, so it has
 * to run second. Resize and Read both follow that order before they allocate. Read installs stored
 * fields only after CheckStoredLayout has repeated the size calculation in 64 bits. The transform
 * routines take plain pointers and share no state with the class.
 */
#include "Runtime/Filters/Mesh/VertexData.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/VertexTransformKernels.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Each allocation and reallocation of the block adds these bytes on top of the data size, so even
// an empty layout requests a non-empty block. m_DataSize and the stored size leave them out.
constexpr uint32_t kBlockSpareBytes = 16;
constexpr size_t kBlockAlignment = 32;

uint32_t MaskStride(uint32_t mask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
        if ((mask & (1u << c)) != 0)
            stride += static_cast<uint32_t>(GetVertexChannelSize(c));
    return stride;
}

// Adding align - 1 and clearing the low bits works only when align is a power of two: 72 with
// align 16 becomes 87 and then 80. An align of 0 or 1 returns the value unchanged.
uint32_t RoundUp(uint32_t value, uint32_t align)
{
    return align > 1 ? (value + align - 1) & ~(align - 1) : value;
}

StreamLayout MakeDefaultLayout()
{
    StreamLayout layout;
    SetStreamInfo(layout.streams[0], kVertexMaskAll, 16);
    for (int s = 1; s < kMaxVertexStreams; ++s)
        SetStreamInfo(layout.streams[s], 0, 16);
    return layout;
}
}

void SetStreamInfo(StreamInfo& stream, uint32_t mask, uint32_t align)
{
    stream.channelMask = mask;
    // The real offset depends on the streams laid out before this one, so UpdateStreams fills it
    // in after this call.
    stream.offset = 0;
    stream.stride = MaskStride(mask);
    stream.align = align;
}

const StreamLayout& GetDefaultStreamLayout()
{
    // A function-local static is built on the first call, so a VertexData constructed during
    // static initialisation elsewhere also finds the layout ready.
    static const StreamLayout layout = MakeDefaultLayout();
    return layout;
}

// The two blocks must not overlap, because the elements go through memcpy. Each channel in mask
// must be present in both placement arrays: an absent one carries kAbsent as its offset, which
// would be added to the pointer here.
void CopyChannels(const uint8_t* source, size_t vertexCount, const ChannelPlacement* sourcePlacements,
                  uint8_t* destination, const ChannelPlacement* destinationPlacements, uint32_t mask)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const size_t size = static_cast<size_t>(GetVertexChannelSize(c));
        const uint8_t* in = source + sourcePlacements[c].offset;
        uint8_t* out = destination + destinationPlacements[c].offset;
        for (size_t i = 0; i < vertexCount; ++i)
        {
            std::memcpy(out, in, size);
            in += sourcePlacements[c].stride;
            out += destinationPlacements[c].stride;
        }
    }
}

VertexData::VertexData()
{
    // The streams start with full masks while m_CurrentChannels is 0. A mask says which channels a
    // stream can take; the channel set decides which are present.
    const StreamLayout& layout = GetDefaultStreamLayout();
    for (int s = 0; s < kMaxVertexStreams; ++s)
        m_Streams[s] = layout.streams[s];
}

VertexData::~VertexData()
{
    FreeBlock();
}

// Clearing the pointer makes a second call harmless. The count, channels and sizes keep their
// values, so a caller that goes on using the object has to install a new block.
void VertexData::FreeBlock()
{
    if (m_DataBlock != nullptr)
        ZENTRO_FREE(kMemVertexData, m_DataBlock);
    m_DataBlock = nullptr;
}

uint8_t* VertexData::AllocateBlock(uint32_t dataSize)
{
    return static_cast<uint8_t*>(
        ZENTRO_MALLOC_ALIGNED(kMemVertexData, static_cast<size_t>(dataSize) + kBlockSpareBytes, kBlockAlignment));
}

// Each stream's mask is cut down to the requested channels. Passing the object's own streams again
// can therefore keep or drop channels but not bring back one dropped earlier; that takes a layout
// whose masks still hold it, such as the default one.
uint32_t VertexData::UpdateStreams(const StreamInfo* layout, uint32_t channels, uint32_t vertexCount)
{
    if (layout == nullptr)
        layout = GetDefaultStreamLayout().streams;
    // With nothing changed the stored size still holds. The test compares against the members of
    // the previous layout, so callers must store the new channel set and vertex count only after
    // this call; stored earlier, they would make it return the old size.
    if (layout == m_Streams && channels == m_CurrentChannels && vertexCount == m_VertexCount)
    {
        if (m_StrideSum == 0)
            for (const StreamInfo& stream : m_Streams)
                if (stream.channelMask != 0)
                    m_StrideSum += stream.stride;
        return m_DataSize;
    }
    if (layout != m_Streams)
        for (int s = 0; s < kMaxVertexStreams; ++s)
            m_Streams[s] = layout[s];
    uint32_t end = 0;
    uint32_t strideSum = 0;
    for (StreamInfo& stream : m_Streams)
    {
        SetStreamInfo(stream, channels & stream.channelMask, stream.align);
        if (stream.channelMask == 0)
            continue;
        // Streams follow one another, each start rounded up to its own alignment. With 3 vertices,
        // strides 24 and 8 and align 16, the first stream ends at 72, the second starts at 80 and
        // ends at 104. That is the size returned, with no padding after the last stream.
        stream.offset = RoundUp(end, stream.align);
        end = stream.offset + stream.stride * vertexCount;
        strideSum += stream.stride;
    }
    m_StrideSum = strideSum;
    return end;
}

// Reads offsets and strides from m_Streams, so UpdateStreams must already have run for the same
// channels. A channel that no stream holds keeps kAbsent and stride 0.
void VertexData::UpdateChannelPlacements(uint32_t channels, ChannelPlacement* placements) const
{
    for (int c = 0; c < kVertexChannelCount; ++c)
        placements[c] = ChannelPlacement();
    for (const StreamInfo& stream : m_Streams)
    {
        uint32_t offset = 0;
        const uint32_t mask = channels & stream.channelMask;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            placements[c].offset = stream.offset + offset;
            placements[c].stride = stream.stride;
            // Channels of 12, 12 and 8 bytes in a stream that starts at 80 get offsets 80, 92 and
            // 104, and all share the stride 32.
            offset += static_cast<uint32_t>(GetVertexChannelSize(c));
        }
    }
}

void VertexData::Resize(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout)
{
    const uint32_t oldChannels = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    ChannelPlacement oldPlacements[kVertexChannelCount];
    std::memcpy(oldPlacements, m_ChannelPlacements, sizeof(oldPlacements));

    m_DataSize = UpdateStreams(layout, channels, vertexCount);
    ChannelPlacement placements[kVertexChannelCount];
    UpdateChannelPlacements(channels, placements);

    bool samePlacements = channels == oldChannels;
    for (int c = 0; c < kVertexChannelCount && samePlacements; ++c)
        samePlacements = placements[c] == oldPlacements[c];

    // With equal placements each vertex keeps its byte position, so the reallocation can carry the
    // contents over and the channel set needs no update. This covers a count change in a single
    // stream. With two streams the second one's offset normally moves with the count, which leads
    // to the copying branch.
    if (m_DataBlock != nullptr && samePlacements)
    {
        m_DataBlock = static_cast<uint8_t*>(ZENTRO_REALLOC_ALIGNED(
            kMemVertexData, m_DataBlock, static_cast<size_t>(m_DataSize) + kBlockSpareBytes, kBlockAlignment));
    }
    else
    {
        uint8_t* block = AllocateBlock(m_DataSize);
        if (m_DataBlock != nullptr)
        {
            // Only channels in both sets have a usable placement on both sides, and only vertices
            // below both counts have room in both blocks. The old block can be freed only after
            // this copy.
            CopyChannels(m_DataBlock, oldCount < vertexCount ? oldCount : vertexCount, oldPlacements, block,
                         placements, channels & oldChannels);
            FreeBlock();
        }
        m_DataBlock = block;
        std::memcpy(m_ChannelPlacements, placements, sizeof(placements));
        m_CurrentChannels = channels;
    }
    m_VertexCount = vertexCount;
}

// The block pointer changes hands together with the fields that describe it, so ownership stays
// with one object and no vertex bytes are copied. A new data member has to be swapped here too.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_ChannelPlacements, other.m_ChannelPlacements);
    std::swap(m_StrideSum, other.m_StrideSum);
    std::swap(m_DataBlock, other.m_DataBlock);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

bool VertexData::IsSingleStream() const
{
    // Masks can name channels that are not present, as they do after construction, so they are
    // first cut by the channel set. Data without channels counts as single-stream.
    for (int s = 1; s < kMaxVertexStreams; ++s)
        if ((m_Streams[s].channelMask & m_CurrentChannels) != 0)
            return false;
    return true;
}

// Follows the same steps as UpdateStreams so that the size it expects is the one UpdateStreams
// will return. The stored offset and stride take no part, since the layout is derived again from
// masks and alignments.
bool VertexData::CheckStoredLayout(uint32_t channels, uint32_t vertexCount, const StreamInfo* streams,
                                   uint32_t storedDataSize, std::string& problem)
{
    if ((channels & ~static_cast<uint32_t>(kVertexMaskAll)) != 0)
    {
        problem = FormatString("m_CurrentChannels: expected bits within 63, found %u", channels);
        return false;
    }
    uint32_t held = 0;
    uint64_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = streams[s];
        if ((stream.channelMask & ~static_cast<uint32_t>(kVertexMaskAll)) != 0)
        {
            problem = FormatString("m_Streams[%d].channelMask: expected bits within 63, found %u", s,
                                   stream.channelMask);
            return false;
        }
        // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is
        // 16. RoundUp depends on this, and streams without channels are held to it as well.
        if (stream.align == 0 || (stream.align & (stream.align - 1)) != 0 || stream.align > 4096)
        {
            problem = FormatString("m_Streams[%d].align: expected a power of two up to 4096, found %u", s,
                                   stream.align);
            return false;
        }
        held |= stream.channelMask;
        const uint32_t mask = channels & stream.channelMask;
        if (mask == 0)
            continue;
        const uint64_t align = stream.align;
        // In 64 bits the sum cannot wrap unnoticed: 100,000,000 vertices of 60 bytes need
        // 6,000,000,000 bytes, which 32 bits would turn into 1,705,032,704. Fields that pass the
        // limit below for each stream also fit the 32-bit arithmetic of UpdateStreams.
        const uint64_t offset = (end + align - 1) & ~(align - 1);
        end = offset + static_cast<uint64_t>(MaskStride(mask)) * vertexCount;
        if (end > 0xFFFFFFFFull)
        {
            problem = FormatString("m_VertexCount: %u vertices of this layout exceed 4 GiB", vertexCount);
            return false;
        }
    }
    // A channel that no stream holds would keep the kAbsent placement while HasChannel reports it
    // present, and GetChannelPointer would add that marker to the block address.
    if ((channels & ~held) != 0)
    {
        problem = FormatString("m_CurrentChannels: expected channels held by the streams (mask %u), found %u", held,
                               channels);
        return false;
    }
    if (end != storedDataSize)
    {
        problem = FormatString("m_DataSize: expected %llu bytes for %u vertices of channels %u, found %u",
                               static_cast<unsigned long long>(end), vertexCount, channels, storedDataSize);
        return false;
    }
    return true;
}

template <class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // Read takes these fields one by one in the same order, so a change to the sequence here needs
    // the same change there.
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels");
    transfer.Transfer(m_VertexCount, "m_VertexCount");
    for (StreamInfo& stream : m_Streams)
    {
        transfer.Transfer(stream.channelMask, "channelMask");
        transfer.Transfer(stream.offset, "offset");
        transfer.Transfer(stream.stride, "stride");
        transfer.Transfer(stream.align, "align");
    }
    int32_t size = static_cast<int32_t>(m_DataSize);
    transfer.TransferRawBytesHeader(size, "m_DataSize");
    transfer.TransferRawBytes(m_DataBlock, size);
}

template <>
void VertexData::Transfer<BinaryReader>(BinaryReader& reader)
{
    // The text in problem is dropped on this path; a caller that wants the reason for a refusal
    // calls Read itself.
    std::string problem;
    Read(reader, problem);
}

bool VertexData::Read(BinaryReader& reader, std::string& problem)
{
    // The swap gives this object default state and moves its previous contents into the local,
    // whose destructor frees whatever it holds on return.
    VertexData empty;
    Swap(empty);
    uint32_t channels = 0;
    uint32_t vertexCount = 0;
    StreamInfo streams[kMaxVertexStreams];
    reader.Transfer(channels, "m_CurrentChannels");
    reader.Transfer(vertexCount, "m_VertexCount");
    for (StreamInfo& stream : streams)
    {
        reader.Transfer(stream.channelMask, "channelMask");
        reader.Transfer(stream.offset, "offset");
        reader.Transfer(stream.stride, "stride");
        reader.Transfer(stream.align, "align");
    }
    // Older data stored no channel set: the streams' masks name the channels.
    if (vertexCount != 0 && channels == 0)
        for (const StreamInfo& stream : streams)
            channels |= stream.channelMask;
    int32_t size = 0;
    reader.TransferRawBytesHeader(size, "m_DataSize");
    const uint32_t storedSize = static_cast<uint32_t>(size);
    if (reader.IsOutOfBounds())
    {
        problem = "m_VertexData: the object ends inside the vertex data";
        reader.TransferRawBytes(nullptr, 0);
        return false;
    }
    if (!CheckStoredLayout(channels, vertexCount, streams, storedSize, problem))
    {
        reader.Skip(storedSize);
        reader.Align();
        return false;
    }
    for (int s = 0; s < kMaxVertexStreams; ++s)
        m_Streams[s] = streams[s];
    // The channel set and count are still 0 after the first swap, so a layout with either of them
    // set is recalculated in full. The result equals storedSize, as checked above, so the block
    // allocated from it fits the bytes read next.
    m_DataSize = UpdateStreams(m_Streams, channels, vertexCount);
    UpdateChannelPlacements(channels, m_ChannelPlacements);
    m_CurrentChannels = channels;
    m_VertexCount = vertexCount;
    m_DataBlock = AllocateBlock(m_DataSize);
    reader.TransferRawBytes(m_DataBlock, size);
    if (reader.IsOutOfBounds())
    {
        problem = "m_VertexData: the object ends inside the vertex data";
        Swap(empty);
        return false;
    }
    return true;
}

// The body of Transfer is visible only in this file, so the transfer types used elsewhere are
// instantiated here; BinaryReader has its own specialisation above.
template void VertexData::Transfer<BinaryWriter>(BinaryWriter&);
template void VertexData::Transfer<ReferenceRemapper>(ReferenceRemapper&);
template void VertexData::Transfer<TypeTreeBuilder>(TypeTreeBuilder&);

// --- Strided transform ---

void TransformVerticesStridedPlain(const void* positions, const void* normals, const void* colors, const void* uv0,
                                   const void* uv1, const void* tangents, void* destination,
                                   const Matrix4x4f& matrix, size_t vertexCount, size_t sourceStride)
{
    const float* m = matrix.GetPtr();
    const uint8_t* pos = static_cast<const uint8_t*>(positions);
    const uint8_t* nor = static_cast<const uint8_t*>(normals);
    const uint8_t* col = static_cast<const uint8_t*>(colors);
    const uint8_t* t0 = static_cast<const uint8_t*>(uv0);
    const uint8_t* t1 = static_cast<const uint8_t*>(uv1);
    const uint8_t* tan = static_cast<const uint8_t*>(tangents);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const size_t at = i * sourceStride;
        float v[3];
        std::memcpy(v, pos + at, 12);
        // The matrix is stored by columns, so m[12] to m[14] are the translation, which is added
        // for positions but left out for normals and tangents because those are directions. The
        // fourth row is not read, so there is no perspective divide.
        const float p[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12],
                            m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                            m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
        std::memcpy(out, p, 12);
        // The output moves on only by what was written, so the packed stride follows from the
        // pointers given: position, normal and uv0 make 12 + 12 + 8 = 32 bytes.
        out += 12;
        if (nor != nullptr)
        {
            std::memcpy(v, nor + at, 12);
            const float n[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
                                m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
            std::memcpy(out, n, 12);
            out += 12;
        }
        if (col != nullptr)
        {
            std::memcpy(out, col + at, 4);
            out += 4;
        }
        if (t0 != nullptr)
        {
            std::memcpy(out, t0 + at, 8);
            out += 8;
        }
        if (t1 != nullptr)
        {
            std::memcpy(out, t1 + at, 8);
            out += 8;
        }
        if (tan != nullptr)
        {
            float t[4];
            std::memcpy(t, tan + at, 16);
            const float r[4] = {m[0] * t[0] + m[4] * t[1] + m[8] * t[2], m[1] * t[0] + m[5] * t[1] + m[9] * t[2],
                                m[2] * t[0] + m[6] * t[1] + m[10] * t[2], t[3]};
            std::memcpy(out, r, 16);
            out += 16;
        }
    }
}

namespace
{
using TransformKernel = void (*)(const void*, const void*, const void*, const Matrix4x4f*, void*, size_t);
using TransformKernelT = void (*)(const void*, const void*, const void*, const Matrix4x4f*, void*, size_t,
                                  const void*);

// In all three tables the index is the number of 4-byte words copied unchanged, from 0 to 5; 5
// means colour and both uv sets.
const TransformKernel kXYZ[6] = {
    s_TransformVertices_Strided_XYZ_0_NEON, s_TransformVertices_Strided_XYZ_1_NEON,
    s_TransformVertices_Strided_XYZ_2_NEON, s_TransformVertices_Strided_XYZ_3_NEON,
    s_TransformVertices_Strided_XYZ_4_NEON, s_TransformVertices_Strided_XYZ_5_NEON,
};
const TransformKernel kXYZN[6] = {
    s_TransformVertices_Strided_XYZN_0_NEON, s_TransformVertices_Strided_XYZN_1_NEON,
    s_TransformVertices_Strided_XYZN_2_NEON, s_TransformVertices_Strided_XYZN_3_NEON,
    s_TransformVertices_Strided_XYZN_4_NEON, s_TransformVertices_Strided_XYZN_5_NEON,
};
const TransformKernelT kXYZNT[6] = {
    s_TransformVertices_Strided_XYZNT_0_NEON, s_TransformVertices_Strided_XYZNT_1_NEON,
    s_TransformVertices_Strided_XYZNT_2_NEON, s_TransformVertices_Strided_XYZNT_3_NEON,
    s_TransformVertices_Strided_XYZNT_4_NEON, s_TransformVertices_Strided_XYZNT_5_NEON,
};
}

void TransformVerticesStrided(const void* positions, const void* normals, const void* colors, const void* uv0,
                              const void* uv1, const void* tangents, void* destination, const Matrix4x4f& matrix,
                              size_t vertexCount, size_t sourceStride)
{
    // The kernels copy one run of words starting at the first copied channel, so they serve only
    // data whose copied channels follow each other: not colour and uv1 with uv0 missing between
    // them, and not tangents without the normal they expect before the copy run.
    if ((tangents != nullptr && normals == nullptr) || (colors != nullptr && uv1 != nullptr && uv0 == nullptr))
    {
        TransformVerticesStridedPlain(positions, normals, colors, uv0, uv1, tangents, destination, matrix,
                                      vertexCount, sourceStride);
        return;
    }
    // Colour is one word and each uv set two. Colour with uv0 gives 3 and a run starting at
    // colour; uv1 alone gives 2 and a run starting at uv1. With none of them the index is 0 and
    // copySource is null.
    const int words = (colors != nullptr ? 1 : 0) + (uv0 != nullptr ? 2 : 0) + (uv1 != nullptr ? 2 : 0);
    const void* copySource = colors != nullptr ? colors : uv0 != nullptr ? uv0 : uv1;
    const void* end = static_cast<const uint8_t*>(positions) + vertexCount * sourceStride;
    // The normals pointer is only tested here and not passed on, so a kernel has to reach the
    // normal from the position pointer. Tangents do get their own argument, because the copied
    // words can lie between them and the normal.
    if (normals != nullptr && tangents != nullptr)
        kXYZNT[words](positions, end, copySource, &matrix, destination, sourceStride, tangents);
    else if (normals != nullptr)
        kXYZN[words](positions, end, copySource, &matrix, destination, sourceStride);
    else
        kXYZ[words](positions, end, copySource, &matrix, destination, sourceStride);
}
