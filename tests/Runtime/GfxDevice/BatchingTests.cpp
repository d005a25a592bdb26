// Static and dynamic batches and the batch renderer, on the recording device.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "GfxDeviceFixture.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/StaticBatching.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
using Batching = GfxDeviceFixture;

// Position is the one channel bound here. Each call returns a new object, so two calls give
// bindings with equal contents at different addresses, which the batch renderer test relies on.
ChannelBindings PositionBindings()
{
    ChannelBindings channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    return channels;
}

// Shared by the tests in this file, since the log callback is a plain function with nowhere to
// keep state. A test clears it before installing CollectErrors, or it would count messages left by
// an earlier test.
std::vector<std::string> s_Errors;
// Messages of other log types are dropped, so the tests can assert exact error counts even if a
// warning is logged on the way.
void CollectErrors(const char* message, const char*, int32_t logType)
{
    if (logType == kLogTypeError)
        s_Errors.push_back(message);
}

// One mesh of a static batch. Its indices count from the start of the shared vertex buffer, not
// from firstVertex, and come out of the batch unshifted: a mesh at vertex 100 is given as 100,
// 101, 102.
struct StaticMesh
{
    uint32_t firstVertex;
    uint32_t vertexCount;
    std::vector<uint16_t> indices;
};

// Runs one whole static batch: begins it, adds the meshes in order, ends it, and returns the index
// list the VBO was last asked to draw. If drawLine is given, it receives the logged draw call, and
// stays untouched when no such line was logged.
std::vector<uint16_t> DrawStatic(RecordingGfxDevice& device, bool strip, const std::vector<StaticMesh>& meshes,
                                 std::string* drawLine = nullptr)
{
    VBO* vbo = device.CreateVBO();
    const ChannelBindings channels = PositionBindings();
    device.BeginStaticBatching(channels, strip);
    for (const StaticMesh& mesh : meshes)
    {
        IndexBufferData data;
        data.indices = mesh.indices.data();
        data.count = static_cast<int32_t>(mesh.indices.size());
        device.StaticBatchMesh(mesh.firstVertex, mesh.vertexCount, data, 0, data.count);
    }
    // Cleared after collecting, so the log searched below holds just what EndStaticBatching did.
    device.ClearLog();
    device.EndStaticBatching(*vbo, Matrix4x4f::identity, kGfxNoScaleTransform, 7, 0, 0);
    // Copied before DeleteVBO, because the recorded list belongs to the VBO.
    std::vector<uint16_t> drawn = static_cast<RecordingVBO*>(vbo)->lastIndices;
    if (drawLine != nullptr)
        for (const std::string& line : device.GetLog())
            if (line.rfind("VBO::DrawCustomIndexed", 0) == 0)
                *drawLine = line;
    device.DeleteVBO(vbo);
    return drawn;
}

TEST_F(Batching, StaticStripsAreJoinedAndPaddedToEvenStarts)
{
    // The first strip has 3 indices, so the second would start at an odd place and its triangles
    // would turn their winding. The joint repeats the last index (2), repeats it once more as
    // padding, then repeats the next strip's first index (10). The second strip proper then starts
    // at place 6, which is even, and the total is 3 + 3 + 4 = 10.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 10, 10, 11, 12, 13}),
              DrawStatic(Device(), true, {{0, 3, {0, 1, 2}}, {10, 4, {10, 11, 12, 13}}}));
    // A strip with nothing before it gets no joint, and triangle lists, checked next, are simply
    // put one after the other.
    EXPECT_EQ((std::vector<uint16_t>{5, 6, 7, 8}), DrawStatic(Device(), true, {{5, 4, {5, 6, 7, 8}}}));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5}), DrawStatic(Device(), false, {{0, 3, {0, 1, 2}}, {3, 3, {3, 4, 5}}}));
}

