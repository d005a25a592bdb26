// Mesh files of the Python fixture (mesh_fixture.py, written from the stored layout) loaded
// through the persistent manager, and engine-written mesh files parsed by the fixture.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "MeshOracle.h"
#include "MeshTestSupport.h"

using nlohmann::json;

namespace
{
// A path that cannot be opened leaves the stream empty, and json::parse then throws, so a missing
// manifest fails the test through an exception instead of giving back an empty value.
json ReadJson(const std::string& path)
{
    std::ifstream file(path);
    return json::parse(file);
}
}

// Two files are covered: a raw one holding a quad at path ID 1 and a skinned mesh at path ID 2,
// and a compressed one. The file names come from the manifest, so the script can rename its files
// without a change here.
TEST_F(MeshFixture, PythonWrittenMeshesLoad)
{
    RunMeshFixture("write " + m_Folder + "/python");
    const json manifest = ReadJson(m_Folder + "/python/manifest.json");
    MeshReports reports;
    Mesh* quad = LoadMesh(m_Folder + "/python/" + manifest["raw"].get<std::string>(), 1);
    ASSERT_NE(nullptr, quad);
    EXPECT_STREQ("Quad", quad->GetName());
    EXPECT_EQ(4u, quad->GetVertexCount());
    EXPECT_EQ(kVertexMaskVertex | kVertexMaskNormal | kVertexMaskUV0, quad->GetChannelMask());
    EXPECT_EQ(Vector3f(1, 1, 0), quad->GetPosition(3));
    EXPECT_EQ(2u, quad->GetPrimitiveCount());
    Mesh* skinned = LoadMesh(m_Folder + "/python/" + manifest["raw"].get<std::string>(), 2);
    ASSERT_NE(nullptr, skinned);
    ASSERT_EQ(4u, skinned->GetSkin().size());
    EXPECT_EQ(0.25f, skinned->GetSkin()[2].weight[3]);
    EXPECT_EQ(3, skinned->GetSkin()[2].boneIndex[3]);
    EXPECT_NE(0u, skinned->GetSubMeshes()[0].isTriStrip);
    Mesh* packed = LoadMesh(m_Folder + "/python/" + manifest["compressed"].get<std::string>(), 1);
    ASSERT_NE(nullptr, packed);
    EXPECT_EQ(4u, packed->GetVertexCount());
    EXPECT_EQ(kVertexMaskVertex | kVertexMaskNormal | kVertexMaskColor | kVertexMaskUV0, packed->GetChannelMask());
    // The four vertices are the corners of a unit square in row order: v = 2 gives x = 2 % 2 = 0
    // and y = 2 / 2 = 1, the division being an integer one. The tolerance covers the rounding of
    // packed floats.
    for (uint32_t v = 0; v < 4; ++v)
    {
        const Vector3f p = packed->GetPosition(v);
        EXPECT_NEAR(static_cast<float>(v % 2), p.x, 1e-5f);
        EXPECT_NEAR(static_cast<float>(v / 2), p.y, 1e-5f);
    }
    Vector3f normal;
    // The channel pointer addresses bytes inside the vertex block, so the three floats (12 bytes)
    // of vertex 0 are copied out instead of being read through a cast pointer.
    std::memcpy(&normal, packed->GetVertexData().GetChannelPointer(kVertexChannelNormal), 12);
    EXPECT_EQ(-1.0f, normal.z) << "the sign item 0 turns z negative";
    EXPECT_EQ(0u, reports.Errors()) << reports.Joined();
}

// One file per unsafe case: one error each, naming its field, and an empty mesh; a truncated
// object is reported too. Under AddressSanitizer this is the hostile-file pass.
TEST_F(MeshFixture, PythonHostileCorpusGivesOneErrorPerBadMesh)
{
    RunMeshFixture("write " + m_Folder + "/python");
    const json manifest = ReadJson(m_Folder + "/python/manifest.json");
    // Without this lower bound an empty list would let the loop below pass without testing a
    // single file.
    ASSERT_GE(manifest["hostile"].size(), 10u);
    for (const json& entry : manifest["hostile"])
    {
        const std::string file = entry["file"].get<std::string>();
        // A new collector for each file starts with an empty list, so the count of one error
        // belongs to this file alone.
        MeshReports reports;
        Mesh* mesh = LoadMesh(m_Folder + "/python/" + file, 1);
        ASSERT_NE(nullptr, mesh) << file;
        EXPECT_EQ(1u, reports.Errors()) << file << "\n" << reports.Joined();
        ASSERT_FALSE(reports.Get().empty()) << file;
        EXPECT_NE(std::string::npos, reports.Get().back().message.find(entry["field"].get<std::string>()))
            << file << ": " << reports.Get().back().message;
        EXPECT_EQ(0u, mesh->GetVertexCount()) << file;
        EXPECT_TRUE(mesh->GetIndexBuffer().empty()) << file;
    }
    MeshReports reports;
    Mesh* truncated = LoadMesh(m_Folder + "/python/" + manifest["truncated"].get<std::string>(), 1);
    EXPECT_GE(reports.Errors(), 1u);
    // Both outcomes are accepted for the truncated object, no mesh or an empty one, as long as an
    // error was reported.
    if (truncated != nullptr)
    {
        EXPECT_EQ(0u, truncated->GetVertexCount());
    }
}

// The reverse direction: the engine writes one raw and one compressed mesh, and the script's JSON
// is checked field by field. A change in the order of the written fields shifts the positions used
// below.
TEST_F(MeshFixture, EngineWrittenMeshesParseInThePythonFixture)
{
    Mesh* mesh = NewMesh();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    mesh->SetVertices(positions, 3);
    mesh->RecalculateNormals();
    const uint32_t triangle[] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, 0);
    mesh->SetName("Engine");
    Mesh* packed = NewMesh();
    packed->SetVertices(positions, 3);
    packed->SetIndices(triangle, 3, 0, 0);
    packed->SetMeshCompression(3);
    packed->SetName("Engine Packed");
    const std::string path = WriteMeshes("engine.assets", {mesh, packed});
    const json objects = json::parse(RunMeshFixture("parse " + path));
    ASSERT_EQ(2u, objects.size());
    // Each entry of "fields" is a pair whose element 1 is the value, so raw[0][1] is the value of
    // the first field.
    const json& raw = objects[0]["fields"];
    EXPECT_EQ("Engine", raw[0][1]);
    // After the name, submeshes, compression, align, index buffer, align, skin and bind poses:
    // m_CurrentChannels, m_VertexCount, then stream 0's mask and stride.
    EXPECT_EQ(3, raw[8][1]) << "vertex and normal";
    EXPECT_EQ(3, raw[9][1]);
    EXPECT_EQ(3, raw[10][1]) << "stream 0 lists only the present channels";
    // Position and normal take 12 bytes each, which makes a stride of 24.
    EXPECT_EQ(24, raw[12][1]);
    // The bytes arrive as hexadecimal text with two digits per byte: 24 * 3 = 72 bytes become 144
    // characters.
    EXPECT_EQ(24 * 3 * 2, raw[26][1].get<std::string>().size()) << "the block holds 72 bytes";
    const json& compressed = objects[1]["fields"];
    EXPECT_EQ(3, compressed[2][1]);
    EXPECT_EQ(0, compressed[8][1]) << "the raw vertex data is written empty";
    // Three vertices with three coordinates each are packed as single numbers, hence 9.
    EXPECT_EQ(9, compressed[28][1]) << "m_CompressedMesh.m_Vertices holds 9 items";
}
