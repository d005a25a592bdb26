// The physics kit against a bare Bullet world, closed-form geometry and integration.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
size_t gLiveBlocks = 0;

// Every allocation of the kit in these tests comes through here, so the pair must stay matched:
// what this hands out goes back to TestFree, which uses std::free as aligned_alloc requires.
void* TestAllocate(size_t size, size_t alignment)
{
    ++gLiveBlocks;
    // The size is rounded up to a whole multiple of the alignment, because C's aligned_alloc asked
    // for such sizes. A request of 100 bytes at alignment 16 becomes 115 / 16 * 16 = 112.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void TestFree(void* block)
{
    --gLiveBlocks;
    std::free(block);
}

// The same two hooks serve the fixture and the start test.
PhysicsKitHooks TestHooks()
{
    PhysicsKitHooks hooks;
    hooks.allocate = &TestAllocate;
    hooks.deallocate = &TestFree;
    return hooks;
}

// The position is the shape's place in its actor's frame, not in the world. The user data is how
// tests recognise a shape in ray hits and contact points, by comparing the address of a local tag.
PhysicsKitShapeDesc Box(PhysicsKitVec3 halfExtents, PhysicsKitVec3 position = {}, void* userData = nullptr)
{
    PhysicsKitShapeDesc desc;
    desc.type = kPhysicsKitBoxShape;
    desc.halfExtents = halfExtents;
    desc.localPose.position = position;
    desc.userData = userData;
    return desc;
}

// Like Box, it places the shape in the actor's frame and carries a tag address. The tests use it
// where a body's inertia or its orientation should not matter to the result.
PhysicsKitShapeDesc Sphere(float radius, PhysicsKitVec3 position = {}, void* userData = nullptr)
{
    PhysicsKitShapeDesc desc;
    desc.type = kPhysicsKitSphereShape;
    desc.radius = radius;
    desc.localPose.position = position;
    desc.userData = userData;
    return desc;
}

class PhysicsKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed Create ends SetUp here, so that the scene is not asked of a null SDK.
        sdk = PhysicsKitSDK::Create(TestHooks());
        ASSERT_NE(sdk, nullptr);
        scene = sdk->CreateScene();
        // The values agree with the 0.6 friction and zero restitution that BareWorld sets on its
        // ground and bodies. The step-by-step comparisons hold only while both sides are changed
        // together.
        scene->SetMaterial(0, {0.6f, 0.6f, 0.0f});
    }
    void TearDown() override
    {
        // Only the SDK is released here; tests leave their actors and the scene to it. The getter
        // must give null afterwards, since one SDK is allowed per process and the next test's
        // SetUp creates its own.
        PhysicsKitSDK::Release(sdk);
        EXPECT_EQ(GetPhysicsKitSDK(), nullptr);
    }

    // The one shape travels in the descriptor, so shape and actor are made in a single call. With
    // no body in the descriptor, the actor is static.
    PhysicsKitActor* Static(const PhysicsKitShapeDesc& shape, PhysicsKitVec3 position = {})
    {
        PhysicsKitActorDesc desc;
        desc.globalPose.position = position;
        desc.shapes.push_back(shape);
        return scene->CreateActor(desc);
    }
    // The actor is made without shapes, then given them one by one in list order, which the tests
    // rely on when they index GetShapes(). Mass properties are worked out last, because the centre
    // of mass and inertia depend on the complete set of solid shapes.
    PhysicsKitActor* Dynamic(std::vector<PhysicsKitShapeDesc> shapes, PhysicsKitVec3 position, float mass = 1.0f,
                             uint16_t group = 0)
    {
        PhysicsKitBodyDesc body;
        body.mass = mass;
        PhysicsKitActorDesc desc;
        desc.globalPose.position = position;
        // The descriptor only points at the local body description, which therefore has to outlive
        // the CreateActor call below.
        desc.body = &body;
        desc.group = group;
        PhysicsKitActor* actor = scene->CreateActor(desc);
        for (const PhysicsKitShapeDesc& shape : shapes)
            actor->CreateShape(shape);
        actor->UpdateMassFromShapes(mass);
        return actor;
    }

    PhysicsKitSDK* sdk = nullptr;
    PhysicsKitScene* scene = nullptr;
};

// --- the bare Bullet world the kit is measured against -----------------------------------------

struct BareWorld
{
    // Declaration order matters: the dispatcher takes the configuration and the world takes all
    // the parts above it, so each must be constructed first. Destruction runs the other way and
    // takes the world down before its parts.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    // Both vectors own what they point to. Shapes are kept apart from objects because objects
    // refer to their shapes without owning them.
    std::vector<btCollisionShape*> shapes;
    std::vector<btCollisionObject*> objects;

    BareWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
    ~BareWorld()
    {
        // Each object leaves the world before it is deleted, so the world is not left with a
        // dangling pointer. The shapes go after all objects, as these still refer to them until
        // then.
        for (btCollisionObject* object : objects)
        {
            // The upcast gives null for a plain collision object such as the ground, which takes
            // the other branch.
            if (btRigidBody* body = btRigidBody::upcast(object))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(object);
            delete object;
        }
        for (btCollisionShape* shape : shapes)
            delete shape;
    }
    // Takes ownership and returns the same pointer, so that a shape can be created and used in one
    // expression.
    btCollisionShape* Keep(btCollisionShape* shape)
    {
        shapes.push_back(shape);
        return shape;
    }
    btBoxShape* NewBox(btVector3 half)
    {
        auto* box = new btBoxShape(half);
        // The usual margin of 0.04 is capped by the smallest half extent, or the core left after
        // subtracting it would have a negative size. A half extent of 0.01 gives a margin of 0.01
        // and a core of zero thickness on that axis.
        const float margin = std::min({0.04f, half.x(), half.y(), half.z()});
        box->setMargin(margin);
        // Bullet keeps a box as a core plus its margin. Setting the core explicitly makes the two
        // add up to the requested size whatever margin the constructor chose: half 0.5 is stored
        // as 0.46 and 0.04.
        box->setImplicitShapeDimensions(half - btVector3(margin, margin, margin));
        Keep(box);
        return box;
    }
    void AddGround(btVector3 half, btVector3 position)
    {
        // The ground is a bare collision object rather than a body of mass zero; the static flag
        // tells Bullet that it does not move.
        auto* object = new btCollisionObject();
        object->setCollisionShape(NewBox(half));
        object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
        object->setFriction(0.6f);
        object->setRestitution(0.0f);
        world.addCollisionObject(object);
        objects.push_back(object);
    }
    // A body on its one shape, at its centre of mass.
    btRigidBody* AddBody(btCollisionShape* child, float mass, btVector3 position)
    {
        // The compound exists only to compute the inertia about principal axes. It sits on the
        // stack and does not own its child, so the body below can go on using the child directly
        // after the compound is gone.
        btCompoundShape compound;
        compound.addChildShape(btTransform::getIdentity(), child);
        btScalar masses[1] = {mass};
        btTransform principal;
        btVector3 inertia;
        compound.calculatePrincipalAxisTransform(masses, principal, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, child, inertia);
        // The body's frame has to line up with the principal axes, because Bullet stores the
        // inertia as a diagonal. For a single centred shape the principal transform has no offset,
        // so the body's origin is still the given position.
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), position) * principal;
        auto* body = new btRigidBody(info);
        // These settings stand for what the kit's bodies get from their descriptor. Sleeping
        // limits and the angular damping of 0.05 influence the motion, so a difference here would
        // show up as drift in the comparisons.
        body->setSleepingThresholds(0.15f, 0.14f);
        body->setDamping(0.0f, 0.05f);
        body->setFriction(0.6f);
        body->setRestitution(0.0f);
        world.addRigidBody(body);
        objects.push_back(body);
        return body;
    }
};

