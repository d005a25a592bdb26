// Character controllers and mesh cooking through the engine against Bullet used directly, in one
// run: 100 controllers each moving once per frame across a floor towards a row of walls, against
// the same up, side and down sweeps of a grown capsule issued on a bare Bullet world; and a
// 10,000-triangle grid cooked and given a mesh collider's shape, against building the Bullet
// triangle-mesh shape straight from the same arrays.
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CollisionMeshData.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "support/BenchmarkRatios.h"
#include "DynamicsBenchEngine.h"

namespace
{
constexpr int kControllers = 100;
constexpr int kGridX = 101, kGridZ = 51; // 100 x 50 quads: 10,000 triangles, 5,151 points

// Controller i starts on the floor on a 10 x 10 grid and walks along +x, into a wall after 2 units.
Vector3f Start(int i)
{
    return Vector3f(static_cast<float>(i % 10) * 4.0f - 20.0f, 1.081f, static_cast<float>(i / 10) * 4.0f - 20.0f);
}
const Vector3f kMotion(0.05f, -0.05f, 0.0f);

// Each frame moves every controller once; they are set back after 60 frames.
void EngineMoves(benchmark::State& state)
{
    StartDynamicsEngine();
    std::vector<Zentro::GameObject*> objects;
    objects.push_back(MakeGameObject("floor", Vector3f(0, -0.5f, 0), Vector3f(100, 1, 100), "BoxCollider"));
    for (int row = 0; row < 10; ++row)
        objects.push_back(
            MakeGameObject("wall", Vector3f(-16.0f, 1.5f, static_cast<float>(row) * 4.0f - 20.0f), Vector3f(0.5f, 3, 2), "BoxCollider"));
    std::vector<CharacterController*> controllers;
    for (int i = 0; i < kControllers; ++i)
    {
        objects.push_back(MakeGameObject("walker", Start(i), Vector3f(1, 1, 1), "CharacterController"));
        controllers.push_back(static_cast<CharacterController*>(objects.back()->FindComponentOfClass(CharacterController::kClassID)));
    }
    GetPhysicsScene()->Simulate(0.0f);
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame % 60 == 0)
        {
            state.PauseTiming();
            for (int i = 0; i < kControllers; ++i)
                static_cast<Transform*>(controllers[i]->GetGameObject()->FindComponentOfClass(Transform::kClassID))->SetPosition(Start(i));
            state.ResumeTiming();
        }
        for (CharacterController* controller : controllers)
            benchmark::DoNotOptimize(controller->Move(kMotion));
        CharacterController::UpdateControllers();
    }
    for (Zentro::GameObject* gameObject : objects)
        DestroyObjectImmediately(gameObject);
    state.SetItemsProcessed(state.iterations() * kControllers);
}

// The same geometry and the sweeps a move issues (up by the step, along the ground, down by the
// step and the fall) with the grown capsule, straight on a Bullet world.
struct BareSweeps
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btCapsuleShape capsule{0.58f, 1.0f};

    void AddBox(const btVector3& position, const btVector3& half)
    {
        shapes.push_back(std::make_unique<btBoxShape>(half));
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(shapes.back().get());
        objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        world.addCollisionObject(objects.back().get());
    }
    BareSweeps()
    {
        AddBox(btVector3(0, -0.5f, 0), btVector3(50, 0.5f, 50));
        for (int row = 0; row < 10; ++row)
            AddBox(btVector3(-16.0f, 1.5f, static_cast<float>(row) * 4.0f - 20.0f), btVector3(0.25f, 1.5f, 1.0f));
        world.updateAabbs();
    }
    btVector3 Sweep(const btVector3& from, const btVector3& delta)
    {
        btCollisionWorld::ClosestConvexResultCallback callback(from, from + delta);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from),
                              btTransform(btQuaternion::getIdentity(), from + delta), callback, 0.0f);
        return from + delta * (callback.hasHit() ? callback.m_closestHitFraction : 1.0f);
    }
};

