// Vertex layouts: channel sizes, strides and interleaving.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/VBO.h"

namespace
{
TEST(VertexLayout, StridesOfChannelSets)
{
    // Only whether a channel pointer is null matters here, so one dummy address serves them all.
    // Position and colour give 12 + 4 = 16 bytes, and all six channels give 60.
    int dummy = 0;
    void* positionAndColor[kShaderChannelCount] = {&dummy, nullptr, &dummy, nullptr, nullptr, nullptr};
    EXPECT_EQ(16, GetVertexDataStride(positionAndColor));
    void* all[kShaderChannelCount] = {&dummy, &dummy, &dummy, &dummy, &dummy, &dummy};
    EXPECT_EQ(60, GetVertexDataStride(all));
    const int32_t sizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
    for (int c = 0; c < kShaderChannelCount; ++c)
        EXPECT_EQ(sizes[c], GetVertexChannelSize(c));
    VertexBufferData data;
    data.channels[0] = &dummy;
    data.channels[2] = &dummy;
    // Five vertices of 12 + 4 bytes make 80.
    data.vertexCount = 5;
    EXPECT_EQ(80u, GetVertexDataSize(data));
    IndexBufferData indices;
    indices.count = 6;
    EXPECT_EQ(0u, GetIndexDataSize(indices)) << "no pointer, no size";
    // Six 16-bit indices take 12 bytes once there is a pointer.
    const uint16_t values[6] = {};
    indices.indices = values;
    EXPECT_EQ(12u, GetIndexDataSize(indices));
}

TEST(VertexLayout, SeparateArraysInterleaveVertexByVertex)
{
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const float normals[6] = {-1, -2, -3, -4, -5, -6};
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = const_cast<float*>(positions);
    data.channels[kShaderChannelNormal] = const_cast<float*>(normals);
    // A stride of 0 marks separate, tightly packed arrays. The return value is the stride of the
    // result, 12 + 12 = 24 bytes.
    data.stride = 0;
    data.vertexCount = 2;
    std::vector<float> out(12, 0.0f);
    EXPECT_EQ(24, InterleaveVertexData(data, out.data()));
    EXPECT_EQ((std::vector<float>{1, 2, 3, -1, -2, -3, 4, 5, 6, -4, -5, -6}), out);
}

TEST(VertexLayout, StridedSourceKeepsChannelOrder)
{
    // Source vertices of 24 bytes: uv (8) at offset 0 and position (12) at offset 8, 4 bytes spare.
    const float source[12] = {0.5f, 0.25f, 1, 2, 3, 99, 0.75f, 0.125f, 4, 5, 6, 99};
    VertexBufferData data;
    data.channels[kShaderChannelTexCoord0] = const_cast<float*>(&source[0]);
    data.channels[kShaderChannelVertex] = const_cast<float*>(&source[2]);
    data.stride = 24;
    data.vertexCount = 2;
    // The output follows channel numbers and not source offsets, so position comes before uv. The
    // spare 99s are dropped, leaving 20 bytes or five floats per vertex.
    std::vector<float> out(10, 0.0f);
    EXPECT_EQ(20, InterleaveVertexData(data, out.data()));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0.5f, 0.25f, 4, 5, 6, 0.75f, 0.125f}), out);
    // With a null base the channel pointers are plain byte offsets. Position at offset 0 therefore
    // looks the same as the absent normal channel, and the pointers alone cannot tell them apart.
    const VertexBufferLayout layout = ComputeInterleavedLayout(data, nullptr);
    EXPECT_EQ(20, layout.stride);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(layout.channels[kShaderChannelVertex]));
    EXPECT_EQ(12u, reinterpret_cast<uintptr_t>(layout.channels[kShaderChannelTexCoord0]));
    EXPECT_EQ(nullptr, layout.channels[kShaderChannelNormal]);
}

TEST(VertexLayout, ResetStreams)
{
    // One stream is dirtied, but all are checked. The reset alignment is 16, not 0.
    VertexBufferData data;
    data.streams[2].channelMask = 7;
    data.streams[2].stride = 32;
    data.streams[2].align = 4;
    ResetVertexStreams(data);
    for (const StreamInfo& stream : data.streams)
    {
        EXPECT_EQ(0u, stream.channelMask);
        EXPECT_EQ(0u, stream.offset);
        EXPECT_EQ(0u, stream.stride);
        EXPECT_EQ(16u, stream.align);
    }
}
}
