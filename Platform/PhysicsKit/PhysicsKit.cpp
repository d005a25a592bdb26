/*
 * Runs a physics SDK on the Bullet library: one SDK object owns the scenes, and each scene owns a
 * Bullet world with its materials, actors, joints and controllers. Create installs the memory
 * hooks and the collision configuration that every scene's world is built on, and Release takes
 * the scenes down before that configuration. Some setters only store values or mark them pending;
 * Simulate brings those into the world, steps it once, then checks the joints and reports. During
 * the step Bullet calls back into this code to solve each island and to limit spin.
 */
#include "Platform/PhysicsKit/PhysicsKit.h"

#include "Platform/PhysicsKit/PhysicsKitInternal.h"

namespace
{
// Bullet calls this at the end of its step, after the bodies have moved, so the limit applies to
// the spin the next step starts from. Without an SDK the limit is 7, the same as the SDK's
// default.
void ClampAngularVelocities(btDynamicsWorld* world, btScalar /*timeStep*/)
{
    const float maximum = gSDK != nullptr ? gSDK->GetParameter(kPhysicsKitMaxAngularVelocity) : 7.0f;
    btCollisionObjectArray& objects = world->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
    {
        btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (body == nullptr || body->isStaticOrKinematicObject() || !body->isActive())
            continue;
        const btVector3 omega = body->getAngularVelocity();
        const float length = omega.length();
        // Scaling the whole vector keeps the axis: a spin of length 14 under a limit of 7 is
        // halved. The second test prevents a division by zero when the limit is negative and the
        // body does not spin.
        if (length > maximum && length > 0.0f)
            body->setAngularVelocity(omega * (maximum / length));
    }
}

// The library solves with one iteration count for the whole world; each kit body carries its own.
// The world hands its islands (bodies that touch or are joined) to the solver one at a time, and
// each is solved with the largest count among its bodies.
class KitConstraintSolver final : public btSequentialImpulseConstraintSolver
{
public:
    btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
                        btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
                        btIDebugDraw* debugDrawer, btDispatcher* dispatcher) override
    {
        // Each kit object carries its actor's count in its user index 2 (see SetSolverIterationCount):
        // read there, in the object the solver is about to read anyway, not through the actor.
        int iterations = 0;
        // Bullet leaves user index 2 at -1 until it is set, so an island without counts stays at 0
        // and is solved with the world's own count. Counts of 4 and 20 give 20 for both bodies.
        for (int i = 0; i < numBodies; ++i)
            iterations = std::max(iterations, bodies[i]->getUserIndex2());
        btContactSolverInfo own = info;
        // At most 255: a larger count would only stall the step.
        if (iterations > 0)
            own.m_numIterations = std::min(iterations, 255);
        return btSequentialImpulseConstraintSolver::solveGroup(bodies, numBodies, manifolds, numManifolds, constraints,
                                                               numConstraints, own, debugDrawer, dispatcher);
    }
};
}


// ---------------------------------------------------------------- validity

bool PhysicsKitIsValid(const PhysicsKitShapeDesc& desc)
{
    // CreateActor runs this on each shape before it builds anything. Sizes of zero pass and
    // negative ones do not; a mesh shape is checked only for having a mesh, and a type not listed
    // here is rejected.
    if (!Finite(desc.localPose.position) || !Finite(desc.localPose.rotation))
        return false;
    if (desc.type == kPhysicsKitSphereShape)
        return Finite(desc.radius) && desc.radius >= 0.0f;
    if (desc.type == kPhysicsKitBoxShape)
        return Finite(desc.halfExtents) && desc.halfExtents.x >= 0.0f && desc.halfExtents.y >= 0.0f &&
               desc.halfExtents.z >= 0.0f;
    if (desc.type == kPhysicsKitCapsuleShape)
        return Finite(desc.radius) && Finite(desc.height) && desc.radius >= 0.0f && desc.height >= 0.0f;
    if (desc.type == kPhysicsKitConvexShape)
        return desc.convexMesh != nullptr;
    if (desc.type == kPhysicsKitTriangleMeshShape)
        return desc.triangleMesh != nullptr;
    return false;
}

// ---------------------------------------------------------------- SDK

PhysicsKitSDK* GetPhysicsKitSDK()
{
    return gSDK;
}

void PhysicsKitSDK::SetCreateFailsForTests(bool fail)
{
    gCreateFailsForTests = fail;
}