TEST_F(PhysicsKitTest, BodiesFollowABareBulletWorldSteppedWithTheSameDt)
{
    BareWorld bare;
    // The kit's bodies carry their own iteration count (the descriptor's default here).
    bare.world.getSolverInfo().m_numIterations = PhysicsKitBodyDesc().solverIterationCount;
    // Ground and bodies are added in the same order on both sides. The sequential solver works
    // through contacts one after another, so a different order can give slightly different
    // results.
    bare.AddGround({10, 0.5f, 10}, {0, -0.5f, 0});
    Static(Box({10, 0.5f, 10}), {0, -0.5f, 0});

    std::vector<btRigidBody*> bareBodies;
    std::vector<PhysicsKitActor*> kitBodies;
    for (int i = 0; i < 4; ++i)
    {
        // Boxes and spheres alternate, each one unit high and 1.01 apart, which leaves gaps of
        // 0.01 to close. The sideways shift of 0.05 per body makes the stack lean, so contacts
        // between the bodies act off centre.
        const btVector3 position(0.05f * i, 0.5f + 1.01f * i, 0.0f);
        if (i % 2 == 0)
        {
            bareBodies.push_back(bare.AddBody(bare.NewBox({0.5f, 0.5f, 0.5f}), 1.0f + i, position));
            kitBodies.push_back(Dynamic({Box({0.5f, 0.5f, 0.5f})}, {position.x(), position.y(), position.z()}, 1.0f + i));
        }
        else
        {
            bareBodies.push_back(bare.AddBody(bare.Keep(new btSphereShape(0.5f)), 1.0f + i, position));
            kitBodies.push_back(Dynamic({Sphere(0.5f)}, {position.x(), position.y(), position.z()}, 1.0f + i));
        }
    }
    const float dt = 0.02f;
    for (int step = 0; step < 150; ++step)
    {
        // With zero substeps Bullet makes one step of exactly dt, without its fixed internal step
        // or interpolation. That is what makes it comparable with one Simulate call.
        bare.world.stepSimulation(dt, 0);
        scene->Simulate(dt);
        for (size_t i = 0; i < kitBodies.size(); ++i)
        {
            // The bare world's origin is the centre of mass, while the kit gives the actor's pose.
            // They can be compared directly because each shape is centred on its actor.
            const btVector3 expected = bareBodies[i]->getWorldTransform().getOrigin();
            const PhysicsKitVec3 actual = kitBodies[i]->GetGlobalPose().position;
            ASSERT_NEAR(actual.x, expected.x(), 1e-5f) << "body " << i << " step " << step;
            ASSERT_NEAR(actual.y, expected.y(), 1e-5f) << "body " << i << " step " << step;
            ASSERT_NEAR(actual.z, expected.z(), 1e-5f) << "body " << i << " step " << step;
        }
    }
    // The stack came to rest on the ground rather than falling through it.
    EXPECT_GT(kitBodies[0]->GetGlobalPose().position.y, 0.4f);
}

// A count set on an actor after it was made is the one its island is solved with: a stack of two
// boxes settles as in a bare world solved with that many iterations.
TEST_F(PhysicsKitTest, AnIterationCountSetLaterSolvesTheActorsIsland)
{
    // Both counts run in the same kit scene, while the bare world is new for each round.
    for (int32_t iterations : {1, 10})
    {
        BareWorld bare;
        bare.world.getSolverInfo().m_numIterations = iterations;
        bare.AddGround({10, 0.5f, 10}, {0, -0.5f, 0});
        PhysicsKitActor* ground = Static(Box({10, 0.5f, 10}), {0, -0.5f, 0});
        std::vector<btRigidBody*> bareBodies;
        std::vector<PhysicsKitActor*> kitBodies;
        for (int i = 0; i < 2; ++i)
        {
            const btVector3 position(0.1f * i, 0.5f + 1.02f * i, 0.0f);
            bareBodies.push_back(bare.AddBody(bare.NewBox({0.5f, 0.5f, 0.5f}), 1.0f, position));
            kitBodies.push_back(Dynamic({Box({0.5f, 0.5f, 0.5f})}, {position.x(), position.y(), position.z()}));
            // The count before the change must differ from the one under test. Otherwise the
            // comparison would pass even if the setter had no effect.
            ASSERT_NE(kitBodies.back()->GetSolverIterationCount(), iterations);
            kitBodies.back()->SetSolverIterationCount(iterations);
        }
        for (int step = 0; step < 60; ++step)
        {
            bare.world.stepSimulation(0.02f, 0);
            scene->Simulate(0.02f);
            for (size_t i = 0; i < kitBodies.size(); ++i)
            {
                const btVector3 expected = bareBodies[i]->getWorldTransform().getOrigin();
                const PhysicsKitVec3 actual = kitBodies[i]->GetGlobalPose().position;
                ASSERT_NEAR(actual.x, expected.x(), 1e-5f) << iterations << " iterations, body " << i << " step " << step;
                ASSERT_NEAR(actual.y, expected.y(), 1e-5f) << iterations << " iterations, body " << i << " step " << step;
            }
        }
        // The kit scene lives on into the next round, so its bodies and ground have to go, or the
        // next stack would be created inside this one.
        for (PhysicsKitActor* body : kitBodies)
            scene->ReleaseActor(*body);
        scene->ReleaseActor(*ground);
    }
}

