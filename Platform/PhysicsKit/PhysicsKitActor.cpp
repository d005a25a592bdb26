/*
 * Wraps Bullet rigid bodies and collision objects behind an actor and its shapes. Solid shapes of
 * a dynamic actor share the one body through RebuildMassFrame, while triggers and shapes of static
 * actors each get a collision object of their own, which has to be moved along with the actor. The
 * body stands at the centre of mass, so actor poses are multiplied by the principal frame on the
 * way in and by its inverse on the way out. Changes to solid shapes therefore end in a rebuild,
 * and an old collision shape may be deleted only after it.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// ---------------------------------------------------------------- actor

// The actor's block holds its Impl too; ReleaseActor ends both.
PhysicsKitActor::~PhysicsKitActor() = default;

// Returns null for an invalid descriptor or a triangle mesh on a dynamic actor that is not
// kinematic. Otherwise the shape is registered under its serial, then either gets its own
// collision object or joins the body through a rebuild.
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
    // Groups become bits of a 32-bit mask (1u << group), so the number must stay within 0 to 31;
    // 35 is stored as 3.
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
        // info.shape is set just for a shape with its own object. The controller sweep relies on
        // this: with a null info.shape it tests the actor's whole groupMask instead of one shape's
        // group.
        shape->m_Impl->info.shape = shape;
        object->setUserPointer(&shape->m_Impl->info);
        // A trigger on a dynamic actor is not marked static, because it travels with the body.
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
        // The object sits at the shape's own place, so the principal frame plays no part here. The
        // pose must be set before the object is added, since the broadphase entry is made from its
        // bounds at that moment.
        object->setWorldTransform(ToBt(GetGlobalPose()) * ToBt(desc.localPose));
        w.world->addCollisionObject(object);
    }
    else
    {
        // The rebuild adds the shape to the body and gives it its childIndex. Mass, inertia and
        // centre of mass stay as they are until UpdateMassFromShapes runs.
        RebuildMassFrame();
    }
    return shape;
}

void PhysicsKitActor::ReleaseShape(PhysicsKitShape& shape)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    // A shape that belongs to another actor is left alone.
    if (it == m_Shapes.end())
        return;
    PhysicsKitWorld& w = *m_Scene->m_World;
    // The shape leaves the list before the rebuild below, which would otherwise put it back into
    // the body.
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
    // The destructor frees the collision shape, so this comes last, when neither a collision
    // object nor the body refers to it.
    delete &shape;
}

// Rebuilds the body's compound from its solid shapes around the current principal frame.
void PhysicsKitActor::RebuildMassFrame()
{
    Impl& impl = *m_Impl;
    if (impl.body == nullptr)
        return;
    PhysicsKitWorld& w = *m_Scene->m_World;
    // The body's transform is actorPose * principal; multiplying by the inverse recovers the
    // actor's pose. Callers that change the principal frame must therefore set the matching body
    // transform before they rebuild.
    const btTransform actorPose = impl.body->getWorldTransform() * impl.principalInverse;
    btCompoundShape* compound = new btCompoundShape();
    const btTransform toPrincipal = impl.principalInverse;
    PhysicsKitShape* only = nullptr; // the one solid shape, while there is just one
    int solid = 0;
    impl.groupMask = 0;
    int child = 0;
    // Material 0 serves a body without solid shapes.
    float friction = m_Scene->GetMaterial(0).dynamicFriction;
    float restitution = m_Scene->GetMaterial(0).restitution;
    bool continuous = false;
    float smallest = 1e30f;
    for (PhysicsKitShape* shape : m_Shapes)
    {
        if (shape->IsTrigger())
            continue;
        // A body has one friction and one restitution, so the first solid shape in the list
        // decides for the whole body.
        if (child == 0)
        {
            const PhysicsKitMaterial material = m_Scene->GetMaterial(shape->GetMaterialIndex());
            friction = material.dynamicFriction;
            restitution = material.restitution;
        }
        // Children are placed relative to the centre of mass: with an unrotated principal frame at
        // (0,1,0), a shape at local (0,3,0) becomes a child at (0,2,0).
        compound->addChildShape(toPrincipal * ToBt(shape->GetLocalPose()), shape->m_Impl->shape);
        // The index counts solid shapes only, matching the order of the compound's children; with
        // a trigger between two solids they still get 0 and 1.
        shape->m_Impl->childIndex = child++;
        only = solid++ == 0 ? shape : nullptr;
        impl.groupMask |= 1u << shape->GetGroup();
        // One shape with continuous collision turns it on for the whole body, but the size used
        // below is the smallest of all its solid shapes.
        continuous = continuous || shape->m_Desc.continuousCollision;
        const PhysicsKitShapeDesc& d = shape->m_Desc;
        // The size is roughly the shape's half thickness: the smallest half extent, the radius, or
        // half the cube root of the volume. A convex shape of volume 8 gives 1; the floor of 1e-6
        // keeps a flat one at 0.005.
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
        // A Bullet compound does not own its children, so deleting it leaves the shape's collision
        // shape intact for the body to use.
        delete compound;
        compound = nullptr;
        impl.body->setCollisionShape(only->m_Impl->shape);
    }
    else
    {
        impl.body->setCollisionShape(compound);
    }
    // The previous compound goes only now that the body points at its new shape.
    delete impl.compound;
    impl.compound = compound;
    impl.body->setFriction(friction);
    impl.body->setRestitution(restitution);
    if (continuous && smallest < 1e30f)
    {
        // Continuous collision starts when the body moves farther than this in one step: with a
        // smallest size of 0.2, beyond 0.1.
        impl.body->setCcdMotionThreshold(smallest * 0.5f);
        impl.body->setCcdSweptSphereRadius(smallest * 0.5f);
    }
    else
    {
        // A threshold of zero switches Bullet's continuous collision off for the body.
        impl.body->setCcdMotionThreshold(0.0f);
    }
    // The actor stays where it was. The interpolation transform gets the same pose, so no velocity
    // is derived from the rebuild.
    const btTransform world = actorPose * impl.principal;
    impl.body->setWorldTransform(world);
    impl.body->setInterpolationWorldTransform(world);
    if (inWorld)
    {
        w.world->addRigidBody(impl.body);
        // Adding a body can give it the world's gravity again, so a body without gravity has it
        // cleared after the add.
        if ((m_BodyFlags & kPhysicsKitGravityOff) != 0)
            impl.body->setGravity(btVector3(0, 0, 0));
    }
}

// Shares the total mass among the solid shapes by volume, lets Bullet work out the common centre
// of mass and principal axes, then moves the body's frame there without moving the actor. Triggers
// carry no mass.
void PhysicsKitActor::UpdateMassFromShapes(float totalMass)
{
    Impl& impl = *m_Impl;
    if (impl.body == nullptr)
        return;
    // The actor's pose has to be read with the old principal frame, before SetPrincipal replaces
    // it.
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
    // Without solid shapes the body keeps this unit inertia and a frame equal to the actor's.
    btVector3 inertia(1, 1, 1);
    btTransform principal = btTransform::getIdentity();
    if (solid > 0)
    {
        for (PhysicsKitShape* shape : m_Shapes)
        {
            if (shape->IsTrigger())
                continue;
            local.addChildShape(ToBt(shape->GetLocalPose()), shape->m_Impl->shape);
            // With volumes 1 and 3 and a total mass of 8 the shapes weigh 2 and 6. If the volumes
            // add up to zero, each gets an equal share, which avoids a division by zero.
            masses.push_back(volume > 0.0f ? totalMass * ShapeVolume(shape->m_Desc) / volume : totalMass / solid);
        }
        local.calculatePrincipalAxisTransform(masses.size() > 0 ? &masses[0] : nullptr, principal, inertia);
        for (int axis = 0; axis < 3; ++axis)
        {
            // Written as !(x > 0) so that NaN is caught along with zero and negative values.
            // Bullet stores the inverse and takes an inertia of zero as no rotation about that
            // axis.
            if (!(inertia[axis] > 0.0f) || !std::isfinite(inertia[axis]))
                inertia[axis] = 1e-6f;
        }
    }
    impl.SetPrincipal(principal);
    impl.mass = totalMass;
    impl.inertia = inertia;
    // This must precede RebuildMassFrame, which derives the actor's pose from the body's transform
    // and the new principal frame.
    impl.body->setWorldTransform(actorPose * principal);
    impl.body->setInterpolationWorldTransform(actorPose * principal);
    RebuildMassFrame();
    SetBodyFlag(m_BodyFlags & kPhysicsKitKinematic, (m_BodyFlags & kPhysicsKitKinematic) != 0);
    // A kinematic body keeps a mass of zero inside Bullet; the values stored above are applied
    // when SetBodyFlag makes it dynamic again.
    if ((m_BodyFlags & kPhysicsKitKinematic) == 0)
    {
        impl.body->setMassProps(impl.mass, impl.inertia);
        impl.body->updateInertiaTensor();
    }
}

// Carries the shapes with their own objects to the actor's current pose and refreshes their bounds
// at once. Solid shapes of a body need nothing here, as they move with it.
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

// Places the actor at once, without deriving a velocity from the jump; MoveGlobalPose is the
// variant that does. A pose with a non-finite number is ignored whole.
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
    // Runs after the new pose is stored, because it reads that pose back through GetGlobalPose.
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

// Turns the actor about its own origin, so a centre of mass away from the origin swings around it.
void PhysicsKitActor::SetGlobalOrientation(const PhysicsKitQuat& rotation)
{
    PhysicsKitPose pose = GetGlobalPose();
    pose.rotation = rotation;
    SetGlobalPose(pose);
}

// Sets only the body's target transform; bounds and the objects of separate shapes are not touched
// here. Static actors ignore the call.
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
    // Setting a zero velocity does not wake a sleeping body.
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

// Static and kinematic actors and non-finite forces are ignored, and an unknown mode returns
// before the wake-up. The smooth modes only add to a stored sum and mark the world as having sums
// pending.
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
    // Added straight to the velocity, whatever the mass; the linear factor keeps frozen axes
    // still.
    case kPhysicsKitVelocityChange: body->setLinearVelocity(body->getLinearVelocity() + f * body->getLinearFactor()); break;
    case kPhysicsKitSmoothImpulse:
        m_Impl->smoothForce += f;
        m_Scene->m_World->smoothForcesPending = true;
        break;
    case kPhysicsKitSmoothVelocityChange:
        // Stored as an impulse so both smooth modes share one sum: a change of (0,3,0) on a mass
        // of 2 adds (0,6,0).
        m_Impl->smoothForce += f * m_Impl->mass;
        m_Scene->m_World->smoothForcesPending = true;
        break;
    // Bullet divides a force by the mass, so multiplying first leaves the requested acceleration.
    case kPhysicsKitAcceleration: body->applyCentralForce(f * m_Impl->mass); break;
    default: return;
    }
    if (wakeUp)
        body->activate(true);
}

void PhysicsKitActor::AddLocalForce(const PhysicsKitVec3& force, int32_t mode, bool wakeUp)
{
    // The quaternion is normalized so the rotation does not change the force's length. AddForce
    // then does the checks.
    AddForce(FromBt(quatRotate(ToBt(GetGlobalPose().rotation).normalized(), ToBt(force))), mode, wakeUp);
}

void PhysicsKitActor::AddTorque(const PhysicsKitVec3& torque, int32_t mode, bool wakeUp)
{
    btRigidBody* body = m_Impl->body;
    if (body == nullptr || !Finite(torque) || (m_BodyFlags & kPhysicsKitKinematic) != 0)
        return;
    const btVector3 t = ToBt(torque);
    // Bullet keeps the inverse inertia in world axes. Inverting it back gives the tensor that
    // turns an angular acceleration or velocity change into a torque or angular impulse, as the
    // mass does in AddForce.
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
    // Taken from the stored value, since Bullet's own mass is zero while the body is kinematic.
    return m_Impl->body != nullptr ? m_Impl->mass : 0.0f;
}

// The inertia is not scaled with the mass. On a kinematic body the value is just stored, for
// SetBodyFlag to apply later.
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
    // Goes through SetMass with the mass unchanged, so the kinematic rule is applied there.
    SetMass(m_Impl->mass);
}

PhysicsKitVec3 PhysicsKitActor::GetCenterOfMassLocal() const
{
    return FromBt(m_Impl->principal.getOrigin());
}

// Moves the centre of mass while the actor stays put: with an unrotated actor at (0,2,0), an
// offset of (0,-0.5,0) puts the body at (0,1.5,0). The frame's rotation is reset to the actor's
// axes, and the stored inertia values are then taken along those.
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
    // Bullet sets both dampings in one call, so the other one is passed back unchanged.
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

// The flag may combine several bits; each block below handles its own. Static actors and an empty
// mask change nothing.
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
            // This Bullet flag keeps the world from handing its gravity to the body when the body
            // is added or the world's gravity changes.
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
        // The factors are worked out from all the stored flags, not just the changed ones: with X
        // already frozen, freezing Y gives (0,0,1).
        const uint32_t f = m_BodyFlags;
        body->setLinearFactor(btVector3((f & kPhysicsKitFreezePositionX) ? 0 : 1, (f & kPhysicsKitFreezePositionY) ? 0 : 1,
                                        (f & kPhysicsKitFreezePositionZ) ? 0 : 1));
        body->setAngularFactor(btVector3((f & kPhysicsKitFreezeRotationX) ? 0 : 1, (f & kPhysicsKitFreezeRotationY) ? 0 : 1,
                                         (f & kPhysicsKitFreezeRotationZ) ? 0 : 1));
    }
    // The XOR lets only a real change through, so repeating the current state does not take the
    // body out of the world.
    if ((flag & kPhysicsKitKinematic) != 0 && ((before ^ m_BodyFlags) & kPhysicsKitKinematic) != 0)
    {
        // Bullet chooses a body's collision filter when it is added, from whether it is static or
        // kinematic, so the switch happens outside the world.
        w.world->removeRigidBody(body);
        if (on)
        {
            body->setMassProps(0.0f, btVector3(0, 0, 0));
            // Must follow setMassProps: a mass of zero makes Bullet mark the body static, and that
            // mark is cleared here in favour of the kinematic one.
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
            // The forced call is needed because setActivationState does not leave
            // DISABLE_DEACTIVATION, which the kinematic branch set.
            body->forceActivationState(ACTIVE_TAG);
            body->setDeactivationTime(0.0f);
        }
        w.world->addRigidBody(body);
        if ((m_BodyFlags & kPhysicsKitGravityOff) != 0)
            body->setGravity(btVector3(0, 0, 0));
    }
}

// The count travels in user index 2 of the body and of each separate object; shapes that get an
// object later read it from the actor.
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
    // Kinematic bodies are left out, as they are kept permanently active.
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
    // Mass and inertia come from the stored values, so a kinematic actor saves its real ones and
    // not Bullet's zeros. A static actor leaves the descriptor as it was.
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
    // The separate collision object is not freed here; it must already be out of the world and
    // deleted, as ReleaseShape does.
    delete m_Impl->shape;
    delete m_Impl;
}

void PhysicsKitShape::SetFlag(uint32_t flag, bool on)
{
    const bool wasTrigger = IsTrigger();
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
    // Other flags are just stored in the descriptor; only a change of the trigger state alters the
    // collision setup.
    if (wasTrigger == IsTrigger())
        return;
    // A shape that turns trigger or solid moves between the body's compound and an object of its own.
    PhysicsKitActor& actor = *m_Actor;
    PhysicsKitWorld& w = *actor.m_Scene->m_World;
    // Shapes of a static actor have their own object either way, so only its contact response
    // changes.
    if (!actor.IsDynamic())
    {
        int flags = btCollisionObject::CF_STATIC_OBJECT | (IsTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0);
        m_Impl->object->setCollisionFlags(flags);
        w.Refilter(m_Impl->object);
        return;
    }
    if (IsTrigger())
    {
        // The shape is no longer a child of the body. The body may still hold its collision shape
        // until the rebuild at the end.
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
        // With no object of its own the shape is found through the body again, so its own info no
        // longer names it.
        m_Impl->info.shape = nullptr;
        --w.dynamicShapeObjects;
    }
    // Reads the new trigger state of each shape, so it either drops this one from the body or
    // takes it in.
    actor.RebuildMassFrame();
}

void PhysicsKitShape::SetGroup(uint16_t group)
{
    m_Desc.group = group & 31;
    PhysicsKitWorld& w = *m_Actor->m_Scene->m_World;
    // A solid shape on a body has no filter of its own; its group counts through the body's
    // groupMask, which the rebuild recomputes.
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
        // The body takes its material from its first solid shape, so the rebuild decides whether
        // this change shows.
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
        // The object's existing pairs hold algorithms made for the old shape, so they are dropped
        // before that shape is deleted.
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
    // A body may use the old shape directly or through its compound, so it is rebuilt before the
    // delete below.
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
        // The child's place in the compound changes, and a lone convex shape that moves off the
        // body's frame, or onto it, switches between compound and direct use.
        m_Actor->RebuildMassFrame();
    }
}

void PhysicsKitShape::SetGlobalPose(const PhysicsKitPose& pose)
{
    if (!Finite(pose.position) || !Finite(pose.rotation))
        return;
    // The actor moves so that this shape lands on the pose.
    const btTransform actorPose = ToBt(pose) * ToBt(m_Desc.localPose).inverse();
    // The actor's other shapes move along. With a local position of (0,1,0) and no rotation, a
    // target of (5,1,0) puts the actor at (5,0,0).
    m_Actor->SetGlobalPose(FromBt(actorPose));
}

PhysicsKitPose PhysicsKitShape::GetGlobalPose() const
{
    return FromBt(ToBt(m_Actor->GetGlobalPose()) * ToBt(m_Desc.localPose));
}

void PhysicsKitShape::GetWorldBounds(PhysicsKitVec3& min, PhysicsKitVec3& max) const
{
    btVector3 a, b;
    // Computed from the current pose on each call, not read from the broadphase, so a solid shape
    // gets its own box and not the whole body's.
    m_Impl->shape->getAabb(ToBt(GetGlobalPose()), a, b);
    min = FromBt(a);
    max = FromBt(b);
}

