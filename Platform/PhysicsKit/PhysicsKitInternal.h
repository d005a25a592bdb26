#pragma once
// The physics kit's internals, shared by its sources (the scene and its step, the reports, the
// queries, actors and shapes, character controllers, joints); only they include this.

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

namespace PhysicsKitInternal
{
inline PhysicsKitSDK* gSDK = nullptr;
inline bool gCreateFailsForTests = false;
inline PhysicsKitHooks gHooks;
inline btDefaultCollisionConfiguration* gCollisionConfiguration = nullptr;
inline uint64_t gNextSerial = 1;

inline void* KitAllocate(size_t size, int alignment)
{
    return gHooks.allocate(size, std::max<size_t>(16, static_cast<size_t>(alignment)));
}
inline void* KitAllocateUnaligned(size_t size)
{
    return gHooks.allocate(size, 16);
}
inline void KitFree(void* block)
{
    if (block != nullptr)
        gHooks.deallocate(block);
}

inline btVector3 ToBt(const PhysicsKitVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline PhysicsKitVec3 FromBt(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const PhysicsKitQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline PhysicsKitQuat FromBt(const btQuaternion& q)
{
    return {q.x(), q.y(), q.z(), q.w()};
}
inline btTransform ToBt(const PhysicsKitPose& pose)
{
    btQuaternion rotation = ToBt(pose.rotation);
    if (rotation.length2() < 1e-12f)
        rotation = btQuaternion::getIdentity();
    return btTransform(rotation.normalized(), ToBt(pose.position));
}
inline PhysicsKitPose FromBt(const btTransform& t)
{
    return {FromBt(t.getRotation()), FromBt(t.getOrigin())};
}

inline bool Finite(float v)
{
    return std::isfinite(v);
}
inline bool Finite(const PhysicsKitVec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
inline bool Finite(const PhysicsKitQuat& q)
{
    return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}

inline float ShapeVolume(const PhysicsKitShapeDesc& desc)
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

inline btCollisionShape* NewCollisionShape(const PhysicsKitShapeDesc& desc)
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
inline btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getFriction() + b->getFriction()) * 0.5f;
}
inline btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b)
{
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

// Whether a compound child's frame is the body's own (a shape without offset at the centre of mass).
inline bool IsBodyFrame(const btTransform& t)
{
    const float kTolerance = 1e-6f;
    const btQuaternion rotation = t.getRotation();
    return t.getOrigin().length2() <= kTolerance * kTolerance && std::fabs(rotation.x()) <= kTolerance &&
           std::fabs(rotation.y()) <= kTolerance && std::fabs(rotation.z()) <= kTolerance;
}

// A body whose one shape is its collision shape (not a compound).
inline bool IsBareBody(const btCollisionObject* object)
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
inline void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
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
} // namespace PhysicsKitInternal

// The kit's own sources share these helpers; no other file includes this header.
using namespace PhysicsKitInternal;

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

namespace PhysicsKitInternal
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
} // namespace PhysicsKitInternal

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

