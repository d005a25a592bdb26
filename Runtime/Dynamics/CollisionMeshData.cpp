/*
 * Welds a mesh's vertices, cooks them into a stream and makes kit meshes from that stream. There
 * are two routes to the shared results: PrepareOnLoadingThread leaves cooked streams in the mesh's
 * CollisionMeshData for AwakeFromLoad to turn into kit meshes, while the GetShared functions cook
 * and create in one go when the slot is still null. Both routes fill the same two slots, so each
 * checks them before doing work. Release frees streams and kit meshes together.
 */
#include "Runtime/Dynamics/CollisionMeshData.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Holds the raw floats of one position with no padding between them, so that comparing and hashing
// its bytes is meaningful.
struct PositionKey
{
    float x, y, z;
    bool operator==(const PositionKey& other) const
    {
        // Compares bits, not values: 0.0 and -0.0 stay separate points, and a NaN matches an
        // identical NaN. This agrees with the hash, which reads the same bytes.
        return std::memcmp(this, &other, sizeof(PositionKey)) == 0;
    }
};
struct PositionHash
{
    size_t operator()(const PositionKey& key) const
    {
        uint32_t words[3];
        // Copying the bytes reads the floats as integers without breaking the aliasing rules.
        std::memcpy(words, &key, sizeof(words));
        return (static_cast<size_t>(words[0]) * 73856093u) ^ (static_cast<size_t>(words[1]) * 19349663u) ^
               (static_cast<size_t>(words[2]) * 83492791u);
    }
};

void ReportCookFailure(const Mesh& mesh, bool convex, const std::string& reason)
{
    ZENTRO_REPORT(std::string("Cooking the ") + (convex ? "convex" : "triangle") + " collision mesh of the mesh '" + mesh.GetName() +
                      "' failed: " + reason + ".",
                  kLogModeError, mesh.GetInstanceID());
}

// The caller owns the returned stream; here it goes into the mesh's data, where AwakeFromLoad or
// Release deletes it. Cooking runs with reporting off, so a failure is silent at this point.
PhysicsKitStream* CookIntoNewStream(Mesh& mesh, bool convex)
{
    MemoryStream* stream = new MemoryStream(nullptr, 0);
    // Kept also when cooking failed: the main thread's creation then yields no mesh.
    CollisionMesh::Cook(mesh, convex, Matrix4x4f::identity, kCookDefault, *stream, false);
    return stream;
}
}

namespace CollisionMesh
{
// The remap table turns vertex numbers into welded point numbers. For vertices A, B, A, C the
// points are A, B, C and remap is 0, 1, 0, 2, so the triangle (2, 1, 3) becomes (0, 1, 2).
bool ExtractGeometry(const Mesh& mesh, std::vector<float>& positions, std::vector<uint16_t>& indices)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    Mesh::TriangleList triangles;
    mesh.GetTriangles(triangles, -1);
    // Exactly equal positions become one point; other channels (normals, uvs) do not matter here.
    std::vector<uint16_t> remap(vertexCount);
    std::unordered_map<PositionKey, uint16_t, PositionHash> seen;
    positions.clear();
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f p = mesh.GetPosition(v);
        const PositionKey key{p.x, p.y, p.z};
        // The candidate number is the count of points so far: with 6 floats stored, a new position
        // becomes point 2. For a known position emplace changes nothing and returns the earlier
        // entry.
        auto [it, added] = seen.emplace(key, static_cast<uint16_t>(positions.size() / 3));
        if (added)
        {
            positions.push_back(p.x);
            positions.push_back(p.y);
            positions.push_back(p.z);
        }
        remap[v] = it->second;
    }
    indices.clear();
    indices.reserve(triangles.size());
    for (uint32_t index : triangles)
    {
        if (index < vertexCount)
            indices.push_back(remap[index]);
    }
    // Trims the list to whole triangles: 8 indices become 6. The result may be empty, and the
    // function still returns true.
    indices.resize(indices.size() - indices.size() % 3);
    return true;
}

// A mesh without vertices returns false before the kit is asked, so no error is logged for it even
// when report is set.
bool Cook(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t options, MemoryStream& stream, bool report)
{
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    if (!ExtractGeometry(mesh, positions, indices))
        return false;
    // The matrix counts only when one of the transform options is set. It is applied after
    // welding, so points that coincide only once transformed stay separate.
    if ((options & (kCookTransformUniform | kCookTransformNonUniform)) != 0)
    {
        for (size_t i = 0; i < positions.size(); i += 3)
        {
            const Vector3f p = matrix.MultiplyPoint3(Vector3f(positions[i], positions[i + 1], positions[i + 2]));
            positions[i] = p.x;
            positions[i + 1] = p.y;
            positions[i + 2] = p.z;
        }
    }
    // One triangle alone is cooked as two copies of itself.
    if (indices.size() == 3)
        indices.insert(indices.end(), {indices[0], indices[1], indices[2]});
    // The descriptor points into the local vectors, which must stay alive and unchanged until the
    // cooking call returns.
    PhysicsKitMeshDesc desc;
    desc.points = positions.data();
    desc.pointCount = static_cast<uint32_t>(positions.size() / 3);
    desc.triangles = indices.data();
    desc.triangleCount = static_cast<uint32_t>(indices.size() / 3);
    desc.flipNormals = (options & kCookFlipNormals) != 0;
    std::string error;
    const bool cooked = convex ? PhysicsKitCookConvexMesh(desc, stream, &error) : PhysicsKitCookTriangleMesh(desc, stream, &error);
    if (!cooked && report)
        ReportCookFailure(mesh, convex, error);
    return cooked;
}

