#include "Platform/PhysicsKit/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include "Platform/PhysicsKit/BlockPool.h"
#include "Platform/PhysicsKit/PhysicsKitMeshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <set>
#include <unordered_map>

// How the kit maps onto the rigid-body library:
// - a scene is a discrete dynamics world of its own; Simulate(dt) is one variable step of dt;
// - a dynamic actor is a rigid body on a compound shape whose frame is the principal frame at the
//   centre of mass; its solid shapes are the compound's children at principal^-1 * local pose; a
//   body with one convex solid shape in that frame has the shape itself instead of the compound;
// - a static actor's shapes and every trigger shape are collision objects of their own (triggers
//   without contact response), moved with their actor;
// - each collision object's user pointer is its ObjectInfo, which names the kit actor and, for
//   objects of their own, the kit shape.

namespace
{
PhysicsKitSDK* gSDK = nullptr;
bool gCreateFailsForTests = false;
PhysicsKitHooks gHooks;
btDefaultCollisionConfiguration* gCollisionConfiguration = nullptr;
uint64_t gNextSerial = 1;

void* KitAllocate(size_t size, int alignment)
{
    return gHooks.allocate(size, std::max<size_t>(16, static_cast<size_t>(alignment)));
}
void* KitAllocateUnaligned(size_t size)
{
    return gHooks.allocate(size, 16);
}
void KitFree(void* block)
{
    if (block != nullptr)
        gHooks.deallocate(block);
}

btVector3 ToBt(const PhysicsKitVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
PhysicsKitVec3 FromBt(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const PhysicsKitQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
PhysicsKitQuat FromBt(const btQuaternion& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}
btTransform ToBt(const PhysicsKitPose& pose)
{
    btQuaternion rotation = ToBt(pose.rotation);
    if (rotation.length2() < 1e-12f)
        rotation = btQuaternion::getIdentity();
    return btTransform(rotation.normalized(), ToBt(pose.position));
}
PhysicsKitPose FromBt(const btTransform& t)
{
    return {FromBt(t.getRotation()), FromBt(t.getOrigin())};
}

bool Finite(float v)
{
    return std::isfinite(v);
}
bool Finite(const PhysicsKitVec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
bool Finite(const PhysicsKitQuat& q)
{
    return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}

float ShapeVolume(const PhysicsKitShapeDesc& desc)
{
    const float pi = static_cast<float>(M_PI);
    switch (desc.type)
    {
    case kPhysicsKitSphereShape: return 4.0f / 3.0f * pi * desc.radius * desc.radius * desc.radius;
    case kPhysicsKitCapsuleShape:
        return pi * desc.radius * desc.radius * (desc.height + 4.0f / 3.0f * desc.radius);
    case kPhysicsKitConvexShape: return desc.convexMesh != nullptr ? desc.convexMesh->GetVolume() : 0.0f;
    case kPhysicsKitTriangleMeshShape: return 0.0f;
    default: return 8.0f * desc.halfExtents.x * desc.halfExtents.y * desc.halfExtents.z;
    }
}

btCollisionShape* NewCollisionShape(const PhysicsKitShapeDesc& desc)
{
    if (desc.type == kPhysicsKitSphereShape)
        return new btSphereShape(desc.radius);
    if (desc.type == kPhysicsKitCapsuleShape)
        return new btCapsuleShape(desc.radius, desc.height);
    if (desc.type == kPhysicsKitConvexShape)
    {
        const std::vector<float>& points = desc.convexMesh->GetPoints();
        btConvexHullShape* hull = new btConvexHullShape(points.data(), static_cast<int>(points.size() / 3), 12);
        // A thin margin: the hull keeps (nearly) the cooked size.
        hull->setMargin(0.001f);
        return hull;
    }
    if (desc.type == kPhysicsKitTriangleMeshShape)
        return new btScaledBvhTriangleMeshShape(desc.triangleMesh->m_Impl->shape, btVector3(1, 1, 1));
    btBoxShape* box = new btBoxShape(ToBt(desc.halfExtents));
    // The box keeps its full extents: the margin would otherwise be taken out of small boxes.
    box->setMargin(std::min({0.04f, desc.halfExtents.x, desc.halfExtents.y, desc.halfExtents.z}));
    box->setImplicitShapeDimensions(ToBt(desc.halfExtents) - btVector3(box->getMargin(), box->getMargin(), box->getMargin()));
    return box;
}

// Pairs combine friction and restitution by averaging.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getFriction() + b->getFriction()) * 0.5f;
}
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

// Whether a compound child's frame is the body's own (a shape without offset at the centre of mass).
bool IsBodyFrame(const btTransform& t)
{
    const float kTolerance = 1e-6f;
    const btQuaternion rotation = t.getRotation();
    return t.getOrigin().length2() <= kTolerance * kTolerance && std::fabs(rotation.x()) <= kTolerance &&
           std::fabs(rotation.y()) <= kTolerance && std::fabs(rotation.z()) <= kTolerance;
}

// A body whose one shape is its collision shape (not a compound).
bool IsBareBody(const btCollisionObject* object)
{
    return object->getInternalType() == btCollisionObject::CO_RIGID_BODY &&
           object->getCollisionShape()->getShapeType() != COMPOUND_SHAPE_PROXYTYPE;
}

// The pairs' narrow phase. The library keeps a contact point while its distance along the point's
// normal stays within the breaking distance, whatever became of the shapes since: a point that moved
// deeper (a body falling through a trigger, a contact left behind as a body slid on) stays on after
// the shapes have parted, until the broadphase, a few steps later, drops the pair. A pair with a
// body's own shape is therefore run only while the shapes can touch, and loses its points as soon
// as they cannot: solid shapes while their bounds grown by the contact distance overlap (the
// bounds the broadphase keeps: the points a step makes are all within that distance), a trigger
// and a shape while their bounds themselves overlap (a trigger reports only overlap). A compound's
// children are held to the trigger's rule by the library itself. Pairs that the library leaves
// alone (both sides asleep) keep their points.
void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if ((IsBareBody(a) || IsBareBody(b)) && dispatcher.needsCollision(a, b))
    {
        bool apart = false;
        if (a->hasContactResponse() && b->hasContactResponse())
        {
            apart = !TestAabbAgainstAabb2(pair.m_pProxy0->m_aabbMin, pair.m_pProxy0->m_aabbMax, pair.m_pProxy1->m_aabbMin,
                                          pair.m_pProxy1->m_aabbMax);
        }
        else
        {
            btVector3 minA, maxA, minB, maxB;
            a->getCollisionShape()->getAabb(a->getWorldTransform(), minA, maxA);
            b->getCollisionShape()->getAabb(b->getWorldTransform(), minB, maxB);
            apart = !TestAabbAgainstAabb2(minA, maxA, minB, maxB);
        }
        if (apart)
        {
            // The pair's manifolds stay in their places (the solver takes them in that order), empty.
            if (pair.m_algorithm != nullptr)
            {
                static thread_local btManifoldArray manifolds;
                manifolds.resize(0);
                pair.m_algorithm->getAllContactManifolds(manifolds);
                for (int i = 0; i < manifolds.size(); ++i)
                    manifolds[i]->clearManifold();
            }
            return;
        }
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

using SerialPair = std::pair<uint64_t, uint64_t>;
}

struct ObjectInfo
{
    PhysicsKitActor* actor = nullptr;
    PhysicsKitShape* shape = nullptr; // null for a body's compound or its one shape
};

struct PhysicsKitShape::Impl
{
    uint64_t serial = 0;
    btCollisionShape* shape = nullptr;
    btCollisionObject* object = nullptr; // static shapes and triggers
    ObjectInfo info;
    int childIndex = -1; // solid shapes of a dynamic actor
};

struct PhysicsKitActor::Impl
{
    // What a step reads of every actor (the write-back, the solver, the reports) comes first, together.
    uint64_t serial = 0;
    btRigidBody* body = nullptr; // in the actor's block (see ActorBlock)
    ObjectInfo info;
    PhysicsKitController* controller = nullptr; // the controller this kinematic actor stands for
    uint32_t groupMask = 0; // groups of the solid shapes
    bool principalIsIdentity = true; // the actor frame is the body's (a shape at its centre of mass)

    btCompoundShape* compound = nullptr; // null while the body's one shape is its collision shape
    btTransform principal = btTransform::getIdentity(); // centre-of-mass frame in the actor frame
    btTransform principalInverse = btTransform::getIdentity(); // kept with it: every pose read needs it

    void SetPrincipal(const btTransform& frame)
    {
        principal = frame;
        principalInverse = frame.inverse();
        principalIsIdentity = frame.getOrigin().isZero() && frame.getBasis() == btMatrix3x3::getIdentity();
    }
    float mass = 1.0f;
    btVector3 inertia{1, 1, 1};
    btVector3 smoothForce{0, 0, 0};
    btVector3 smoothTorque{0, 0, 0};
};

namespace
{
using PhysicsKitMemory::AlignUp;
using PhysicsKitMemory::BlockPool;

// An actor's block: the kit actor, its library side and, for a dynamic actor, its rigid body, one
// after the other. What a step reads of a body through the kit (its sleep state and pose for the
// write-back, its actor and serial for the reports and the solver) is then beside the lines the
// library reads of it anyway, not in objects allocated elsewhere.
struct ActorBlock
{
    static constexpr size_t kImplOffset = AlignUp(sizeof(PhysicsKitActor), alignof(PhysicsKitActor::Impl));
    static constexpr size_t kBodyOffset = AlignUp(kImplOffset + sizeof(PhysicsKitActor::Impl), alignof(btRigidBody));
    static constexpr size_t kStaticSize = kImplOffset + sizeof(PhysicsKitActor::Impl);
    static constexpr size_t kDynamicSize = kBodyOffset + sizeof(btRigidBody);
};
}

// An actor pair touching at the last step: side A is the dynamic actor when one side is static,
// else the older actor; the key is the pair of serials.
struct PairRecord
{
    SerialPair key;
    // Valid during the step that found the pair; a later step finds its actors by serial, as
    // either may have been released since.
    PhysicsKitActor* actorA = nullptr;
    PhysicsKitActor* actorB = nullptr;
    uint16_t groupA = 0, groupB = 0; // the report groups, kept for a side released later
};

// A manifold with contacts between two actors, in the pair's side order.
struct ManifoldTouch
{
    SerialPair key;
    int manifold = 0;
    bool swap = false; // the manifold's body 0 is the pair's side B
    PhysicsKitActor* actorA = nullptr;
    PhysicsKitActor* actorB = nullptr;
};

struct TriggerRecord
{
    uint64_t triggerSerial = 0, otherSerial = 0;
};

class KitOverlapFilter;

struct PhysicsKitWorld
{
    PhysicsKitScene* scene = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    KitOverlapFilter* filter = nullptr;
    BlockPool staticActorBlocks{ActorBlock::kStaticSize, &KitAllocate, &KitFree};
    BlockPool dynamicActorBlocks{ActorBlock::kDynamicSize, &KitAllocate, &KitFree};
    std::unordered_map<uint64_t, PhysicsKitShape*> liveShapes;
    std::unordered_map<uint64_t, PhysicsKitActor*> liveActors;
    std::vector<PairRecord> touching;             // last step's touching actor pairs, by key
    std::set<SerialPair> triggerOverlaps;         // last step's (trigger, other) shapes
    // Kept between steps only for their storage: a step over bodies that stay in touch allocates nothing.
    std::vector<PairRecord> nowTouching;
    std::vector<ManifoldTouch> manifoldTouches;
    std::vector<ManifoldTouch> sortedTouches;
    // The last step's touches in the dispatcher's order and the order that sorted them: the
    // dispatcher keeps a manifold in its place while its pair lasts, so it usually holds again.
    std::vector<std::pair<SerialPair, int>> lastTouchKeys;
    std::vector<uint32_t> touchOrder;
    bool filterDirty = false;
    // What a step does for every actor only when some actor needs it: most scenes have no smooth
    // force to spread and no trigger on a body to carry along.
    bool smoothForcesPending = false;
    size_t dynamicShapeObjects = 0; // shapes of dynamic actors with collision objects of their own

    static const ObjectInfo* Info(const btCollisionObject* object)
    {
        return static_cast<const ObjectInfo*>(object->getUserPointer());
    }

    // The shape of a collision object; children of a body's compound by index.
    static PhysicsKitShape* ShapeOf(const btCollisionObject* object, int childIndex)
    {
        const ObjectInfo* info = Info(object);
        if (info == nullptr)
            return nullptr;
        if (info->shape != nullptr)
            return info->shape;
        // A body whose one shape is its collision shape reports no child (-1): its solid shape.
        for (PhysicsKitShape* shape : info->actor->GetShapes())
        {
            if (childIndex >= 0 && shape->m_Impl->childIndex == childIndex)
                return shape;
        }
        for (PhysicsKitShape* shape : info->actor->GetShapes())
        {
            if (shape->m_Impl->childIndex >= 0)
                return shape;
        }
        return nullptr;
    }

    static uint32_t GroupMaskOf(const ObjectInfo& info)
    {
        if (info.shape != nullptr)
            return 1u << (info.shape->GetGroup() & 31);
        return info.actor->m_Impl->groupMask;
    }

    bool GroupsCollide(uint32_t maskA, uint32_t maskB) const
    {
        for (uint32_t i = 0; i < 32; ++i)
        {
            if ((maskA & (1u << i)) != 0 && (scene->m_GroupCollision[i] & maskB) != 0)
                return true;
        }
        return false;
    }

    void AddObject(btCollisionObject* object)
    {
        if (btRigidBody* body = btRigidBody::upcast(object))
            world->addRigidBody(body);
        else
            world->addCollisionObject(object);
    }
    void RemoveObject(btCollisionObject* object)
    {
        if (btRigidBody* body = btRigidBody::upcast(object))
            world->removeRigidBody(body);
        else
            world->removeCollisionObject(object);
    }
    // Drops the object's pairs so the filter is asked again.
    void Refilter(btCollisionObject* object)
    {
        if (object->getBroadphaseHandle() == nullptr)
            return;
        RemoveObject(object);
        AddObject(object);
    }
    void ForgetPairAlgorithms(btCollisionObject* object)
    {
        if (object->getBroadphaseHandle() != nullptr)
            broadphase->getOverlappingPairCache()->cleanProxyFromPairs(object->getBroadphaseHandle(), dispatcher);
        world->updateSingleAabb(object);
    }

    void Report(float dt);
    // Orders manifoldTouches by pair, each pair's manifolds in the dispatcher's order.
    void SortManifoldTouches();
    // The contact points and summed forces of a pair's manifolds.
    void AddContacts(PhysicsKitContactPair& pair, const ManifoldTouch* first, const ManifoldTouch* last, float dt) const;
    // Free-spinning motors that a faster spin would brake are switched off for the step.
    void PrepareJoints();
    // Joints whose feedback passed their force or torque limit break: disabled, reported, released.
    void CheckJointBreaks();
};

class KitOverlapFilter final : public btOverlapFilterCallback
{
public:
    explicit KitOverlapFilter(PhysicsKitWorld& world) : m_World(world) {}

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        const ObjectInfo* infoA = PhysicsKitWorld::Info(a);
        const ObjectInfo* infoB = PhysicsKitWorld::Info(b);
        if (infoA == nullptr || infoB == nullptr || infoA->actor == infoB->actor)
            return false;
        if (!infoA->actor->IsDynamic() && !infoB->actor->IsDynamic())
            return false;
        const bool triggerA = infoA->shape != nullptr && infoA->shape->IsTrigger();
        const bool triggerB = infoB->shape != nullptr && infoB->shape->IsTrigger();
        if (triggerA && triggerB)
            return false;
        return m_World.GroupsCollide(PhysicsKitWorld::GroupMaskOf(*infoA), PhysicsKitWorld::GroupMaskOf(*infoB));
    }

private:
    PhysicsKitWorld& m_World;
};

namespace
{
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
    m_Parameters[kPhysicsKitSkinWidth] = 0.025f;
    m_Parameters[kPhysicsKitSleepLinearVelocitySquared] = 0.15f * 0.15f;
    m_Parameters[kPhysicsKitSleepAngularVelocitySquared] = 0.14f * 0.14f;
    m_Parameters[kPhysicsKitBounceThreshold] = -2.0f;
    m_Parameters[kPhysicsKitMaxAngularVelocity] = 7.0f;
    m_Parameters[kPhysicsKitContinuousCollisionEpsilon] = 0.01f;
    m_Parameters[kPhysicsKitImprovedSpringSolver] = 1.0f;
}

PhysicsKitSDK::~PhysicsKitSDK() = default;

PhysicsKitSDK* PhysicsKitSDK::Create(const PhysicsKitHooks& hooks)
{
    if (gCreateFailsForTests || gSDK != nullptr || hooks.allocate == nullptr || hooks.deallocate == nullptr)
        return nullptr;
    gHooks = hooks;
    btAlignedAllocSetCustom(&KitAllocateUnaligned, &KitFree);
    btAlignedAllocSetCustomAligned(&KitAllocate, &KitFree);
    gCollisionConfiguration = new btDefaultCollisionConfiguration();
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
    if (parameter == kPhysicsKitSleepLinearVelocitySquared || parameter == kPhysicsKitSleepAngularVelocitySquared)
    {
        for (PhysicsKitScene* scene : m_Scenes)
        {
            for (PhysicsKitActor* actor : scene->m_Actors)
            {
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
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    delete scene;
}

// ---------------------------------------------------------------- scene

PhysicsKitScene::PhysicsKitScene()
{
    for (uint32_t& word : m_GroupCollision)
        word = 0xFFFFFFFFu;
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
    while (!m_Joints.empty())
        ReleaseJoint(m_Joints.back());
    while (!m_Controllers.empty())
        ReleaseController(m_Controllers.back());
    while (!m_Actors.empty())
        ReleaseActor(*m_Actors.back());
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
    for (auto [a, b] : {std::pair{group1, group2}, std::pair{group2, group1}})
    {
        if (collide)
            m_GroupCollision[a] |= 1u << b;
        else
            m_GroupCollision[a] &= ~(1u << b);
    }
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
    if (index >= m_Materials.size())
        m_Materials.resize(index + 1u);
    m_Materials[index] = material;
    for (PhysicsKitActor* actor : m_Actors)
    {
        for (PhysicsKitShape* shape : actor->GetShapes())
        {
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
    for (const PhysicsKitShapeDesc& shape : desc.shapes)
    {
        if (!PhysicsKitIsValid(shape))
            return nullptr;
    }
    if (!Finite(desc.globalPose.position) || !Finite(desc.globalPose.rotation))
        return nullptr;
    if (desc.body != nullptr && (!Finite(desc.body->mass) || desc.body->mass < 0.0f))
        return nullptr;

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
        btRigidBody::btRigidBodyConstructionInfo info(body.mass, nullptr, impl.compound, impl.inertia);
        info.m_startWorldTransform = ToBt(desc.globalPose);
        impl.body = new (block + ActorBlock::kBodyOffset) btRigidBody(info);
        impl.body->setUserPointer(&impl.info);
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
    while (!actor.m_Shapes.empty())
        actor.ReleaseShape(*actor.m_Shapes.back());
    if (actor.m_Impl->body != nullptr)
    {
        m_World->world->removeRigidBody(actor.m_Impl->body);
        actor.m_Impl->body->~btRigidBody();
        delete actor.m_Impl->compound;
    }
    m_World->liveActors.erase(actor.m_Impl->serial);
    m_Actors.erase(std::find(m_Actors.begin(), m_Actors.end(), &actor));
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
        w.filterDirty = false;
        btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
        std::vector<btCollisionObject*> all(objects.size());
        for (int i = 0; i < objects.size(); ++i)
            all[i] = objects[i];
        for (btCollisionObject* object : all)
            w.Refilter(object);
    }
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
            if (!impl.smoothForce.isZero())
                impl.body->applyCentralForce(impl.smoothForce / dt);
            if (!impl.smoothTorque.isZero())
                impl.body->applyTorque(impl.smoothTorque / dt);
            impl.smoothForce.setZero();
            impl.smoothTorque.setZero();
        }
    }
    w.PrepareJoints();
    w.world->stepSimulation(dt, 0);
    if (w.dynamicShapeObjects != 0)
    {
        for (PhysicsKitActor* actor : m_Actors)
        {
            if (actor->IsDynamic())
                actor->SyncShapeObjects();
        }
    }
    w.CheckJointBreaks();
    w.Report(dt);
}

void PhysicsKitWorld::AddContacts(PhysicsKitContactPair& pair, const ManifoldTouch* first, const ManifoldTouch* last,
                                  float dt) const
{
    for (const ManifoldTouch* touch = first; touch != last; ++touch)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(touch->manifold);
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        const bool swap = touch->swap;
        const float sign = swap ? -1.0f : 1.0f;
        btVector3 normalForce = ToBt(pair.sumNormalForce);
        btVector3 frictionForce = ToBt(pair.sumFrictionForce);
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            PhysicsKitShape* shape0 = ShapeOf(objectA, point.m_index0);
            PhysicsKitShape* shape1 = ShapeOf(objectB, point.m_index1);
            PhysicsKitContactPoint contact;
            contact.shapeA = swap ? shape1 : shape0;
            contact.shapeB = swap ? shape0 : shape1;
            contact.point = FromBt((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            contact.normal = FromBt(point.m_normalWorldOnB * sign);
            pair.points.push_back(contact);
            normalForce += point.m_normalWorldOnB * (sign * point.getAppliedImpulse() / dt);
            frictionForce += (point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                              point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2) *
                             (sign / dt);
        }
        pair.sumNormalForce = FromBt(normalForce);
        pair.sumFrictionForce = FromBt(frictionForce);
    }
}

void PhysicsKitWorld::SortManifoldTouches()
{
    const size_t count = manifoldTouches.size();
    bool same = count == lastTouchKeys.size();
    for (size_t i = 0; same && i < count; ++i)
        same = lastTouchKeys[i].first == manifoldTouches[i].key && lastTouchKeys[i].second == manifoldTouches[i].manifold;
    if (!same)
    {
        lastTouchKeys.resize(count);
        touchOrder.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            lastTouchKeys[i] = {manifoldTouches[i].key, manifoldTouches[i].manifold};
            touchOrder[i] = static_cast<uint32_t>(i);
        }
        // The manifold index breaks ties, so equal keys keep the dispatcher's order.
        std::sort(touchOrder.begin(), touchOrder.end(),
                  [this](uint32_t a, uint32_t b) { return lastTouchKeys[a] < lastTouchKeys[b]; });
    }
    sortedTouches.resize(count);
    for (size_t i = 0; i < count; ++i)
        sortedTouches[i] = manifoldTouches[touchOrder[i]];
    std::swap(manifoldTouches, sortedTouches);
}

void PhysicsKitWorld::Report(float dt)
{
    std::set<SerialPair> nowTriggers;
    manifoldTouches.clear();

    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        const ObjectInfo* infoA = Info(objectA);
        const ObjectInfo* infoB = Info(objectB);
        if (infoA == nullptr || infoB == nullptr)
            continue;
        const bool triggerA = infoA->shape != nullptr && infoA->shape->IsTrigger();
        const bool triggerB = infoB->shape != nullptr && infoB->shape->IsTrigger();
        if (triggerA || triggerB)
        {
            bool overlapping = false;
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                overlapping = overlapping || manifold->getContactPoint(p).getDistance() <= 0.0f;
            if (!overlapping)
                continue;
            const btManifoldPoint& point = manifold->getContactPoint(0);
            PhysicsKitShape* shapeA = ShapeOf(objectA, point.m_index0);
            PhysicsKitShape* shapeB = ShapeOf(objectB, point.m_index1);
            if (shapeA == nullptr || shapeB == nullptr)
                continue;
            if (triggerA)
                nowTriggers.insert({shapeA->m_Impl->serial, shapeB->m_Impl->serial});
            else
                nowTriggers.insert({shapeB->m_Impl->serial, shapeA->m_Impl->serial});
            continue;
        }

        PhysicsKitActor* actorA = infoA->actor;
        PhysicsKitActor* actorB = infoB->actor;
        // A controller's capsule reports triggers only; its touches are its moves' hits.
        if (actorA->m_Impl->controller != nullptr || actorB->m_Impl->controller != nullptr)
            continue;
        // Side A is the dynamic actor when one side is static, else the older actor.
        bool swap = false;
        if (actorA->IsDynamic() != actorB->IsDynamic())
            swap = !actorA->IsDynamic();
        else
            swap = actorA->m_Impl->serial > actorB->m_Impl->serial;
        if (swap)
            std::swap(actorA, actorB);
        manifoldTouches.push_back({{actorA->m_Impl->serial, actorB->m_Impl->serial}, m, swap, actorA, actorB});
    }
    SortManifoldTouches();

    auto liveActor = [&](uint64_t serial) -> PhysicsKitActor* {
        auto it = liveActors.find(serial);
        return it != liveActors.end() ? it->second : nullptr;
    };
    auto liveShape = [&](uint64_t serial) -> PhysicsKitShape* {
        auto it = liveShapes.find(serial);
        return it != liveShapes.end() ? it->second : nullptr;
    };
    auto finish = [&](PhysicsKitContactPair& pair) {
        pair.actorUserDataA = pair.actorA != nullptr ? pair.actorA->GetUserData() : nullptr;
        pair.actorUserDataB = pair.actorB != nullptr ? pair.actorB->GetUserData() : nullptr;
        pair.firstShapeA = pair.actorA != nullptr && !pair.actorA->GetShapes().empty() ? pair.actorA->GetShapes()[0] : nullptr;
        pair.firstShapeB = pair.actorB != nullptr && !pair.actorB->GetShapes().empty() ? pair.actorB->GetShapes()[0] : nullptr;
    };
    auto groupOf = [](PhysicsKitActor* actor) -> uint16_t { return actor != nullptr ? std::min<uint16_t>(actor->GetGroup(), 2) : 0; };

    nowTouching.clear();
    for (const ManifoldTouch& touch : manifoldTouches)
    {
        if (nowTouching.empty() || nowTouching.back().key != touch.key)
            nowTouching.push_back({touch.key, touch.actorA, touch.actorB, groupOf(touch.actorA), groupOf(touch.actorB)});
    }

    PhysicsKitContactReport* contactReport = scene->m_ContactReport;
    // Ends first in pair order, then the pairs touching now: both ordered by actor age. Both lists
    // are sorted by key, so each is walked against the other once.
    std::vector<std::pair<PhysicsKitContactPair, uint32_t>> events;
    size_t now = 0;
    for (const PairRecord& record : touching)
    {
        while (now < nowTouching.size() && nowTouching[now].key < record.key)
            ++now;
        if (now < nowTouching.size() && nowTouching[now].key == record.key)
            continue;
        PhysicsKitContactPair pair;
        pair.actorA = liveActor(record.key.first);
        pair.actorB = liveActor(record.key.second);
        finish(pair);
        // A released side keeps the group it had while touching.
        const uint16_t groupA = pair.actorA != nullptr ? groupOf(pair.actorA) : record.groupA;
        const uint16_t groupB = pair.actorB != nullptr ? groupOf(pair.actorB) : record.groupB;
        const uint32_t wanted = scene->m_ActorGroupPairFlags[groupA][groupB];
        if ((wanted & kPhysicsKitEndTouch) != 0)
            events.push_back({std::move(pair), kPhysicsKitEndTouch});
    }
    size_t before = 0;
    const ManifoldTouch* first = manifoldTouches.data();
    for (const PairRecord& record : nowTouching)
    {
        const ManifoldTouch* last = first;
        while (last != manifoldTouches.data() + manifoldTouches.size() && last->key == record.key)
            ++last;
        while (before < touching.size() && touching[before].key < record.key)
            ++before;
        uint32_t flags = kPhysicsKitTouch;
        if (before == touching.size() || touching[before].key != record.key)
            flags |= kPhysicsKitStartTouch;
        flags &= scene->m_ActorGroupPairFlags[record.groupA][record.groupB];
        // Points and forces only for a pair that reports: most pairs (bodies without collision
        // messages, sleeping piles) ask for nothing.
        if (flags != 0)
        {
            PhysicsKitContactPair pair;
            pair.actorA = record.actorA;
            pair.actorB = record.actorB;
            AddContacts(pair, first, last, dt);
            finish(pair);
            events.push_back({std::move(pair), flags});
        }
        first = last;
    }
    std::swap(touching, nowTouching);

    PhysicsKitTriggerReport* triggerReport = scene->m_TriggerReport;
    std::vector<std::tuple<PhysicsKitShape*, PhysicsKitShape*, int32_t>> triggers;
    for (const SerialPair& key : triggerOverlaps)
    {
        if (nowTriggers.count(key) != 0)
            continue;
        PhysicsKitShape* trigger = liveShape(key.first);
        if (trigger == nullptr || (trigger->GetFlags() & kPhysicsKitTriggerOnLeave) != 0)
            triggers.emplace_back(trigger, liveShape(key.second), kPhysicsKitTriggerLeave);
    }
    for (const SerialPair& key : nowTriggers)
    {
        PhysicsKitShape* trigger = liveShape(key.first);
        const bool stays = triggerOverlaps.count(key) != 0;
        const uint32_t flag = stays ? kPhysicsKitTriggerOnStay : kPhysicsKitTriggerOnEnter;
        if (trigger != nullptr && (trigger->GetFlags() & flag) != 0)
            triggers.emplace_back(trigger, liveShape(key.second), stays ? kPhysicsKitTriggerStay : kPhysicsKitTriggerEnter);
    }
    triggerOverlaps = std::move(nowTriggers);

    if (triggerReport != nullptr)
    {
        for (auto& [trigger, other, status] : triggers)
            triggerReport->OnTrigger(trigger, other, status);
    }
    if (contactReport != nullptr)
    {
        for (auto& [pair, flags] : events)
            contactReport->OnContactNotify(pair, flags);
    }
}

namespace
{
struct KitRayCallback : btCollisionWorld::RayResultCallback
{
    uint32_t groupMask = 0;
    bool anyHit = false;
    btVector3 from{0, 0, 0}, to{0, 0, 0};
    PhysicsKitShape* shape = nullptr;
    btVector3 normal{0, 0, 0};
    int triangle = -1;

    static bool Admits(const PhysicsKitShape* shape, uint32_t mask)
    {
        return shape != nullptr && (shape->GetFlags() & kPhysicsKitRaycastInvisible) == 0 &&
               (mask & (1u << (shape->GetGroup() & 31))) != 0;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const ObjectInfo* info = PhysicsKitWorld::Info(object);
        if (info == nullptr)
            return false;
        if (info->shape != nullptr)
            return Admits(info->shape, groupMask);
        return (info->actor->m_Impl->groupMask & groupMask) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsKitShape* hitShape = PhysicsKitWorld::ShapeOf(result.m_collisionObject, child);
        if (!Admits(hitShape, groupMask))
            return m_closestHitFraction;
        btScalar fraction = result.m_hitFraction;
        btVector3 hitNormal = normalInWorldSpace
                                  ? result.m_hitNormalLocal
                                  : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The library's convex cast is iterative; a sphere has a closed form.
        if (hitShape->GetType() == kPhysicsKitSphereShape)
            RefineSphereHit(*hitShape, fraction, hitNormal);
        if (fraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = fraction;
        m_collisionObject = result.m_collisionObject;
        shape = hitShape;
        normal = hitNormal;
        triangle = hitShape->GetType() == kPhysicsKitTriangleMeshShape ? child : -1;
        return anyHit ? 0.0f : fraction;
    }

    void RefineSphereHit(const PhysicsKitShape& sphere, btScalar& fraction, btVector3& hitNormal) const
    {
        const btVector3 centre = ToBt(sphere.GetGlobalPose().position);
        const btVector3 segment = to - from;
        const btVector3 offset = from - centre;
        const double a = segment.dot(segment);
        const double b = 2.0 * offset.dot(segment);
        const double c = static_cast<double>(offset.dot(offset)) - double(sphere.GetRadius()) * sphere.GetRadius();
        const double discriminant = b * b - 4.0 * a * c;
        if (a <= 0.0 || discriminant < 0.0)
            return;
        double t = (-b - std::sqrt(discriminant)) / (2.0 * a);
        if (t < 0.0)
            t = 0.0;
        if (t > 1.0)
            return;
        fraction = static_cast<btScalar>(t);
        const btVector3 outward = from + segment * fraction - centre;
        if (outward.length2() > 0.0f)
            hitNormal = outward.normalized();
    }
};

// The segment's length, cut down to what can reach the world's bounds; 0 when nothing can be hit.
float ClipToWorld(const btDbvtBroadphase& broadphase, const btVector3& origin, float distance)
{
    btVector3 min, max;
    broadphase.getBroadphaseAabb(min, max);
    if (min.x() > max.x())
        return 0.0f;
    float farthest = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const btVector3 point((corner & 1) ? max.x() : min.x(), (corner & 2) ? max.y() : min.y(),
                              (corner & 4) ? max.z() : min.z());
        farthest = std::max(farthest, (point - origin).length());
    }
    return std::min(distance, farthest + 1.0f);
}

bool CastRay(const PhysicsKitWorld& w, const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
             uint32_t groupMask, bool anyHit, PhysicsKitRaycastHit* hit)
{
    if (groupMask == 0 || !(distance > 0.0f) || !Finite(origin) || !Finite(direction) || std::isnan(distance))
        return false;
    const btVector3 from = ToBt(origin);
    const float length = ClipToWorld(*w.broadphase, from, distance);
    if (!(length > 0.0f))
        return false;
    const btVector3 to = from + ToBt(direction) * length;
    KitRayCallback callback;
    callback.groupMask = groupMask;
    callback.anyHit = anyHit;
    callback.from = from;
    callback.to = to;
    w.world->rayTest(from, to, callback);
    if (callback.shape == nullptr)
        return false;
    if (hit != nullptr)
    {
        hit->shape = callback.shape;
        hit->distance = callback.m_closestHitFraction * length;
        hit->worldImpact = FromBt(from.lerp(to, callback.m_closestHitFraction));
        hit->worldNormal = FromBt(callback.normal.normalized());
        hit->faceID = 0;
        hit->u = hit->v = 0.0f;
        const PhysicsKitTriangleMesh* mesh = callback.shape->GetTriangleMesh();
        if (callback.triangle >= 0 && mesh != nullptr &&
            static_cast<size_t>(callback.triangle) * 3 + 2 < mesh->GetTriangles().size())
        {
            // The face and the barycentric coordinates of the impact on it (mesh space = shape space).
            hit->faceID = static_cast<uint32_t>(callback.triangle);
            const btTransform toLocal = ToBt(callback.shape->GetGlobalPose()).inverse();
            const btVector3 p = toLocal * ToBt(hit->worldImpact);
            const uint16_t* t = &mesh->GetTriangles()[static_cast<size_t>(callback.triangle) * 3];
            const float* points = mesh->GetPoints().data();
            const btVector3 a(points[t[0] * 3], points[t[0] * 3 + 1], points[t[0] * 3 + 2]);
            const btVector3 b(points[t[1] * 3], points[t[1] * 3 + 1], points[t[1] * 3 + 2]);
            const btVector3 c(points[t[2] * 3], points[t[2] * 3 + 1], points[t[2] * 3 + 2]);
            const btVector3 e1 = b - a, e2 = c - a, d = p - a;
            const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), dp1 = d.dot(e1), dp2 = d.dot(e2);
            const float denominator = d11 * d22 - d12 * d12;
            if (denominator != 0.0f)
            {
                hit->u = (d22 * dp1 - d12 * dp2) / denominator;
                hit->v = (d11 * dp2 - d12 * dp1) / denominator;
            }
        }
    }
    return true;
}
}

bool PhysicsKitScene::RaycastClosestShape(const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
                                          uint32_t groupMask, PhysicsKitRaycastHit& hit) const
{
    return CastRay(*m_World, origin, direction, distance, groupMask, false, &hit);
}

bool PhysicsKitScene::RaycastAnyShape(const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
                                      uint32_t groupMask) const
{
    return CastRay(*m_World, origin, direction, distance, groupMask, true, nullptr);
}

// ---------------------------------------------------------------- actor

// The actor's block holds its Impl too; ReleaseActor ends both.
PhysicsKitActor::~PhysicsKitActor() = default;

PhysicsKitShape* PhysicsKitActor::CreateShape(const PhysicsKitShapeDesc& desc)
{
    if (!PhysicsKitIsValid(desc))
        return nullptr;
    // Triangle meshes have no inside: they collide on static and kinematic actors only.
    if (desc.type == kPhysicsKitTriangleMeshShape && m_Dynamic && (m_BodyFlags & kPhysicsKitKinematic) == 0)
    {
        gSDK->ReportError("A triangle mesh shape can only be on a static or kinematic actor.", __FILE__, __LINE__);
        return nullptr;
    }
    PhysicsKitWorld& w = *m_Scene->m_World;
    PhysicsKitShape* shape = new PhysicsKitShape();
    shape->m_Actor = this;
    shape->m_Desc = desc;
    shape->m_Desc.group &= 31;
    shape->m_Impl = new PhysicsKitShape::Impl();
    shape->m_Impl->serial = gNextSerial++;
    shape->m_Impl->info.actor = this;
    shape->m_Impl->shape = NewCollisionShape(desc);
    m_Shapes.push_back(shape);
    w.liveShapes[shape->m_Impl->serial] = shape;
    const PhysicsKitMaterial material = m_Scene->GetMaterial(desc.materialIndex);

    if (!m_Dynamic || shape->IsTrigger())
    {
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(shape->m_Impl->shape);
        shape->m_Impl->info.shape = shape;
        object->setUserPointer(&shape->m_Impl->info);
        int flags = m_Dynamic ? 0 : btCollisionObject::CF_STATIC_OBJECT;
        if (shape->IsTrigger())
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object->setCollisionFlags(flags);
        object->setUserIndex2(m_SolverIterationCount);
        object->setFriction(material.dynamicFriction);
        object->setRestitution(material.restitution);
        shape->m_Impl->object = object;
        if (m_Dynamic)
            ++w.dynamicShapeObjects;
        object->setWorldTransform(ToBt(GetGlobalPose()) * ToBt(desc.localPose));
        w.world->addCollisionObject(object);
    }
    else
    {
        RebuildMassFrame();
    }
    return shape;
}

void PhysicsKitActor::ReleaseShape(PhysicsKitShape& shape)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (it == m_Shapes.end())
        return;
    PhysicsKitWorld& w = *m_Scene->m_World;
    m_Shapes.erase(it);
    w.liveShapes.erase(shape.m_Impl->serial);
    if (shape.m_Impl->object != nullptr)
    {
        w.world->removeCollisionObject(shape.m_Impl->object);
        delete shape.m_Impl->object;
        if (m_Dynamic)
            --w.dynamicShapeObjects;
    }
    else if (shape.m_Impl->childIndex >= 0)
    {
        shape.m_Impl->childIndex = -1;
        RebuildMassFrame();
    }
    delete &shape;
}

