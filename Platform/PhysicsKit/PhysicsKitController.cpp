#include "Platform/PhysicsKit/PhysicsKitInternal.h"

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

