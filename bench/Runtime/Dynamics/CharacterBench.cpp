// Character controllers and mesh cooking through the engine against Bullet used directly, in one
// run: 100 controllers each moving once per frame across a floor, ten of them into walls, against
// the same up, side and down sweeps of the capsule grown by the skin on the same world in bare
// Bullet (the controllers' capsules in it too); and a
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

// Controller i starts on the floor on a 10 x 10 grid and walks along +x; the first column walks
// into a wall after 2 units.
Vector3f Start(int i)
{
    return Vector3f(static_cast<float>(i % 10) * 4.0f - 20.0f, 1.081f, static_cast<float>(i / 10) * 4.0f - 20.0f);
}
const Vector3f kMotion(0.05f, -0.05f, 0.0f);
// A controller added to a game object without a mesh (radius 0.5, height 2, skin 0.08, step offset
// 0.3): the capsule's radius and the length between its caps; the sweeps grow it by the skin.
constexpr float kRadius = 0.5f, kCylinder = 2.0f - 2.0f * kRadius, kSkin = 0.08f, kStepOffset = 0.3f;
// The first column's front, 2 units, the wall's half thickness.
constexpr float kWallX = -20.0f + kRadius + kSkin + 2.0f + 0.25f;

// The sum of the controllers' x after 59 frames (before the first reset): both sides walk the same
// paths when the sums agree.
template <class Position>
float SumOfX(const std::vector<Position>& positions)
{
    float sum = 0.0f;
    for (const Position& p : positions)
        sum += p.x;
    return sum;
}

// Each frame moves every controller once; they are set back after 60 frames.
void EngineMoves(benchmark::State& state)
{
    StartDynamicsEngine();
    std::vector<Zentro::GameObject*> objects;
    objects.push_back(MakeGameObject("floor", Vector3f(0, -0.5f, 0), Vector3f(100, 1, 100), "BoxCollider"));
    for (int row = 0; row < 10; ++row)
        objects.push_back(
            MakeGameObject("wall", Vector3f(kWallX, 1.5f, static_cast<float>(row) * 4.0f - 20.0f), Vector3f(0.5f, 3, 2), "BoxCollider"));
    std::vector<CharacterController*> controllers;
    std::vector<Transform*> transforms;
    for (int i = 0; i < kControllers; ++i)
    {
        objects.push_back(MakeGameObject("walker", Start(i), Vector3f(1, 1, 1), "CharacterController"));
        controllers.push_back(static_cast<CharacterController*>(objects.back()->FindComponentOfClass(CharacterController::kClassID)));
        transforms.push_back(static_cast<Transform*>(objects.back()->FindComponentOfClass(Transform::kClassID)));
    }
    GetPhysicsScene()->Simulate(0.0f);
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame % 60 == 0)
        {
            state.PauseTiming();
            if (frame == 60)
            {
                std::vector<Vector3f> positions;
                for (Transform* transform : transforms)
                    positions.push_back(transform->GetPosition());
                state.counters["sum_x"] = SumOfX(positions);
            }
            for (int i = 0; i < kControllers; ++i)
                transforms[i]->SetPosition(Start(i));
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

// The same world straight on Bullet: the floor, the walls and a capsule object for each controller,
// and the sweeps a move makes (up by the step offset, along the ground, down by the step offset and
// the fall; no more here, as no contact turns a move aside) with the capsule grown by the skin,
// each passing over the mover's own capsule and over surfaces it leaves (a start in contact moves
// free), as any character controller's sweeps must, and stopping a hair off what they meet as the
// controller does; a moved capsule's bounds are updated at once.
struct BareSweeps
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btCapsuleShape capsule{kRadius, kCylinder};
    btCapsuleShape swept{kRadius + kSkin, kCylinder};
    std::vector<btCollisionObject*> walkers;

    struct NotMeClosest : btCollisionWorld::ClosestConvexResultCallback
    {
        NotMeClosest(const btVector3& from, const btVector3& to, const btCollisionObject* self)
            : ClosestConvexResultCallback(from, to), self(self), direction((to - from).normalized())
        {
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override
        {
            return proxy->m_clientObject != self && ClosestConvexResultCallback::needsCollision(proxy);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
        {
            const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                        : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                              result.m_hitNormalLocal;
            if (normal.dot(direction) > -1e-3f)
                return m_closestHitFraction;
            return ClosestConvexResultCallback::addSingleResult(result, true);
        }
        const btCollisionObject* self;
        btVector3 direction;
    };

    btCollisionObject* Add(btCollisionShape* shape, const btVector3& position)
    {
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(shape);
        objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        world.addCollisionObject(objects.back().get());
        return objects.back().get();
    }
    void AddBox(const btVector3& position, const btVector3& half)
    {
        shapes.push_back(std::make_unique<btBoxShape>(half));
        Add(shapes.back().get(), position);
    }
    BareSweeps()
    {
        AddBox(btVector3(0, -0.5f, 0), btVector3(50, 0.5f, 50));
        for (int row = 0; row < 10; ++row)
            AddBox(btVector3(kWallX, 1.5f, static_cast<float>(row) * 4.0f - 20.0f), btVector3(0.25f, 1.5f, 1.0f));
        for (int i = 0; i < kControllers; ++i)
            walkers.push_back(Add(&capsule, btVector3(Start(i).x, Start(i).y, Start(i).z)));
        world.updateAabbs();
    }
    ~BareSweeps()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    btVector3 Sweep(const btCollisionObject* self, const btVector3& from, const btVector3& delta)
    {
        NotMeClosest callback(from, from + delta, self);
        world.convexSweepTest(&swept, btTransform(btQuaternion::getIdentity(), from),
                              btTransform(btQuaternion::getIdentity(), from + delta), callback, 0.0f);
        if (!callback.hasHit())
            return from + delta;
        // A hair off the surface, as the controller stops, so that the next sweep starts as its does.
        return from + delta * callback.m_closestHitFraction + callback.m_hitNormalWorld.normalized() * 1e-4f;
    }
    void Place(int i, const btVector3& position)
    {
        walkers[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        world.updateSingleAabb(walkers[i]);
    }
};

void BareMoves(benchmark::State& state)
{
    BareSweeps bare;
    std::vector<btVector3> positions(kControllers);
    auto reset = [&] {
        for (int i = 0; i < kControllers; ++i)
        {
            positions[i] = btVector3(Start(i).x, Start(i).y, Start(i).z);
            bare.Place(i, positions[i]);
        }
    };
    reset();
    int frame = 0;
    for (auto _ : state)
    {
        if (++frame % 60 == 0)
        {
            state.PauseTiming();
            if (frame == 60)
            {
                std::vector<Vector3f> ends;
                for (const btVector3& p : positions)
                    ends.push_back(Vector3f(p.x(), p.y(), p.z()));
                state.counters["sum_x"] = SumOfX(ends);
            }
            reset();
            state.ResumeTiming();
        }
        for (int i = 0; i < kControllers; ++i)
        {
            const btCollisionObject* self = bare.walkers[i];
            btVector3 p = bare.Sweep(self, positions[i], btVector3(0, kStepOffset, 0));
            p = bare.Sweep(self, p, btVector3(kMotion.x, 0, kMotion.z));
            p = bare.Sweep(self, p, btVector3(0, -kStepOffset + kMotion.y, 0));
            positions[i] = p;
            bare.Place(i, p);
        }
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