// Rebuilds the body's compound from its solid shapes around the current principal frame.
void PhysicsKitActor::RebuildMassFrame()
{
    Impl& impl = *m_Impl;
    if (impl.body == nullptr)
        return;
    PhysicsKitWorld& w = *m_Scene->m_World;
    const btTransform actorPose = impl.body->getWorldTransform() * impl.principalInverse;
    btCompoundShape* compound = new btCompoundShape();
    const btTransform toPrincipal = impl.principalInverse;
    PhysicsKitShape* only = nullptr; // the one solid shape, while there is just one
    int solid = 0;
    impl.groupMask = 0;
    int child = 0;
    float friction = m_Scene->GetMaterial(0).dynamicFriction;
    float restitution = m_Scene->GetMaterial(0).restitution;
    bool continuous = false;
    float smallest = 1e30f;
    for (PhysicsKitShape* shape : m_Shapes)
    {
        if (shape->IsTrigger())
            continue;
        if (child == 0)
        {
            const PhysicsKitMaterial material = m_Scene->GetMaterial(shape->GetMaterialIndex());
            friction = material.dynamicFriction;
            restitution = material.restitution;
        }
        compound->addChildShape(toPrincipal * ToBt(shape->GetLocalPose()), shape->m_Impl->shape);
        shape->m_Impl->childIndex = child++;
        only = solid++ == 0 ? shape : nullptr;
        impl.groupMask |= 1u << shape->GetGroup();
        continuous = continuous || shape->m_Desc.continuousCollision;
        const PhysicsKitShapeDesc& d = shape->m_Desc;
        float size = std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
        if (d.type == kPhysicsKitSphereShape || d.type == kPhysicsKitCapsuleShape)
            size = d.radius;
        else if (d.type == kPhysicsKitConvexShape || d.type == kPhysicsKitTriangleMeshShape)
            size = std::cbrt(std::max(ShapeVolume(d), 1e-6f)) * 0.5f;
        smallest = std::min(smallest, size);
    }
    // Out of the world while the shape changes: the pairs and their algorithms that know the old
    // compound go with it, and the group mask (part of the pair filter) is asked again on return.
    const bool inWorld = impl.body->getBroadphaseHandle() != nullptr;
    if (inWorld)
        w.world->removeRigidBody(impl.body);
    // One convex shape in the centre-of-mass frame is the body's shape itself: the library's
    // compound collision (a tree, child bounds and child algorithms for every pair) buys nothing
    // for it.
    if (only != nullptr && IsBodyFrame(compound->getChildTransform(0)) && only->m_Impl->shape->isConvex())
    {
        delete compound;
        compound = nullptr;
        impl.body->setCollisionShape(only->m_Impl->shape);
    }
    else
    {
        impl.body->setCollisionShape(compound);
    }
    delete impl.compound;
    impl.compound = compound;
    impl.body->setFriction(friction);
    impl.body->setRestitution(restitution);
    if (continuous && smallest < 1e30f)
    {
        impl.body->setCcdMotionThreshold(smallest * 0.5f);
        impl.body->setCcdSweptSphereRadius(smallest * 0.5f);
    }
    else
    {
        impl.body->setCcdMotionThreshold(0.0f);
    }
    const btTransform world = actorPose * impl.principal;
    impl.body->setWorldTransform(world);
    impl.body->setInterpolationWorldTransform(world);
    if (inWorld)
    {
        w.world->addRigidBody(impl.body);
        if ((m_BodyFlags & kPhysicsKitGravityOff) != 0)
            impl.body->setGravity(btVector3(0, 0, 0));
    }
}

