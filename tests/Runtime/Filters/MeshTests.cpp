/*
 * Checks meshes by building them in code, sending them through the engine's writer and the
 * persistent manager, and comparing channels, indices, skin and the journal of device calls. Small
 * grids serve as input, with counts that can be worked out from the side length. Damaged object
 * bytes are written directly and must give an error and an empty mesh. Normals are compared with a
 * Python reference, and one test loads on a second thread to show that uploads wait for the main
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "MeshBytes.h"
#include "MeshOracle.h"
#include "MeshTestSupport.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"

namespace
{
// Vertex (x, y) gets index y * side + x, the numbering GridTriangles relies on. The sine gives the
// grid uneven heights, so normals differ from vertex to vertex.
std::vector<Vector3f> GridPositions(int side)
{
    std::vector<Vector3f> positions;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            positions.emplace_back(static_cast<float>(x) * 0.5f, std::sin(static_cast<float>(x + y)), static_cast<float>(y) * 0.25f);
    return positions;
}

// Makes two triangles per cell, (side - 1)² * 2 in total: side 3 gives 8 triangles or 24 indices,
// side 4 gives 18 triangles or 54 indices. The first cell of a side of 3 has the corners 0, 1, 3
// and 4 and becomes (0, 3, 1) and (1, 3, 4).
std::vector<uint32_t> GridTriangles(int side)
{
    std::vector<uint32_t> triangles;
    // The last row and column start no cell, because corners c and d would fall outside the grid.
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            const uint32_t a = static_cast<uint32_t>(y * side + x), b = a + 1, c = a + static_cast<uint32_t>(side), d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    return triangles;
}

// A mesh with every channel, two submeshes (a list and a strip), skin and bind poses.
Mesh* FillFullMesh(Mesh* mesh, int side = 4)
{
    const std::vector<Vector3f> positions = GridPositions(side);
    const size_t n = positions.size();
    // Positions come first, since they set the vertex count that the other arrays of length n have
    // to match.
    EXPECT_TRUE(mesh->SetVertices(positions.data(), n));
    std::vector<Vector3f> normals(n);
    std::vector<Vector4f> tangents(n);
    std::vector<Vector2f> uv0(n), uv1(n);
    std::vector<ColorRGBA32> colors(n);
    std::vector<BoneInfluence> skin(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float a = static_cast<float>(i) * 0.37f;
        // The parts 0.6 and 0.8 give unit length: 0.36 * (cos² + sin²) + 0.64 = 1. The sign of y
        // alternates, so both directions occur in the data.
        normals[i] = Vector3f(std::cos(a) * 0.6f, 0.8f * (i % 2 ? 1.0f : -1.0f), std::sin(a) * 0.6f);
        tangents[i] = Vector4f(std::sin(a) * 0.8f, 0.6f, std::cos(a) * 0.0f, i % 3 ? 1.0f : -1.0f);
        uv0[i] = Vector2f(static_cast<float>(i) / n, 1.0f - static_cast<float>(i) / n);
        uv1[i] = Vector2f(0.25f * static_cast<float>(i % 4), 0.5f);
        // With 25 vertices the red value passes 255 and wraps in the cast: i = 20 gives 260,
        // stored as 4. That does no harm, because the tests compare the stored bytes.
        colors[i] = ColorRGBA32{static_cast<uint8_t>(i * 13), static_cast<uint8_t>(255 - i), 7, 200};
        const int bones = 1 + static_cast<int>(i % 3); // 1, 2 or 3 influences
        // The weights are (1, 0, 0), (0.75, 0.25, 0) or (0.5, 0.25, 0.25), each adding up to 1.
        // Slots with zero weight still carry the bone numbers 1 and 2, which have no effect, so a
        // comparison after compression has to skip them.
        skin[i] = BoneInfluence{{bones == 1 ? 1.0f : bones == 2 ? 0.75f : 0.5f, bones == 1 ? 0.0f : 0.25f,
                                 bones == 3 ? 0.25f : 0.0f, 0.0f},
                                {static_cast<int32_t>(i % 3), 1, 2, 0}};
    }
    EXPECT_TRUE(mesh->SetNormals(normals.data(), n));
    EXPECT_TRUE(mesh->SetTangents(tangents.data(), n));
    EXPECT_TRUE(mesh->SetUv(0, uv0.data(), n));
    EXPECT_TRUE(mesh->SetUv(1, uv1.data(), n));
    EXPECT_TRUE(mesh->SetColors32(colors.data(), n));
    EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), n));
    Matrix4x4f poses[3];
    for (int b = 0; b < 3; ++b)
    {
        for (int e = 0; e < 16; ++e)
            poses[b].m_Data[e] = (e % 5 == 0) ? 1.0f : 0.0f;
        // Element 12 holds the number of the pose, so a test can tell the otherwise equal matrices
        // apart.
        poses[b].m_Data[12] = static_cast<float>(b);
    }
    mesh->SetBindposes(poses, 3);
    EXPECT_TRUE(mesh->SetSubMeshCount(2));
    const std::vector<uint32_t> triangles = GridTriangles(side);
    EXPECT_TRUE(mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, kIndicesMarkCollisionStale));
    // The strip uses index 9, so the grid needs at least ten vertices and side must be 4 or more.
    const uint16_t strip[] = {0, 1, 4, 5, 8, 9};
    EXPECT_TRUE(mesh->SetIndices(strip, 6, 1, kIndicesAreStrip));
    mesh->SetName("Full");
    return mesh;
}

// Gathers one channel without the bytes of its neighbours, stepping by the stride and copying just
// the channel's own size. Two meshes can thus be compared even when their vertices are interleaved
// differently. An absent channel gives an empty vector, so its absence in both meshes counts as
// equal.
std::vector<uint8_t> ChannelBytes(const Mesh& mesh, int channel)
{
    const VertexData& data = mesh.GetVertexData();
    std::vector<uint8_t> bytes;
    const uint8_t* base = static_cast<const uint8_t*>(data.GetChannelPointer(channel));
    if (base == nullptr)
        return bytes;
    for (uint32_t i = 0; i < data.GetVertexCount(); ++i)
        bytes.insert(bytes.end(), base + i * data.GetChannelStride(channel),
                     base + i * data.GetChannelStride(channel) + GetVertexChannelSize(channel));
    return bytes;
}
} // namespace

TEST_F(MeshFixture, NewMeshHasOneEmptySubmeshAndNoVertices)
{
    Mesh* mesh = NewMesh();
    EXPECT_EQ(1u, mesh->GetSubMeshCount());
    EXPECT_EQ(0u, mesh->GetVertexCount());
    EXPECT_EQ(0u, mesh->GetChannelMask());
    uint32_t missing = 0;
    EXPECT_EQ(nullptr, mesh->GetSharedVBO(kVertexMaskVertex, missing)) << "no indices, no buffer";
    // The device buffer object exists for an empty mesh too, but no upload is journaled.
    EXPECT_EQ(std::vector<std::string>{"CreateVBO"}, MeshJournal());
}

TEST_F(MeshFixture, RawMeshRoundTripsThroughTheWriterAndThePersistentManager)
{
    Mesh* source = FillFullMesh(NewMesh());
    const std::string path = WriteMeshes("raw.assets", {source});
    // Drops the entries made while building the source, so the final comparison sees the loading
    // alone.
    MeshJournal().clear();
    Mesh* loaded = LoadMesh(path, 1);
    ASSERT_NE(nullptr, loaded);
    EXPECT_STREQ("Full", loaded->GetName());
    EXPECT_EQ(source->GetChannelMask(), loaded->GetChannelMask());
    for (int c = 0; c < kVertexChannelCount; ++c)
        EXPECT_EQ(ChannelBytes(*source, c), ChannelBytes(*loaded, c)) << "channel " << c;
    EXPECT_EQ(source->GetIndexBuffer(), loaded->GetIndexBuffer());
    ASSERT_EQ(2u, loaded->GetSubMeshCount());
    EXPECT_EQ(source->GetSubMeshes()[1].firstByte, loaded->GetSubMeshes()[1].firstByte);
    EXPECT_EQ(2u, loaded->GetSubMeshes()[1].isTriStrip);
    // One influence record takes 32 bytes, four float weights and four 32-bit bone numbers, and
    // the raw form must keep each bit.
    EXPECT_EQ(0, std::memcmp(source->GetSkin().data(), loaded->GetSkin().data(), source->GetSkin().size() * 32));
    ASSERT_EQ(3u, loaded->GetBindPose().size());
    EXPECT_EQ(2.0f, loaded->GetBindPose()[2].m_Data[12]);
    // Loaded on the main thread (mode 1): the buffer is made and filled at once.
    const std::vector<std::string> expected = {"CreateVBO", "vertices 63 16", "indices " + std::to_string(loaded->GetIndexBuffer().size() / 2)};
    // Six channels set bits 0 to 5, which is 63, on 4 * 4 = 16 vertices. Indices take two bytes
    // each, so half the buffer size is their count: 54 from the list and 6 from the strip.
    EXPECT_EQ(expected, MeshJournal());
}

// Normals are the only channel added to the positions, so the stream must come back with mask 1 +
// 2 = 3 and a stride of 12 + 12 = 24 bytes, with no room set aside for absent channels.
TEST_F(MeshFixture, WrittenLayoutListsOnlyThePresentChannels)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = GridPositions(2);
    mesh->SetVertices(positions.data(), positions.size());
    mesh->RecalculateNormals();
    Mesh* loaded = LoadMesh(WriteMeshes("vn.assets", {mesh}), 1);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(3u, loaded->GetVertexData().GetStreams()[0].channelMask);
    EXPECT_EQ(24u, loaded->GetVertexData().GetStreams()[0].stride);
}

// Separates what compression must keep exactly, such as counts, indices, colours and bone numbers,
// from what it may round, here positions and weights. Each level starts from a new source mesh.
TEST_F(MeshFixture, CompressedMeshesKeepCountsIndicesColoursAndBonesExactly)
{
    for (uint8_t level : {1, 2, 3})
    {
        Mesh* source = FillFullMesh(NewMesh(), 5);
        source->SetMeshCompression(level);
        // Objects are looked up by path and ID, so each level needs its own file name; a repeated
        // one would ask for the instance already loaded.
        Mesh* loaded = LoadMesh(WriteMeshes("compressed" + std::to_string(level) + ".assets", {source}), 1);
        ASSERT_NE(nullptr, loaded) << int(level);
        EXPECT_EQ(source->GetVertexCount(), loaded->GetVertexCount());
        EXPECT_EQ(source->GetChannelMask(), loaded->GetChannelMask()) << "uv1 comes back with uv0";
        EXPECT_EQ(source->GetIndexBuffer(), loaded->GetIndexBuffer());
        EXPECT_EQ(ChannelBytes(*source, kVertexChannelColor), ChannelBytes(*loaded, kVertexChannelColor));
        ASSERT_EQ(source->GetSkin().size(), loaded->GetSkin().size());
        for (size_t i = 0; i < source->GetSkin().size(); ++i)
            for (int k = 0; k < 3; ++k)
                if (source->GetSkin()[i].weight[k] > 0.0f)
                {
                    EXPECT_EQ(source->GetSkin()[i].boneIndex[k], loaded->GetSkin()[i].boneIndex[k]) << i;
                    // Packed weights are whole steps of 1/31, so a value may move by up to one
                    // step: 0.75 lies between 23/31 and 24/31.
                    EXPECT_NEAR(source->GetSkin()[i].weight[k], loaded->GetSkin()[i].weight[k], 1.0f / 31.0f) << i;
                }
        EXPECT_EQ(3u, loaded->GetBindPose().size()) << "bind poses are written beside the compressed form";
        // Positions come back rounded, so each coordinate is held to a small distance instead of
        // equal bits.
        for (uint32_t i = 0; i < source->GetVertexCount(); ++i)
        {
            const Vector3f a = source->GetPosition(i), b = loaded->GetPosition(i);
            EXPECT_NEAR(a.x, b.x, 1e-4f);
            EXPECT_NEAR(a.y, b.y, 1e-4f);
            EXPECT_NEAR(a.z, b.z, 1e-4f);
        }
    }
}

TEST_F(MeshFixture, SkinCompressionItems)
{
    // Weights (0.5, 0.5) give items 15 and 16; all-zero weights one item 31 for bone b0.
    Mesh* mesh = NewMesh();
    const Vector3f positions[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    mesh->SetVertices(positions, 2);
    // Scaled by 31, a weight of 0.5 is 15.5. One influence gets 15 and the other the remaining 16,
    // so the sum stays at 31.
    const BoneInfluence skin[2] = {{{0.5f, 0.5f, 0, 0}, {3, 4, 0, 0}}, {{0, 0, 0, 0}, {6, 0, 0, 0}}};
    mesh->SetBoneWeights(skin, 2);
    CompressedMesh compressed;
    compressed.Compress(*mesh, 2);
    // The vectors are sized from the stored item counts first, because UnpackInts writes into
    // memory the caller provides.
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
    compressed.m_Weights.UnpackInts(weights.data());
    compressed.m_BoneIndices.UnpackInts(bones.data());
    // Two vertices need just three items. A vertex ends once its weights reach 31: 15 + 16 for the
    // first and a single 31 for the second. No influence count per vertex is stored, so the weight
    // and bone items must stay in step.
    EXPECT_EQ((std::vector<uint32_t>{15, 16, 31}), weights);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 6}), bones);
    Mesh* back = NewMesh();
    std::string problem;
    ASSERT_TRUE(compressed.Decompress(*back, problem)) << problem;
    EXPECT_FLOAT_EQ(15.0f / 31.0f, back->GetSkin()[0].weight[0]);
    EXPECT_FLOAT_EQ(16.0f / 31.0f, back->GetSkin()[0].weight[1]);
    // A vertex without weights does not come back as it was: it is now bound fully to its first
    // bone, number 6.
    EXPECT_FLOAT_EQ(1.0f, back->GetSkin()[1].weight[0]);
    EXPECT_EQ(6, back->GetSkin()[1].boneIndex[0]);
}

// A stored channel set of 0 must not be taken as a mesh without channels. The stream of the record
// lists the position channel, so the mask becomes 1 and the three vertices remain readable.
TEST_F(MeshFixture, StoredChannelSetZeroReadsTheUnionOfTheStreamMasks)
{
    MeshRecord record = MeshRecord::Triangle();
    record.channels = 0;
    Mesh* loaded = LoadMesh(WriteBytes("old.assets", {{Mesh::kClassID, record.Bytes()}}), 1);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(1u, loaded->GetChannelMask());
    EXPECT_EQ(3u, loaded->GetVertexCount());
}

// One file per damaged field: each bad mesh is reported once, naming the field, and left empty.
TEST_F(MeshFixture, HostileMeshesAreReportedOnceAndLeftEmpty)
{
    // Pairs the field name the report must contain with a function that breaks a valid record. The
    // lambdas capture nothing, which lets them convert to plain function pointers.
    struct Row
    {
        const char* field;
        void (*damage)(MeshRecord&);
    };
    // Each row breaks one rule. Setting byte 4 to 3 makes the third 16-bit index point past
    // vertices 0 to 2, and one extra byte leaves a buffer that is not a whole number of indices. A
    // vertex count of 0x20000000 at 12 bytes each would need 0x180000000 bytes, more than 32 bits
    // can hold.
    const Row rows[] = {
        {"m_IndexBuffer", [](MeshRecord& m) { m.indexBuffer[4] = 3; }},
        {"m_IndexBuffer", [](MeshRecord& m) { m.indexBuffer.push_back(0); m.subMeshes[0].indexCount = 3; }},
        {"m_SubMeshes[0].indexCount", [](MeshRecord& m) { m.subMeshes[0].indexCount = 300; }},
        {"m_SubMeshes[1].firstByte", [](MeshRecord& m) { m.subMeshes.push_back({2, 0, 0, 0, 0, 0}); }},
        {"m_Skin", [](MeshRecord& m) { m.skin = {{1, 0, 0, 0}}; m.skinBones = {{0, 0, 0, 0}}; }},
        {"m_Streams[0].channelMask", [](MeshRecord& m) { m.streams[0].channelMask = 1 | 64 | 128; }},
        {"m_Streams[1].align", [](MeshRecord& m) { m.streams[1].align = 3; }},
        {"m_DataSize", [](MeshRecord& m) { m.storedDataSize = 8; m.vertexBytes.resize(8); }},
        {"m_VertexCount", [](MeshRecord& m) { m.vertexCount = 0x20000000; }},
        {"m_CurrentChannels", [](MeshRecord& m) { m.channels = 3; }},
        {"m_CompressedMesh.m_Triangles.m_Data",
         [](MeshRecord& m) { m.compression = 1; m.ints[4].numItems = 3; m.ints[4].bitSize = 2; m.ints[4].data = {}; }},
        {"m_CompressedMesh.m_Vertices.m_BitSize",
         [](MeshRecord& m) { m.compression = 1; m.floats[0].numItems = 3; m.floats[0].bitSize = 40; m.floats[0].data.resize(15); }},
        {"m_CompressedMesh.m_Vertices.m_NumItems",
         [](MeshRecord& m) { m.compression = 1; m.floats[0].numItems = 4; m.floats[0].bitSize = 8; m.floats[0].data.resize(4); m.floats[0].range = 1; }},
        {"m_CompressedMesh.m_BoneIndices",
         [](MeshRecord& m) {
             m.compression = 1;
             // Three 8-bit items are the three coordinates of a single vertex, which keeps the
             // positions valid so that the bone check is reached.
             m.floats[0].numItems = 3; m.floats[0].bitSize = 8; m.floats[0].data.resize(3); m.floats[0].range = 1;
             // At 4 bits per item, 0x33 holds the weights 3 and 3. They ask for bone numbers, but
             // the bone stream has no items to take them from.
             m.ints[0].numItems = 2; m.ints[0].bitSize = 4; m.ints[0].data = {0x33}; // weights 3, 3: no bones
         }},
        {"m_IndexBuffer",
         [](MeshRecord& m) {
             m.compression = 1;
             m.floats[0].numItems = 3; m.floats[0].bitSize = 8; m.floats[0].data.resize(3); m.floats[0].range = 1;
             // At 2 bits per item, read from the low end, 0x24 (binary 10 01 00) gives 0, 1 and 2.
             // With one vertex only index 0 is valid.
             m.ints[4].numItems = 3; m.ints[4].bitSize = 2; m.ints[4].data = {0x24}; // 0, 1, 2 with one vertex
         }},
    };
    for (const Row& row : rows)
    {
        // Each row starts from an untouched triangle, so damage from one row cannot cause the
        // error expected by the next.
        MeshRecord record = MeshRecord::Triangle();
        row.damage(record);
        MeshReports reports;
        // The distance between the row and the start of the array is its position, which keeps
        // file names apart where several rows name the same field.
        const std::string path = WriteBytes(std::string("hostile-") + std::to_string(&row - rows) + ".assets",
                                            {{Mesh::kClassID, record.Bytes()}});
        Mesh* loaded = LoadMesh(path, 1);
        ASSERT_NE(nullptr, loaded) << row.field << "\n" << reports.Joined();
        EXPECT_EQ(1u, reports.Errors()) << row.field << "\n" << reports.Joined();
        ASSERT_FALSE(reports.Get().empty());
        const std::string& message = reports.Get().back().message;
        // The message has to lead a user to the place of the problem, so it must hold the field,
        // the path of the file and the name of the mesh.
        EXPECT_NE(std::string::npos, message.find(row.field)) << message;
        EXPECT_NE(std::string::npos, message.find(path)) << message;
        EXPECT_NE(std::string::npos, message.find("'Hostile'")) << message;
        EXPECT_EQ(0u, loaded->GetVertexCount()) << row.field;
        EXPECT_TRUE(loaded->GetIndexBuffer().empty()) << row.field;
        uint32_t missing = 0;
        // A rejected mesh must still be usable by a renderer: asking it for a buffer gives null.
        EXPECT_EQ(nullptr, loaded->GetSharedVBO(kVertexMaskVertex, missing));
    }
    // The undamaged record loads without a report.
    MeshReports reports;
    // The control case. If the plain triangle failed too, the rows above would prove nothing about
    // their damage.
    Mesh* good = LoadMesh(WriteBytes("good.assets", {{Mesh::kClassID, MeshRecord::Triangle().Bytes()}}), 1);
    ASSERT_NE(nullptr, good);
    EXPECT_EQ(0u, reports.Errors()) << reports.Joined();
    EXPECT_EQ(3u, good->GetVertexCount());
}

TEST_F(MeshFixture, TruncatedMeshObjectIsReportedAndLeftEmpty)
{
    std::vector<uint8_t> bytes = MeshRecord::Triangle().Bytes();
    // The cuts fall just before the end, in the middle and near the start, so reading stops in
    // different fields. The cast of 20 gives the list a single element type.
    for (size_t keep : {bytes.size() - 2, bytes.size() / 2, size_t(20)})
    {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
        MeshReports reports;
        Mesh* loaded = LoadMesh(WriteBytes("cut" + std::to_string(keep) + ".assets", {{Mesh::kClassID, cut}}), 1);
        // Whether a truncated object yields no mesh or an empty one is left open. What must hold
        // is that no partial data stays and that an error is reported.
        if (loaded != nullptr)
        {
            EXPECT_EQ(0u, loaded->GetVertexCount()) << keep;
            EXPECT_TRUE(loaded->GetIndexBuffer().empty()) << keep;
        }
        EXPECT_GE(reports.Errors(), 1u) << keep;
    }
}

// The device buffer through the recording device.
TEST_F(MeshFixture, DeviceBufferUploadsOnlyWhatChanged)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = GridPositions(3);
    mesh->SetVertices(positions.data(), positions.size());
    std::vector<Vector2f> uv(positions.size(), Vector2f(0.5f, 0.25f));
    mesh->SetUv(0, uv.data(), uv.size());
    std::vector<Vector3f> normals(positions.size(), Vector3f(0, 1, 0));
    mesh->SetNormals(normals.data(), normals.size());
    const std::vector<uint32_t> triangles = GridTriangles(3);
    mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, 0);
    // Building the mesh is not what is tested, so its entries are dropped before the first
    // request.
    MeshJournal().clear();

    uint32_t missing = 0;
    ASSERT_NE(nullptr, mesh->GetSharedVBO(kVertexMaskVertex | kVertexMaskUV0, missing));
    // Positions (1) and uv0 (8) were asked for, which gives mask 9 on the nine vertices. The mesh
    // has normals as well, but they stay out until somebody wants them. Eight triangles make 24
    // indices.
    EXPECT_EQ((std::vector<std::string>{"vertices 9 9", "indices 24"}), MeshJournal());
    MeshJournal().clear();
    mesh->GetSharedVBO(kVertexMaskVertex, missing);
    EXPECT_TRUE(MeshJournal().empty()) << "a subset of what is uploaded uploads nothing";
    mesh->GetSharedVBO(kVertexMaskVertex | kVertexMaskNormal, missing);
    // The new mask 11 is the old 9 plus the normals' 2. What was uploaded before stays in the set,
    // so switching between two users does not cause an upload each time.
    EXPECT_EQ((std::vector<std::string>{"vertices 11 9"}), MeshJournal()) << "vertex, normal and uv0 once";
    MeshJournal().clear();
    mesh->GetSharedVBO(0, missing);
    EXPECT_TRUE(MeshJournal().empty()) << "wanted 0 counts as vertex";
    EXPECT_EQ(0u, missing);

    // Index-only changes re-upload indices only.
    std::vector<uint32_t> flipped = triangles;
    // Swapping two indices changes the winding of a triangle but neither the index count nor the
    // vertices.
    std::swap(flipped[1], flipped[2]);
    mesh->SetIndices(flipped.data(), static_cast<int64_t>(flipped.size()), 0, 0);
    MeshJournal().clear();
    mesh->GetSharedVBO(kVertexMaskVertex, missing);
    EXPECT_EQ((std::vector<std::string>{"indices 24"}), MeshJournal());

    // A missing colour channel is added white and stays; tangents are reported missing.
    MeshJournal().clear();
    mesh->GetSharedVBO(kVertexMaskVertex | kVertexMaskColor | kVertexMaskTangent, missing);
    EXPECT_EQ(kVertexMaskTangent, missing);
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kVertexChannelColor));
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kVertexChannelTangent));
    // A colour is four bytes, and white with full alpha is 255 in each of them, so the whole
    // channel can be compared with one repeated value.
    const std::vector<uint8_t> white = ChannelBytes(*mesh, kVertexChannelColor);
    EXPECT_EQ(std::vector<uint8_t>(white.size(), 255), white);
    // The mask 15 is 11 plus the colour bit 4. The tangent bit is absent, because that channel was
    // reported missing and not made up.
    EXPECT_EQ((std::vector<std::string>{"vertices 15 9"}), MeshJournal());
    Mesh* loaded = LoadMesh(WriteMeshes("white.assets", {mesh}), 1);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(loaded->GetVertexData().HasChannel(kVertexChannelColor)) << "the added colours are written";

    // A buffer that lost its data is filled again although nothing is dirty.
    MeshJournal().clear();
    // The cast holds because MeshRecordingDevice creates no other kind of buffer.
    static_cast<UploadLoggingVBO*>(mesh->GetVBOForTests())->lost = true;
    mesh->GetSharedVBO(kVertexMaskVertex, missing);
    // A lost buffer has neither vertices nor indices left, so both are sent again, with the full
    // channel set from before and not just the positions asked for.
    EXPECT_EQ((std::vector<std::string>{"vertices 15 9", "indices 24"}), MeshJournal());
}

TEST_F(MeshFixture, UsersHearTheMeshMessagesAndDeleteComesBeforeTheBufferGoes)
{
    Mesh* mesh = NewMesh();
    auto* user = static_cast<MeshUserRecorder*>(
        Object::Produce(MeshUserRecorder::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    mesh->AddObjectUser(user->node);
    // A second kind of user that keeps a pointer to the mesh. It must survive a change of bounds
    // and be set to null when the mesh is destroyed, or it would point to freed memory.
    MeshIntermediateUser intermediate;
    mesh->AddIntermediateUser(intermediate);
    MeshJournal().clear();
    const std::vector<Vector3f> positions = GridPositions(2);
    mesh->SetVertices(positions.data(), positions.size());
    // New vertices change the bounds as well, so both messages follow one call, the general one
    // first.
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyMesh", "OnDidModifyMeshBounds"}), MeshJournal());
    MeshJournal().clear();
    mesh->SetBounds(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    EXPECT_EQ(mesh, intermediate.mesh) << "a bounds change leaves the record alone";
    MeshJournal().clear();
    const uint32_t tri[] = {0, 1, 2};
    mesh->SetIndices(tri, 3, 0, 0);
    uint32_t missing;
    // Fills the device buffer, so the mesh is destroyed in the state it has after being drawn.
    mesh->GetSharedVBO(1, missing);
    MeshJournal().clear();
    Object::DestroyObject(mesh);
    // The delete message comes while the buffer still exists, so a user can let go of the mesh
    // before its resources disappear.
    EXPECT_EQ((std::vector<std::string>{"OnDidModifyMeshDelete", "DeleteVBO"}), MeshJournal());
    EXPECT_EQ(nullptr, intermediate.mesh);
    // The mesh also has to unlink its users, since the recorder outlives it and its node must not
    // stay in a list that is gone.
    EXPECT_FALSE(user->node.IsLinked());
}

// The editing messages and refusals as one table.
TEST_F(MeshFixture, EditingRefusalsAndAcceptances)
{
    Mesh* mesh = NewMesh();
    // One array serves both sides of the limit: 65536 vertices are refused and 65535 are accepted.
    std::vector<Vector3f> many(65536, Vector3f(0, 0, 0));
    {
        MeshReports reports;
        EXPECT_FALSE(mesh->SetVertices(many.data(), 65536));
        ASSERT_EQ(1u, reports.Errors());
        EXPECT_EQ("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", reports.Get()[0].message);
        // A refused call must leave the mesh as it was, here without vertices.
        EXPECT_EQ(0u, mesh->GetVertexCount());
    }
    {
        MeshReports reports;
        EXPECT_TRUE(mesh->SetVertices(many.data(), 65535));
        EXPECT_EQ(0u, reports.Errors());
    }
    const Vector3f five[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0)};
    // Shrinking from 65535 vertices to five works here because no indices refer to the vertices
    // yet.
    mesh->SetVertices(five, 5);
    struct Row
    {
        // Signed 64-bit values let a row hold -1, which the loop below turns into an index.
        std::vector<int64_t> indices;
        int64_t submesh;
        int32_t flags;
        const char* message; // null: accepted
    };
    // The rows run in order on one mesh, so an accepted row changes what later ones meet. The same
    // five indices fail as a list, as 5 is not a multiple of 3, and pass as a strip.
    const Row rows[] = {
        {{0, 1, 2, 3, 4}, 0, kIndicesMarkCollisionStale,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {{0, 1, 2, 3, 4}, 0, kIndicesAreStrip | kIndicesMarkCollisionStale, nullptr},
        {{0, 1, 5}, 0, 0, "Failed setting triangles. Some indices are referencing out of bounds vertices."},
        {{0, 1, -1}, 0, 0, "Failed setting triangles. Some indices are referencing out of bounds vertices."},
        {{0, 1, 2}, 1, 0, "Failed setting triangles. Submesh index is out of bounds."},
        {{0, 1, 2}, -1, 0, "Failed setting triangles. Submesh index is out of bounds."},
        {{0, 1, 2}, 0, 0, nullptr},
    };
    for (const Row& row : rows)
    {
        std::vector<uint32_t> indices;
        // The cast turns -1 into 4294967295, which fails the same upper bound check as index 5 on
        // a mesh of five vertices.
        for (int64_t v : row.indices)
            indices.push_back(static_cast<uint32_t>(v));
        MeshReports reports;
        const bool accepted = mesh->SetIndices(indices.data(), static_cast<int64_t>(indices.size()), row.submesh, row.flags);
        if (row.message == nullptr)
        {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(0u, reports.Errors()) << reports.Joined();
        }
        else
        {
            EXPECT_FALSE(accepted) << row.message;
            ASSERT_EQ(1u, reports.Errors()) << row.message;
            EXPECT_EQ(row.message, reports.Get()[0].message);
        }
    }
    // The 5-index strip stored 3 triangles; shrinking below an index in use is refused.
    {
        MeshReports reports;
        // The last accepted row left the indices 0, 1 and 2 in place. Two vertices would leave
        // index 2 pointing at nothing, so the call is refused.
        EXPECT_FALSE(mesh->SetVertices(five, 2));
        EXPECT_EQ(std::string("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                              "referenced by the triangles array."),
                  reports.Get().at(0).message);
    }
    {
        MeshReports reports;
        EXPECT_FALSE(mesh->SetSubMeshCount(-1));
        EXPECT_EQ(1u, reports.Errors());
        // The refused count leaves the one submesh of a new mesh in place.
        EXPECT_EQ(1u, mesh->GetSubMeshCount());
        Mesh::TriangleList triangles;
        EXPECT_FALSE(mesh->GetTriangles(triangles, 3));
        EXPECT_EQ("Failed getting triangles. Submesh index is out of bounds.", reports.Get().back().message);
    }
}

TEST_F(MeshFixture, StripsSubmeshesAndTheirBytes)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = GridPositions(3);
    mesh->SetVertices(positions.data(), positions.size());
    // Five indices span three windows: (0, 1, 2), (1, 2, 2) and (2, 2, 3). The last two repeat an
    // index and have no area, so they are left out and a single triangle is counted.
    const uint16_t strip[] = {0, 1, 2, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(strip, 5, 0, kIndicesAreStrip));
    EXPECT_EQ(1u, mesh->GetSubMeshes()[0].triangleCount);
    Mesh::TriangleList triangles;
    mesh->GetTriangles(triangles, 0);
    EXPECT_EQ((Mesh::TriangleList{0, 1, 2}), triangles);
    const uint16_t four[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3};
    ASSERT_TRUE(mesh->SetSubMeshCount(3));
    // The strip's five indices take 10 bytes, so the new empty submeshes begin there.
    EXPECT_EQ(10u, mesh->GetSubMeshes()[2].firstByte) << "appended submeshes start at the buffer's end";
    ASSERT_TRUE(mesh->SetIndices(four, 6, 1, 0));
    ASSERT_TRUE(mesh->SetIndices(four, 3, 2, 0));
    // Six indices in submesh 1 add 12 bytes in front of submesh 2, which moves its start from 10
    // to 22.
    EXPECT_EQ(22u, mesh->GetSubMeshes()[2].firstByte);
    ASSERT_TRUE(mesh->SetIndices(four, 12, 1, 0));
    // Going from 6 to 12 indices adds another 12 bytes, so the start moves from 22 to 34. A
    // submesh that kept its old offset would read the indices of its neighbour.
    EXPECT_EQ(10u + 24u, mesh->GetSubMeshes()[2].firstByte) << "twice the change in index count";
    // The total is 5 + 12 + 3 = 20 indices or 40 bytes, which shows that no old bytes are left
    // between the submeshes.
    EXPECT_EQ(10u + 24u + 6u, mesh->GetIndexBuffer().size());
    // The indices of submesh 2 must have moved along with its offset and still read as before.
    mesh->GetTriangles(triangles, 2);
    EXPECT_EQ((Mesh::TriangleList{0, 1, 2}), triangles);
    ASSERT_TRUE(mesh->SetSubMeshCount(0));
    EXPECT_EQ(0u, mesh->GetSubMeshCount());
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    uint32_t missing;
    EXPECT_EQ(nullptr, mesh->GetSharedVBO(1, missing));
}

TEST_F(MeshFixture, SkinFormsHandleZeroWeightsAndForeignBones)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)};
    mesh->SetVertices(positions, 3);
    // The three vertices cover an even split between two bones, no weight at all, and a bone
    // number beyond the two bind poses.
    const BoneInfluence skin[3] = {
        {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, {{0, 0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {7, 0, 0, 0}}};
    mesh->SetBoneWeights(skin, 3);
    Matrix4x4f identity;
    for (int e = 0; e < 16; ++e)
        identity.m_Data[e] = e % 5 == 0 ? 1.0f : 0.0f;
    const Matrix4x4f poses[2] = {identity, identity};
    mesh->SetBindposes(poses, 2);
    // The form with two influences per vertex is derived from the four-influence skin. Its weights
    // have to add up to 1 again, which for the second vertex would mean a division by zero.
    const auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluence(2));
    EXPECT_EQ(0.5f, two[0].weight[0]);
    EXPECT_EQ(0.5f, two[0].weight[1]);
    EXPECT_EQ(1.0f, two[1].weight[0]) << "zero weights become (1, 0), not NaN";
    EXPECT_EQ(0.0f, two[1].weight[1]);
    // Three influences per vertex is not a form the mesh offers, so the request gives null.
    EXPECT_EQ(nullptr, mesh->GetSkinInfluence(3));
    // The highest index comes from the skin itself and is not limited by the number of bind poses.
    EXPECT_EQ(7, mesh->GetMaxBoneIndex());
    const Mesh::BoneBounds& bounds = mesh->GetCachedBonesBounds();
    ASSERT_EQ(2u, bounds.size()) << "bone 7 has no bind pose and no box";
    // With identity poses, bone space equals mesh space, so the box of bone 0 reaches the first
    // vertex at x = 1.
    EXPECT_EQ(1.0f, bounds[0].m_Max.x);
    EXPECT_EQ(1.0f, bounds[1].m_Max.x) << "bone 1's only weighted vertex is the (0.5, 0.5) one";
    // The second vertex names bone 1 and lies at y = 2. Had its zero weight been counted, the box
    // would reach up to 2.
    EXPECT_EQ(0.0f, bounds[1].m_Max.y) << "the vertex with zero weights adds nothing";
}

// Compares the engine's normals with an independent calculation on a grid of uneven height, and
// adds two awkward cases: a vertex outside all triangles and a triangle without area.
TEST_F(MeshFixture, RecalculateNormalsAgreesWithNumpy)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions = GridPositions(5);
    // The grid takes indices 0 to 24, so the two extra vertices are 25 and 26.
    positions.push_back(Vector3f(9, 9, 9)); // used by no triangle
    positions.push_back(Vector3f(1, 1, 1));
    mesh->SetVertices(positions.data(), positions.size());
    std::vector<uint32_t> triangles = GridTriangles(5);
    // Repeating vertex 26 gives a zero cross product. The triangle adds nothing, and its vertex
    // must not end up with NaN from scaling a vector of length zero.
    triangles.insert(triangles.end(), {26, 26, 0}); // zero area
    mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, 0);
    mesh->RecalculateNormals();
    std::ostringstream numbers;
    // The script reads plain numbers in this order: the vertex count, the triangle count, the
    // positions and the indices.
    numbers << positions.size() << " " << triangles.size() / 3 << " ";
    for (const Vector3f& p : positions)
        numbers << FloatText(p.x) << " " << FloatText(p.y) << " " << FloatText(p.z) << " ";
    for (uint32_t i : triangles)
        numbers << i << " ";
    std::istringstream oracle(RunMeshOracle("normals", numbers.str()));
    const auto* normals = static_cast<const uint8_t*>(mesh->GetVertexData().GetChannelPointer(kVertexChannelNormal));
    ASSERT_NE(nullptr, normals);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        float expected[3];
        oracle >> expected[0] >> expected[1] >> expected[2];
        Vector3f n;
        // Normals are interleaved with the other channels, so vertex i is found by the stride and
        // not at i * 12.
        std::memcpy(&n, normals + i * mesh->GetVertexData().GetChannelStride(kVertexChannelNormal), 12);
        EXPECT_NEAR(expected[0], n.x, 1e-5f) << i;
        EXPECT_NEAR(expected[1], n.y, 1e-5f) << i;
        EXPECT_NEAR(expected[2], n.z, 1e-5f) << i;
    }
    Vector3f unused;
    std::memcpy(&unused, normals + 25 * mesh->GetVertexData().GetChannelStride(kVertexChannelNormal), 12);
    // The normal of an unused vertex stays exactly zero, so it is compared without a tolerance.
    EXPECT_EQ(0.0f, unused.x);
    EXPECT_EQ(0.0f, unused.y);
    EXPECT_EQ(0.0f, unused.z);
}

// The stripifier is reached through the math layer's seam, which registering Mesh installs.
TEST_F(MeshFixture, OptimizeTurnsAListIntoOneStripWithTheSameTriangles)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = GridPositions(4);
    mesh->SetVertices(positions.data(), positions.size());
    const std::vector<uint32_t> triangles = GridTriangles(4);
    mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, 0);
    mesh->Optimize();
    ASSERT_NE(0u, mesh->GetSubMeshes()[0].isTriStrip);
    // A side of 4 has 3 * 3 cells with two triangles each, 18 in all. The count covers real
    // triangles, without the empty ones that join the parts of a strip.
    EXPECT_EQ(18u, mesh->GetSubMeshes()[0].triangleCount);
    Mesh::TriangleList after;
    mesh->GetTriangles(after, 0);
    // Makes two lists comparable whose triangles come in another order or start at another corner.
    // Each triangle is rotated until its smallest index leads, which keeps the winding, and then
    // the list is sorted. (4, 1, 3) becomes (1, 3, 4), while the reversed (4, 3, 1) becomes (1, 4,
    // 3), so a flipped face still counts as a difference.
    auto canonical = [](const auto& list) {
        std::vector<std::array<uint32_t, 3>> out;
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            std::array<uint32_t, 3> tri = {list[t], list[t + 1], list[t + 2]};
            std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
            out.push_back(tri);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(canonical(triangles), canonical(after));
}

// Meshes read on the loading thread reach the device only when the main thread integrates them.
TEST_F(MeshFixture, MeshesReadOnTheLoadingThreadUploadOnTheMainThread)
{
    // Both meshes get the same contents and differ in compression, so the loading thread goes
    // through the raw and the compressed path.
    Mesh* raw = FillFullMesh(NewMesh());
    Mesh* compressed = FillFullMesh(NewMesh());
    compressed->SetMeshCompression(2);
    const std::string path = WriteMeshes("threaded.assets", {raw, compressed});
    MeshJournal().clear();
    // Carries the arguments in and the result out, since the thread function receives a single
    // pointer. It lives on this stack frame, so the thread must have ended before the test leaves
    // it.
    struct Context
    {
        PathNamePersistentManager* manager;
        std::string path;
        // Starts at -1, so a thread that did not run cannot be mistaken for a successful load,
        // which gives 0.
        int result = -1;
    } context{m_Manager.get(), path};
    Thread preload;
    preload.SetName("ZentroPreload");
    preload.Run(
        [](void* data) -> void* {
            auto* c = static_cast<Context*>(data);
            c->result = c->manager->LoadFileCompletelyThreaded(c->path, nullptr, nullptr, -1, false, nullptr);
            return nullptr;
        },
        &context);
    // The wait has to come before the result is read, because the other thread writes it without a
    // lock.
    preload.WaitForExit(false);
    ASSERT_EQ(0, context.result);
    EXPECT_TRUE(MeshJournal().empty()) << "nothing reaches the device from the loading thread";
    m_Manager->IntegrateAllThreadedObjects();
    const std::vector<std::string> expected = {"CreateVBO", "vertices 63 16", "indices 60",
                                               "CreateVBO", "vertices 63 16", "indices 60"};
    // Each mesh gets its buffer and both uploads before the next one begins. The plain text,
    // without the thread suffix, shows that the calls came from the main thread, and 60 is the 54
    // list indices plus the 6 of the strip.
    EXPECT_EQ(expected, MeshJournal());
    Mesh* loaded = LoadMesh(path, 2);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(16u, loaded->GetVertexCount());
    // Path ID 2 is the compressed mesh. It can be compared with the raw source because both were
    // filled alike and compression keeps indices exactly.
    EXPECT_EQ(raw->GetIndexBuffer(), loaded->GetIndexBuffer());
}
