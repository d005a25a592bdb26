// Writes mesh files with SerializedFileWriter into a folder, as fuzzing seeds of the serialized-file
// fuzzer (which reads Mesh objects):
//   meshes.assets   a raw mesh with every channel, two submeshes (a list and a strip) and skin,
//                   and the same mesh compressed at levels 1, 2 and 3 (path IDs 1 to 4)
// Usage: zentro_mesh_samples FOLDER

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "tests/support/EngineClasses.h"

namespace
{
// Builds the same 3 by 3 grid on each call, so the four written meshes differ in their compression
// level alone. The caller owns the result and must end it with Object::DestroyObject.
Mesh* MakeSampleMesh(uint8_t compression)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    const int side = 3;
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uv;
    std::vector<ColorRGBA32> colors;
    std::vector<BoneInfluence> skin;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Rows are filled one after another, so vertex (x, y) has index y * 3 + x and the
            // indices run from 0 to 8.
            positions.emplace_back(static_cast<float>(x), std::sin(static_cast<float>(x * y)), static_cast<float>(y));
            uv.emplace_back(static_cast<float>(x) / side, static_cast<float>(y) / side);
            // The largest product is 2 * 80 = 160, which still fits a byte.
            colors.push_back({static_cast<uint8_t>(x * 80), static_cast<uint8_t>(y * 80), 9, 255});
            // The weights add up to 1. In the middle column both influences name bone 1, as x % 2
            // is 1 there.
            skin.push_back({{0.75f, 0.25f, 0, 0}, {x % 2, 1, 0, 0}});
        }
    const size_t n = positions.size();
    mesh->SetVertices(positions.data(), n);
    mesh->SetUv(0, uv.data(), n);
    mesh->SetUv(1, uv.data(), n);
    mesh->SetColors32(colors.data(), n);
    mesh->SetBoneWeights(skin.data(), n);
    Matrix4x4f poses[2];
    for (Matrix4x4f& pose : poses)
        for (int e = 0; e < 16; ++e)
            pose.m_Data[e] = e % 5 == 0 ? 1.0f : 0.0f;
    mesh->SetBindposes(poses, 2);
    // The second submesh has to exist before indices can be set on it, because SetIndices refuses
    // a submesh index that is out of bounds.
    mesh->SetSubMeshCount(2);
    const uint32_t triangles[] = {0, 3, 1, 1, 3, 4, 4, 5, 7};
    mesh->SetIndices(triangles, 9, 0, 0);
    const uint16_t strip[] = {3, 6, 4, 7, 5, 8};
    mesh->SetIndices(strip, 6, 1, kIndicesAreStrip);
    // Normals are derived from the triangles, so this has to follow both index calls.
    mesh->RecalculateNormals();
    mesh->SetMeshCompression(compression);
    mesh->SetName("Sample");
    return mesh;
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Mesh must be registered before the first Object::Produce, which finds the class by its ID.
    RegisterClassesWith({
        {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
    });
    SerializedFileWriter writer;
    std::vector<Mesh*> meshes;
    for (uint8_t level = 0; level <= 3; ++level)
    {
        meshes.push_back(MakeSampleMesh(level));
        // Path IDs start at 1, so level 0, the raw mesh, becomes object 1 and level 3 object 4.
        if (!writer.AddObject(level + 1, *meshes.back()))
            return 1;
    }
    // The result is kept rather than returned at once, so the meshes and classes are cleaned up
    // after a failed write too.
    const bool written = writer.WriteToFile(std::string(argv[1]) + "/meshes.assets");
    for (Mesh* mesh : meshes)
        Object::DestroyObject(mesh);
    Object::CleanupAllClasses();
    return written ? 0 : 1;
}