void PhysicsKitActor::UpdateMassFromShapes(float totalMass)
{
    Impl& impl = *m_Impl;
    if (impl.body == nullptr)
        return;
    const btTransform actorPose = impl.body->getWorldTransform() * impl.principalInverse;
    btCompoundShape local;
    btAlignedObjectArray<btScalar> masses;
    float volume = 0.0f;
    int solid = 0;
    for (PhysicsKitShape* shape : m_Shapes)
    {
        if (!shape->IsTrigger())
        {
            volume += ShapeVolume(shape->m_Desc);
            ++solid;
        }
    }
    btVector3 inertia(1, 1, 1);
    btTransform principal = btTransform::getIdentity();
    if (solid > 0)
    {
        for (PhysicsKitShape* shape : m_Shapes)
        {
            if (shape->IsTrigger())
                continue;
            local.addChildShape(ToBt(shape->GetLocalPose()), shape->m_Impl->shape);
            masses.push_back(volume > 0.0f ? totalMass * ShapeVolume(shape->m_Desc) / volume : totalMass / solid);
        }
        local.calculatePrincipalAxisTransform(masses.size() > 0 ? &masses[0] : nullptr, principal, inertia);
        for (int axis = 0; axis < 3; ++axis)
        {
            if (!(inertia[axis] > 0.0f) || !std::isfinite(inertia[axis]))
                inertia[axis] = 1e-6f;
        }
    }
    impl.SetPrincipal(principal);
    impl.mass = totalMass;
    impl.inertia = inertia;
    impl.body->setWorldTransform(actorPose * principal);
    impl.body->setInterpolationWorldTransform(actorPose * principal);
    RebuildMassFrame();
    SetBodyFlag(m_BodyFlags & kPhysicsKitKinematic, (m_BodyFlags & kPhysicsKitKinematic) != 0);
    if ((m_BodyFlags & kPhysicsKitKinematic) == 0)
    {
        impl.body->setMassProps(impl.mass, impl.inertia);
        impl.body->updateInertiaTensor();
    }
}

