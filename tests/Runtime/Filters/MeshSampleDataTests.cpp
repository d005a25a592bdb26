// The meshes of the sample Data folder the data builder writes, loaded through the persistent
// manager: the built-in meshes at the identifiers of the built-in resource table and the sample
// meshes of the first level's shared assets.

#include <gtest/gtest.h>

#include <cmath>

#include "MeshTestSupport.h"

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

// Counts a face as outward when its normal, from the cross product of two edges, points the same
// way as its centre seen from the origin. Nine faces in ten must pass: with 12 triangles, 11
// outward give 110 >= 108 and pass, while 10 give 100 and fail. An empty list passes as 0 >= 0, so
// callers check the primitive count themselves.
bool WindingFacesOutward(const Mesh& mesh)
{
    // For closed shapes around the origin: most faces point away from the centre.
    Mesh::TriangleList triangles;
    mesh.GetTriangles(triangles);
    size_t outward = 0;
    // Writing the bound as t + 2 < size avoids the unsigned wrap that size - 2 would have on an
    // empty list.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const Vector3f a = mesh.GetPosition(triangles[t]), b = mesh.GetPosition(triangles[t + 1]),
                       c = mesh.GetPosition(triangles[t + 2]);
        const Vector3f centre = (a + b + c) * (1.0f / 3.0f);
        // A face without area has a zero cross product and counts as not outward, which the
        // one-in-ten allowance can absorb.
        outward += Dot(Cross(b - a, c - a), centre) > 0.0f ? 1 : 0;
    }
    return outward * 10 >= triangles.size() / 3 * 9;
}
}

TEST_F(MeshFixture, BuiltinMeshesSitAtTheirTableIdentifiers)
{
    const std::string path = kDataFolder + "/zentro default resources";
    // This array and the names below run in parallel, and the loop bound of 9 is the length of
    // both. The identifiers have a gap at 10201.
    const int32_t identifiers[] = {10200, 10202, 10203, 10204, 10205, 10206, 10207, 10208, 10209};
    const char* names[] = {"Sphere.fbx", "Cube.fbx", "Cylinder.fbx", "Plane.fbx", "Capsule.fbx",
                           "New-Cylinder.fbx", "New-Sphere.fbx", "New-Capsule.fbx", "New-Plane.fbx"};
    MeshReports reports;
    for (size_t i = 0; i < 9; ++i)
    {
        Mesh* mesh = LoadMesh(path, identifiers[i]);
        ASSERT_NE(nullptr, mesh) << names[i];
        EXPECT_STREQ(names[i], mesh->GetName());
        EXPECT_GT(mesh->GetVertexCount(), 3u) << names[i];
        EXPECT_GT(mesh->GetPrimitiveCount(), 1u) << names[i];
        EXPECT_EQ(kVertexMaskVertex | kVertexMaskNormal | kVertexMaskUV0, mesh->GetChannelMask()) << names[i];
        const std::string name = names[i];
        // A flat plane encloses no volume, so facing away from the centre means nothing for it.
        // The search matches both "Plane.fbx" and "New-Plane.fbx".
        if (name.find("Plane") == std::string::npos)
        {
            EXPECT_TRUE(WindingFacesOutward(*mesh)) << names[i];
        }
        uint32_t missing = 0;
        // A buffer that is not null shows that the loaded mesh has indices to draw, since a mesh
        // without them gets null here.
        EXPECT_NE(nullptr, mesh->GetSharedVBO(kVertexMaskVertex | kVertexMaskNormal, missing)) << names[i];
    }
    EXPECT_EQ(0u, reports.Errors()) << reports.Joined();
}

TEST_F(MeshFixture, SampleMeshesOfTheFirstLevelLoad)
{
    const std::string path = kDataFolder + "/sharedassets0.assets";
    MeshReports reports;
    // Path IDs follow the content file's order after the preload data, text and three scripts.
    Mesh* ground = LoadMesh(path, 6);
    ASSERT_NE(nullptr, ground);
    EXPECT_STREQ("Ground", ground->GetName());
    EXPECT_EQ(4, ground->GetMeshUsageFlags());
    Mesh* ramp = LoadMesh(path, 7);
    ASSERT_NE(nullptr, ramp);
    EXPECT_GT(ramp->GetLocalAABB().GetExtent().y, 1.0f);
    for (int32_t level = 1; level <= 3; ++level)
    {
        // Levels 1 to 3 sit at path IDs 8, 9 and 10, so the level gives both the identifier and
        // the expected compression.
        Mesh* sphere = LoadMesh(path, 7 + level);
        ASSERT_NE(nullptr, sphere) << level;
        EXPECT_EQ(level, sphere->GetMeshCompression());
        EXPECT_EQ(17u * 13u, sphere->GetVertexCount()) << "the compressed form keeps the vertex count";
        // Each vertex must lie on a sphere of radius 0.5. The tolerance of 1e-3 is shared by the
        // three levels, so it has to be wide enough for the coarsest rounding among them.
        for (uint32_t v = 0; v < sphere->GetVertexCount(); ++v)
            EXPECT_NEAR(0.5f, Magnitude(sphere->GetPosition(v)), 1e-3f) << level << " vertex " << v;
    }
    Mesh* mixed = LoadMesh(path, 11);
    ASSERT_NE(nullptr, mixed);
    ASSERT_EQ(2u, mixed->GetSubMeshCount());
    EXPECT_NE(0u, mixed->GetSubMeshes()[0].isTriStrip);
    // The first submesh is a strip and the second a plain list, so one file covers both index
    // forms.
    EXPECT_EQ(4u, mixed->GetSubMeshes()[0].triangleCount);
    EXPECT_EQ(0u, mixed->GetSubMeshes()[1].isTriStrip);
    Mesh* skinned = LoadMesh(path, 12);
    ASSERT_NE(nullptr, skinned);
    ASSERT_EQ(6u, skinned->GetSkin().size());
    EXPECT_EQ(4u, skinned->GetBindPose().size());
    EXPECT_EQ(1.0f, skinned->GetSkin()[0].weight[0]);
    EXPECT_EQ(0.75f, skinned->GetSkin()[2].weight[0]);
    EXPECT_EQ(0.1f, skinned->GetSkin()[4].weight[3]);
    // The highest bone index is 3, which matches the four bind poses numbered 0 to 3.
    EXPECT_EQ(3, skinned->GetMaxBoneIndex());
    Mesh* rock = LoadMesh(path, 13);
    ASSERT_NE(nullptr, rock);
    EXPECT_EQ(2, rock->GetMeshUsageFlags());
    EXPECT_EQ(0u, reports.Errors()) << reports.Joined();
}