// The scene keeps its actors in blocks it hands out and takes back: bodies and static actors, many
// more than one chunk holds, made and released in mixed order, each keep their own state.
TEST_F(PhysicsKitTest, ActorsMadeAndReleasedInMixedOrderKeepTheirOwnState)
{
    struct Live
    {
        PhysicsKitActor* actor;
        int tag;
    };
    // The tags are allocated once at full size, because actors keep pointers to them and a
    // reallocation would break those. The test makes 90 + 60 + 30 = 180 actors, which fits in the
    // 256.
    std::vector<int> tags(256);
    std::vector<Live> live;
    int made = 0;
    auto make = [&](int count) {
        for (int i = 0; i < count; ++i, ++made)
        {
            // The place follows from the running number: actors stand 3 apart, wider than their
            // size of 1, so they do not touch. Every fourth is static at -100 and the rest are
            // dynamic at 100, so a mixed-up state shows in position, kind or user data.
            const float x = 3.0f * static_cast<float>(made);
            PhysicsKitActor* actor = made % 4 == 3 ? Static(Box({0.5f, 0.5f, 0.5f}), {x, -100, 0}) : Dynamic({Sphere(0.5f)}, {x, 100, 0});
            actor->SetUserData(&tags[made]);
            live.push_back({actor, made});
        }
    };
    // Erasing keeps the order of the remaining entries, and everything behind the index moves down
    // by one. The release loops below depend on that shift.
    auto release = [&](size_t index) {
        scene->ReleaseActor(*live[index].actor);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
    };
    auto check = [&](const char* phase) {
        scene->Simulate(0.02f);
        ASSERT_EQ(scene->GetActorCount(), live.size()) << phase;
        for (const Live& entry : live)
        {
            const PhysicsKitPose pose = entry.actor->GetGlobalPose();
            EXPECT_EQ(entry.actor->GetUserData(), &tags[entry.tag]) << phase << ", actor " << entry.tag;
            EXPECT_EQ(entry.actor->IsDynamic(), entry.tag % 4 != 3) << phase << ", actor " << entry.tag;
            EXPECT_FLOAT_EQ(pose.position.x, 3.0f * static_cast<float>(entry.tag)) << phase << ", actor " << entry.tag;
            if (entry.actor->IsDynamic())
            {
                // The scene is stepped once per check, three times in all, which is a fall of
                // about 0.024. The upper bound shows that the body moves, and the lower one that
                // it did not inherit an older body's speed or place.
                EXPECT_LT(pose.position.y, 100.0f) << phase << ", actor " << entry.tag << " falls";
                EXPECT_GT(pose.position.y, 90.0f) << phase << ", actor " << entry.tag;
            }
            else
            {
                EXPECT_EQ(pose.position.y, -100.0f) << phase << ", actor " << entry.tag;
            }
        }
    };
    make(90);
    check("made");
    // Each release moves the later entries down by one, so advancing by two skips two survivors.
    // The original entries 0, 3, 6 and so on go: 30 of the 90.
    for (size_t i = 0; i < live.size(); i += 2)
        release(i);
    check("every third released");
    make(60);
    check("made again");
    // Taking from the middle down to 40 frees actors of different ages, so the 30 made next follow
    // a mixed pattern of releases.
    while (live.size() > 40)
        release(live.size() / 2);
    make(30);
    check("middle released, made again");
    while (!live.empty())
        release(live.size() - 1);
    EXPECT_EQ(scene->GetActorCount(), 0u);
}

TEST_F(PhysicsKitTest, FreeFallIsSemiImplicitEuler)
{
    PhysicsKitActor* body = Dynamic({Sphere(0.5f)}, {0, 100, 0}, 2.0f);
    // The new speed moves the body within the same step. After step 1 the speed is -0.1962 and the
    // height 99.996; after step 50 they are -9.81 and about 94.997. Moving with the old speed
    // would end near 95.193, far outside the tolerance. The mass of 2 plays no part.
    const double g = -9.81, dt = 0.02, y0 = 100.0;
    for (int n = 1; n <= 50; ++n)
    {
        scene->Simulate(static_cast<float>(dt));
        // v_n = n g dt; y_n = y0 + g dt^2 n (n + 1) / 2
        EXPECT_NEAR(body->GetLinearVelocity().y, n * g * dt, 1e-4) << n;
        EXPECT_NEAR(body->GetGlobalPose().position.y, y0 + g * dt * dt * n * (n + 1) / 2.0, 1e-3) << n;
    }
}

TEST_F(PhysicsKitTest, RayCastsMatchTheClosedFormForBoxesAndSpheres)
{
    int boxTag = 1, sphereTag = 2;
    // No step is made before the rays below, so they also require that newly created actors can be
    // hit at once.
    Static(Box({1, 2, 3}, {}, &boxTag), {10, 0, 0});
    Static(Sphere(1.5f, {}, &sphereTag), {0, 0, 10});
    struct Case
    {
        PhysicsKitVec3 origin, direction;
        int* tag;
        PhysicsKitVec3 point, normal;
        float distance;
    };
    const float s = std::sqrt(0.5f);
    // The sphere hit off axis: origin (0, 1, 0), direction +z: z = 10 - sqrt(1.5^2 - 1).
    const float offAxis = 10.0f - std::sqrt(1.5f * 1.5f - 1.0f);
    // Worked by hand: the box at x = 10 with half width 1 is met at 9. The diagonal ray goes from
    // (-10, 0, 0) through the sphere's centre at (0, 0, 10), a way of 14.142, and stops one radius
    // short, at about 12.642. The off-axis ray ends at 10 - 1.118 = 8.882.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, &boxTag, {9, 0, 0}, {-1, 0, 0}, 9.0f},
        {{10, 10, 0}, {0, -1, 0}, &boxTag, {10, 2, 0}, {0, 1, 0}, 8.0f},
        {{10.5f, 0, -10}, {0, 0, 1}, &boxTag, {10.5f, 0, -3}, {0, 0, -1}, 7.0f},
        {{0, 0, 0}, {0, 0, 1}, &sphereTag, {0, 0, 8.5f}, {0, 0, -1}, 8.5f},
        {{0, 1, 0}, {0, 0, 1}, &sphereTag, {0, 1, offAxis}, {0, 1 / 1.5f, (offAxis - 10) / 1.5f}, offAxis},
        {{-10, 0, 0}, {s, 0, s}, &sphereTag, {-1.5f * s, 0, 10 - 1.5f * s}, {-s, 0, -s}, 10.0f * std::sqrt(2.0f) - 1.5f},
    };
    for (const Case& c : cases)
    {
        PhysicsKitRaycastHit hit;
        ASSERT_TRUE(scene->RaycastClosestShape(c.origin, c.direction, 100.0f, 0xFFFFFFFFu, hit)) << c.point.x;
        EXPECT_EQ(hit.shape->GetUserData(), c.tag);
        EXPECT_NEAR(hit.worldImpact.x, c.point.x, 1e-4f);
        EXPECT_NEAR(hit.worldImpact.y, c.point.y, 1e-4f);
        EXPECT_NEAR(hit.worldImpact.z, c.point.z, 1e-4f);
        EXPECT_NEAR(hit.worldNormal.x, c.normal.x, 1e-4f);
        EXPECT_NEAR(hit.worldNormal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.worldNormal.z, c.normal.z, 1e-4f);
        const float dx = hit.worldImpact.x - c.origin.x, dy = hit.worldImpact.y - c.origin.y, dz = hit.worldImpact.z - c.origin.z;
        // The distance is checked twice: against the reported impact point, so the hit agrees with
        // itself, and then against the closed form.
        EXPECT_NEAR(hit.distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-4f);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    }
}