void PhysicsKitActor::SyncShapeObjects()
{
    // Most actors have no shape of their own (no trigger): then there is no pose to work out.
    bool posed = false;
    btTransform pose;
    PhysicsKitWorld& w = *m_Scene->m_World;
    for (PhysicsKitShape* shape : m_Shapes)
    {
        if (shape->m_Impl->object != nullptr)
        {
            if (!posed)
                pose = ToBt(GetGlobalPose());
            posed = true;
            shape->m_Impl->object->setWorldTransform(pose * ToBt(shape->GetLocalPose()));
            w.world->updateSingleAabb(shape->m_Impl->object);
        }
    }
}

PhysicsKitPose PhysicsKitActor::GetGlobalPose() const
{
    if (m_Impl->body == nullptr)
        return m_StaticPose;
    if (m_Impl->principalIsIdentity)
        return FromBt(m_Impl->body->getWorldTransform());
    return FromBt(m_Impl->body->getWorldTransform() * m_Impl->principalInverse);
}

namespace
{
// A body's new pose, its interpolation pose with it (no motion between them), and its bounds at once.
void PlaceBody(btRigidBody& body, btCollisionWorld& world, const btTransform& pose)
{
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    world.updateSingleAabb(&body);
}
}

void PhysicsKitActor::SetGlobalPose(const PhysicsKitPose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    if (m_Impl->body == nullptr)
    {
        m_StaticPose = pose;
    }
    else
    {
        PlaceBody(*m_Impl->body, *m_Scene->m_World->world, ToBt(pose) * m_Impl->principal);
    }
    SyncShapeObjects();
}