TEST_F(Batching, StaticBatchDrawsTheVertexRangeOnceAndCountsOneBatch)
{
    // The mesh added first lies higher in the buffer than the second, so the range must come from
    // a real minimum and maximum: lowest is min(100, 40) = 40, highest end is max(100 + 10, 40 +
    // 5) = 110. The vertex count is the sum 10 + 5 = 15, not the width of the range, which would
    // be 70.
    std::string line;
    // DrawStatic clears the call log but not the statistics, so they are set to zero here to make
    // the absolute counts below hold.
    Device().ResetFrameStats();
    DrawStatic(Device(), false, {{100, 10, {100, 101, 102}}, {40, 5, {40, 41, 42}}}, &line);
    // (targets, indices, strip, triangles, lowest, highest end, vertices, missing channels)
    EXPECT_EQ("VBO::DrawCustomIndexed(2, 6, false, 7, 40, 110, 15, 0)", line);
    const GfxDeviceStats& stats = Device().GetFrameStats();
    // Two meshes went in and one draw came out: batches counts the real draw, batchedDrawCalls the
    // meshes merged into it.
    EXPECT_EQ(1u, stats.batches);
    EXPECT_EQ(2u, stats.batchedDrawCalls);
    EXPECT_EQ(2u, stats.batchedTriangles);
    EXPECT_EQ(15u, stats.batchedVertices);
    // The meshes share the one matrix handed over at the end of the batch, so it is set once and
    // not once a mesh.
    EXPECT_EQ(1u, Device().CallsOf("SetWorldMatrixAndType").size());
}

TEST_F(Batching, AStaticMeshThatWouldPassTheScratchIsLeftOutWithOneError)
{
    s_Errors.clear();
    SetLogCallback(&CollectErrors, false);
    // Only the number of indices matters here, so zeros will do. The limit minus two leaves room
    // that a bare index pair would fill but a joint plus a strip cannot.
    std::vector<uint16_t> big(kStaticBatchIndexLimit - 2, 0);
    std::vector<uint16_t> drawn = DrawStatic(Device(), true, {{0, 1, big}, {0, 1, {0}}, {0, 1, {0, 0}}});
    SetLogCallback(nullptr, false);
    // The first mesh fills all but two places; joining a one-index strip needs 2 + 1 + 1.
    // The two-index strip needs 2 + 2 and is refused as well.
    EXPECT_EQ(kStaticBatchIndexLimit - 2, drawn.size());
    // One error for each refused mesh. A refusal does not end the batch: the first mesh is still
    // drawn with its own indices and no trace of a half-written joint, as the size checked above
    // shows.
    ASSERT_EQ(2u, s_Errors.size());
    EXPECT_NE(std::string::npos, s_Errors[0].find("does not fit")) << s_Errors[0];
    EXPECT_NE(std::string::npos, s_Errors[0].find("49152")) << s_Errors[0];

    // Exactly to the limit is accepted.
    s_Errors.clear();
    // The callback was removed after the first half, so it has to be installed again for this one.
    SetLogCallback(&CollectErrors, false);
    // A single list needs no joint, so its indices alone can reach the limit, which pins the check
    // as "greater than" rather than "greater or equal".
    std::vector<uint16_t> exact(kStaticBatchIndexLimit, 0);
    drawn = DrawStatic(Device(), false, {{0, 1, exact}});
    SetLogCallback(nullptr, false);
    EXPECT_EQ(kStaticBatchIndexLimit, drawn.size());
    EXPECT_TRUE(s_Errors.empty());
}

struct DynamicMesh
{
    std::vector<float> positions; // 3 a vertex
    uint32_t firstVertex;
    std::vector<uint16_t> indices;
};