TEST_F(PhysicsKitTest, RayCastLimitsMasksAndInvisibleShapes)
{
    PhysicsKitShapeDesc far = Box({1, 1, 1});
    far.group = 2;
    Static(far, {0, 0, 1e6f});
    const PhysicsKitVec3 origin{0, 0, 0}, forward{0, 0, 1};
    PhysicsKitRaycastHit hit;
    // The largest float as reach must still find the box, so the end of the ray may not overflow
    // into something useless. A shape's group is a bit number in the mask, hence 1u << 2 for group
    // 2.
    EXPECT_TRUE(scene->RaycastClosestShape(origin, forward, std::numeric_limits<float>::max(), 1u << 2, hit));
    // Floats near a million are 0.0625 apart, so the tolerance is a full unit here instead of the
    // usual 1e-4.
    EXPECT_NEAR(hit.distance, 1e6f - 1.0f, 1.0f);
    EXPECT_FALSE(scene->RaycastClosestShape(origin, forward, 1000.0f, 1u << 2, hit)) << "out of reach";
    EXPECT_FALSE(scene->RaycastClosestShape(origin, forward, 0.0f, 1u << 2, hit)) << "distance 0";
    EXPECT_FALSE(scene->RaycastClosestShape(origin, forward, 2e6f, 0, hit)) << "mask 0";
    EXPECT_FALSE(scene->RaycastClosestShape(origin, forward, 2e6f, ~(1u << 2), hit)) << "other layers";
    EXPECT_TRUE(scene->RaycastAnyShape(origin, forward, 2e6f, 1u << 2));
    EXPECT_FALSE(scene->RaycastAnyShape(origin, forward, 2e6f, 1u << 3));

    // An invisible trigger in front is passed through; a visible one is hit.
    PhysicsKitShapeDesc trigger = Box({1, 1, 1});
    trigger.group = 2;
    trigger.flags = kPhysicsKitTriggerFlags | kPhysicsKitRaycastInvisible;
    PhysicsKitActor* invisible = Static(trigger, {0, 0, 10});
    ASSERT_TRUE(scene->RaycastClosestShape(origin, forward, 2e6f, ~0u, hit));
    // The trigger's near face is at 9 and the far box's at 999999, so any distance beyond 1000
    // means that the ray went through the trigger.
    EXPECT_GT(hit.distance, 1000.0f);
    // Only the invisible bit is cleared and the shape remains a trigger, so the next hit shows
    // that being a trigger does not by itself hide a shape from rays.
    invisible->GetShapes()[0]->SetFlag(kPhysicsKitRaycastInvisible, false);
    ASSERT_TRUE(scene->RaycastClosestShape(origin, forward, 2e6f, ~0u, hit));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
}

TEST_F(PhysicsKitTest, ZeroTimeStepLetsRayCastsSeeMovedShapes)
{
    PhysicsKitActor* wall = Static(Box({1, 1, 1}), {0, 0, 10});
    scene->Simulate(0.0f);
    // A hit at 19 belongs to the new place, while one at 9 would come from outdated bounds or
    // pose. The zero step lets no time pass, so nothing else can have moved the wall.
    wall->SetGlobalPosition({0, 0, 20});
    scene->Simulate(0.0f);
    PhysicsKitRaycastHit hit;
    ASSERT_TRUE(scene->RaycastClosestShape({0, 0, 0}, {0, 0, 1}, 100.0f, ~0u, hit));
    EXPECT_NEAR(hit.distance, 19.0f, 1e-4f);
}

TEST_F(PhysicsKitTest, ShapeValidityRefusesNegativeAndNonFiniteValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        PhysicsKitShapeDesc desc;
        bool valid;
    };
    PhysicsKitShapeDesc badPose = Box({1, 1, 1});
    badPose.localPose.position.y = nan;
    PhysicsKitShapeDesc badRotation = Sphere(1);
    badRotation.localPose.rotation.w = inf;
    // Zero extents and a tiny radius count as valid; only negative, infinite or NaN values are
    // refused, in the shape's size as well as in its local pose.
    const Case cases[] = {
        {Box({1, 2, 3}), true}, {Box({0, 0, 0}), true}, {Box({-1, 1, 1}), false}, {Box({1, inf, 1}), false},
        {Box({1, 1, nan}), false}, {Sphere(0.00001f), true}, {Sphere(-0.5f), false}, {Sphere(nan), false},
        {badPose, false}, {badRotation, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhysicsKitIsValid(c.desc), c.valid);
    PhysicsKitActorDesc desc;
    desc.shapes.push_back(Box({-1, 1, 1}));
    // One bad shape refuses the whole actor, and the count shows that no half-made actor stays in
    // the scene.
    EXPECT_EQ(scene->CreateActor(desc), nullptr);
    EXPECT_EQ(scene->GetActorCount(), 0u);
}