PhysicsKitSDK::PhysicsKitSDK()
{
    // The two sleep values are kept squared, while Bullet's setSleepingThresholds takes plain
    // speeds, so the root is taken on the way there: 0.0225 becomes 0.15.
    m_Parameters[kPhysicsKitSkinWidth] = 0.025f;
    m_Parameters[kPhysicsKitSleepLinearVelocitySquared] = 0.15f * 0.15f;
    m_Parameters[kPhysicsKitSleepAngularVelocitySquared] = 0.14f * 0.14f;
    m_Parameters[kPhysicsKitBounceThreshold] = -2.0f;
    m_Parameters[kPhysicsKitMaxAngularVelocity] = 7.0f;
    m_Parameters[kPhysicsKitContinuousCollisionEpsilon] = 0.01f;
    m_Parameters[kPhysicsKitImprovedSpringSolver] = 1.0f;
}

PhysicsKitSDK::~PhysicsKitSDK() = default;

// Only one SDK can exist at a time: the result is null while another is live, and also when either
// memory hook is missing. The reportError hook may be null.
PhysicsKitSDK* PhysicsKitSDK::Create(const PhysicsKitHooks& hooks)
{
    if (gCreateFailsForTests || gSDK != nullptr || hooks.allocate == nullptr || hooks.deallocate == nullptr)
        return nullptr;
    gHooks = hooks;
    // The allocators must be in place before the first library object is made, because a block
    // taken from one allocator must not be freed through another.
    btAlignedAllocSetCustom(&KitAllocateUnaligned, &KitFree);
    btAlignedAllocSetCustomAligned(&KitAllocate, &KitFree);
    gCollisionConfiguration = new btDefaultCollisionConfiguration();
    // These are globals of the library, so they decide how the friction and restitution of two
    // touching objects combine in every world of the process.
    gCalculateCombinedFrictionCallback = &AverageFriction;
    gCalculateCombinedRestitutionCallback = &AverageRestitution;
    gSDK = new PhysicsKitSDK();
    gSDK->m_Hooks = hooks;
    return gSDK;
}

void PhysicsKitSDK::Release(PhysicsKitSDK* sdk)
{
    if (sdk == nullptr || sdk != gSDK)
        return;
    // Scenes go first because their dispatchers and worlds were built on the collision
    // configuration deleted below. ReleaseScene takes each one off the list, which ends the loop.
    while (!sdk->m_Scenes.empty())
        sdk->ReleaseScene(sdk->m_Scenes.back());
    sdk->ReleaseAllMeshes();
    delete gCollisionConfiguration;
    gCollisionConfiguration = nullptr;
    delete sdk;
    gSDK = nullptr;
}

float PhysicsKitSDK::GetParameter(int32_t parameter) const
{
    if (parameter < 0 || parameter >= kPhysicsKitParameterCount)
        return 0.0f;
    return m_Parameters[parameter];
}

void PhysicsKitSDK::SetParameter(int32_t parameter, float value)
{
    if (parameter < 0 || parameter >= kPhysicsKitParameterCount)
        return;
    m_Parameters[parameter] = value;
    // Bullet keeps a copy of the sleep thresholds in each body, so a change has to be sent to
    // them. The maximum angular velocity needs no such push: ClampAngularVelocities reads it at
    // every step.
    if (parameter == kPhysicsKitSleepLinearVelocitySquared || parameter == kPhysicsKitSleepAngularVelocitySquared)
    {
        for (PhysicsKitScene* scene : m_Scenes)
        {
            for (PhysicsKitActor* actor : scene->m_Actors)
            {
                // Static actors have no body. The lower bound of zero keeps a negative value from
                // turning into NaN under the root.
                if (actor->m_Impl->body != nullptr)
                    actor->m_Impl->body->setSleepingThresholds(std::sqrt(std::max(0.0f, m_Parameters[2])),
                                                              std::sqrt(std::max(0.0f, m_Parameters[3])));
            }
        }
    }
}

void PhysicsKitSDK::ReportError(const char* message, const char* file, int line) const
{
    if (m_Hooks.reportError != nullptr)
        m_Hooks.reportError(message, file, line);
}

PhysicsKitScene* PhysicsKitSDK::CreateScene()
{
    PhysicsKitScene* scene = new PhysicsKitScene();
    m_Scenes.push_back(scene);
    return scene;
}

void PhysicsKitSDK::ReleaseScene(PhysicsKitScene* scene)
{
    // A scene that is not on this SDK's list is ignored.
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    delete scene;
}

// ---------------------------------------------------------------- scene