// Each index becomes index - first vertex + vertices already in the chunk. The first mesh gives 10
// - 10 + 0 = 0 up to 3, the second 20 - 20 + 4 = 4 up to 7.
TEST_F(Batching, DynamicIndicesAreShiftedToTheirPlaceInTheChunk)
{
    // Two meshes of 4 vertices stored from vertex 10 and 20 of their own buffers.
    std::vector<float> positions(30 * 3, 0.0f);
    const ChannelBindings channels = PositionBindings();
    // The two eights are the room asked for in vertices and in indices. Both meshes together use
    // exactly that much, 4 + 4 of each, so the released sizes equal the requested ones.
    Device().BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 8, 8, false);
    const std::vector<uint16_t> first = {10, 11, 12, 13};
    const std::vector<uint16_t> second = {20, 21, 22, 23};
    for (const auto* list : {&first, &second})
    {
        // Both meshes read the same array; what sets them apart is the first vertex, taken from
        // the head of the index list, and that is what the shift must subtract.
        VertexBufferData data;
        data.channels[kShaderChannelVertex] = positions.data();
        data.vertexCount = 30;
        IndexBufferData indices;
        indices.indices = list->data();
        indices.count = 4;
        Device().DynamicBatchMesh(Matrix4x4f::identity, data, (*list)[0], 4, indices, 0, 4);
    }
    Device().EndDynamicBatching(kGfxNoScaleTransform, 2);
    // Read after the batch has ended: the null chunk still holds what was written. The vector may
    // be longer than the batch, so the comparison takes just the first eight entries.
    const auto& chunk = static_cast<NullDynamicVBO&>(Device().GetDynamicVBO()).GetChunkIndices();
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}), std::vector<uint16_t>(chunk.begin(), chunk.begin() + 8));
    EXPECT_EQ(1u, Device().CallsOf("DynamicVBO::ReleaseChunk").size());
    EXPECT_EQ("DynamicVBO::ReleaseChunk(8, 8)", Device().CallsOf("DynamicVBO::ReleaseChunk")[0]);
    EXPECT_EQ(1u, Device().CallsOf("DynamicVBO::DrawChunk").size());
    EXPECT_EQ("DynamicVBO::GetChunk(1, 8, 8, 0)", Device().CallsOf("DynamicVBO::GetChunk")[0]);
    EXPECT_EQ(1u, Device().GetFrameStats().batches);
    EXPECT_EQ(2u, Device().GetFrameStats().batchedDrawCalls);
}

// Shifting and joining work together here. The first strip becomes 2 - 2 = 0 up to 2; the second
// starts after 3 vertices, so 5 becomes 5 - 5 + 3 = 3 and 8 becomes 6. The joint 2, 2, 3 is made
// of shifted indices too, and the padding puts the second strip at the even place 6.
TEST_F(Batching, DynamicStripsUseTheIndexedStripModeAndJoinShifted)
{
    std::vector<float> positions(10 * 3, 0.0f);
    const ChannelBindings channels = PositionBindings();
    Device().BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 8, 16, true);
    const std::vector<uint16_t> first = {2, 3, 4};
    const std::vector<uint16_t> second = {5, 6, 7, 8};
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = positions.data();
    data.vertexCount = 10;
    IndexBufferData indices;
    indices.indices = first.data();
    indices.count = 3;
    // The return value is the running number of vertices in the batch, not the size of the mesh
    // just added: 3 here, then 3 + 4 = 7.
    EXPECT_EQ(3u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, 2, 3, indices, 0, 3));
    indices.indices = second.data();
    indices.count = 4;
    EXPECT_EQ(7u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, 5, 4, indices, 0, 4));
    Device().EndDynamicBatching(kGfxNoScaleTransform, 3);
    const auto& chunk = static_cast<NullDynamicVBO&>(Device().GetDynamicVBO()).GetChunkIndices();
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 6}), std::vector<uint16_t>(chunk.begin(), chunk.begin() + 10));
    // The chunk is requested at its full room of 8 vertices and 16 indices but released with what
    // was used: 3 + 4 = 7 vertices and 3 + 3 + 4 = 10 indices, the joint included. The last
    // argument of GetChunk is 3 for strips, where the list batch above has 0.
    EXPECT_EQ("DynamicVBO::GetChunk(1, 8, 16, 3)", Device().CallsOf("DynamicVBO::GetChunk")[0]);
    EXPECT_EQ("DynamicVBO::ReleaseChunk(7, 10)", Device().CallsOf("DynamicVBO::ReleaseChunk")[0]);
}

// Vertex room and index room are checked separately, and a refused mesh leaves both totals alone,
// so a smaller mesh added later can still fit.
TEST_F(Batching, ADynamicMeshBeyondTheChunkIsRefused)
{
    std::vector<float> positions(10 * 3, 1.0f);
    std::vector<uint16_t> list = {0, 1, 2, 3, 4, 5};
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = positions.data();
    data.vertexCount = 10;
    IndexBufferData indices;
    indices.indices = list.data();
    indices.count = 6;
    const ChannelBindings channels = PositionBindings();
    s_Errors.clear();
    SetLogCallback(&CollectErrors, false);
    Device().BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 8, 9, false);
    // Leaves 8 - 6 = 2 vertices and 9 - 6 = 3 indices free. The next mesh breaks just the index
    // limit, the one after it just the vertex limit, and the last takes exactly what remains.
    EXPECT_EQ(6u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, 0, 6, indices, 0, 6));
    EXPECT_EQ(6u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, 0, 2, indices, 0, 6)) << "indices 12 > 9";
    EXPECT_EQ(6u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, 0, 3, indices, 0, 3)) << "vertices 9 > 8";
    EXPECT_EQ(8u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, 0, 2, indices, 0, 3)) << "exactly full";
    Device().EndDynamicBatching(kGfxNoScaleTransform, 3);
    SetLogCallback(nullptr, false);
    // One error for each of the two refused meshes; the two accepted ones log nothing.
    EXPECT_EQ(2u, s_Errors.size());
    EXPECT_EQ("DynamicVBO::ReleaseChunk(8, 9)", Device().CallsOf("DynamicVBO::ReleaseChunk")[0]);
}