TEST_F(PhysicsKitTest, ForceModesChangeTheVelocityByTheAnalyticAmount)
{
    const float mass = 2.0f, dt = 0.02f;
    struct Case
    {
        int32_t mode;
        float amount;
        float expectedDeltaV;
    };
    // With mass 2 and dt 0.02, an amount of 10 gives 0.1 as a force, 5 as an impulse, 10 as a
    // velocity change and 0.2 as an acceleration. Only the force and the acceleration depend on
    // the length of the step.
    const Case cases[] = {
        {kPhysicsKitForce, 10.0f, 10.0f / mass * dt},
        {kPhysicsKitImpulse, 10.0f, 10.0f / mass},
        {kPhysicsKitVelocityChange, 10.0f, 10.0f},
        {kPhysicsKitSmoothImpulse, 10.0f, 10.0f / mass},
        {kPhysicsKitSmoothVelocityChange, 10.0f, 10.0f},
        {kPhysicsKitAcceleration, 10.0f, 10.0f * dt},
    };
    // Without gravity, the force is the only thing that changes the velocity.
    scene->SetGravity({0, 0, 0});
    for (const Case& c : cases)
    {
        PhysicsKitActor* body = Dynamic({Sphere(0.5f)}, {100.0f * c.mode, 0, 0}, mass);
        body->AddForce({c.amount, 0, 0}, c.mode, true);
        scene->Simulate(dt);
        EXPECT_NEAR(body->GetLinearVelocity().x, c.expectedDeltaV, 1e-4f) << "mode " << c.mode;
        scene->ReleaseActor(*body);
    }
    // Kinematic bodies take no forces and are not woken.
    PhysicsKitActor* kinematic = Dynamic({Sphere(0.5f)}, {0, 50, 0}, mass);
    // The flag has to be set before the impulse is added, since the test is that a body which is
    // already kinematic ignores it.
    kinematic->SetBodyFlag(kPhysicsKitKinematic, true);
    kinematic->AddForce({10, 0, 0}, kPhysicsKitImpulse, true);
    scene->Simulate(dt);
    EXPECT_EQ(kinematic->GetLinearVelocity().x, 0.0f);
}

// A smooth amount is spread over the next step alone, for forces and torques alike.
TEST_F(PhysicsKitTest, SmoothForcesAndTorquesActOnTheNextStepOnly)
{
    const float mass = 2.0f, dt = 0.02f, amount = 0.5f;
    // The solid sphere has 2/5 m r^2 = 0.4 * 2 * 0.25 = 0.2, so a torque impulse of 0.5 turns it
    // at 2.5 radians per second, while the same amount as a linear impulse gives 0.25.
    const float inertia = 0.4f * mass * 0.25f; // a solid sphere of radius 0.5
    const float damping = std::pow(1.0f - 0.05f, dt); // the angular damping of a step, from the next one on
    struct Case
    {
        int32_t mode;
        bool torque;
        float expected; // the change of the linear or angular speed
    };
    const Case cases[] = {
        {kPhysicsKitSmoothImpulse, false, amount / mass},
        {kPhysicsKitSmoothVelocityChange, false, amount},
        {kPhysicsKitSmoothImpulse, true, amount / inertia},
        {kPhysicsKitSmoothVelocityChange, true, amount},
    };
    scene->SetGravity({0, 0, 0});
    for (const Case& c : cases)
    {
        PhysicsKitActor* body = Dynamic({Sphere(0.5f)}, {0, 0, 0}, mass);
        // Reads the component that the case drives, afresh on each call, so the same checks serve
        // forces and torques.
        auto speed = [&] { return c.torque ? body->GetAngularVelocity().z : body->GetLinearVelocity().x; };
        if (c.torque)
            body->AddTorque({0, 0, amount}, c.mode, true);
        else
            body->AddForce({amount, 0, 0}, c.mode, true);
        EXPECT_EQ(speed(), 0.0f) << "mode " << c.mode << ", torque " << c.torque << ": nothing before the step";
        scene->Simulate(dt);
        EXPECT_NEAR(speed(), c.expected, 1e-4f) << "mode " << c.mode << ", torque " << c.torque;
        scene->Simulate(dt);
        // An amount applied again would double the speed. Linear speed stays as it was, while
        // angular speed loses one step's damping, a factor of about 0.99897: 2.5 becomes about
        // 2.4974, a difference the tolerance can tell.
        EXPECT_NEAR(speed(), c.torque ? c.expected * damping : c.expected, 1e-4f)
            << "mode " << c.mode << ", torque " << c.torque << ": once only";
        scene->ReleaseActor(*body);
    }
}

// A body's triggers are collision objects of their own, which the step carries along with the body:
// a trigger made with the body and a solid shape turned into one later; either follows alone when
// the other is gone.
TEST_F(PhysicsKitTest, ABodysTriggersFollowItWhereverTheyCameFrom)
{
    int madeTag = 0, turnedTag = 0;
    PhysicsKitShapeDesc made = Box({0.25f, 0.25f, 0.25f}, {-2, 0, 0}, &madeTag);
    made.flags = kPhysicsKitTriggerFlags;
    PhysicsKitActor* body = Dynamic({Sphere(0.5f), made, Box({0.25f, 0.25f, 0.25f}, {2, 0, 0}, &turnedTag)}, {0, 50, 0});
    // Shapes are listed in the order in which they were given: 0 is the sphere, 1 the trigger made
    // with the body, 2 the box that is turned into one.
    PhysicsKitShape* turned = body->GetShapes()[2];
    turned->SetFlag(kPhysicsKitTriggerFlags, true);
    // The top of the shape straight below the ray, which starts above everything (the library's ray
    // test comes within a few millimetres of a box's face).
    auto topAt = [&](float x, const void* tag) {
        PhysicsKitRaycastHit hit;
        if (!scene->RaycastClosestShape({x, 100, 0}, {0, -1, 0}, 200.0f, ~0u, hit) || hit.shape->GetUserData() != tag)
            return -1.0f;
        return hit.worldImpact.y;
    };
    for (int step = 0; step < 25; ++step)
        scene->Simulate(0.02f);
    float y = body->GetGlobalPose().position.y;
    // After 25 steps the body has fallen about 1.275, to 48.72. Checking this first makes sure
    // that the triggers have a movement to follow.
    ASSERT_LT(y, 49.0f);
    EXPECT_NEAR(topAt(-2, &madeTag), y + 0.25f, 0.01f);
    EXPECT_NEAR(topAt(2, &turnedTag), y + 0.25f, 0.01f);

    // The trigger made with the body goes, which leaves the converted one to be carried alone.
    body->ReleaseShape(*body->GetShapes()[1]);
    for (int step = 0; step < 25; ++step)
        scene->Simulate(0.02f);
    y = body->GetGlobalPose().position.y;
    EXPECT_NEAR(topAt(2, &turnedTag), y + 0.25f, 0.01f);

    // Turned solid again, the last trigger goes back into the body.
    turned->SetFlag(kPhysicsKitTriggerFlags, false);
    // At this point the body has no trigger left, so following has to start anew for one added
    // long after the body was made.
    PhysicsKitShapeDesc late = Box({0.25f, 0.25f, 0.25f}, {-2, 0, 0}, &madeTag);
    late.flags = kPhysicsKitTriggerFlags;
    body->CreateShape(late);
    for (int step = 0; step < 25; ++step)
        scene->Simulate(0.02f);
    y = body->GetGlobalPose().position.y;
    EXPECT_NEAR(topAt(-2, &madeTag), y + 0.25f, 0.01f);
}

