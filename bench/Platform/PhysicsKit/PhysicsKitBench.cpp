// The physics kit against the same world built directly on Bullet: 500 bodies falling onto a
// ground and piling up, stepped at 50 Hz, and 10,000 ray casts through the pile.
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "support/BenchmarkRatios.h"

namespace
{
// Builds one pile of boxes and spheres either through a PhysicsKitScene or from raw Bullet objects
// and times the same work on each. Step makes a fresh world for every iteration with the timer
// paused, so only the 100 simulation steps count; Rays builds one world, lets it fall for a while
// and times the casts alone. Both worlds take their start positions from BodyPosition and both ray
// loops take origins from RayOrigin. Sizes, friction and masses are written out separately in
// KitWorld and BareWorld, so a change to one has to be repeated in the other for the ratio to keep
// its meaning.
constexpr int kBodies = 500;
constexpr int kRays = 10000;
constexpr float kStep = 0.02f;

void* Allocate(size_t size, size_t alignment)
{
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 20 bytes at alignment 16 become 32. Its blocks may be released with free, which is why
    // std::free serves as the other hook.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

PhysicsKitSDK* SDK()
{
    // The lambda runs on the first call only, so every KitWorld creates and releases its scene on
    // the same SDK.
    static PhysicsKitSDK* sdk = [] {
        PhysicsKitHooks hooks;
        hooks.allocate = &Allocate;
        hooks.deallocate = &std::free;
        return PhysicsKitSDK::Create(hooks);
    }();
    return sdk;
}

// Body i: a box or a sphere on a 10 x 10 grid, five layers high.
btVector3 BodyPosition(int i)
{
    // Body 257 is in column 7, row 5, layer 2 and starts at (2.4, 3.4, 0). The 1.2 spacing leaves
    // a gap of 0.2 between bodies one unit wide, so none overlap at the start.
    return btVector3(static_cast<float>(i % 10) * 1.2f - 6.0f, 1.0f + static_cast<float>(i / 100) * 1.2f,
                     static_cast<float>((i / 10) % 10) * 1.2f - 6.0f);
}

struct KitWorld
{
    PhysicsKitScene* scene = SDK()->CreateScene();
    KitWorld()
    {
        scene->SetMaterial(0, {0.6f, 0.6f, 0.0f});
        PhysicsKitActorDesc ground;
        PhysicsKitShapeDesc groundShape;
        groundShape.halfExtents = {50, 0.5f, 50};
        ground.shapes.push_back(groundShape);
        // The slab is 0.5 thick on each side of its centre, so its top face lies at y = 0.
        ground.globalPose.position = {0, -0.5f, 0};
        scene->CreateActor(ground);
        for (int i = 0; i < kBodies; ++i)
        {
            PhysicsKitBodyDesc body;
            PhysicsKitActorDesc desc;
            // The descriptor only points at body, which therefore has to stay alive until
            // CreateActor has returned.
            desc.body = &body;
            const btVector3 p = BodyPosition(i);
            desc.globalPose.position = {p.x(), p.y(), p.z()};
            PhysicsKitShapeDesc shape;
            shape.type = i % 2 == 0 ? kPhysicsKitBoxShape : kPhysicsKitSphereShape;
            desc.shapes.push_back(shape);
            scene->CreateActor(desc)->UpdateMassFromShapes(1.0f);
        }
    }
    ~KitWorld() { SDK()->ReleaseScene(scene); }
};

// Member order matters here: the world is built from pointers to the four members above it, and
// destruction runs in reverse, so objects go before the shapes they point to and the world goes
// before its solver and broadphase.
struct BareWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BareWorld()
    {
        // Bullet's own default is -10, so the value is set explicitly.
        world.setGravity(btVector3(0, -9.81f, 0));
        shapes.emplace_back(new btBoxShape(btVector3(50, 0.5f, 50)));
        auto ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(shapes.back().get());
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground->setFriction(0.6f);
        world.addCollisionObject(ground.get());
        objects.push_back(std::move(ground));
        for (int i = 0; i < kBodies; ++i)
        {
            btCollisionShape* child = i % 2 == 0 ? static_cast<btCollisionShape*>(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)))
                                                 : new btSphereShape(0.5f);
            shapes.emplace_back(child);
            // Each body gets a compound even for its single child. The compound does not own that
            // child, so both are kept in shapes.
            auto* compound = new btCompoundShape();
            compound->addChildShape(btTransform::getIdentity(), child);
            shapes.emplace_back(compound);
            btVector3 inertia;
            // The inertia is taken from the child because a compound estimates its own from its
            // bounding box. A sphere of radius 0.5 and mass 1 gets 0.4 * 0.25 = 0.1 per axis.
            child->calculateLocalInertia(1.0f, inertia);
            // With no motion state, the body takes its start pose from m_startWorldTransform.
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compound, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), BodyPosition(i));
            info.m_friction = 0.6f;
            auto body = std::make_unique<btRigidBody>(info);
            world.addRigidBody(body.get());
            objects.push_back(std::move(body));
        }
    }
    ~BareWorld()
    {
        // The world holds raw pointers, so every object is taken out before the vector frees it.
        // The ground is a plain collision object, for which upcast gives null.
        for (auto& object : objects)
        {
            if (btRigidBody* body = btRigidBody::upcast(object.get()))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(object.get());
        }
    }
};