TEST_F(Batching, DynamicListIndicesOfEveryLengthAreShiftedAndWrapAsSixteenBits)
{
    // Lengths around the eight- and four-index steps, each mesh after a first one of 3 vertices,
    // so the shift is 3 - first vertex: back from far up the mesh's buffer, forwards from its
    // start, and past 65535 where the sum wraps.
    struct Case
    {
        uint32_t firstVertex;
        uint32_t count;
        uint16_t firstIndex;
    };
    // With first vertex 40 the shift is 3 - 40 = -37, so 40 becomes 3. With first vertex 0 it is
    // +3, and in the last case 65530 to 65534 become 65533, 65534, 65535, 0 and 1. The longer
    // lists run past the mesh's five vertices, which is fine because the test looks at the shifted
    // numbers and nothing is fetched through them.
    const Case cases[] = {{40, 1, 40},  {40, 2, 40},  {40, 4, 40},  {40, 6, 40}, {40, 7, 40}, {40, 8, 40},
                          {40, 12, 40}, {40, 13, 40}, {40, 16, 40}, {40, 19, 40}, {0, 9, 0},  {0, 5, 65530}};
    std::vector<float> positions(64 * 3, 0.0f);
    const std::vector<uint16_t> lead = {0, 1, 2};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("first vertex " + std::to_string(c.firstVertex) + ", " + std::to_string(c.count) +
                     " indices from " + std::to_string(c.firstIndex));
        std::vector<uint16_t> list;
        for (uint32_t i = 0; i < c.count; ++i)
            list.push_back(static_cast<uint16_t>(c.firstIndex + i));
        VertexBufferData data;
        data.channels[kShaderChannelVertex] = positions.data();
        data.vertexCount = 64;
        IndexBufferData indices;
        indices.indices = lead.data();
        indices.count = 3;
        // Room for exactly 3 + 5 vertices and 3 + count indices, so a mesh counted even one index
        // too long would be refused.
        Device().BeginDynamicBatching(PositionBindings(), 1u << kShaderChannelVertex, 8, 3 + c.count, false);
        Device().DynamicBatchMesh(Matrix4x4f::identity, data, 0, 3, indices, 0, 3);
        indices.indices = list.data();
        indices.count = static_cast<int32_t>(c.count);
        EXPECT_EQ(8u, Device().DynamicBatchMesh(Matrix4x4f::identity, data, c.firstVertex, 5, indices, 0, c.count));
        Device().EndDynamicBatching(kGfxNoScaleTransform, 1);
        const auto& chunk = static_cast<NullDynamicVBO&>(Device().GetDynamicVBO()).GetChunkIndices();
        std::vector<uint16_t> expected = lead;
        // The sum is done in int and may leave the 16-bit range; the cast brings it back modulo
        // 65536, which is the wrap expected of the batch.
        for (uint16_t index : list)
            expected.push_back(static_cast<uint16_t>(index + 3 - static_cast<int32_t>(c.firstVertex)));
        // Must stop the test on failure, since the copy below would otherwise read past the end of
        // the chunk.
        ASSERT_LE(expected.size(), chunk.size());
        EXPECT_EQ(expected, std::vector<uint16_t>(chunk.begin(), chunk.begin() + static_cast<long>(expected.size())));
    }
}

