#pragma once
// Turning a mesh's geometry into the physics kit's meshes: welded positions and a 16-bit triangle
// list, cooked into a MemoryStream (on the loading thread when the mesh's usage flags ask for it,
// else on demand on the main thread) and made into the kit's convex or triangle mesh. The mesh keeps
// the shared results in its CollisionMeshData; these functions are installed as its hooks.

#include <cstdint>
#include <vector>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4f.h"

class MemoryStream;

// Cooking options.
enum CollisionCookOptions : int32_t
{
    kCookDefault = 1,
    kCookTransformUniform = 2,
    kCookTransformNonUniform = 4,
    kCookFlipNormals = 8,
};

// Usage flags of a mesh that ask for cooking on the loading thread.
constexpr int32_t kMeshUsageConvex = 2;
constexpr int32_t kMeshUsageTriangles = 4;

namespace CollisionMesh
{
// All positions, welded (exactly equal positions merged, first occurrences kept in order), and
// every submesh's triangles (strips converted). False for a mesh without vertices.
bool ExtractGeometry(const Mesh& mesh, std::vector<float>& positions, std::vector<uint16_t>& indices);
// Cooks into stream; false (with an error naming the mesh when report is set) on failure.
bool Cook(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t options, MemoryStream& stream, bool report);
// A fresh kit mesh (PhysicsKitConvexMesh or PhysicsKitTriangleMesh), owned by the caller; null on failure.
void* CreatePhysicsMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t options);
PhysicsKitConvexMesh* GetSharedConvexMesh(Mesh& mesh);
PhysicsKitTriangleMesh* GetSharedTriangleMesh(Mesh& mesh);
void PrepareOnLoadingThread(Mesh& mesh);
void AwakeFromLoad(Mesh& mesh, int32_t mode);
void Release(Mesh& mesh);
void InstallHooks();
}