void Step(benchmark::State& state, bool kit)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto kitWorld = kit ? std::make_unique<KitWorld>() : nullptr;
        auto bareWorld = kit ? nullptr : std::make_unique<BareWorld>();
        state.ResumeTiming();
        for (int step = 0; step < 100; ++step)
        {
            // A substep limit of 0 makes Bullet advance by exactly kStep in one step, instead of
            // dividing time into its fixed 1/60 s steps.
            if (kit)
                kitWorld->scene->Simulate(kStep);
            else
                bareWorld->world.stepSimulation(kStep, 0);
        }
        state.PauseTiming();
        kitWorld.reset();
        bareWorld.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

btVector3 RayOrigin(int i)
{
    // The origins form a 100 x 100 grid from -6 to 5.88, above the highest start layer at 5.8. Ray
    // 1234 starts at (-1.92, 20, -4.56).
    return btVector3(static_cast<float>(i % 100) * 0.12f - 6.0f, 20.0f, static_cast<float>(i / 100) * 0.12f - 6.0f);
}

void Rays(benchmark::State& state, bool kit)
{
    auto kitWorld = kit ? std::make_unique<KitWorld>() : nullptr;
    auto bareWorld = kit ? nullptr : std::make_unique<BareWorld>();
    // One simulated second lets the bodies fall before any ray is timed.
    for (int step = 0; step < 50; ++step)
    {
        if (kit)
            kitWorld->scene->Simulate(kStep);
        else
            bareWorld->world.stepSimulation(kStep, 0);
    }
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            const btVector3 origin = RayOrigin(i);
            if (kit)
            {
                PhysicsKitRaycastHit hit;
                hits += kitWorld->scene->RaycastClosestShape({origin.x(), origin.y(), origin.z()}, {0, -1, 0}, 100.0f,
                                                             0xFFFFFFFFu, hit);
            }
            else
            {
                btCollisionWorld::ClosestRayResultCallback callback(origin, origin - btVector3(0, 100, 0));
                bareWorld->world.rayTest(origin, origin - btVector3(0, 100, 0), callback);
                hits += callback.hasHit();
            }
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kRays);
}

// These names have to match the strings in main, which pair the runs for the ratios.
BENCHMARK_CAPTURE(Step, kit, true)->Name("Step500/kit")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Step, bare, false)->Name("Step500/bare")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rays, kit, true)->Name("Rays10000/kit")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rays, bare, false)->Name("Rays10000/bare")->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (above 1 the kit layer costs more):",
                                   {{"Step500/kit", "Step500/bare", "100 steps of 500 bodies, reports included"},
                                    {"Rays10000/kit", "Rays10000/bare", "closest hits with layer masks"}},
                                   BenchmarkClock::kCPUTime);
}