// The mesh's channels must equal the batch's mask exactly. A mesh with an extra channel, with a
// different one and with a missing one are each refused, with a return of 0 because no vertex was
// added.
TEST_F(Batching, ADynamicMeshWithOtherChannelsThanTheBatchIsLeftOut)
{
    std::vector<float> positions(4 * 3, 1.0f);
    std::vector<float> normals(4 * 3, 0.0f);
    const std::vector<uint16_t> list = {0, 1, 2};
    IndexBufferData indices;
    indices.indices = list.data();
    indices.count = 3;
    VertexBufferData positionsOnly;
    positionsOnly.channels[kShaderChannelVertex] = positions.data();
    positionsOnly.vertexCount = 4;
    // Copies the channel pointers, so both descriptions point at the same positions, and the next
    // line adds the normals to the copy alone.
    VertexBufferData withNormals = positionsOnly;
    withNormals.channels[kShaderChannelNormal] = normals.data();
    VertexBufferData normalsOnly;
    normalsOnly.channels[kShaderChannelNormal] = normals.data();
    normalsOnly.vertexCount = 4;
    const uint32_t both = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
    struct Case
    {
        uint32_t batchMask;
        const VertexBufferData* mesh;
        uint32_t meshMask;
    };
    const Case cases[] = {{1u << kShaderChannelVertex, &withNormals, both},
                          {1u << kShaderChannelVertex, &normalsOnly, 1u << kShaderChannelNormal},
                          {both, &positionsOnly, 1u << kShaderChannelVertex}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("batch mask " + std::to_string(c.batchMask) + ", mesh mask " + std::to_string(c.meshMask));
        s_Errors.clear();
        SetLogCallback(&CollectErrors, false);
        Device().BeginDynamicBatching(PositionBindings(), c.batchMask, 8, 8, false);
        EXPECT_EQ(0u, Device().DynamicBatchMesh(Matrix4x4f::identity, *c.mesh, 0, 4, indices, 0, 3));
        // The batch is ended even though its one mesh was refused, so that the next case can begin
        // a new one.
        Device().EndDynamicBatching(kGfxNoScaleTransform, 1);
        SetLogCallback(nullptr, false);
        ASSERT_EQ(1u, s_Errors.size());
        EXPECT_NE(std::string::npos,
                  s_Errors[0].find("channel mask " + std::to_string(c.meshMask) + " does not match the batch's mask " +
                                   std::to_string(c.batchMask)))
            << s_Errors[0];
    }
}