TEST_F(PhysicsKitTest, MassFromShapesPutsTheCentreOfMassAmongTheSolidShapesOnly)
{
    // Large and 50 units away, the trigger would pull the centre of mass far along z if it were
    // counted. The two equal boxes at -1 and 3 balance at x = 1.
    PhysicsKitShapeDesc trigger = Box({5, 5, 5}, {0, 0, 50});
    trigger.flags = kPhysicsKitTriggerFlags;
    PhysicsKitActor* body = Dynamic({Box({0.5f, 0.5f, 0.5f}, {-1, 0, 0}), Box({0.5f, 0.5f, 0.5f}, {3, 0, 0}), trigger},
                                    {0, 10, 0}, 4.0f);
    EXPECT_NEAR(body->GetCenterOfMassLocal().x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->GetCenterOfMassLocal().z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(body->GetMass(), 4.0f);
    // The actor's pose is its own, not the centre of mass.
    EXPECT_NEAR(body->GetGlobalPose().position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(body->GetGlobalPose().position.y, 10.0f, 1e-5f);

    // With no solid shape to weigh, the body keeps the mass asked for, its centre of mass is the
    // actor's origin and its inertia is 1.
    PhysicsKitActor* onlyTriggers = Dynamic({trigger}, {20, 10, 0}, 3.0f);
    EXPECT_FLOAT_EQ(onlyTriggers->GetMass(), 3.0f);
    EXPECT_NEAR(onlyTriggers->GetCenterOfMassLocal().z, 0.0f, 1e-6f);
    EXPECT_NEAR(onlyTriggers->GetMassSpaceInertia().x, 1.0f, 1e-6f);
}

// Moving a turned body keeps its turn, whether its frame is its centre of mass (a box at its
// middle) or not (the box off to one side), and its bounds follow it at once: a long box turned a
// quarter about y lies along z, where a ray down finds it after the move.
TEST_F(PhysicsKitTest, SetGlobalPositionMovesATurnedBodyAndKeepsItsTurn)
{
    const float half = std::sqrt(0.5f);
    // A quarter turn about y has the sine and cosine of 45 degrees, both sqrt(0.5), as its y and w
    // parts.
    const PhysicsKitQuat quarter{0.0f, half, 0.0f, half};
    struct Case
    {
        const char* name;
        PhysicsKitVec3 boxAt; // the box's place in the actor's frame
    };
    for (const Case& c : {Case{"centred", {0, 0, 0}}, Case{"off centre", {0, 1, 0}}})
    {
        int boxTag = 0;
        PhysicsKitActor* body = Dynamic({Box({2.0f, 0.5f, 0.5f}, c.boxAt, &boxTag)}, {0, 10, 0});
        body->SetBodyFlag(kPhysicsKitKinematic, true);
        body->SetGlobalOrientation(quarter);
        // The move comes after the turn, and no step follows before the checks. Pose and bounds
        // must therefore already be right when the setter returns.
        body->SetGlobalPosition({30, 5, 0});
        const PhysicsKitPose pose = body->GetGlobalPose();
        EXPECT_NEAR(pose.position.x, 30.0f, 1e-5f) << c.name;
        EXPECT_NEAR(pose.position.y, 5.0f, 1e-5f) << c.name;
        EXPECT_NEAR(pose.rotation.y, half, 1e-5f) << c.name;
        EXPECT_NEAR(pose.rotation.w, half, 1e-5f) << c.name;
        PhysicsKitRaycastHit hit;
        // Turned, the box reaches from -2 to 2 along z, so a ray at z = 1.5 meets it; unturned it
        // would end at 0.5 and be missed. The ray at x = 31.5 further down tests the opposite.
        ASSERT_TRUE(scene->RaycastClosestShape({30, 20, 1.5f}, {0, -1, 0}, 30.0f, ~0u, hit)) << c.name;
        EXPECT_EQ(hit.shape->GetUserData(), &boxTag) << c.name;
        // The offset lies on the axis of the turn and is unchanged by it. The top is at 5 + 0.5 =
        // 5.5 for the centred box and at 6.5 for the one raised by 1.
        EXPECT_NEAR(hit.worldImpact.y, 5.5f + c.boxAt.y, 1e-3f) << c.name;
        EXPECT_FALSE(scene->RaycastAnyShape({31.5f, 20, 0}, {0, -1, 0}, 30.0f, ~0u)) << c.name << ": still along x";
        scene->ReleaseActor(*body);
    }
}

// --- reports -----------------------------------------------------------------------------------

struct Recorder final : PhysicsKitContactReport, PhysicsKitTriggerReport
{
    // Reports of both kinds share one log, so that tests can compare their order as well as their
    // content.
    std::vector<std::string> log;
    std::vector<PhysicsKitContactPair> pairs;
    void OnContactNotify(const PhysicsKitContactPair& pair, uint32_t events) override
    {
        // The events are a set of bits written as a decimal number: 2 for a start, 4 for an end
        // and 8 for a continued touch. A first step that both starts and continues therefore reads
        // "contact 10".
        log.push_back("contact " + std::to_string(events));
        pairs.push_back(pair);
    }
    void OnTrigger(PhysicsKitShape* trigger, PhysicsKitShape* other, int32_t status) override
    {
        // The status is 1 on entering, 2 on leaving and 4 while staying. A shape that no longer
        // exists arrives as null, which the suffix makes visible.
        log.push_back("trigger " + std::to_string(status) + (trigger == nullptr ? " null" : "") +
                      (other == nullptr ? " null-other" : ""));
    }
};

class PhysicsKitReportTest : public PhysicsKitTest
{
protected:
    void SetUp() override
    {
        PhysicsKitTest::SetUp();
        // Group 0 asks for nothing, group 1 for start and end, group 2 for continued touches as
        // well.
        const uint32_t groups[3] = {0, kPhysicsKitStartTouch | kPhysicsKitEndTouch,
                                    kPhysicsKitStartTouch | kPhysicsKitEndTouch | kPhysicsKitTouch};
        for (uint16_t i = 0; i < 3; ++i)
            for (uint16_t j = 0; j < 3; ++j)
                scene->SetActorGroupPairFlags(i, j, groups[i] | groups[j]);
        scene->SetContactReport(&recorder);
        scene->SetTriggerReport(&recorder);
    }
    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            scene->Simulate(0.02f);
    }
    // The scene keeps a pointer to this member. It is still alive when TearDown releases the SDK,
    // because the fixture is destroyed only afterwards.
    Recorder recorder;
};

TEST_F(PhysicsKitReportTest, ContactsStartContinueAndEndPerActorPair)
{
    int groundTag = 0, bodyTag = 0;
    Static(Box({10, 0.5f, 10}, {}, &groundTag), {0, -0.5f, 0});
    // The box's bottom starts at -0.01, slightly inside the ground, so the touch begins in the
    // very first step instead of after a fall.
    PhysicsKitActor* body = Dynamic({Box({0.5f, 0.5f, 0.5f}, {}, &bodyTag)}, {0, 0.49f, 0}, 1.0f, 2);
    Step();
    ASSERT_EQ(recorder.log, (std::vector<std::string>{"contact 10"})) << "start and continued in one step";
    // This refers into the recorder's vector, which may move when another pair is added, so it
    // must not be used after the next step.
    const PhysicsKitContactPair& pair = recorder.pairs[0];
    EXPECT_EQ(pair.actorA, body) << "the dynamic side comes first";
    ASSERT_FALSE(pair.points.empty());
    EXPECT_EQ(pair.points[0].shapeA->GetUserData(), &bodyTag);
    EXPECT_EQ(pair.points[0].shapeB->GetUserData(), &groundTag);
    EXPECT_NEAR(pair.points[0].normal.y, 1.0f, 1e-4f) << "from the ground towards the body";
    EXPECT_GT(pair.sumNormalForce.y, 0.0f);
    recorder.log.clear();
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"contact 8"}));
    recorder.log.clear();
    // Lifting the body clear of the ground ends the touch, which is reported once in the following
    // step.
    body->SetGlobalPosition({0, 20, 0});
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"contact 4"}));
}