void BareMoves(benchmark::State& state)
{
    BareSweeps bare;
    std::vector<btVector3> positions(kControllers);
    auto reset = [&] {
        for (int i = 0; i < kControllers; ++i)
            positions[i] = btVector3(Start(i).x, Start(i).y, Start(i).z);
    };
    reset();
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame % 60 == 0)
            reset();
        for (btVector3& p : positions)
        {
            p = bare.Sweep(p, btVector3(0, 0.3f, 0));
            p = bare.Sweep(p, btVector3(kMotion.x, 0, kMotion.z));
            p = bare.Sweep(p, btVector3(0, -0.3f + kMotion.y, 0));
        }
        bare.world.updateAabbs();
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}

// A kGridX x kGridZ grid of points with a gentle wave, two triangles per quad.
void GridArrays(std::vector<Vector3f>& points, std::vector<uint16_t>& indices)
{
    for (int z = 0; z < kGridZ; ++z)
        for (int x = 0; x < kGridX; ++x)
            points.push_back(Vector3f(static_cast<float>(x), std::sin(x * 0.3f) * std::cos(z * 0.2f), static_cast<float>(z)));
    for (int z = 0; z + 1 < kGridZ; ++z)
        for (int x = 0; x + 1 < kGridX; ++x)
        {
            const uint16_t a = static_cast<uint16_t>(z * kGridX + x), b = static_cast<uint16_t>(a + 1),
                           c = static_cast<uint16_t>(a + kGridX), d = static_cast<uint16_t>(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

// The engine's road: a scaled mesh collider cooks its own copy (extraction and welding, cooking into
// a memory stream, the kit mesh from the stream) and gets its shape; then it is destroyed.
void EngineCookAndShape(benchmark::State& state)
{
    StartDynamicsEngine();
    std::vector<Vector3f> points;
    std::vector<uint16_t> indices;
    GridArrays(points, indices);
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    mesh->Reset();
    mesh->OnLoadedOrCreated(kCreatedAtRuntime);
    mesh->SetVertices(points.data(), points.size());
    mesh->SetIndices(indices.data(), indices.size(), 0, 0);
    Zentro::GameObject* gameObject = MakeGameObject("terrain", Vector3f(), Vector3f(2, 1, 2), "MeshCollider");
    auto* collider = static_cast<MeshCollider*>(gameObject->FindComponentOfClass(MeshCollider::kClassID));
    for (auto _ : state)
    {
        collider->SetSharedMesh(PPtr<Mesh>(mesh));
        benchmark::DoNotOptimize(collider->GetShape());
        state.PauseTiming();
        collider->SetSharedMesh(PPtr<Mesh>());
        state.ResumeTiming();
    }
    DestroyObjectImmediately(gameObject);
    Object::DestroyObject(mesh);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(indices.size() / 3));
}

// Bullet straight from the arrays: the index/vertex array, the BVH shape and a collision object in
// a world.
void BareShape(benchmark::State& state)
{
    std::vector<Vector3f> points;
    std::vector<uint16_t> indices;
    GridArrays(points, indices);
    for (Vector3f& p : points)
        p = Vector3f(p.x * 2.0f, p.y, p.z * 2.0f);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    for (auto _ : state)
    {
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        part.m_triangleIndexStride = 6;
        part.m_numVertices = static_cast<int>(points.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(points.data());
        part.m_vertexStride = 12;
        part.m_indexType = PHY_SHORT;
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(part, PHY_SHORT);
        btBvhTriangleMeshShape shape(&array, true, true);
        btCollisionObject object;
        object.setCollisionShape(&shape);
        world.addCollisionObject(&object);
        benchmark::DoNotOptimize(object.getBroadphaseHandle());
        world.removeCollisionObject(&object);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(indices.size() / 3));
}

BENCHMARK(EngineMoves)->Name("Moves100/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(BareMoves)->Name("Moves100/bare")->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineCookAndShape)->Name("Cook10000/engine")->Unit(benchmark::kMillisecond);
BENCHMARK(BareShape)->Name("Cook10000/bare")->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (above 1 the engine costs more):",
                                   {{"Moves100/engine", "Moves100/bare", "100 controller moves per frame and the frame update"},
                                    {"Cook10000/engine", "Cook10000/bare", "weld, cook, create and shape a 10,000-triangle mesh"}},
                                   BenchmarkClock::kCPUTime);
}
