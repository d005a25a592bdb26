// libFuzzer target on the physics kit's cooked-mesh reader: each input is read as a convex and as a
// triangle mesh; a mesh that is made gets a shape on a static actor, a ray cast and a release. Seeds
// from cooked_mesh_seeds.py.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
class InputStream final : public PhysicsKitStream
{
public:
    InputStream(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool ReadBuffer(void* dest, size_t n) override
    {
        // A read of nothing (an empty array's data may be null) succeeds, as the engine's stream's does.
        if (n == 0)
            return true;
        if (n > m_Size - m_Position)
        {
            std::memset(dest, 0, n);
            m_ReadFailed = true;
            return false;
        }
        std::memcpy(dest, m_Data + m_Position, n);
        m_Position += n;
        return true;
    }
    void StoreBuffer(const void*, size_t) override {}

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

void* Allocate(size_t size, size_t alignment)
{
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

PhysicsKitSDK* gSDK = nullptr;
PhysicsKitScene* gScene = nullptr;

void Exercise(PhysicsKitShapeDesc& shape)
{
    PhysicsKitActorDesc desc;
    desc.shapes.push_back(shape);
    if (PhysicsKitActor* actor = gScene->CreateActor(desc))
    {
        gScene->Simulate(0.0f);
        PhysicsKitRaycastHit hit;
        gScene->RaycastClosestShape({0.1f, 100.0f, 0.2f}, {0.0f, -1.0f, 0.0f}, 1000.0f, 0xFFFFFFFFu, hit);
        gScene->ReleaseActor(*actor);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PhysicsKitHooks hooks;
    hooks.allocate = &Allocate;
    hooks.deallocate = &std::free;
    gSDK = PhysicsKitSDK::Create(hooks);
    gScene = gSDK != nullptr ? gSDK->CreateScene() : nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (gScene == nullptr)
        return 0;
    {
        InputStream stream(data, size);
        if (PhysicsKitConvexMesh* mesh = gSDK->CreateConvexMesh(stream))
        {
            PhysicsKitShapeDesc shape;
            shape.type = kPhysicsKitConvexShape;
            shape.convexMesh = mesh;
            Exercise(shape);
            gSDK->ReleaseConvexMesh(mesh);
        }
    }
    {
        InputStream stream(data, size);
        if (PhysicsKitTriangleMesh* mesh = gSDK->CreateTriangleMesh(stream))
        {
            PhysicsKitShapeDesc shape;
            shape.type = kPhysicsKitTriangleMeshShape;
            shape.triangleMesh = mesh;
            Exercise(shape);
            gSDK->ReleaseTriangleMesh(mesh);
        }
    }
    return 0;
}