TEST_F(Batching, DynamicPositionsAloneAreEachPointThroughTheMatrixAndWriteNoFurther)
{
    // Meshes of positions alone, packed or a position every 20 bytes, each after a first mesh of one
    // vertex (so it starts 12 bytes into the chunk), in a chunk one vertex longer than the two. The
    // mesh's buffer ends with its last position, so that a read past it is past the buffer (the
    // sanitizer build sees it). The chunk's last vertex keeps what a batch before wrote there: the
    // null chunk keeps its storage between batches of one size.
    struct Case
    {
        uint32_t vertexCount;
        // Bytes from one position to the next; 0 means packed, which for positions alone is 12.
        uint32_t stride;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {4, 0}, {5, 0}, {1, 20}, {3, 20}, {4, 20}};
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1.5f, -2.0f, 0.25f), Quaternionf::NormalizeSafe(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f)),
                  Vector3f(2.0f, 0.5f, 1.25f));
    constexpr uint32_t kFirstVertex = 2;
    const std::vector<float> lead = {0.5f, -1.0f, 3.0f};
    IndexBufferData noIndices;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.vertexCount) + " vertices, stride " + std::to_string(c.stride));
        // One lead vertex, the mesh, and one guard vertex that the second batch must not touch.
        const uint32_t chunkVertices = 1 + c.vertexCount + 1;
        const std::vector<float> fill(chunkVertices * 3, 7.0f);
        VertexBufferData fillData;
        fillData.channels[kShaderChannelVertex] = const_cast<float*>(fill.data());
        fillData.vertexCount = static_cast<int32_t>(chunkVertices);
        // This first batch fills the chunk with 7.0, through the identity so that the values
        // arrive unchanged. It must ask for the same size as the batch under test, or the guard
        // vertex would not carry over.
        Device().BeginDynamicBatching(PositionBindings(), 1u << kShaderChannelVertex, chunkVertices, 0, false);
        Device().DynamicBatchMesh(Matrix4x4f::identity, fillData, 0, chunkVertices, noIndices, 0, 0);
        Device().EndDynamicBatching(kGfxNoScaleTransform, 0);

        const size_t step = c.stride != 0 ? c.stride : 12;
        // Ends right after the last position, without the gap that would follow it at a wider
        // stride. For 3 vertices at stride 20 that is 20 * (2 + 3 - 1) + 12 = 92 bytes, with the
        // last position at bytes 80 to 91. The 0xEE bytes stay in the gaps, so a read at the wrong
        // step gives visibly wrong numbers.
        std::vector<uint8_t> buffer(step * (kFirstVertex + c.vertexCount - 1) + 12, 0xEE);
        std::vector<Vector3f> points;
        // The two positions before kFirstVertex are filled in as well, with other values, so that
        // a batch starting at vertex 0 would fail the comparison.
        for (uint32_t v = 0; v < kFirstVertex + c.vertexCount; ++v)
        {
            const Vector3f point(std::sin(v * 1.3f) * 5.0f, std::cos(v * 0.7f) - 2.0f, v * 0.75f);
            std::memcpy(buffer.data() + step * v, &point.x, 12);
            points.push_back(point);
        }
        VertexBufferData leadData;
        leadData.channels[kShaderChannelVertex] = const_cast<float*>(lead.data());
        leadData.vertexCount = 1;
        VertexBufferData data;
        data.channels[kShaderChannelVertex] = buffer.data();
        data.stride = static_cast<int32_t>(c.stride);
        data.vertexCount = static_cast<int32_t>(kFirstVertex + c.vertexCount);
        Device().BeginDynamicBatching(PositionBindings(), 1u << kShaderChannelVertex, chunkVertices, 0, false);
        Device().DynamicBatchMesh(matrix, leadData, 0, 1, noIndices, 0, 0);
        EXPECT_EQ(1 + c.vertexCount, Device().DynamicBatchMesh(matrix, data, kFirstVertex, c.vertexCount, noIndices, 0, 0));
        Device().EndDynamicBatching(kGfxNoScaleTransform, 0);

        const auto& chunk = static_cast<NullDynamicVBO&>(Device().GetDynamicVBO()).GetChunkVertices();
        ASSERT_EQ(chunkVertices * 12, chunk.size());
        std::vector<Vector3f> expected = {matrix.MultiplyPoint3(Vector3f(lead[0], lead[1], lead[2]))};
        for (uint32_t v = 0; v < c.vertexCount; ++v)
            expected.push_back(matrix.MultiplyPoint3(points[kFirstVertex + v]));
        // The guard still holds the 7.0 of the fill batch; a transform that wrote one vertex too
        // many would replace it.
        expected.push_back(Vector3f(7.0f, 7.0f, 7.0f));
        for (uint32_t v = 0; v < chunkVertices; ++v)
        {
            float written[3];
            std::memcpy(written, chunk.data() + 12 * v, 12);
            // Bit for bit: the same products summed in the same order.
            EXPECT_EQ(expected[v].x, written[0]) << "vertex " << v;
            EXPECT_EQ(expected[v].y, written[1]) << "vertex " << v;
            EXPECT_EQ(expected[v].z, written[2]) << "vertex " << v;
        }
    }
}