PhysicsKitScene::PhysicsKitScene()
{
    // All bits set: at the start every group collides with every other and with itself.
    for (uint32_t& word : m_GroupCollision)
        word = 0xFFFFFFFFu;
    // Material 0 exists from here on; GetMaterial relies on it as the answer for an index outside
    // the table.
    m_Materials.push_back({});
    m_World = new PhysicsKitWorld();
    m_World->scene = this;
    m_World->dispatcher = new btCollisionDispatcher(gCollisionConfiguration);
    m_World->dispatcher->setNearCallback(KitNearCallback);
    m_World->broadphase = new btDbvtBroadphase();
    m_World->solver = new KitConstraintSolver();
    m_World->world = new btDiscreteDynamicsWorld(m_World->dispatcher, m_World->broadphase, m_World->solver,
                                                 gCollisionConfiguration);
    // Islands one at a time, not merged into batches, so that each keeps its bodies' iteration count.
    m_World->world->getSolverInfo().m_minimumSolverBatchSize = 1;
    m_World->filter = new KitOverlapFilter(*m_World);
    m_World->broadphase->getOverlappingPairCache()->setOverlapFilterCallback(m_World->filter);
    m_World->world->setGravity(btVector3(0, -9.81f, 0));
    m_World->world->setInternalTickCallback(&ClampAngularVelocities, nullptr, false);
}

PhysicsKitScene::~PhysicsKitScene()
{
    // Joints go while the actors they refer to still exist. Each release must shorten its list, or
    // these loops would not end.
    while (!m_Joints.empty())
        ReleaseJoint(m_Joints.back());
    while (!m_Controllers.empty())
        ReleaseController(m_Controllers.back());
    while (!m_Actors.empty())
        ReleaseActor(*m_Actors.back());
    // The world's destructor still cleans up its objects through the broadphase and the
    // dispatcher, so it has to run before theirs. m_World goes last because it holds the pools the
    // actors' blocks came from.
    delete m_World->world;
    delete m_World->solver;
    delete m_World->broadphase;
    delete m_World->dispatcher;
    delete m_World->filter;
    delete m_World;
}

void PhysicsKitScene::SetGravity(const PhysicsKitVec3& gravity)
{
    m_World->world->setGravity(ToBt(gravity));
}

PhysicsKitVec3 PhysicsKitScene::GetGravity() const
{
    return FromBt(m_World->world->getGravity());
}

size_t PhysicsKitScene::GetStaticShapeCount() const
{
    size_t count = 0;
    for (PhysicsKitActor* actor : m_Actors)
    {
        if (!actor->IsDynamic())
            count += actor->GetShapes().size();
    }
    return count;
}

void PhysicsKitScene::SetGroupCollisionFlag(uint16_t group1, uint16_t group2, bool collide)
{
    if (group1 >= 32 || group2 >= 32)
        return;
    const uint32_t before1 = m_GroupCollision[group1];
    const uint32_t before2 = m_GroupCollision[group2];
    // Writes both directions to keep the table symmetric: for groups 3 and 5, bit 5 of word 3 and
    // bit 3 of word 5.
    for (auto [a, b] : {std::pair{group1, group2}, std::pair{group2, group1}})
    {
        if (collide)
            m_GroupCollision[a] |= 1u << b;
        else
            m_GroupCollision[a] &= ~(1u << b);
    }
    // Only a real change asks for new filtering, since the next Simulate then goes through every
    // collision object of the world.
    if (before1 != m_GroupCollision[group1] || before2 != m_GroupCollision[group2])
        m_World->filterDirty = true;
}

bool PhysicsKitScene::GetGroupCollisionFlag(uint16_t group1, uint16_t group2) const
{
    if (group1 >= 32 || group2 >= 32)
        return false;
    return (m_GroupCollision[group1] & (1u << group2)) != 0;
}

void PhysicsKitScene::SetActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags)
{
    if (group1 >= 3 || group2 >= 3)
        return;
    // Both cells are written, so a lookup may name the groups in either order.
    m_ActorGroupPairFlags[group1][group2] = flags;
    m_ActorGroupPairFlags[group2][group1] = flags;
}

uint32_t PhysicsKitScene::GetActorGroupPairFlags(uint16_t group1, uint16_t group2) const
{
    if (group1 >= 3 || group2 >= 3)
        return 0;
    return m_ActorGroupPairFlags[group1][group2];
}

