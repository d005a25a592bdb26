/*
 * Checks how VertexData lays out channels in streams, keeps their values across Resize, and
 * rejects inconsistent stored layouts. The resize tests write a computed byte pattern with
 * FillChannel, change the layout, and have ChannelHolds recompute the pattern through the new
 * pointers and strides. The last test runs TransformVerticesStrided and its plain counterpart on
 * the same interleaved input and compares their output bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
constexpr uint32_t V = kVertexMaskVertex, N = kVertexMaskNormal, C = kVertexMaskColor, T0 = kVertexMaskUV0,
                   T1 = kVertexMaskUV1, TA = kVertexMaskTangent;

// Each byte depends on seed, vertex, byte position and channel, so it can be checked later without
// a saved copy. Seed 2, channel 1, vertex 2, byte 3 gives 2 + 14 + 9 + 11 = 36, and sums wrap at
// 256.
void FillChannel(VertexData& data, int channel, uint32_t seed)
{
    uint8_t* base = static_cast<uint8_t*>(data.GetChannelPointer(channel));
    const int size = GetVertexChannelSize(channel);
    for (uint32_t i = 0; i < data.GetVertexCount(); ++i)
        for (int b = 0; b < size; ++b)
            base[i * data.GetChannelStride(channel) + b] = static_cast<uint8_t>(seed + i * 7 + b * 3 + channel * 11);
}

// The formula must stay identical to the one in FillChannel. The count is passed separately
// because after growing only the old vertices hold the pattern; it must not exceed the current
// vertex count.
bool ChannelHolds(const VertexData& data, int channel, uint32_t seed, uint32_t count)
{
    const uint8_t* base = static_cast<const uint8_t*>(data.GetChannelPointer(channel));
    const int size = GetVertexChannelSize(channel);
    for (uint32_t i = 0; i < count; ++i)
        for (int b = 0; b < size; ++b)
            if (base[i * data.GetChannelStride(channel) + b] != static_cast<uint8_t>(seed + i * 7 + b * 3 + channel * 11))
                return false;
    return true;
}
}

TEST(VertexDataLayout, StreamsStridesAndSizesFollowTheChannels)
{
    struct Row
    {
        uint32_t channels;
        uint32_t vertices;
        uint32_t stride0;
        uint32_t dataSize;
    };
    // Strides are sums of channel sizes: 12 + 12 + 8 = 32 for the first row and 60 for all six
    // channels. The data size is stride times vertices, so no vertices gives 0 bytes while the
    // stride stays 32, and no channels gives 0 for both.
    const Row rows[] = {
        {V | N | T0, 10, 32, 320},
        {V | N, 4, 24, 96},
        {V, 1, 12, 12},
        {kVertexMaskAll, 3, 60, 180},
        {V | N | T0, 0, 32, 0},
        {0, 5, 0, 0},
    };
    for (const Row& row : rows)
    {
        VertexData data;
        data.Resize(row.vertices, row.channels);
        EXPECT_EQ(row.stride0, data.GetStreams()[0].stride) << row.channels;
        EXPECT_EQ(row.channels, data.GetStreams()[0].channelMask) << "only present channels stay in the mask";
        EXPECT_EQ(row.dataSize, data.GetDataSize()) << row.channels << " x " << row.vertices;
        for (int s = 1; s < kMaxVertexStreams; ++s)
        {
            EXPECT_EQ(0u, data.GetStreams()[s].stride);
            EXPECT_EQ(0u, data.GetStreams()[s].offset);
        }
        for (int c = 0; c < kVertexChannelCount; ++c)
            if ((row.channels & (1u << c)) == 0)
            {
                EXPECT_EQ(ChannelPlacement::kAbsent, data.GetPlacement(c).offset);
                EXPECT_EQ(0u, data.GetPlacement(c).stride);
                EXPECT_EQ(nullptr, data.GetChannelPointer(c));
            }
    }
}

TEST(VertexDataLayout, NewDataHasTheDefaultStreamsAndNothingElse)
{
    VertexData data;
    EXPECT_EQ(nullptr, data.GetDataBlock());
    EXPECT_EQ(0u, data.GetChannelMask());
    // The default stream lists all six channels (bits 0 to 5, 60 bytes) although none is present
    // yet; the current channel mask is what says that the object is empty.
    EXPECT_EQ(63u, data.GetStreams()[0].channelMask);
    EXPECT_EQ(60u, data.GetStreams()[0].stride);
    EXPECT_EQ(16u, data.GetStreams()[0].align);
    EXPECT_EQ(0u, data.GetStreams()[1].channelMask);
    EXPECT_EQ(16u, data.GetStreams()[3].align);
}

TEST(VertexDataLayout, ResizeKeepsValuesAndResizingToZeroLeavesABlock)
{
    VertexData data;
    data.Resize(8, V | N);
    FillChannel(data, kVertexChannelVertex, 1);
    FillChannel(data, kVertexChannelNormal, 2);
    data.Resize(20, V | N);
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelVertex, 1, 8));
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelNormal, 2, 8));
    // Adding a channel while shrinking widens the stride from 24 to 32, so the surviving vertices
    // must be moved channel by channel; one block copy would misplace everything after the first
    // vertex.
    data.Resize(3, V | N | T0);
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelVertex, 1, 3));
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelNormal, 2, 3));
    data.Resize(0, V | N | T0);
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_NE(nullptr, data.GetDataBlock()) << "a block of the 16 spare bytes stays";
}

TEST(VertexDataLayout, AddingAChannelToMultiStreamDataConvertsToTheDefaultLayoutKeepingValues)
{
    StreamLayout split;
    SetStreamInfo(split.streams[0], V, 16);
    SetStreamInfo(split.streams[1], N | T0, 16);
    SetStreamInfo(split.streams[2], 0, 16);
    SetStreamInfo(split.streams[3], 0, 16);
    VertexData data;
    data.Resize(5, V | N | T0, split.streams);
    EXPECT_EQ(12u, data.GetStreams()[0].stride);
    EXPECT_EQ(20u, data.GetStreams()[1].stride);
    EXPECT_EQ(64u, data.GetStreams()[1].offset) << "60 bytes of stream 0 rounded up to 16";
    EXPECT_FALSE(data.IsSingleStream());
    FillChannel(data, kVertexChannelVertex, 3);
    FillChannel(data, kVertexChannelNormal, 4);
    FillChannel(data, kVertexChannelUV0, 5);

    // No streams are passed here, so the split layout gives way to one stream of 12 + 12 + 4 + 8 =
    // 36 bytes. The normals, for example, have to be gathered from the old second stream with its
    // stride of 20.
    data.Resize(5, V | N | T0 | C);
    EXPECT_TRUE(data.IsSingleStream());
    EXPECT_EQ(V | N | C | T0, data.GetStreams()[0].channelMask);
    EXPECT_EQ(36u, data.GetStreams()[0].stride);
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelVertex, 3, 5));
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelNormal, 4, 5));
    EXPECT_TRUE(ChannelHolds(data, kVertexChannelUV0, 5, 5));
}

TEST(VertexDataLayout, StoredLayoutChecksNameTheField)
{
    struct Row
    {
        uint32_t channels;
        uint32_t vertices;
        uint32_t mask0;
        uint32_t align0;
        uint32_t dataSize;
        const char* field; // null: accepted
    };
    // The first row is valid even though its stream mask names absent channels. The others each
    // spoil one thing: an unknown stream bit, an alignment of 12 or 0, a size one byte short of 4
    // * 24 = 96, a vertex count whose size overflows 32 bits, an unknown channel bit, and a normal
    // that no stream holds.
    const Row rows[] = {
        {V | N, 4, 63, 16, 96, nullptr},
        {V | N, 4, 63 | 64, 16, 96, "m_Streams[0].channelMask"},
        {V | N, 4, 63, 12, 96, "m_Streams[0].align"},
        {V | N, 4, 63, 0, 96, "m_Streams[0].align"},
        {V | N, 4, 63, 16, 95, "m_DataSize"},
        {V | N, 0xFFFFFFFF, 63, 16, 96, "m_VertexCount"},
        {V | 128, 4, 63, 16, 96, "m_CurrentChannels"},
        {V | N, 4, V, 16, 48, "m_CurrentChannels"},
    };
    for (const Row& row : rows)
    {
        StreamInfo streams[kMaxVertexStreams];
        streams[0] = {row.mask0, 0, 0, row.align0};
        std::string problem;
        const bool accepted = VertexData::CheckStoredLayout(row.channels, row.vertices, streams, row.dataSize, problem);
        if (row.field == nullptr)
            EXPECT_TRUE(accepted) << problem;
        else
        {
            EXPECT_FALSE(accepted) << row.field;
            // Position 0 means the message must begin with the field name, not merely contain it.
            EXPECT_EQ(0u, problem.find(row.field)) << problem;
        }
    }
}

// The kernels must give the plain routine's bits for every channel combination, and the rule's two
// plain-only combinations must come out the same way too.
TEST(TransformVerticesStrided, EveryChannelCombinationMatchesThePlainRoutineBitForBit)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    Matrix4x4f matrix;
    for (float& e : matrix.m_Data)
        e = value(random) * 0.01f;

    // Every subset of the five optional channels (32 combinations): 18 kernel cases, the rule's
    // two plain-only ones, and the combinations that the kernels serve through their word count.
    std::set<std::pair<int, int>> routines;
    int plainOnly = 0;
    for (uint32_t optional = 0; optional < 32; ++optional)
    {
        // The shift keeps the position bit always set and maps the five bits of optional to the
        // other channels; optional = 5 selects normal and UV0.
        const uint32_t channels = V | (optional << 1);
        const bool hasN = channels & N, hasC = channels & C, hasT0 = channels & T0, hasT1 = channels & T1,
                   hasTA = channels & TA;
        // Interleaved in channel order, with an odd padding after the last channel.
        size_t offsets[kVertexChannelCount] = {};
        size_t stride = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
            if ((channels & (1u << c)) != 0)
            {
                offsets[c] = stride;
                stride += static_cast<size_t>(GetVertexChannelSize(c));
            }
        // Adds 4, 8 or 12 bytes, so the input stride always differs from the packed output stride
        // and a routine that confuses the two is caught.
        stride += 4 * (optional % 3) + 4; // padding words between vertices
        const size_t count = 37;
        std::vector<uint8_t> source(stride * count + 64);
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = value(random);
            std::memcpy(&source[i], &f, 4);
        }
        // Absent channels are passed as null, which is how the routines learn what is present. The
        // pointers lead into source, so it must not be resized after this.
        auto at = [&](int c, bool present) -> const void* { return present ? source.data() + offsets[c] : nullptr; };
        const void* p[6] = {at(0, true), at(1, hasN), at(2, hasC), at(3, hasT0), at(4, hasT1), at(5, hasTA)};
        size_t outStride = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
            if ((channels & (1u << c)) != 0)
                outStride += static_cast<size_t>(GetVertexChannelSize(c));
        // The 16 extra bytes are part of the comparison, so a write past the packed output by only
        // one routine shows up against the 0xAB fill.
        std::vector<uint8_t> plain(outStride * count + 16, 0xAB), vector(outStride * count + 16, 0xAB);
        TransformVerticesStridedPlain(p[0], p[1], p[2], p[3], p[4], p[5], plain.data(), matrix, count, stride);
        TransformVerticesStrided(p[0], p[1], p[2], p[3], p[4], p[5], vector.data(), matrix, count, stride);
        EXPECT_EQ(0, std::memcmp(plain.data(), vector.data(), plain.size())) << "channels " << channels;
        // Eleven of the 32 combinations are plain-only: tangent without normal, or color and UV1
        // without UV0. The other 21 reduce to 18 keys because UV0 alone and UV1 alone both count
        // as two words, for each of the three kinds. The key is worked out from the channels, so
        // it must follow the dispatch rule if that changes.
        if ((hasTA && !hasN) || (hasC && hasT1 && !hasT0))
            ++plainOnly;
        else
            routines.insert({hasTA ? 2 : hasN ? 1 : 0, (hasC ? 1 : 0) + (hasT0 ? 2 : 0) + (hasT1 ? 2 : 0)});
    }
    // All eighteen routines (three kinds by zero to five words) were among the cases.
    EXPECT_EQ(18u, routines.size());
    EXPECT_GT(plainOnly, 0);
}
