/*
 * Builds small meshes by hand, combines them with MeshCombiner::CombineMeshes and checks the
 * output's submeshes, indices, vertices and skin against values worked out in advance. Strip()
 * makes the strip inputs, Identity() their neutral matrices, and Read3() reads a vertex channel
 * back. The tests cover joining into one submesh, keeping submeshes apart, skinned input with
 * matrices, and refused input that must not touch the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MeshTestSupport.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    for (int e = 0; e < 16; ++e)
        m.m_Data[e] = e % 5 == 0 ? 1.0f : 0.0f;
    return m;
}

// Places vertex i at (i, i % 2, 0), a zigzag whose strip triangles have area. The positions are
// set before the indices that refer to them.
Mesh* Strip(MeshFixture&, Mesh* mesh, const std::vector<uint16_t>& strip, uint32_t vertices)
{
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < vertices; ++i)
        positions.emplace_back(static_cast<float>(i), static_cast<float>(i % 2), 0.0f);
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetIndices(strip.data(), strip.size(), 0, kIndicesAreStrip);
    return mesh;
}

// Steps by the channel's stride because channels may be interleaved, and copies 12 bytes. The
// channel must exist and hold three floats, and vertex is not range-checked.
Vector3f Read3(const Mesh& mesh, int channel, uint32_t vertex)
{
    Vector3f v;
    std::memcpy(&v, static_cast<const uint8_t*>(mesh.GetVertexData().GetChannelPointer(channel)) +
                        vertex * mesh.GetVertexData().GetChannelStride(channel), 12);
    return v;
}

class MeshCombinerTest : public MeshFixture
{
};
}

TEST_F(MeshCombinerTest, StripsJoinWithDegenerateIndices)
{
    Mesh* a = Strip(*this, NewMesh(), {0, 1, 2, 3, 4}, 5);
    Mesh* b = Strip(*this, NewMesh(), {0, 1, 2, 3}, 4);
    Mesh* output = NewMesh();
    // The null item has an out-of-range submesh too, yet it must add no vertices, indices or
    // submesh.
    MeshCombiner::CombineMeshes({{a, 0, Identity()}, {nullptr, 7, Identity()}, {b, 0, Identity()}}, *output, true, false);
    ASSERT_EQ(1u, output->GetSubMeshCount());
    EXPECT_EQ(12u, output->GetSubMeshes()[0].indexCount) << "5 + 3 + 4";
    EXPECT_NE(0u, output->GetSubMeshes()[0].isTriStrip);
    const uint16_t* indices = output->GetSubMeshIndices(0);
    // The second strip is rebased by the first mesh's 5 vertices. The join repeats 4 and 5, and
    // since the first strip has an odd length, 5 once more: the second then starts at position 8,
    // an even one, which keeps its winding. Starting at 7 would flip its triangles.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 5, 5, 5, 6, 7, 8}), std::vector<uint16_t>(indices, indices + 12));
    EXPECT_EQ(9u, output->GetVertexCount());
    EXPECT_EQ(5u, output->GetSubMeshes()[0].triangleCount) << "3 + 2, the joins degenerate";
}

// With merging off each item keeps its own submesh. One list among the inputs is enough for the
// strip to become a list, and normals on one input give the whole output a normal channel.
TEST_F(MeshCombinerTest, StripsAmongListsAreConvertedAndMissingChannelsGetDefaults)
{
    Mesh* strip = Strip(*this, NewMesh(), {0, 1, 2, 3}, 4);
    Mesh* list = NewMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    list->SetVertices(positions, 3);
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    list->SetNormals(normals, 3);
    const uint32_t triangle[] = {0, 1, 2};
    list->SetIndices(triangle, 3, 0, 0);
    Mesh* output = NewMesh();
    MeshCombiner::CombineMeshes({{strip, 0, Identity()}, {list, 0, Identity()}}, *output, false, false);
    ASSERT_EQ(2u, output->GetSubMeshCount());
    EXPECT_EQ(0u, output->GetSubMeshes()[0].isTriStrip);
    EXPECT_EQ(6u, output->GetSubMeshes()[0].indexCount) << "the strip's two triangles";
    // The first submesh's 6 indices take 2 bytes each, so the second starts at byte 12.
    EXPECT_EQ(12u, output->GetSubMeshes()[1].firstByte);
    const uint16_t* second = output->GetSubMeshIndices(1);
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6}), std::vector<uint16_t>(second, second + 3));
    const Vector3f filled = Read3(*output, kVertexChannelNormal, 0);
    EXPECT_EQ(Vector3f(0, 1, 0), filled) << "an input without normals gets (0, 1, 0)";
    // Vertex 5 is the list's vertex 1, after the strip's four, and keeps its own normal.
    EXPECT_EQ(Vector3f(0, 0, 1), Read3(*output, kVertexChannelNormal, 5));
}

// Output vertices 0 to 2 come from the first mesh, 3 to 5 from the plain one and 6 to 8 from the
// skinned one. The plain mesh sits in the middle so that its missing weights and poses would shift
// the last mesh's data if they were miscounted.
TEST_F(MeshCombinerTest, SkinIsRebasedAndMatricesRotateNormalsWithUnitAxes)
{
    Mesh* plain = Strip(*this, NewMesh(), {0, 1, 2}, 3);
    Mesh* skinned = Strip(*this, NewMesh(), {0, 1, 2}, 3);
    const BoneInfluence skin[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    skinned->SetBoneWeights(skin, 3);
    const Matrix4x4f poses[2] = {Identity(), Identity()};
    skinned->SetBindposes(poses, 2);
    Mesh* first = Strip(*this, NewMesh(), {0, 1, 2}, 3);
    first->SetBoneWeights(skin, 3);
    first->SetBindposes(poses, 2);
    const Vector3f normals[3] = {Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)};
    plain->SetNormals(normals, 3);

    Matrix4x4f scaled = Identity();
    scaled.m_Data[0] = 3.0f;  // x axis scaled
    // Normalising an axis of zero length would divide by zero, which the NaN loop at the end would
    // catch.
    scaled.m_Data[5] = 0.0f;  // y axis of zero length
    scaled.m_Data[12] = 10.0f;
    Mesh* output = NewMesh();
    MeshCombiner::CombineMeshes({{first, 0, Identity()}, {plain, 0, scaled}, {skinned, 0, Identity()}}, *output, true, true);
    ASSERT_EQ(9u, output->GetSkin().size());
    EXPECT_EQ(2u + 2u, output->GetBindPose().size());
    EXPECT_EQ(0.0f, output->GetSkin()[3].weight[0]) << "the unskinned mesh's vertices keep zero influences";
    EXPECT_EQ(2 + 1, output->GetSkin()[7].boneIndex[0]) << "shifted by the first mesh's two bind poses";
    EXPECT_EQ(1, output->GetSkin()[1].boneIndex[0]);
    // Vertex 4 is the plain mesh's vertex 1 at (1, 1, 0): x becomes 1 * 3 + 10 = 13, and the zero
    // y axis flattens y to 0.
    EXPECT_EQ(Vector3f(13, 0, 0), output->GetPosition(4)) << "positions move by the whole matrix";
    const Vector3f n = Read3(*output, kVertexChannelNormal, 3);
    EXPECT_EQ(Vector3f(1, 0, 0), n) << "normals only rotate";
    for (uint32_t v = 0; v < 9; ++v)
    {
        const Vector3f m = Read3(*output, kVertexChannelNormal, v);
        EXPECT_FALSE(std::isnan(m.x) || std::isnan(m.y) || std::isnan(m.z)) << v;
    }
}

// The output starts with a strip of its own and is shared by all rows, so a refusal that cleared
// or partly filled it would show.
TEST_F(MeshCombinerTest, RefusalsLeaveTheOutputAsItWas)
{
    Mesh* a = Strip(*this, NewMesh(), {0, 1, 2}, 3);
    Mesh* output = Strip(*this, NewMesh(), {0, 1, 2, 3}, 4);
    // One copy of 40000 vertices fits 16-bit indices, but the two in the last row make 80000,
    // beyond the 65536 they can address.
    std::vector<Vector3f> big(40000, Vector3f(0, 0, 0));
    Mesh* large = NewMesh();
    large->SetVertices(big.data(), big.size());
    struct Row
    {
        std::vector<CombineItem> items;
        const char* message;
    };
    const Row rows[] = {
        {{{a, 0, Identity()}, {output, 0, Identity()}}, "Output mesh can't be the same as one of the input meshes!"},
        {{{a, 3, Identity()}}, "Submesh index out of range: 3!"},
        {{{a, -1, Identity()}}, "Submesh index out of range: -1!"},
        {{{large, 0, Identity()}, {large, 0, Identity()}}, "Combined mesh would have 80000 vertices"},
    };
    for (const Row& row : rows)
    {
        MeshReports reports;
        MeshCombiner::CombineMeshes(row.items, *output, true, false);
        ASSERT_EQ(1u, reports.Errors()) << row.message;
        // Position 0 means that the report begins with the expected text; anything may follow it.
        EXPECT_EQ(0u, reports.Get()[0].message.find(row.message)) << reports.Get()[0].message;
        EXPECT_EQ(4u, output->GetVertexCount());
        // The strip's four 16-bit indices, in bytes.
        EXPECT_EQ(8u, output->GetIndexBuffer().size());
    }
}