// A body whose one solid shape is its collision shape still names that shape, not a trigger shape
// listed before it, in its contact points and ray hits; with a second solid shape the points name
// each shape again.
TEST_F(PhysicsKitReportTest, ABodysPointsAndHitsNameItsSolidShapeBesideATrigger)
{
    int groundTag = 0, triggerTag = 0, boxTag = 0, sideTag = 0;
    Static(Box({10, 0.5f, 10}, {}, &groundTag), {0, -0.5f, 0});
    // The trigger comes first in the list and lies wholly inside the solid box, so naming the
    // body's first shape by mistake would show up in the points, and the ray reaches the box's top
    // before it.
    PhysicsKitShapeDesc trigger = Box({0.2f, 0.2f, 0.2f}, {}, &triggerTag);
    trigger.flags = kPhysicsKitTriggerFlags;
    PhysicsKitActor* body = Dynamic({trigger, Box({0.5f, 0.5f, 0.5f}, {}, &boxTag)}, {0, 0.49f, 0}, 1.0f, 2);
    Step();
    ASSERT_EQ(recorder.pairs.size(), 1u);
    ASSERT_FALSE(recorder.pairs[0].points.empty());
    for (const PhysicsKitContactPoint& point : recorder.pairs[0].points)
        EXPECT_EQ(point.shapeA->GetUserData(), &boxTag);
    PhysicsKitRaycastHit hit;
    ASSERT_TRUE(scene->RaycastClosestShape({0, 5, 0}, {0, -1, 0}, 10.0f, ~0u, hit));
    EXPECT_EQ(hit.shape->GetUserData(), &boxTag);

    // A second box beside the first, resting on the ground too: each box names its own points.
    body->CreateShape(Box({0.5f, 0.5f, 0.5f}, {1.0f, 0, 0}, &sideTag));
    recorder.pairs.clear();
    Step();
    ASSERT_EQ(recorder.pairs.size(), 1u);
    // A set is used because each box can have several points; what matters is that both tags occur
    // and no other does.
    std::set<const void*> named;
    for (const PhysicsKitContactPoint& point : recorder.pairs[0].points)
        named.insert(point.shapeA->GetUserData());
    EXPECT_EQ(named, (std::set<const void*>{&boxTag, &sideTag}));
}

// Resizing a body's one shape (its collision shape itself) replaces it under the body: the body
// rests on the ground at its new size.
TEST_F(PhysicsKitTest, ABodyRestsAtTheNewSizeOfItsOnlyShape)
{
    Static(Box({10, 0.5f, 10}), {0, -0.5f, 0});
    PhysicsKitActor* box = Dynamic({Box({0.5f, 0.5f, 0.5f})}, {-3, 0.5f, 0});
    PhysicsKitActor* ball = Dynamic({Sphere(0.5f)}, {3, 0.5f, 0});
    for (int step = 0; step < 10; ++step)
        scene->Simulate(0.02f);
    // The larger shapes now reach half a unit into the ground, and the solver needs the following
    // 100 steps to push them out. Standing at -3 and 3, the two still do not touch after growing.
    box->GetShapes()[0]->SetDimensions({1, 1, 1});
    ball->GetShapes()[0]->SetRadius(1.0f);
    for (int step = 0; step < 100; ++step)
        scene->Simulate(0.02f);
    EXPECT_NEAR(box->GetGlobalPose().position.y, 1.0f, 0.02f);
    EXPECT_NEAR(ball->GetGlobalPose().position.y, 1.0f, 0.02f);
}

TEST_F(PhysicsKitReportTest, ActorGroupsChooseTheEvents)
{
    Static(Box({10, 0.5f, 10}), {0, -0.5f, 0});
    Dynamic({Box({0.5f, 0.5f, 0.5f})}, {0, 0.49f, 0}, 1.0f, 0);
    // Two steps are made so that a continued touch would have been reported too, not just a start.
    Step(2);
    EXPECT_TRUE(recorder.log.empty()) << "group 0 asks for nothing";
    PhysicsKitActor* loud = Dynamic({Box({0.5f, 0.5f, 0.5f})}, {5, 0.49f, 0}, 1.0f, 1);
    Step(2);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"contact 2"})) << "group 1 asks for no continued touch";
    recorder.log.clear();
    // Group 1 asks for ends, so the lift is reported although the continued touch before it was
    // not.
    loud->SetGlobalPosition({5, 30, 0});
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"contact 4"}));
}

