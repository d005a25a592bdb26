/*
 * Builds and maintains hinge joints on Bullet's six-axis spring constraint. A descriptor is
 * checked, turned into one frame per side and a constraint, and then its limits, motor and spring
 * are written onto that constraint. Joints live in their scene's list, and release takes the
 * constraint out of the world before the joint is destroyed. One pass over the list switches
 * free-spinning motors, another compares the reported load with the break limits. A detached joint
 * stays in the list with a null constraint, which code walking the list has to allow for.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// ---------------------------------------------------------------- joints

// The hinge is a six-axis constraint with the three linear axes and two angular ones locked; the
// free angular axis (x of both frames) is the hinge axis, with its limits, motor and spring.
struct PhysicsKitJoint::Impl
{
    btGeneric6DofSpring2Constraint* constraint = nullptr;
    // The constraint writes here through a raw pointer, so this must outlive it; the joint's
    // destructor deletes the constraint first.
    btJointFeedback feedback;
    bool motorSuspended = false;
};

namespace
{
// Limits, motors and springs count the angular axes from 3, whereas getAngle and getAxis count
// them from 0.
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
    // Removes the part of the normal that runs along the axis. Axis (0, 0, 2) and normal (1, 0, 1)
    // give x = (0, 0, 1), y = (1, 0, 0) and z = (0, 1, 0). A normal parallel to the axis leaves
    // nothing, so an arbitrary perpendicular replaces it.
    y -= x * y.dot(x);
    y = y.length2() > 1e-12f ? y.normalized() : Orthogonal(x);
    const btVector3 z = x.cross(y);
    btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    btTransform frame(basis, ToBt(anchor));
    // Without an actor the frame stays in world coordinates, which is what the fixed body on that
    // side needs.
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
    // Equal lower and upper limits lock an axis. Settings are written whether enabled or not,
    // since a reused constraint still carries those of the previous descriptor.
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
    // The library is kept from breaking the joint itself; CheckJointBreaks applies the
    // descriptor's force and torque limits instead.
    c.setBreakingImpulseThreshold(SIMD_INFINITY);
}
}

// Returns an empty string for a usable descriptor, otherwise the first problem found; CreateJoint
// and LoadFromDesc refuse a descriptor that gets a message.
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
        // A negated range test also refuses NaN, for which these comparisons are false.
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

// The constraint is freed but not taken out of the world here, so it must have been removed
// before, as ReleaseJoint does.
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
    // LoadFromDesc reads m_Scene and m_Impl, so both are set by now. It can return false only
    // before it builds a constraint, so a failed joint leaves nothing behind in the world.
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
            // The check guarantees at least one actor, so an empty side A means it is on side B.
            // The frames swap along with the bodies so that each stays with its own.
            std::swap(a, b);
            std::swap(fa, fb);
        }
        if (b == nullptr)
            b = &btTypedConstraint::getFixedBody();
        m_Impl->constraint = new btGeneric6DofSpring2Constraint(*a, *b, fa, fb, RO_XYZ);
        m_Impl->constraint->setJointFeedback(&m_Impl->feedback);
        m_Impl->constraint->enableFeedback(true);
        // Passing true stops the two joined bodies from colliding with each other.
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
    // Recomputes the angles from the bodies' current transforms; without it the value could date
    // from an earlier calculation.
    m_Impl->constraint->calculateTransforms();
    return m_Impl->constraint->getAngle(0);
}

float PhysicsKitJoint::GetVelocity() const
{
    if (m_Impl->constraint == nullptr)
        return 0.0f;
    btGeneric6DofSpring2Constraint& c = *m_Impl->constraint;
    c.calculateTransforms();
    // The spin of A relative to B along the hinge: 5 rad/s against 2 rad/s on that axis gives 3.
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
        // Sleeping bodies would not react to the loss of the joint, so both are woken while the
        // constraint can still name them.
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
        // With target 10, a velocity of 12 switches the motor off and 8 switches it back on; with
        // target -10, a velocity of -12 switches it off.
        const float target = desc.motor.velTarget;
        const bool faster = (target >= 0.0f && velocity > target) || (target < 0.0f && velocity < target);
        joint->m_Impl->constraint->enableMotor(kHingeAxis, !faster);
    }
}

void PhysicsKitWorld::CheckJointBreaks()
{
    // Breaks are collected first because ReleaseJoint erases from m_Joints, which would invalidate
    // a loop over it.
    std::vector<std::pair<PhysicsKitJoint*, float>> broken;
    for (PhysicsKitJoint* joint : scene->m_Joints)
    {
        if (joint->m_State != kPhysicsKitJointSimulating || joint->m_Impl->constraint == nullptr)
            continue;
        const btJointFeedback& feedback = joint->m_Impl->feedback;
        const float force = feedback.m_appliedForceBodyA.length();
        const float torque = feedback.m_appliedTorqueBodyA.length();
        // Torque counts only when the force holds. With limits of 100 and 50, a force of 80 and a
        // torque of 60 break the joint, and 60 is the value reported.
        if (force > joint->m_Desc.maxForce)
            broken.emplace_back(joint, force);
        else if (torque > joint->m_Desc.maxTorque)
            broken.emplace_back(joint, torque);
    }
    for (auto [joint, impulse] : broken)
    {
        joint->m_Impl->constraint->setEnabled(false);
        // Set before the report, which therefore sees a joint that still exists but already reads
        // as broken.
        joint->m_State = kPhysicsKitJointBroken;
        if (scene->m_JointBreakReport != nullptr)
            scene->m_JointBreakReport->OnJointBreak(impulse, *joint);
        scene->ReleaseJoint(joint);
    }
}

// The constraint refers to the actor's body, so this has to run while that body still exists. The
// joint survives with its other side intact, and LoadFromDesc can bind it again because a null
// constraint makes it build a new one.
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