void PhysicsKitScene::SetMaterial(uint16_t index, const PhysicsKitMaterial& material)
{
    // Setting index 5 in a table of two grows it to six, with default materials in the gap.
    if (index >= m_Materials.size())
        m_Materials.resize(index + 1u);
    m_Materials[index] = material;
    for (PhysicsKitActor* actor : m_Actors)
    {
        for (PhysicsKitShape* shape : actor->GetShapes())
        {
            // Giving the shape the index it already has makes SetMaterialIndex run again, now with
            // the new values in the table.
            if (shape->GetMaterialIndex() == index)
                shape->SetMaterialIndex(index);
        }
    }
}

PhysicsKitMaterial PhysicsKitScene::GetMaterial(uint16_t index) const
{
    return index < m_Materials.size() ? m_Materials[index] : m_Materials[0];
}

uint16_t PhysicsKitScene::CreateMaterial(const PhysicsKitMaterial& material)
{
    m_Materials.push_back(material);
    return static_cast<uint16_t>(m_Materials.size() - 1);
}

PhysicsKitActor* PhysicsKitScene::CreateActor(const PhysicsKitActorDesc& desc)
{
    // Every check comes before a block is taken, so a refused descriptor leaves nothing to undo.
    for (const PhysicsKitShapeDesc& shape : desc.shapes)
    {
        if (!PhysicsKitIsValid(shape))
            return nullptr;
    }
    if (!Finite(desc.globalPose.position) || !Finite(desc.globalPose.rotation))
        return nullptr;
    if (desc.body != nullptr && (!Finite(desc.body->mass) || desc.body->mass < 0.0f))
        return nullptr;

    // One block holds the actor at its start, then its Impl and, for a dynamic actor, the rigid
    // body, each built in place. ReleaseActor depends on this layout: it runs the destructors by
    // hand and gives back the actor's own address as the block.
    BlockPool& blocks = desc.body != nullptr ? m_World->dynamicActorBlocks : m_World->staticActorBlocks;
    char* block = static_cast<char*>(blocks.Take());
    PhysicsKitActor* actor = new (block) PhysicsKitActor();
    actor->m_Scene = this;
    actor->m_Impl = new (block + ActorBlock::kImplOffset) PhysicsKitActor::Impl();
    actor->m_Impl->serial = gNextSerial++;
    actor->m_Impl->info.actor = actor;
    actor->m_UserData = desc.userData;
    actor->m_Group = desc.group;
    actor->m_Dynamic = desc.body != nullptr;
    actor->m_StaticPose = desc.globalPose;
    m_Actors.push_back(actor);
    m_World->liveActors[actor->m_Impl->serial] = actor;

    if (desc.body != nullptr)
    {
        const PhysicsKitBodyDesc& body = *desc.body;
        PhysicsKitActor::Impl& impl = *actor->m_Impl;
        impl.compound = new btCompoundShape();
        impl.mass = body.mass;
        impl.inertia = ToBt(body.massSpaceInertia);
        // There is no motion state, so the body starts from m_startWorldTransform. The compound is
        // still empty here; the shapes follow at the end, when the actor is complete.
        btRigidBody::btRigidBodyConstructionInfo info(body.mass, nullptr, impl.compound, impl.inertia);
        info.m_startWorldTransform = ToBt(desc.globalPose);
        impl.body = new (block + ActorBlock::kBodyOffset) btRigidBody(info);
        impl.body->setUserPointer(&impl.info);
        // A negative sleep velocity in the descriptor selects the SDK's value.
        const float linearSleep = body.sleepLinearVelocity >= 0.0f
                                      ? body.sleepLinearVelocity
                                      : std::sqrt(std::max(0.0f, gSDK->GetParameter(2)));
        const float angularSleep = body.sleepAngularVelocity >= 0.0f
                                       ? body.sleepAngularVelocity
                                       : std::sqrt(std::max(0.0f, gSDK->GetParameter(3)));
        impl.body->setSleepingThresholds(linearSleep, angularSleep);
        impl.body->setDamping(body.linearDamping, body.angularDamping);
        actor->SetSolverIterationCount(body.solverIterationCount);
        m_World->world->addRigidBody(impl.body);
        // Adding the body gives it the world's gravity, so the flags, gravity off among them, are
        // applied afterwards. Each entry is masked with the requested flags: a descriptor that
        // asks only for kinematic passes 0, kinematic, 0, and the call after the loop then clears
        // all the freeze flags.
        actor->m_BodyFlags = 0;
        for (uint32_t flag : {uint32_t{kPhysicsKitGravityOff}, uint32_t{kPhysicsKitKinematic}, uint32_t{kPhysicsKitFreezeFlags}})
            actor->SetBodyFlag(flag & body.flags, true);
        actor->SetBodyFlag(kPhysicsKitFreezeFlags & ~body.flags, false);
        impl.body->setLinearVelocity(ToBt(body.linearVelocity));
        impl.body->setAngularVelocity(ToBt(body.angularVelocity));
        if (body.sleeping)
            actor->PutToSleep();
    }
    for (const PhysicsKitShapeDesc& shape : desc.shapes)
        actor->CreateShape(shape);
    return actor;
}