// Checks a full vertex against a separate Python script, so the expected values do not come from
// the engine's own maths. The test writes the matrix and source vertices to a text file, runs the
// script on it, and compares its output with the chunk.
TEST_F(Batching, DynamicVertexTransformAgreesWithNumpy)
{
    constexpr int kVertices = 12;
    struct Vertex
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float uv[2];
        float tangent[4];
    };
    // Three vertices more than the batch takes: it starts at vertex 3, so chunk vertex v must come
    // from source vertex v + 3.
    std::vector<Vertex> vertices(kVertices + 3);
    for (int v = 0; v < kVertices + 3; ++v)
    {
        Vertex& vertex = vertices[static_cast<size_t>(v)];
        for (int i = 0; i < 3; ++i)
        {
            vertex.position[i] = std::sin(v * 1.3f + i) * 5.0f;
            vertex.normal[i] = std::cos(v * 0.7f + i * 2.0f);
            vertex.tangent[i] = std::sin(v * 0.4f - i);
        }
        // The fourth tangent component alternates in sign, so that a batch writing one constant
        // there would be caught.
        vertex.tangent[3] = v % 2 ? 1.0f : -1.0f;
        for (int i = 0; i < 4; ++i)
            vertex.color[i] = static_cast<uint8_t>(v * 10 + i);
        vertex.uv[0] = v * 0.1f;
        vertex.uv[1] = 1.0f - v * 0.05f;
    }
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1.5f, -2.0f, 0.25f), Quaternionf::NormalizeSafe(Quaternionf(0.3f, -0.2f, 0.5f, 0.8f)),
                  Vector3f(2.0f, 0.5f, 1.25f));

    VertexBufferData data;
    data.channels[kShaderChannelVertex] = vertices[0].position;
    data.channels[kShaderChannelNormal] = vertices[0].normal;
    data.channels[kShaderChannelColor] = vertices[0].color;
    data.channels[kShaderChannelTexCoord0] = vertices[0].uv;
    data.channels[kShaderChannelTangent] = vertices[0].tangent;
    data.stride = sizeof(Vertex);
    data.vertexCount = kVertices + 3;
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                          (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                          (1u << kShaderChannelTangent);
    const ChannelBindings channels = PositionBindings();
    // The mask, not the bindings, decides what is written: the bindings name position alone, yet
    // the chunk checked below holds all five channels.
    Device().BeginDynamicBatching(channels, mask, kVertices, 0, false);
    IndexBufferData noIndices;
    Device().DynamicBatchMesh(matrix, data, 3, kVertices, noIndices, 0, 0);
    Device().EndDynamicBatching(kGfxNonUniformScaleTransform, 0);

    // The process id keeps test processes running at the same time from overwriting each other's
    // input.
    const std::string input = ::testing::TempDir() + "batch_transform_input_" + std::to_string(getpid()) + ".txt";
    {
        // The stream lives in its own block so that it is flushed and closed before the script
        // opens the file.
        std::ofstream out(input);
        // Nine significant digits are enough for a float to survive the trip through text
        // unchanged.
        out.precision(9);
        out << "matrix";
        for (int i = 0; i < 16; ++i)
            out << " " << matrix[i];
        out << "\n";
        for (int v = 3; v < kVertices + 3; ++v)
        {
            const Vertex& vertex = vertices[static_cast<size_t>(v)];
            out << vertex.position[0] << " " << vertex.position[1] << " " << vertex.position[2] << " "
                << vertex.normal[0] << " " << vertex.normal[1] << " " << vertex.normal[2] << " " << vertex.tangent[0]
                << " " << vertex.tangent[1] << " " << vertex.tangent[2] << " " << vertex.tangent[3] << "\n";
        }
    }
    // Error output is merged into the pipe, so that a Python traceback shows up in the failure
    // message below.
    FILE* pipe = popen((std::string("/usr/bin/python3 ") + ZENTRO_BATCH_ORACLE + " " + input + " 2>&1").c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string oracle;
    char buffer[4096];
    // Read to the end before pclose, since a script still writing to a full or closed pipe could
    // not finish normally.
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        oracle += buffer;
    ASSERT_EQ(0, pclose(pipe)) << oracle;
    std::istringstream lines(oracle);

    const auto& chunk = static_cast<NullDynamicVBO&>(Device().GetDynamicVBO()).GetChunkVertices();
    // The chunk is packed in the order position, normal, colour, texture coordinate, tangent,
    // which puts them at bytes 0, 12, 24, 28 and 36 of a 52-byte vertex.
    const size_t stride = 12 + 12 + 4 + 8 + 16;
    ASSERT_EQ(stride * kVertices, chunk.size());
    for (int v = 0; v < kVertices; ++v)
    {
        const uint8_t* written = chunk.data() + stride * static_cast<size_t>(v);
        float position[3], normal[3], uv[2], tangent[4];
        std::memcpy(position, written, 12);
        std::memcpy(normal, written + 12, 12);
        std::memcpy(uv, written + 28, 8);
        std::memcpy(tangent, written + 36, 16);
        // Ten numbers a vertex from the script: position at 0 to 2, normal at 3 to 5, tangent at 6
        // to 9. The stream runs on from vertex to vertex, so the script must print them in the
        // order they were written.
        double expected[10];
        for (double& e : expected)
            ASSERT_TRUE(static_cast<bool>(lines >> e)) << "the oracle gave too few values: " << oracle;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(expected[i], position[i], 1e-4) << "vertex " << v;
            EXPECT_NEAR(expected[3 + i], normal[i], 1e-5) << "vertex " << v;
            EXPECT_NEAR(expected[6 + i], tangent[i], 1e-5) << "vertex " << v;
        }
        EXPECT_EQ(expected[9], tangent[3]);
        const Vertex& source = vertices[static_cast<size_t>(v + 3)];
        // Colour and texture coordinates do not go through the matrix, so they must match the
        // source exactly and not just closely.
        EXPECT_EQ(0, std::memcmp(written + 24, source.color, 4)) << "colour copied";
        EXPECT_EQ(source.uv[0], uv[0]);
        EXPECT_EQ(source.uv[1], uv[1]);
    }
    std::remove(input.c_str());
}

