// The physics step through the engine against the same world in bare Bullet, in one run: 1,000
// boxes with rigidbodies dropped onto a ground box, stepped at 50 Hz by the physics manager's fixed
// update (the kit's step, the poses written back to the transforms, the contact and trigger
// reports and their messages), against a Bullet world built the way the kit builds its own: the
// same box sizes and margins, friction 0.6 combined by averaging, angular damping 0.05, the kit's
// sleep thresholds, the physics manager's solver iteration count and islands solved one at a time
// (no batching), as the kit solves them; each body's box is its collision shape, one of its own as
// each box collider has (a collider's size is its own), not one shape shared by every body, and
// each body has a motion state, into which Bullet writes an awake body's pose after every step as
// the physics manager writes it into the body's transform. Two rows: the first 100 steps (falling,
// landing and settling), and single steps once every body sleeps.
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DynamicsBenchEngine.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kBoxes = 1000;
constexpr float kStep = 0.02f;
constexpr int kFallSteps = 100;
constexpr int kSettleSteps = 400; // every box sleeps well before this

// Box i on a 40 x 25 grid, 1 to 2 units above the ground, tipped a little about z so that it
// lands on an edge.
Vector3f BoxPosition(int i)
{
    return Vector3f(static_cast<float>(i % 40) * 1.5f - 30.0f, 1.0f + static_cast<float>(i % 3) * 0.5f,
                    static_cast<float>(i / 40) * 1.5f - 18.75f);
}
float BoxTilt(int i)
{
    return static_cast<float>(i % 5 - 2) * 0.1f;
}

struct EngineBoxes
{
    std::vector<Zentro::GameObject*> objects;
    std::vector<Rigidbody*> bodies;

    EngineBoxes()
    {
        StartDynamicsEngine();
        objects.push_back(MakeGameObject("ground", Vector3f(0, -0.5f, 0), Vector3f(100, 1, 100), "BoxCollider"));
        for (int i = 0; i < kBoxes; ++i)
        {
            Zentro::GameObject* box = MakeGameObject("box", BoxPosition(i), Vector3f(1, 1, 1), "BoxCollider", "Rigidbody");
            const float half = BoxTilt(i) * 0.5f;
            static_cast<Transform*>(box->FindComponentOfClass(Transform::kClassID))
                ->SetRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
            objects.push_back(box);
            bodies.push_back(static_cast<Rigidbody*>(box->FindComponentOfClass(Rigidbody::kClassID)));
        }
        GetPhysicsScene()->Simulate(0.0f);
    }
    ~EngineBoxes()
    {
        for (Zentro::GameObject* gameObject : objects)
            DestroyObjectImmediately(gameObject);
    }
    void Step() { GetPhysicsManager()->FixedUpdate(kStep); }
    int Awake() const
    {
        int awake = 0;
        for (const Rigidbody* body : bodies)
            awake += body->IsSleeping() ? 0 : 1;
        return awake;
    }
};

struct BareBoxes
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape groundShape{btVector3(50, 0.5f, 50)};
    btCollisionObject ground;
    std::vector<std::unique_ptr<btBoxShape>> boxShapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> poses;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BareBoxes()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = GetPhysicsManager()->GetSolverIterationCount();
        world.getSolverInfo().m_minimumSolverBatchSize = 1;
        ground.setCollisionShape(&groundShape);
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground.setFriction(0.6f);
        world.addCollisionObject(&ground);
        for (int i = 0; i < kBoxes; ++i)
        {
            boxShapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
            btVector3 inertia;
            boxShapes.back()->calculateLocalInertia(1.0f, inertia);
            const Vector3f p = BoxPosition(i);
            poses.push_back(std::make_unique<btDefaultMotionState>(
                btTransform(btQuaternion(btVector3(0, 0, 1), BoxTilt(i)), btVector3(p.x, p.y, p.z))));
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, poses.back().get(), boxShapes.back().get(), inertia);
            info.m_friction = 0.6f;
            info.m_angularDamping = 0.05f;
            info.m_linearSleepingThreshold = 0.15f;
            info.m_angularSleepingThreshold = 0.14f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BareBoxes()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeCollisionObject(&ground);
    }
    void Step() { world.stepSimulation(kStep, 0); }
    int Awake() const
    {
        int awake = 0;
        for (const auto& body : bodies)
            awake += body->getActivationState() == ISLAND_SLEEPING ? 0 : 1;
        return awake;
    }
};

// The timed steps, apart so that a profile can collect them alone (callgrind's --toggle-collect).
template <class World>
[[gnu::noinline]] void TimedSteps(World& world, int steps)
{
    for (int step = 0; step < steps; ++step)
        world.Step();
}

// The first kFallSteps steps of a fresh world; building and destroying it is not timed.
template <class World>
void Fall(benchmark::State& state)
{
    StartDynamicsEngine();
    int awake = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto world = std::make_unique<World>();
        state.ResumeTiming();
        TimedSteps(*world, kFallSteps);
        state.PauseTiming();
        awake = world->Awake();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
    state.SetItemsProcessed(state.iterations() * kFallSteps);
}

// One step of a world whose bodies all sleep.
template <class World>
void Sleeping(benchmark::State& state)
{
    StartDynamicsEngine();
    World world;
    for (int step = 0; step < kSettleSteps; ++step)
        world.Step();
    for (auto _ : state)
        TimedSteps(world, 1);
    state.counters["awake"] = world.Awake();
    state.SetItemsProcessed(state.iterations());
}

// The machine's speed changes over seconds (other tenants share its caches and cores), more for
// these memory-bound rows than for most: many short repetitions, interleaved, put both sides of a
// row in the same spells. One fall of 100 steps a repetition; a tenth of a second of sleeping
// steps, each repetition after a settling of its own world. Set here, the counts hold whatever
// --benchmark_repetitions asks of the rest.
constexpr int kFallRepetitions = 15;
constexpr int kSleepRepetitions = 25;
BENCHMARK_TEMPLATE(Fall, EngineBoxes)->Name("Fall1000/engine")->Unit(benchmark::kMillisecond)->MinTime(0.01)->Repetitions(kFallRepetitions);
BENCHMARK_TEMPLATE(Fall, BareBoxes)->Name("Fall1000/bare")->Unit(benchmark::kMillisecond)->MinTime(0.01)->Repetitions(kFallRepetitions);
BENCHMARK_TEMPLATE(Sleeping, EngineBoxes)->Name("Sleep1000/engine")->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(kSleepRepetitions);
BENCHMARK_TEMPLATE(Sleeping, BareBoxes)->Name("Sleep1000/bare")->Unit(benchmark::kMicrosecond)->MinTime(0.1)->Repetitions(kSleepRepetitions);
}

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Ratios of CPU time (above 1 the engine costs more):",
                                   {{"Fall1000/engine", "Fall1000/bare", "100 fixed steps of 1,000 boxes falling and landing"},
                                    {"Sleep1000/engine", "Sleep1000/bare", "a fixed step of 1,000 sleeping boxes"}},
                                   BenchmarkClock::kCPUTime);
}