void PhysicsKitActor::SetGlobalPosition(const PhysicsKitVec3& position)
{
    // A body whose frame is the actor's (every controller's) moves its origin alone: its basis stays
    // as it is, with no round trip through a quaternion and back on every move.
    if (m_Impl->body != nullptr && m_Impl->principalIsIdentity)
    {
        if (!Finite(position))
            return;
        btTransform world = m_Impl->body->getWorldTransform();
        world.setOrigin(ToBt(position));
        PlaceBody(*m_Impl->body, *m_Scene->m_World->world, world);
        SyncShapeObjects();
        return;
    }
    PhysicsKitPose pose = GetGlobalPose();
    pose.position = position;
    SetGlobalPose(pose);
}

void PhysicsKitActor::SetGlobalOrientation(const PhysicsKitQuat& rotation)
{
    PhysicsKitPose pose = GetGlobalPose();
    pose.rotation = rotation;
    SetGlobalPose(pose);
}

void PhysicsKitActor::MoveGlobalPose(const PhysicsKitPose& pose)
{
    if (m_Impl->body == nullptr || !Finite(pose.position) || !Finite(pose.rotation))
        return;
    // The interpolation transform stays at the old pose: the step derives the body's velocity.
    m_Impl->body->setWorldTransform(ToBt(pose) * m_Impl->principal);
}

PhysicsKitVec3 PhysicsKitActor::GetLinearVelocity() const
{
    return m_Impl->body != nullptr ? FromBt(m_Impl->body->getLinearVelocity()) : PhysicsKitVec3{};
}

PhysicsKitVec3 PhysicsKitActor::GetAngularVelocity() const
{
    return m_Impl->body != nullptr ? FromBt(m_Impl->body->getAngularVelocity()) : PhysicsKitVec3{};
}

void PhysicsKitActor::SetLinearVelocity(const PhysicsKitVec3& velocity)
{
    if (m_Impl->body == nullptr || !Finite(velocity))
        return;
    m_Impl->body->setLinearVelocity(ToBt(velocity));
    if (!ToBt(velocity).isZero())
        m_Impl->body->activate(true);
}

void PhysicsKitActor::SetAngularVelocity(const PhysicsKitVec3& velocity)
{
    if (m_Impl->body == nullptr || !Finite(velocity))
        return;
    m_Impl->body->setAngularVelocity(ToBt(velocity));
    if (!ToBt(velocity).isZero())
        m_Impl->body->activate(true);
}

void PhysicsKitActor::AddForce(const PhysicsKitVec3& force, int32_t mode, bool wakeUp)
{
    btRigidBody* body = m_Impl->body;
    if (body == nullptr || !Finite(force) || (m_BodyFlags & kPhysicsKitKinematic) != 0)
        return;
    const btVector3 f = ToBt(force);
    switch (mode)
    {
    case kPhysicsKitForce: body->applyCentralForce(f); break;
    case kPhysicsKitImpulse: body->applyCentralImpulse(f); break;
    case kPhysicsKitVelocityChange: body->setLinearVelocity(body->getLinearVelocity() + f * body->getLinearFactor()); break;
    case kPhysicsKitSmoothImpulse:
        m_Impl->smoothForce += f;
        m_Scene->m_World->smoothForcesPending = true;
        break;
    case kPhysicsKitSmoothVelocityChange:
        m_Impl->smoothForce += f * m_Impl->mass;
        m_Scene->m_World->smoothForcesPending = true;
        break;
    case kPhysicsKitAcceleration: body->applyCentralForce(f * m_Impl->mass); break;
    default: return;
    }
    if (wakeUp)
        body->activate(true);
}

void PhysicsKitActor::AddLocalForce(const PhysicsKitVec3& force, int32_t mode, bool wakeUp)
{
    AddForce(FromBt(quatRotate(ToBt(GetGlobalPose().rotation).normalized(), ToBt(force))), mode, wakeUp);
}

void PhysicsKitActor::AddTorque(const PhysicsKitVec3& torque, int32_t mode, bool wakeUp)
{
    btRigidBody* body = m_Impl->body;
    if (body == nullptr || !Finite(torque) || (m_BodyFlags & kPhysicsKitKinematic) != 0)
        return;
    const btVector3 t = ToBt(torque);
    const btMatrix3x3 inertiaWorld = body->getInvInertiaTensorWorld().inverse();
    switch (mode)
    {
    case kPhysicsKitForce: body->applyTorque(t); break;
    case kPhysicsKitImpulse: body->applyTorqueImpulse(t); break;
    case kPhysicsKitVelocityChange: body->setAngularVelocity(body->getAngularVelocity() + t * body->getAngularFactor()); break;
    case kPhysicsKitSmoothImpulse:
        m_Impl->smoothTorque += t;
        m_Scene->m_World->smoothForcesPending = true;
        break;
    case kPhysicsKitSmoothVelocityChange:
        m_Impl->smoothTorque += inertiaWorld * t;
        m_Scene->m_World->smoothForcesPending = true;
        break;
    case kPhysicsKitAcceleration: body->applyTorque(inertiaWorld * t); break;
    default: return;
    }
    if (wakeUp)
        body->activate(true);
}

void PhysicsKitActor::AddLocalTorque(const PhysicsKitVec3& torque, int32_t mode, bool wakeUp)
{
    AddTorque(FromBt(quatRotate(ToBt(GetGlobalPose().rotation).normalized(), ToBt(torque))), mode, wakeUp);
}

float PhysicsKitActor::GetMass() const
{
    return m_Impl->body != nullptr ? m_Impl->mass : 0.0f;
}

void PhysicsKitActor::SetMass(float mass)
{
    if (m_Impl->body == nullptr || !Finite(mass) || mass < 0.0f)
        return;
    m_Impl->mass = mass;
    if ((m_BodyFlags & kPhysicsKitKinematic) == 0)
    {
        m_Impl->body->setMassProps(mass, m_Impl->inertia);
        m_Impl->body->updateInertiaTensor();
    }
}

PhysicsKitVec3 PhysicsKitActor::GetMassSpaceInertia() const
{
    return m_Impl->body != nullptr ? FromBt(m_Impl->inertia) : PhysicsKitVec3{};
}

void PhysicsKitActor::SetMassSpaceInertia(const PhysicsKitVec3& inertia)
{
    if (m_Impl->body == nullptr || !Finite(inertia))
        return;
    m_Impl->inertia = ToBt(inertia);
    SetMass(m_Impl->mass);
}

PhysicsKitVec3 PhysicsKitActor::GetCenterOfMassLocal() const
{
    return FromBt(m_Impl->principal.getOrigin());
}

void PhysicsKitActor::SetCenterOfMassOffsetLocal(const PhysicsKitVec3& offset)
{
    if (m_Impl->body == nullptr || !Finite(offset))
        return;
    const btTransform actorPose = m_Impl->body->getWorldTransform() * m_Impl->principalInverse;
    m_Impl->SetPrincipal(btTransform(btQuaternion::getIdentity(), ToBt(offset)));
    m_Impl->body->setWorldTransform(actorPose * m_Impl->principal);
    m_Impl->body->setInterpolationWorldTransform(actorPose * m_Impl->principal);
    RebuildMassFrame();
}

void PhysicsKitActor::SetLinearDamping(float damping)
{
    if (m_Impl->body != nullptr && Finite(damping))
        m_Impl->body->setDamping(std::clamp(damping, 0.0f, 1.0f), m_Impl->body->getAngularDamping());
}

void PhysicsKitActor::SetAngularDamping(float damping)
{
    if (m_Impl->body != nullptr && Finite(damping))
        m_Impl->body->setDamping(m_Impl->body->getLinearDamping(), std::clamp(damping, 0.0f, 1.0f));
}

float PhysicsKitActor::GetLinearDamping() const
{
    return m_Impl->body != nullptr ? m_Impl->body->getLinearDamping() : 0.0f;
}

float PhysicsKitActor::GetAngularDamping() const
{
    return m_Impl->body != nullptr ? m_Impl->body->getAngularDamping() : 0.0f;
}