// Stands in for a renderer and notes each direct draw in the same log that RecordBatch writes to,
// so the test sees batches and single draws in their true order.
class FakeRenderer : public BatchRenderable
{
public:
    FakeRenderer(std::vector<std::string>& log, int32_t type, const char* name) : m_Log(log), m_Type(type), m_Name(name) {}
    int32_t GetRendererType() const override { return m_Type; }
    void Render(int32_t subsetIndex, const ChannelBindings&) override
    {
        m_Log.push_back(std::string("Render ") + m_Name + " " + std::to_string(subsetIndex));
    }

private:
    std::vector<std::string>& m_Log;
    int32_t m_Type;
    const char* m_Name;
};

// The batched drawer is a plain function pointer and cannot capture, so it reaches the test's
// local list through this. It must be set before a batch is drawn.
std::vector<std::string>* s_Batched = nullptr;
void RecordBatch(const BatchInstanceData*, size_t count, const ChannelBindings&)
{
    s_Batched->push_back("batch of " + std::to_string(count));
}

TEST_F(Batching, BatchRendererRunsFlushesAndDirectDraws)
{
    std::vector<std::string> draws;
    s_Batched = &draws;
    SetMeshBatchedDrawer(&RecordBatch);
    FakeRenderer a(draws, BatchRenderable::kMeshRendererType, "a");
    FakeRenderer b(draws, BatchRenderable::kMeshRendererType, "b");
    FakeRenderer particles(draws, 2, "particles");
    // Equal contents in two separate objects: the flush when the second one arrives shows that a
    // run is held together by the identity of its bindings, not by what they bind.
    const ChannelBindings first = PositionBindings();
    const ChannelBindings second = PositionBindings();
    ChannelBindings noPositions;
    noPositions.Bind(kShaderChannelNormal, kVertexCompNormal);

    BatchRenderer batches;
    batches.Add(&a, 0, &first, Matrix4x4f::identity, 1);
    batches.Add(&b, 1, &first, Matrix4x4f::identity, 1);
    EXPECT_TRUE(draws.empty()) << "collected, not drawn";
    batches.Add(&a, 2, &second, Matrix4x4f::identity, 1); // other assignments: the run is flushed first
    EXPECT_EQ((std::vector<std::string>{"batch of 2"}), draws);
    batches.Flush(); // a run of one is drawn directly
    EXPECT_EQ((std::vector<std::string>{"batch of 2", "Render a 2"}), draws);
    EXPECT_EQ(nullptr, batches.GetActiveChannels());

    draws.clear();
    // Two different reasons for drawing at once: this one has positions but is not a mesh
    // renderer, the next is a mesh renderer whose bindings lack positions. Neither is left
    // pending.
    batches.Add(&particles, 0, &first, Matrix4x4f::identity, 1);
    batches.Add(&a, 3, &noPositions, Matrix4x4f::identity, 1);
    EXPECT_EQ((std::vector<std::string>{"Render particles 0", "Render a 3"}), draws) << "not mesh renderers or no positions: at once";
    EXPECT_EQ(0u, batches.GetPendingCount());

    // A unit with sphere-map generation needs normals: every renderer is drawn at once.
    draws.clear();
    // These two adds match the pair that made "batch of 2" above, so the texture unit's setting
    // alone is what turns them into single draws.
    Device().SetTextureTransform(1, kTexDim2D, kTexGenSphereMap, true, Matrix4x4f::identity.GetPtr());
    batches.Add(&a, 0, &first, Matrix4x4f::identity, 1);
    batches.Add(&b, 0, &first, Matrix4x4f::identity, 1);
    batches.Flush();
    EXPECT_EQ((std::vector<std::string>{"Render a 0", "Render b 0"}), draws);
    // The drawer is global and writes through s_Batched into this test's local list, so it has to
    // be taken out before that list goes away.
    SetMeshBatchedDrawer(nullptr);
}
}