void PhysicsKitScene::ReleaseActor(PhysicsKitActor& actor)
{
    auto it = std::find(m_Actors.begin(), m_Actors.end(), &actor);
    if (it == m_Actors.end())
        return;
    // Joints on the actor lose their constraint and wait, unbound, for a descriptor.
    for (PhysicsKitJoint* joint : m_Joints)
        joint->Detach(actor);
    // Shapes go while the body and its compound still exist.
    while (!actor.m_Shapes.empty())
        actor.ReleaseShape(*actor.m_Shapes.back());
    if (actor.m_Impl->body != nullptr)
    {
        m_World->world->removeRigidBody(actor.m_Impl->body);
        // The body lives inside the actor's block, so only its destructor runs; the compound was
        // allocated on its own and is deleted, after the body that points to it.
        actor.m_Impl->body->~btRigidBody();
        delete actor.m_Impl->compound;
    }
    m_World->liveActors.erase(actor.m_Impl->serial);
    m_Actors.erase(std::find(m_Actors.begin(), m_Actors.end(), &actor));
    // The pool is chosen before the destructors run, because m_Dynamic ends with the actor. For
    // the same reason the Impl, reached through the actor, is destroyed first.
    BlockPool& blocks = actor.m_Dynamic ? m_World->dynamicActorBlocks : m_World->staticActorBlocks;
    actor.m_Impl->~Impl();
    actor.~PhysicsKitActor();
    blocks.Give(&actor);
}

void PhysicsKitScene::Simulate(float dt)
{
    PhysicsKitWorld& w = *m_World;
    if (w.filterDirty)
    {
        // One pass covers all flag changes since the last call, even when dt is zero. The objects
        // are copied out first so that the loop does not depend on what Refilter does to the
        // world's own array.
        w.filterDirty = false;
        btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
        std::vector<btCollisionObject*> all(objects.size());
        for (int i = 0; i < objects.size(); ++i)
            all[i] = objects[i];
        for (btCollisionObject* object : all)
            w.Refilter(object);
    }
    // Written as a negation so that NaN is caught as well as zero and negative steps. Smooth
    // forces stay pending until a real step.
    if (!(dt > 0.0f) || !std::isfinite(dt))
    {
        // Only the bounds and pairs: ray casts see shapes moved since the last step.
        w.world->updateAabbs();
        w.world->computeOverlappingPairs();
        return;
    }
    if (w.smoothForcesPending)
    {
        w.smoothForcesPending = false;
        for (PhysicsKitActor* actor : m_Actors)
        {
            PhysicsKitActor::Impl& impl = *actor->m_Impl;
            if (impl.body == nullptr)
                continue;
            // The step multiplies a force by dt, so dividing by dt first makes the total push
            // independent of the step length: a smooth force of 3 at dt 0.02 is applied as 150 and
            // adds 3 to the momentum. Clearing it afterwards makes it count once.
            if (!impl.smoothForce.isZero())
                impl.body->applyCentralForce(impl.smoothForce / dt);
            if (!impl.smoothTorque.isZero())
                impl.body->applyTorque(impl.smoothTorque / dt);
            impl.smoothForce.setZero();
            impl.smoothTorque.setZero();
        }
    }
    w.PrepareJoints();
    // With 0 as the maximum of substeps Bullet takes a single step of exactly dt instead of
    // dividing it into fixed ones.
    w.world->stepSimulation(dt, 0);
    // The count spares scenes without such objects the walk over all actors. The sync follows the
    // step because the bodies have only now reached their new poses.
    if (w.dynamicShapeObjects != 0)
    {
        for (PhysicsKitActor* actor : m_Actors)
        {
            if (actor->IsDynamic())
                actor->SyncShapeObjects();
        }
    }
    // Both need the results of the finished step, and joint breaks are handled before the report
    // goes out.
    w.CheckJointBreaks();
    w.Report(dt);
}