void PhysicsKitActor::SetBodyFlag(uint32_t flag, bool on)
{
    btRigidBody* body = m_Impl->body;
    if (body == nullptr || flag == 0)
        return;
    const uint32_t before = m_BodyFlags;
    m_BodyFlags = on ? (m_BodyFlags | flag) : (m_BodyFlags & ~flag);
    PhysicsKitWorld& w = *m_Scene->m_World;
    if ((flag & kPhysicsKitGravityOff) != 0)
    {
        if (on)
        {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(w.world->getGravity());
        }
    }
    if ((flag & kPhysicsKitFreezeFlags) != 0)
    {
        const uint32_t f = m_BodyFlags;
        body->setLinearFactor(btVector3((f & kPhysicsKitFreezePositionX) ? 0 : 1, (f & kPhysicsKitFreezePositionY) ? 0 : 1,
                                        (f & kPhysicsKitFreezePositionZ) ? 0 : 1));
        body->setAngularFactor(btVector3((f & kPhysicsKitFreezeRotationX) ? 0 : 1, (f & kPhysicsKitFreezeRotationY) ? 0 : 1,
                                         (f & kPhysicsKitFreezeRotationZ) ? 0 : 1));
    }
    if ((flag & kPhysicsKitKinematic) != 0 && ((before ^ m_BodyFlags) & kPhysicsKitKinematic) != 0)
    {
        w.world->removeRigidBody(body);
        if (on)
        {
            body->setMassProps(0.0f, btVector3(0, 0, 0));
            body->setCollisionFlags((body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                                    ~btCollisionObject::CF_STATIC_OBJECT);
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setMassProps(m_Impl->mass, m_Impl->inertia);
            body->updateInertiaTensor();
            body->forceActivationState(ACTIVE_TAG);
            body->setDeactivationTime(0.0f);
        }
        w.world->addRigidBody(body);
        if ((m_BodyFlags & kPhysicsKitGravityOff) != 0)
            body->setGravity(btVector3(0, 0, 0));
    }
}

void PhysicsKitActor::SetSolverIterationCount(int32_t count)
{
    m_SolverIterationCount = count;
    if (m_Impl->body != nullptr)
        m_Impl->body->setUserIndex2(count);
    for (PhysicsKitShape* shape : m_Shapes)
    {
        if (shape->m_Impl->object != nullptr)
            shape->m_Impl->object->setUserIndex2(count);
    }
}

bool PhysicsKitActor::IsSleeping() const
{
    return m_Impl->body != nullptr && m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsKitActor::WakeUp(float /*wakeCounter*/)
{
    if (m_Impl->body != nullptr)
        m_Impl->body->activate(true);
}

void PhysicsKitActor::PutToSleep()
{
    if (m_Impl->body != nullptr && (m_BodyFlags & kPhysicsKitKinematic) == 0)
    {
        m_Impl->body->setActivationState(ISLAND_SLEEPING);
        m_Impl->body->setLinearVelocity(btVector3(0, 0, 0));
        m_Impl->body->setAngularVelocity(btVector3(0, 0, 0));
    }
}

void PhysicsKitActor::SaveBodyToDesc(PhysicsKitBodyDesc& desc) const
{
    if (m_Impl->body == nullptr)
        return;
    desc.mass = m_Impl->mass;
    desc.massSpaceInertia = FromBt(m_Impl->inertia);
    desc.linearVelocity = GetLinearVelocity();
    desc.angularVelocity = GetAngularVelocity();
    desc.linearDamping = GetLinearDamping();
    desc.angularDamping = GetAngularDamping();
    desc.flags = m_BodyFlags;
    desc.solverIterationCount = m_SolverIterationCount;
    desc.sleepLinearVelocity = m_Impl->body->getLinearSleepingThreshold();
    desc.sleepAngularVelocity = m_Impl->body->getAngularSleepingThreshold();
    desc.sleeping = IsSleeping();
}

// ---------------------------------------------------------------- shape

PhysicsKitShape::~PhysicsKitShape()
{
    delete m_Impl->shape;
    delete m_Impl;
}

void PhysicsKitShape::SetFlag(uint32_t flag, bool on)
{
    const bool wasTrigger = IsTrigger();
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
    if (wasTrigger == IsTrigger())
        return;
    // A shape that turns trigger or solid moves between the body's compound and an object of its own.
    PhysicsKitActor& actor = *m_Actor;
    PhysicsKitWorld& w = *actor.m_Scene->m_World;
    if (!actor.IsDynamic())
    {
        int flags = btCollisionObject::CF_STATIC_OBJECT | (IsTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
        m_Impl->object->setCollisionFlags(flags);
        w.Refilter(m_Impl->object);
        return;
    }
    if (IsTrigger())
    {
        m_Impl->childIndex = -1;
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(m_Impl->shape);
        m_Impl->info.shape = this;
        object->setUserPointer(&m_Impl->info);
        object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
        object->setUserIndex2(actor.GetSolverIterationCount());
        m_Impl->object = object;
        ++w.dynamicShapeObjects;
        object->setWorldTransform(ToBt(actor.GetGlobalPose()) * ToBt(m_Desc.localPose));
        w.world->addCollisionObject(object);
    }
    else
    {
        w.world->removeCollisionObject(m_Impl->object);
        delete m_Impl->object;
        m_Impl->object = nullptr;
        m_Impl->info.shape = nullptr;
        --w.dynamicShapeObjects;
    }
    actor.RebuildMassFrame();
}

void PhysicsKitShape::SetGroup(uint16_t group)
{
    m_Desc.group = group & 31;
    PhysicsKitWorld& w = *m_Actor->m_Scene->m_World;
    if (m_Impl->object != nullptr)
        w.Refilter(m_Impl->object);
    else
        m_Actor->RebuildMassFrame();
}

void PhysicsKitShape::SetMaterialIndex(uint16_t index)
{
    m_Desc.materialIndex = index;
    const PhysicsKitMaterial material = m_Actor->m_Scene->GetMaterial(index);
    if (m_Impl->object != nullptr)
    {
        m_Impl->object->setFriction(material.dynamicFriction);
        m_Impl->object->setRestitution(material.restitution);
    }
    else if (m_Actor->m_Impl->body != nullptr)
    {
        m_Actor->RebuildMassFrame();
    }
}

namespace
{
// The collision shape made again from the descriptor; the old one is the caller's to delete once a
// body that may hold it as its own collision shape is rebuilt.
btCollisionShape* ReplaceCollisionShape(const PhysicsKitShapeDesc& desc, btCollisionShape*& current,
                                        btCollisionObject* object, PhysicsKitWorld& w)
{
    btCollisionShape* old = current;
    current = NewCollisionShape(desc);
    if (object != nullptr)
    {
        object->setCollisionShape(current);
        w.ForgetPairAlgorithms(object);
    }
    return old;
}
}

void PhysicsKitShape::SetDimensions(const PhysicsKitVec3& halfExtents)
{
    if (m_Desc.type != kPhysicsKitBoxShape || !Finite(halfExtents) || halfExtents.x < 0 || halfExtents.y < 0 || halfExtents.z < 0)
        return;
    m_Desc.halfExtents = halfExtents;
    btCollisionShape* old = ReplaceCollisionShape(m_Desc, m_Impl->shape, m_Impl->object, *m_Actor->m_Scene->m_World);
    if (m_Impl->object == nullptr)
        m_Actor->RebuildMassFrame();
    delete old;
}

void PhysicsKitShape::SetRadius(float radius)
{
    if (m_Desc.type != kPhysicsKitSphereShape || !Finite(radius) || radius < 0)
        return;
    m_Desc.radius = radius;
    btCollisionShape* old = ReplaceCollisionShape(m_Desc, m_Impl->shape, m_Impl->object, *m_Actor->m_Scene->m_World);
    if (m_Impl->object == nullptr)
        m_Actor->RebuildMassFrame();
    delete old;
}

void PhysicsKitShape::SetLocalPose(const PhysicsKitPose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    m_Desc.localPose = pose;
    if (m_Impl->object != nullptr)
    {
        m_Impl->object->setWorldTransform(ToBt(m_Actor->GetGlobalPose()) * ToBt(pose));
        m_Actor->m_Scene->m_World->world->updateSingleAabb(m_Impl->object);
    }
    else
    {
        m_Actor->RebuildMassFrame();
    }
}

void PhysicsKitShape::SetGlobalPose(const PhysicsKitPose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    // The actor moves so that this shape lands on the pose.
    const btTransform actorPose = ToBt(pose) * ToBt(m_Desc.localPose).inverse();
    m_Actor->SetGlobalPose(FromBt(actorPose));
}

PhysicsKitPose PhysicsKitShape::GetGlobalPose() const
{
    return FromBt(ToBt(m_Actor->GetGlobalPose()) * ToBt(m_Desc.localPose));
}

void PhysicsKitShape::GetWorldBounds(PhysicsKitVec3& min, PhysicsKitVec3& max) const
{
    btVector3 a, b;
    m_Impl->shape->getAabb(ToBt(GetGlobalPose()), a, b);
    min = FromBt(a);
    max = FromBt(b);
}

// ---------------------------------------------------------------- character controllers

namespace
{
// The closest shape a swept capsule meets: solid, in the active groups, not the controller's own,
// and not one the sweep already moves away from (a start in contact slides free).
struct ControllerSweep : btCollisionWorld::ClosestConvexResultCallback
{
    ControllerSweep(const btVector3& from, const btVector3& to, const btCollisionObject* self, uint32_t groups)
        : ClosestConvexResultCallback(from, to), m_Self(self), m_Groups(groups), m_Direction((to - from).normalized())
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == m_Self)
            return false;
        const ObjectInfo* info = PhysicsKitWorld::Info(object);
        if (info == nullptr)
            return false;
        if (info->shape != nullptr)
            return !info->shape->IsTrigger() && (m_Groups & (1u << (info->shape->GetGroup() & 31))) != 0;
        return (info->actor->m_Impl->groupMask & m_Groups) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsKitShape* shape = PhysicsKitWorld::ShapeOf(result.m_hitCollisionObject, child);
        if (shape == nullptr || shape->IsTrigger() || (m_Groups & (1u << (shape->GetGroup() & 31))) == 0)
            return m_closestHitFraction;
        const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                    : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                          result.m_hitNormalLocal;
        if (normal.dot(m_Direction) > -1e-3f)
            return m_closestHitFraction;
        m_HitShape = shape;
        return ClosestConvexResultCallback::addSingleResult(result, true);
    }

    const btCollisionObject* m_Self;
    uint32_t m_Groups;
    btVector3 m_Direction;
    PhysicsKitShape* m_HitShape = nullptr;
};

enum class MovePass
{
    Up,
    Side,
    Down
};

struct MoveState
{
    PhysicsKitController* controller = nullptr;
    PhysicsKitWorld* world = nullptr;
    btCapsuleShape* sweepShape = nullptr;
    const btCollisionObject* self = nullptr;
    uint32_t groups = 0;
    float slopeLimit = 0.0f;
    // The highest edge the capsule may stand on: its lowest point at the move's start plus the step
    // offset.
    float stepTop = 0.0f;
    uint32_t flags = 0;
    std::vector<PhysicsKitControllerHit> hits;
    bool landed = false;
    bool landedWalkable = true; // the last surface the down pass met
};

void RecordHit(MoveState& state, PhysicsKitShape* shape, const btVector3& point, const btVector3& normal,
               const btVector3& direction, float length)
{
    for (const PhysicsKitControllerHit& hit : state.hits)
    {
        if (hit.shape == shape)
            return;
    }
    PhysicsKitControllerHit hit;
    hit.controller = state.controller;
    hit.shape = shape;
    hit.worldPosition[0] = point.x();
    hit.worldPosition[1] = point.y();
    hit.worldPosition[2] = point.z();
    hit.worldNormal = FromBt(normal);
    hit.direction = FromBt(direction);
    hit.length = length;
    state.hits.push_back(hit);
}

// The face a contact lies on, seen from above: a short ray straight down through the contact, a
// millimetre beyond it on the side away from the capsule. A face contact finds the face itself; an
// edge finds the face beyond it (a step's top), whatever the rounded capsule's contact normal,
// which turns about the edge, says. Without a hit, the contact's own point and normal.
struct FaceBelow
{
    btVector3 normal;
    float height;
};

FaceBelow FindFaceBelow(const btCollisionObject* object, const btVector3& point, const btVector3& normal)
{
    btVector3 away(normal.x(), 0.0f, normal.z());
    if (away.length2() < 1e-8f)
        return {normal, point.y()};
    const btVector3 probe = point - away.normalized() * 1e-3f;
    // 5 cm above and below: enough for faces up to 88 degrees steep a millimetre from the contact.
    const btVector3 from = probe + btVector3(0, 0.05f, 0), to = probe - btVector3(0, 0.05f, 0);
    btCollisionWorld::ClosestRayResultCallback ray(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to),
                                    const_cast<btCollisionObject*>(object), object->getCollisionShape(),
                                    object->getWorldTransform(), ray);
    if (!ray.hasHit())
        return {normal, point.y()};
    return {ray.m_hitNormalWorld.normalized(), ray.m_hitPointWorld.y()};
}

// Whether the capsule may stand on (and slide up along) what it touched: a face no steeper than the
// slope limit, or an edge whose face beyond is walkable and lies no higher than the step offset
// above the capsule's lowest point at the move's start. Steps are thus climbed by their height
// alone: a short move that lands the rounded bottom on a low step's edge stands on it, and a long
// one that meets a high step's edge does not slide over it.
bool Walkable(const MoveState& state, const btCollisionObject* object, const btVector3& point, const btVector3& normal)
{
    if (normal.y() <= 1e-4f)
        return false;
    const FaceBelow face = FindFaceBelow(object, point, normal);
    // The contact normal of a face contact is the face's within the sweep's precision (shapes' edges
    // are rounded by their collision margin, so an edge's normal turns smoothly from its faces').
    if (face.normal.dot(normal) > 0.995f)
        return normal.y() >= state.slopeLimit;
    return face.normal.y() >= state.slopeLimit && face.height <= state.stepTop;
}

// The flag of a touch, from the pass and the hit normal: walkable ground below, a surface facing
// down above, everything else (walls, slopes too steep to walk, high edges) the sides.
uint32_t FlagOf(MovePass pass, const btVector3& normal, bool walkable)
{
    switch (pass)
    {
    case MovePass::Up: return normal.y() < -1e-4f ? kPhysicsKitCollisionUp : kPhysicsKitCollisionSides;
    case MovePass::Down: return normal.y() > 1e-4f ? kPhysicsKitCollisionDown : kPhysicsKitCollisionSides;
    default: break;
    }
    if (walkable)
        return kPhysicsKitCollisionDown;
    if (normal.y() < -0.5f)
        return kPhysicsKitCollisionUp;
    return kPhysicsKitCollisionSides;
}

btVector3 SlidePass(MoveState& state, btVector3 position, const btVector3& delta, MovePass pass)
{
    btVector3 remaining = delta;
    if (remaining.length2() < 1e-12f)
        return position;
    const btVector3 direction = delta.normalized();
    for (int iteration = 0; iteration < 6; ++iteration)
    {
        const float length = remaining.length();
        if (length < 1e-6f)
            break;
        const btVector3 target = position + remaining;
        ControllerSweep sweep(position, target, state.self, state.groups);
        const btTransform from(btQuaternion::getIdentity(), position), to(btQuaternion::getIdentity(), target);
        state.world->world->convexSweepTest(state.sweepShape, from, to, sweep, 0.0f);
        if (!sweep.hasHit() || sweep.m_HitShape == nullptr)
        {
            position = target;
            break;
        }
        const btVector3 normal = sweep.m_hitNormalWorld.normalized();
        const bool walkable = pass != MovePass::Up && Walkable(state, sweep.m_hitCollisionObject, sweep.m_hitPointWorld, normal);
        position += remaining * sweep.m_closestHitFraction;
        // A hair off the surface, so the next sweep does not start inside it.
        position += normal * 1e-4f;
        state.flags |= FlagOf(pass, normal, walkable);
        if (sweep.m_HitShape->GetController() != nullptr)
        {
            PhysicsKitController* other = sweep.m_HitShape->GetController();
            if (state.controller->m_HitReportForKit != nullptr)
                state.controller->m_HitReportForKit->OnControllerHit(*state.controller, *other);
        }
        else
        {
            RecordHit(state, sweep.m_HitShape, sweep.m_hitPointWorld, normal, remaining.normalized(),
                      length * sweep.m_closestHitFraction);
        }
        if (pass == MovePass::Down)
        {
            state.landedWalkable = walkable;
            state.landed = true;
        }
        if (pass != MovePass::Side)
            break;
        // Slopes too steep to walk and edges too high to step on act as walls: the capsule slides
        // along them, never up them.
        btVector3 plane = normal;
        if (!walkable)
        {
            plane.setY(0.0f);
            if (plane.length2() < 1e-8f)
                break;
            plane.normalize();
        }
        const btVector3 rest = remaining * (1.0f - sweep.m_closestHitFraction);
        remaining = rest - plane * rest.dot(plane);
        if (remaining.dot(direction) <= 0.0f)
            break;
    }
    return position;
}
}