namespace
{
// The result is untyped so that one path serves both kinds. The caller must cast it back to the
// type that matches convex.
void* CreateFromStream(const Mesh& mesh, bool convex, PhysicsKitStream& stream)
{
    PhysicsKitSDK* sdk = GetPhysicsKitSDK();
    if (sdk == nullptr)
        return nullptr;
    std::string error;
    void* made = convex ? static_cast<void*>(sdk->CreateConvexMesh(stream, &error))
                        : static_cast<void*>(sdk->CreateTriangleMesh(stream, &error));
    if (made == nullptr)
        ReportCookFailure(mesh, convex, error);
    return made;
}
}

void* CreatePhysicsMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t options)
{
    // Tested before cooking, because without the SDK the cooked data could not be turned into a
    // mesh.
    if (GetPhysicsKitSDK() == nullptr)
        return nullptr;
    MemoryStream stream(nullptr, 0);
    if (!Cook(mesh, convex, matrix, options, stream, true))
        return nullptr;
    return CreateFromStream(mesh, convex, stream);
}

PhysicsKitConvexMesh* GetSharedConvexMesh(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMesh();
    // A failure leaves the slot null, so the next call cooks again and reports again. The mesh
    // keeps ownership of the result; callers must not release it.
    if (data.convex == nullptr)
        data.convex = static_cast<PhysicsKitConvexMesh*>(CreatePhysicsMesh(mesh, true, Matrix4x4f::identity, kCookDefault));
    return data.convex;
}

PhysicsKitTriangleMesh* GetSharedTriangleMesh(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMesh();
    if (data.triangles == nullptr)
        data.triangles = static_cast<PhysicsKitTriangleMesh*>(CreatePhysicsMesh(mesh, false, Matrix4x4f::identity, kCookDefault));
    return data.triangles;
}

// Only cooks; creating the kit objects is left to AwakeFromLoad. Usage flags of 6 (4 | 2) ask for
// both kinds, and a kind that already has a stream or a kit mesh is skipped.
void PrepareOnLoadingThread(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMesh();
    const int32_t usage = mesh.GetMeshUsageFlags();
    if ((usage & kMeshUsageTriangles) != 0 && data.triangleStream == nullptr && data.triangles == nullptr)
        data.triangleStream = CookIntoNewStream(mesh, false);
    if ((usage & kMeshUsageConvex) != 0 && data.convexStream == nullptr && data.convex == nullptr)
        data.convexStream = CookIntoNewStream(mesh, true);
}

void AwakeFromLoad(Mesh& mesh, int32_t mode)
{
    CollisionMeshData& data = mesh.GetCollisionMesh();
    // Existing data is only marked stale here; this function does not rebuild it.
    if (data.HasAny() && (mode & kLoadedFromFile) == 0)
        data.stale = true;
    if ((mode & kLoadedOnLoadingThread) == 0)
        return;
    if (data.triangleStream != nullptr)
    {
        // A write position of 0 means that nothing was cooked. The downcast relies on
        // CookIntoNewStream having stored a MemoryStream.
        if (data.triangles == nullptr && static_cast<MemoryStream*>(data.triangleStream)->GetWritePosition() > 0)
            data.triangles = static_cast<PhysicsKitTriangleMesh*>(CreateFromStream(mesh, false, *data.triangleStream));
        // The stream goes whether or not a mesh came of it. If the slot is still null,
        // GetSharedTriangleMesh cooks afresh on demand.
        delete data.triangleStream;
        data.triangleStream = nullptr;
    }
    if (data.convexStream != nullptr)
    {
        if (data.convex == nullptr && static_cast<MemoryStream*>(data.convexStream)->GetWritePosition() > 0)
            data.convex = static_cast<PhysicsKitConvexMesh*>(CreateFromStream(mesh, true, *data.convexStream));
        delete data.convexStream;
        data.convexStream = nullptr;
    }
}

void Release(Mesh& mesh)
{
    CollisionMeshData& data = mesh.GetCollisionMesh();
    delete data.triangleStream;
    delete data.convexStream;
    data.triangleStream = data.convexStream = nullptr;
    // Kit meshes can be released only through the SDK. When it is gone the pointers are just
    // cleared below, so none is left dangling.
    if (PhysicsKitSDK* sdk = GetPhysicsKitSDK())
    {
        sdk->ReleaseTriangleMesh(data.triangles);
        sdk->ReleaseConvexMesh(data.convex);
    }
    data.triangles = nullptr;
    data.convex = nullptr;
}

void InstallHooks()
{
    MeshCollisionHooks hooks;
    hooks.prepareOnLoadingThread = &PrepareOnLoadingThread;
    hooks.awakeFromLoad = &AwakeFromLoad;
    hooks.release = &Release;
    Mesh::SetCollisionHooks(hooks);
}
}