// Pairs are kept while they touch whatever their groups ask for, so a body that starts asking
// continues its touch; each step reports ends first, then the touching pairs, both by actor age;
// a pair's points come from all its shapes' contacts.
TEST_F(PhysicsKitReportTest, PairsKeepTheirTouchAcrossGroupsAndReportByActorAge)
{
    int leftTag = 0, rightTag = 0;
    Static(Box({20, 0.5f, 20}), {0, -0.5f, 0});
    PhysicsKitActor* silent = Dynamic({Box({0.5f, 0.5f, 0.5f})}, {0, 0.49f, 0}, 1.0f, 0);
    // The two boxes leave a gap of 0.2 between them, so each has its own contacts with the ground,
    // but they belong to one actor and so to one pair.
    PhysicsKitActor* wide = Dynamic({Box({0.5f, 0.5f, 0.5f}, {-0.6f, 0, 0}, &leftTag), Box({0.5f, 0.5f, 0.5f}, {0.6f, 0, 0}, &rightTag)},
                                    {5, 0.49f, 0}, 2.0f, 2);
    Step(2);
    ASSERT_EQ(recorder.log, (std::vector<std::string>{"contact 10", "contact 8"}));
    const PhysicsKitContactPair& pair = recorder.pairs[1];
    EXPECT_EQ(pair.actorA, wide);
    bool left = false, right = false;
    for (const PhysicsKitContactPoint& point : pair.points)
    {
        left = left || point.shapeA->GetUserData() == &leftTag;
        right = right || point.shapeA->GetUserData() == &rightTag;
    }
    EXPECT_TRUE(left && right) << "both shapes' contacts in the one pair";
    EXPECT_GT(pair.sumNormalForce.y, 0.0f);

    recorder.log.clear();
    recorder.pairs.clear();
    // Only the group changes while the box keeps touching. The kit has followed the pair all
    // along, so the next report is a continued touch and not a start.
    silent->SetGroup(2);
    Step();
    ASSERT_EQ(recorder.log, (std::vector<std::string>{"contact 8", "contact 8"})) << "touching while silent: no start";
    EXPECT_EQ(recorder.pairs[0].actorA, silent) << "the older actor's pair first";
    EXPECT_EQ(recorder.pairs[1].actorA, wide);

    recorder.log.clear();
    recorder.pairs.clear();
    wide->SetGlobalPosition({5, 30, 0});
    Step();
    // The wide body is the younger one, yet its end comes before the older body's continued touch.
    // Order by age applies within the ends and within the touches, not across them.
    ASSERT_EQ(recorder.log, (std::vector<std::string>{"contact 4", "contact 8"})) << "ends before touches";
    EXPECT_EQ(recorder.pairs[0].actorA, wide);
    EXPECT_TRUE(recorder.pairs[0].points.empty());
    EXPECT_EQ(recorder.pairs[1].actorA, silent);
}

TEST_F(PhysicsKitReportTest, ReleasedShapesEndTheirPairsWithNullShapes)
{
    PhysicsKitActor* ground = Static(Box({10, 0.5f, 10}), {0, -0.5f, 0});
    Dynamic({Box({0.5f, 0.5f, 0.5f})}, {0, 0.49f, 0}, 1.0f, 2);
    Step();
    recorder.log.clear();
    recorder.pairs.clear();
    // The ground goes while the pair is touching. The end is still reported in the next step, with
    // null in place of the actor and shape that are gone.
    scene->ReleaseActor(*ground);
    Step();
    ASSERT_EQ(recorder.log, (std::vector<std::string>{"contact 4"}));
    EXPECT_EQ(recorder.pairs[0].actorB, nullptr);
    EXPECT_EQ(recorder.pairs[0].firstShapeB, nullptr);
}

TEST_F(PhysicsKitReportTest, TriggersEnterStayAndLeave)
{
    PhysicsKitShapeDesc zone = Box({2, 2, 2});
    zone.flags = kPhysicsKitTriggerFlags;
    Static(zone, {0, 0, 0});
    // Without gravity the sphere stays where it is put, so entering and leaving happen only
    // through the position changes.
    scene->SetGravity({0, 0, 0});
    PhysicsKitActor* body = Dynamic({Sphere(0.5f)}, {0, 0, 0}, 1.0f);
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"trigger 1"}));
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"trigger 1", "trigger 4"}));
    recorder.log.clear();
    body->SetGlobalPosition({0, 10, 0});
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"trigger 2"}));
    recorder.log.clear();
    body->SetGlobalPosition({0, 0, 0});
    Step();
    body->ReleaseShape(*body->GetShapes()[0]);
    // The clearing comes after the step that reports the sphere's return. Releasing its shape
    // inside the zone must then give a leave with null for the other side.
    recorder.log.clear();
    Step();
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"trigger 2 null-other"}));
}

TEST_F(PhysicsKitReportTest, GroupCollisionFlagsLetLayersPass)
{
    Static([] { auto d = Box({10, 0.5f, 10}); d.group = 3; return d; }(), {0, -0.5f, 0});
    PhysicsKitShapeDesc falling = Box({0.5f, 0.5f, 0.5f});
    falling.group = 5;
    PhysicsKitActor* body = Dynamic({falling}, {0, 1, 0});
    // The flag is set for (3, 5) and read back as (5, 3), since a pair of layers has no order.
    scene->SetGroupCollisionFlag(3, 5, false);
    EXPECT_FALSE(scene->GetGroupCollisionFlag(5, 3));
    Step(60);
    // 60 steps are 1.2 seconds, in which the free body falls about 7.2 units, from 1 to about
    // -6.2.
    EXPECT_LT(body->GetGlobalPose().position.y, -2.0f) << "passed through the ground";
    scene->SetGroupCollisionFlag(3, 5, true);
    body->SetGlobalPosition({0, 1, 0});
    // The body has reached a speed of nearly 12 downwards, and moving it does not take that away,
    // so it is stopped before the second drop.
    body->SetLinearVelocity({0, 0, 0});
    Step(60);
    EXPECT_GT(body->GetGlobalPose().position.y, 0.4f) << "rests on the ground";
}

// A plain test without the fixture, since the fixture's SetUp would already have created the one
// SDK allowed.
TEST(PhysicsKitStartTest, AFailedStartGivesNoSDK)
{
    PhysicsKitSDK::SetCreateFailsForTests(true);
    EXPECT_EQ(PhysicsKitSDK::Create(TestHooks()), nullptr);
    EXPECT_EQ(GetPhysicsKitSDK(), nullptr);
    // The switch is static and outlasts this test, so it has to be turned off again or every later
    // Create in the process would fail.
    PhysicsKitSDK::SetCreateFailsForTests(false);
    PhysicsKitSDK* sdk = PhysicsKitSDK::Create(TestHooks());
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(PhysicsKitSDK::Create(TestHooks()), nullptr) << "one SDK a process";
    // The release makes room for the SDK that the next test creates.
    PhysicsKitSDK::Release(sdk);
}
}