PhysicsKitController* PhysicsKitScene::CreateController(const PhysicsKitControllerDesc& desc, uint16_t group)
{
    for (double value : desc.position)
    {
        if (!std::isfinite(value))
            return nullptr;
    }
    if (!Finite(desc.radius) || !Finite(desc.height) || !(desc.radius > 0.0f) || desc.height < 0.0f || !Finite(desc.skinWidth) ||
        desc.skinWidth < 0.0f || !Finite(desc.stepOffset) || !Finite(desc.slopeLimit))
        return nullptr;
    PhysicsKitBodyDesc body;
    body.flags = kPhysicsKitKinematic | kPhysicsKitGravityOff;
    PhysicsKitActorDesc actorDesc;
    actorDesc.body = &body;
    actorDesc.globalPose.position = {static_cast<float>(desc.position[0]), static_cast<float>(desc.position[1]),
                                     static_cast<float>(desc.position[2])};
    PhysicsKitShapeDesc shape;
    shape.type = kPhysicsKitCapsuleShape;
    shape.radius = desc.radius;
    shape.height = desc.height;
    shape.group = group;
    shape.userData = desc.userData;
    actorDesc.shapes.push_back(shape);
    PhysicsKitActor* actor = CreateActor(actorDesc);
    if (actor == nullptr || actor->GetShapes().empty())
    {
        if (actor != nullptr)
            ReleaseActor(*actor);
        return nullptr;
    }
    PhysicsKitController* controller = new PhysicsKitController();
    controller->m_Scene = this;
    controller->m_Actor = actor;
    controller->m_Desc = desc;
    controller->m_HitReportForKit = desc.hitReport;
    for (int i = 0; i < 3; ++i)
        controller->m_Position[i] = controller->m_Filtered[i] = desc.position[i];
    actor->m_Impl->controller = controller;
    actor->GetShapes()[0]->m_Controller = controller;
    m_Controllers.push_back(controller);
    return controller;
}

void PhysicsKitScene::ReleaseController(PhysicsKitController* controller)
{
    auto it = std::find(m_Controllers.begin(), m_Controllers.end(), controller);
    if (it == m_Controllers.end())
        return;
    m_Controllers.erase(it);
    ReleaseActor(*controller->m_Actor);
    delete controller;
}

void PhysicsKitScene::UpdateControllers()
{
    for (PhysicsKitController* controller : m_Controllers)
    {
        for (int i = 0; i < 3; ++i)
            controller->m_Filtered[i] = controller->m_Position[i];
    }
}

void PhysicsKitController::SyncActor()
{
    m_Actor->SetGlobalPosition({static_cast<float>(m_Position[0]), static_cast<float>(m_Position[1]),
                                static_cast<float>(m_Position[2])});
}

void PhysicsKitController::SetPosition(const double position[3])
{
    for (int i = 0; i < 3; ++i)
    {
        if (!std::isfinite(position[i]))
            return;
    }
    for (int i = 0; i < 3; ++i)
        m_Position[i] = position[i];
    SyncActor();
}

void PhysicsKitController::GetPosition(double position[3]) const
{
    for (int i = 0; i < 3; ++i)
        position[i] = m_Position[i];
}

void PhysicsKitController::GetFilteredPosition(double position[3]) const
{
    for (int i = 0; i < 3; ++i)
        position[i] = m_Filtered[i];
}

void PhysicsKitController::SetRadius(float radius)
{
    if (!Finite(radius) || !(radius > 0.0f))
        return;
    m_Desc.radius = radius;
    PhysicsKitShape& shape = *m_Actor->GetShapes()[0];
    shape.m_Desc.radius = radius;
    btCollisionShape* fresh = NewCollisionShape(shape.m_Desc);
    std::swap(fresh, shape.m_Impl->shape);
    m_Actor->RebuildMassFrame();
    delete fresh;
}

void PhysicsKitController::SetHeight(float height)
{
    if (!Finite(height) || height < 0.0f)
        return;
    m_Desc.height = height;
    PhysicsKitShape& shape = *m_Actor->GetShapes()[0];
    shape.m_Desc.height = height;
    btCollisionShape* fresh = NewCollisionShape(shape.m_Desc);
    std::swap(fresh, shape.m_Impl->shape);
    m_Actor->RebuildMassFrame();
    delete fresh;
}

uint32_t PhysicsKitController::Move(const PhysicsKitVec3& displacement, uint32_t activeGroups, float minDistance,
                                    float /*sharpness*/)
{
    if (!Finite(displacement))
        return 0;
    const btVector3 d = ToBt(displacement);
    if (d.length() < minDistance)
        return 0;
    const btVector3 start(static_cast<float>(m_Position[0]), static_cast<float>(m_Position[1]),
                          static_cast<float>(m_Position[2]));
    if (!m_Collision)
    {
        for (int i = 0; i < 3; ++i)
            m_Position[i] += d[i];
        SyncActor();
        return 0;
    }
    // The swept volume is the capsule grown by the skin: what it touches stays a skin away.
    btCapsuleShape sweepShape(m_Desc.radius + m_Desc.skinWidth, m_Desc.height);
    // Every pose change of the kit updates its object's bounds at once, so the sweeps need no
    // refresh of the world's bounds here.
    PhysicsKitWorld& w = *m_Scene->m_World;
    const btVector3 side(d.x(), 0.0f, d.z());
    auto attempt = [&](float stepUp, MoveState& state) {
        state.controller = this;
        state.world = &w;
        state.sweepShape = &sweepShape;
        state.self = m_Actor->m_Impl->body;
        state.groups = activeGroups;
        state.slopeLimit = m_Desc.slopeLimit;
        state.stepTop = start.y() - sweepShape.getHalfHeight() - sweepShape.getRadius() + std::max(m_Desc.stepOffset, 0.0f);
        btVector3 position = start;
        const float up = std::max(d.y(), 0.0f) + stepUp;
        if (up > 0.0f)
            position = SlidePass(state, position, btVector3(0, up, 0), MovePass::Up);
        if (side.length2() > 0.0f)
            position = SlidePass(state, position, side, MovePass::Side);
        const float down = std::max(-d.y(), 0.0f) + stepUp;
        if (down > 0.0f)
            position = SlidePass(state, position, btVector3(0, -down, 0), MovePass::Down);
        return position;
    };
    // Steps are climbed by sideways moves that do not rise: a rising (jumping) capsule is not
    // pulled back to the ground by the step's down pass.
    const float stepUp = side.length2() > 0.0f && d.y() <= 0.0f ? std::max(m_Desc.stepOffset, 0.0f) : 0.0f;
    MoveState state;
    btVector3 position = attempt(stepUp, state);
    // A step may not carry the capsule onto a slope too steep to walk or an edge higher than the
    // step offset: then again without it.
    if (stepUp > 0.0f && state.landed && !state.landedWalkable && position.y() > start.y() + 1e-4f)
    {
        state = MoveState();
        position = attempt(0.0f, state);
    }
    for (int i = 0; i < 3; ++i)
        m_Position[i] = position[i];
    SyncActor();
    if (m_HitReportForKit != nullptr)
    {
        for (const PhysicsKitControllerHit& hit : state.hits)
            m_HitReportForKit->OnShapeHit(hit);
    }
    return state.flags;
}

// ---------------------------------------------------------------- joints

// The hinge is a six-axis constraint with the three linear axes and two angular ones locked; the
// free angular axis (x of both frames) is the hinge axis, with its limits, motor and spring.
struct PhysicsKitJoint::Impl
{
    btGeneric6DofSpring2Constraint* constraint = nullptr;
    btJointFeedback feedback;
    bool motorSuspended = false;
};

namespace
{
constexpr int kHingeAxis = 3; // angular x

btVector3 Orthogonal(const btVector3& axis)
{
    btVector3 a, b;
    btPlaneSpace1(axis, a, b);
    return a;
}

// The frame of a joint side in its actor's body frame (the centre-of-mass frame the library uses):
// x along the axis, y along the normal.
btTransform JointFrame(const PhysicsKitActor* actor, const PhysicsKitVec3& anchor, const PhysicsKitVec3& axis,
                       const PhysicsKitVec3& normal)
{
    btVector3 x = ToBt(axis);
    x = x.length2() > 1e-12f ? x.normalized() : btVector3(1, 0, 0);
    btVector3 y = ToBt(normal);
    y -= x * y.dot(x);
    y = y.length2() > 1e-12f ? y.normalized() : Orthogonal(x);
    const btVector3 z = x.cross(y);
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    btTransform frame(basis, ToBt(anchor));
    if (actor != nullptr && actor->m_Impl->body != nullptr)
        frame = actor->m_Impl->principalInverse * frame;
    return frame;
}

btRigidBody* BodyOf(const PhysicsKitActor* actor)
{
    return actor != nullptr ? actor->m_Impl->body : nullptr;
}

bool NonNegative(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

void ApplyHingeSettings(btGeneric6DofSpring2Constraint& c, const PhysicsKitRevoluteJointDesc& desc)
{
    for (int axis = 0; axis < 3; ++axis)
        c.setLimit(axis, 0.0f, 0.0f);
    c.setLimit(4, 0.0f, 0.0f);
    c.setLimit(5, 0.0f, 0.0f);
    if ((desc.flags & kPhysicsKitRevoluteLimitEnabled) != 0)
    {
        c.setLimit(kHingeAxis, desc.limit.low.value, desc.limit.high.value);
        // One bounce for the axis: the library keeps a single restitution per axis.
        c.setBounce(kHingeAxis, std::max(desc.limit.low.restitution, desc.limit.high.restitution));
    }
    else
    {
        c.setLimit(kHingeAxis, 1.0f, -1.0f); // lower above upper: free
        c.setBounce(kHingeAxis, 0.0f);
    }
    const bool motor = (desc.flags & kPhysicsKitRevoluteMotorEnabled) != 0;
    c.enableMotor(kHingeAxis, motor);
    c.setTargetVelocity(kHingeAxis, desc.motor.velTarget);
    c.setMaxMotorForce(kHingeAxis, desc.motor.maxForce);
    const bool spring = (desc.flags & kPhysicsKitRevoluteSpringEnabled) != 0;
    c.enableSpring(kHingeAxis, spring);
    c.setStiffness(kHingeAxis, desc.spring.spring);
    c.setDamping(kHingeAxis, desc.spring.damper);
    c.setEquilibriumPoint(kHingeAxis, desc.spring.targetValue);
    c.setBreakingImpulseThreshold(SIMD_INFINITY);
}
}

std::string PhysicsKitCheckJoint(const PhysicsKitRevoluteJointDesc& desc)
{
    if (desc.actor[0] == nullptr && desc.actor[1] == nullptr)
        return "actor: expected at least one actor, found none";
    if (desc.actor[0] == desc.actor[1])
        return "actor: expected two different actors, found the same one twice";
    for (const PhysicsKitActor* actor : desc.actor)
    {
        if (actor != nullptr && !actor->IsDynamic())
            return "actor: expected a dynamic actor or the world, found a static actor";
    }
    for (int i = 0; i < 2; ++i)
    {
        if (!Finite(desc.localAnchor[i]) || !Finite(desc.localAxis[i]) || !Finite(desc.localNormal[i]))
            return "local frame: expected finite anchors and axes";
    }
    if (!NonNegative(desc.spring.spring))
        return "spring: expected 0 or more, found " + std::to_string(desc.spring.spring);
    if (!NonNegative(desc.spring.damper))
        return "damper: expected 0 or more, found " + std::to_string(desc.spring.damper);
    if (!NonNegative(desc.motor.maxForce))
        return "motor force: expected 0 or more, found " + std::to_string(desc.motor.maxForce);
    if (!Finite(desc.motor.velTarget) || !Finite(desc.spring.targetValue))
        return "target: expected a finite value";
    for (const auto& [name, limit] : {std::pair{"minBounce", desc.limit.low}, std::pair{"maxBounce", desc.limit.high}})
    {
        if (!(limit.restitution >= 0.0f && limit.restitution <= 1.0f))
            return std::string(name) + ": expected 0 to 1, found " + std::to_string(limit.restitution);
        if (!Finite(limit.value))
            return "limit: expected a finite angle";
    }
    if (!(desc.maxForce > 0.0f))
        return "break force: expected more than 0, found " + std::to_string(desc.maxForce);
    if (!(desc.maxTorque > 0.0f))
        return "break torque: expected more than 0, found " + std::to_string(desc.maxTorque);
    return "";
}

PhysicsKitJoint::~PhysicsKitJoint()
{
    if (m_Impl != nullptr)
        delete m_Impl->constraint;
    delete m_Impl;
}

PhysicsKitJoint* PhysicsKitScene::CreateJoint(const PhysicsKitRevoluteJointDesc& desc)
{
    if (!PhysicsKitCheckJoint(desc).empty())
        return nullptr;
    for (const PhysicsKitActor* actor : desc.actor)
    {
        if (actor != nullptr && &actor->GetScene() != this)
            return nullptr;
    }
    PhysicsKitJoint* joint = new PhysicsKitJoint();
    joint->m_Scene = this;
    joint->m_Impl = new PhysicsKitJoint::Impl();
    if (!joint->LoadFromDesc(desc))
    {
        delete joint;
        return nullptr;
    }
    m_Joints.push_back(joint);
    return joint;
}

bool PhysicsKitJoint::LoadFromDesc(const PhysicsKitRevoluteJointDesc& desc)
{
    if (!PhysicsKitCheckJoint(desc).empty())
        return false;
    PhysicsKitWorld& w = *m_Scene->m_World;
    const bool sameBodies = m_Impl->constraint != nullptr && desc.actor[0] == m_Desc.actor[0] && desc.actor[1] == m_Desc.actor[1];
    const btTransform frameA = JointFrame(desc.actor[0], desc.localAnchor[0], desc.localAxis[0], desc.localNormal[0]);
    const btTransform frameB = JointFrame(desc.actor[1], desc.localAnchor[1], desc.localAxis[1], desc.localNormal[1]);
    if (sameBodies)
    {
        m_Impl->constraint->setFrames(frameA, frameB);
    }
    else
    {
        if (m_Impl->constraint != nullptr)
        {
            w.world->removeConstraint(m_Impl->constraint);
            delete m_Impl->constraint;
            m_Impl->constraint = nullptr;
        }
        btRigidBody* a = BodyOf(desc.actor[0]);
        btRigidBody* b = BodyOf(desc.actor[1]);
        btTransform fa = frameA, fb = frameB;
        // The library wants a body on side A; the world stands in as its fixed body.
        if (a == nullptr)
        {
            std::swap(a, b);
            std::swap(fa, fb);
        }
        if (b == nullptr)
            b = &btTypedConstraint::getFixedBody();
        m_Impl->constraint = new btGeneric6DofSpring2Constraint(*a, *b, fa, fb, RO_XYZ);
        m_Impl->constraint->setJointFeedback(&m_Impl->feedback);
        m_Impl->constraint->enableFeedback(true);
        w.world->addConstraint(m_Impl->constraint, true);
        a->activate(true);
    }
    ApplyHingeSettings(*m_Impl->constraint, desc);
    m_Desc = desc;
    m_State = kPhysicsKitJointSimulating;
    return true;
}

float PhysicsKitJoint::GetAngle() const
{
    if (m_Impl->constraint == nullptr)
        return 0.0f;
    m_Impl->constraint->calculateTransforms();
    return m_Impl->constraint->getAngle(0);
}

float PhysicsKitJoint::GetVelocity() const
{
    if (m_Impl->constraint == nullptr)
        return 0.0f;
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    c.calculateTransforms();
    const btVector3 axis = c.getAxis(0);
    return (c.getRigidBodyA().getAngularVelocity() - c.getRigidBodyB().getAngularVelocity()).dot(axis);
}

void PhysicsKitScene::ReleaseJoint(PhysicsKitJoint* joint)
{
    auto it = std::find(m_Joints.begin(), m_Joints.end(), joint);
    if (it == m_Joints.end())
        return;
    m_Joints.erase(it);
    if (joint->m_Impl->constraint != nullptr)
    {
        m_World->world->removeConstraint(joint->m_Impl->constraint);
        joint->m_Impl->constraint->getRigidBodyA().activate(true);
        joint->m_Impl->constraint->getRigidBodyB().activate(true);
    }
    delete joint;
}

void PhysicsKitWorld::PrepareJoints()
{
    for (PhysicsKitJoint* joint : scene->m_Joints)
    {
        const PhysicsKitRevoluteJointDesc& desc = joint->m_Desc;
        if (joint->m_Impl->constraint == nullptr || (desc.flags & kPhysicsKitRevoluteMotorEnabled) == 0 || desc.motor.freeSpin == 0)
            continue;
        // A free-spinning motor drives up to its target but never brakes a faster spin.
        const float velocity = joint->GetVelocity();
        const float target = desc.motor.velTarget;
        const bool faster = (target >= 0.0f && velocity > target) || (target < 0.0f && velocity < target);
        joint->m_Impl->constraint->enableMotor(kHingeAxis, !faster);
    }
}

void PhysicsKitWorld::CheckJointBreaks()
{
    std::vector<std::pair<PhysicsKitJoint*, float>> broken;
    for (PhysicsKitJoint* joint : scene->m_Joints)
    {
        if (joint->m_State != kPhysicsKitJointSimulating || joint->m_Impl->constraint == nullptr)
            continue;
        const btJointFeedback& feedback = joint->m_Impl->feedback;
        const float force = feedback.m_appliedForceBodyA.length();
        const float torque = feedback.m_appliedTorqueBodyA.length();
        if (force > joint->m_Desc.maxForce)
            broken.emplace_back(joint, force);
        else if (torque > joint->m_Desc.maxTorque)
            broken.emplace_back(joint, torque);
    }
    for (auto [joint, impulse] : broken)
    {
        joint->m_Impl->constraint->setEnabled(false);
        joint->m_State = kPhysicsKitJointBroken;
        if (scene->m_JointBreakReport != nullptr)
            scene->m_JointBreakReport->OnJointBreak(impulse, *joint);
        scene->ReleaseJoint(joint);
    }
}

void PhysicsKitJoint::Detach(const PhysicsKitActor& actor)
{
    if (m_Desc.actor[0] != &actor && m_Desc.actor[1] != &actor)
        return;
    if (m_Impl->constraint != nullptr)
    {
        m_Scene->m_World->world->removeConstraint(m_Impl->constraint);
        delete m_Impl->constraint;
        m_Impl->constraint = nullptr;
    }
    for (PhysicsKitActor*& side : m_Desc.actor)
    {
        if (side == &actor)
            side = nullptr;
    }
    m_State = kPhysicsKitJointUnbound;
}
