/*
 * Keeps a kit joint in step with a component's serialized settings. HingeJoint::Create gathers a
 * descriptor in stages: the state saved from a live joint, then the settings from BuildDesc, then
 * actors, break limits and frames from FinalizeCreate. It then updates the live joint or makes a
 * new one. The m_Joint pointer decides between the two, and clearing it also forces the frames to
 * be worked out again. SetAxis and SetAnchor change a live joint directly, while other settings
 * wait for the next Create.
 */
#include "Runtime/Dynamics/HingeJoint.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int32_t kSettingFieldFlag = 0x800;
constexpr float kPi = 3.1415927f;

// 90 degrees gives 90 / 360 * 2 * pi, about 1.5708.
float Radians(float degrees)
{
    return degrees / 360.0f * 2.0f * kPi;
}

// Infinity, the default for both break limits, becomes the largest finite float; other values pass
// unchanged.
float KitBreakValue(float value)
{
    return value == INFINITY ? FLT_MAX : value;
}

Transform* TransformOf(Zentro::GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)) : nullptr;
}

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Expects a unit axis. The helper vector is x unless the axis lies close to x, since crossing
// near-parallel vectors gives almost zero length and the division would blow up. For (1, 0, 0) the
// helper is y and the result is (0, 0, 1).
Vector3f AnyPerpendicular(const Vector3f& axis)
{
    const Vector3f other = std::fabs(axis.x) < 0.9f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
    const Vector3f p = Cross(axis, other);
    return p * (1.0f / Length(p));
}
}

namespace Zentro
{
Joint::Joint(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_BreakForce(INFINITY), m_BreakTorque(INFINITY)
{
}

// Harmless after Deactivate or WillDestroyComponent, because ReleaseKitJoint returns at once when
// the pointer is already null.
Joint::~Joint()
{
    ReleaseKitJoint();
}

void Joint::RegisterClassInfo()
{
    // Registered without a producer because the class has pure virtual methods and cannot be
    // instantiated.
    Object::AddClassInfo(kClassID, Component::kClassID, "Joint", static_cast<int32_t>(sizeof(Joint)), nullptr, true);
}

// Split from the tail so that a derived joint can place its own fields between the two, as
// HingeJoint::Transfer does. Moving a field between the halves changes the serialized order.
template <class TransferFunction>
void Joint::TransferJointHead(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kSettingFieldFlag);
    transfer.Transfer(m_Anchor, "m_Anchor", kSettingFieldFlag);
    transfer.Transfer(m_Axis, "m_Axis", kSettingFieldFlag);
}

template <class TransferFunction>
void Joint::TransferJointTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

template <class TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    TransferJointHead(transfer);
    TransferJointTail(transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(Joint)

void Joint::OnLoadedOrCreated(int32_t mode)
{
    Component::OnLoadedOrCreated(mode);
    // A load may change any field, so an active joint goes through Create again, and an inactive
    // one must not keep a kit joint.
    if (IsGameObjectActive())
        Create();
    else
        ReleaseKitJoint();
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    Rigidbody* own = GetOwnRigidbody();
    // A joint cannot bind a body to itself. Clearing the reference makes it a joint to the world.
    if (own != nullptr && m_ConnectedBody.GetInstanceID() == own->GetInstanceID())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Component::Reset();
    m_Anchor = Vector3f();
    AABB bounds = AABB::zero;
    // Puts the anchor at the top of the bounds: centre y 0.5 and extent y 1 give (0, 1.5, 0).
    // Without bounds it stays at the origin.
    if (GameObject* gameObject = GetGameObject(); gameObject != nullptr && GetGameObjectBounds(*gameObject, bounds))
        m_Anchor = Vector3f(0.0f, bounds.GetCenter().y + bounds.GetExtent().y, 0.0f);
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::Deactivate(int32_t /*mode*/)
{
    ReleaseKitJoint();
}

void Joint::WillDestroyComponent()
{
    ReleaseKitJoint();
}

// The pointer is cleared even when the scene is gone, so no later call can reach a dead kit joint.
void Joint::ReleaseKitJoint()
{
    if (m_Joint == nullptr)
        return;
    if (PhysicsKitScene* scene = GetPhysicsScene())
        scene->ReleaseJoint(m_Joint);
    m_Joint = nullptr;
}

Rigidbody* Joint::GetOwnRigidbody() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->FindComponentOfClass(Rigidbody::kClassID)) : nullptr;
}

// Yields a world-space anchor, a hinge axis and a normal at right angles to it. The normal comes
// from crossing the negated anchor with the axis: anchor (0, 1, 0) and axis (1, 0, 0) give (0, 0,
// 1). Without a transform the local values are returned as they are.
void Joint::CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Vector3f localAxis = m_Axis;
    // This tests the squared length, so axes shorter than about 0.003 fall back to x.
    if (Dot(localAxis, localAxis) < 0.00001f)
        localAxis = Vector3f(1.0f, 0.0f, 0.0f);
    Transform* transform = TransformOf(GetGameObject());
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
    Vector3f localNormal = Cross(-m_Anchor, localAxis);
    const float axisLength = Length(localAxis);
    localAxis = axisLength > 0.00001f ? localAxis * (1.0f / axisLength) : Vector3f(1.0f, 0.0f, 0.0f);
    // Takes out any part along the axis that rounding left, so that the pair stays perpendicular.
    localNormal = localNormal - localAxis * Dot(localNormal, localAxis);
    const float normalLength = Length(localNormal);
    // An anchor at the origin or on the axis line makes the cross product vanish, so any
    // perpendicular serves.
    localNormal = normalLength >= 0.00001f ? localNormal * (1.0f / normalLength) : AnyPerpendicular(localAxis);
    axis = transform != nullptr ? transform->TransformDirection(localAxis) : localAxis;
    normal = transform != nullptr ? transform->TransformDirection(localNormal) : localNormal;
}

// Expresses one world-space hinge in both bodies' frames, index 0 for the own body and 1 for the
// other. Parts not selected keep what the descriptor already holds.
void Joint::SetupAxes(PhysicsKitRevoluteJointDesc& desc, int32_t selection) const
{
    Vector3f anchor, axis, normal;
    CalculateGlobalHingeSpace(anchor, axis, normal);
    Transform* own = TransformOf(GetGameObject());
    // An inactive connected body leaves the joint on the world, so its frames are the world's too.
    Rigidbody* connected = m_ConnectedBody;
    Transform* other = connected != nullptr && connected->IsGameObjectActive() ? TransformOf(connected->GetGameObject()) : nullptr;
    if (own == nullptr)
        return;
    if ((selection & 2) != 0)
    {
        // The anchor is taken as an offset from the body's position: an unrotated body at x 3 with
        // the anchor at x 5 gets 2 along x. Without another body the world anchor itself is the
        // second value.
        desc.localAnchor[0] = ToKit(own->InverseTransformDirection(anchor - own->GetPosition()));
        desc.localAnchor[1] = ToKit(other != nullptr ? other->InverseTransformDirection(anchor - other->GetPosition()) : anchor);
    }
    if ((selection & 1) != 0)
    {
        desc.localAxis[0] = ToKit(own->InverseTransformDirection(axis));
        desc.localNormal[0] = ToKit(own->InverseTransformDirection(normal));
        desc.localAxis[1] = ToKit(other != nullptr ? other->InverseTransformDirection(axis) : axis);
        desc.localNormal[1] = ToKit(other != nullptr ? other->InverseTransformDirection(normal) : normal);
    }
}

// On entry the actors in desc are those saved from the live joint, if Create saved it. Comparing
// them with the current actors shows whether that joint still binds the right pair; if not, it is
// released and Create makes a new one.
bool Joint::FinalizeCreate(PhysicsKitRevoluteJointDesc& desc)
{
    desc.maxForce = KitBreakValue(m_BreakForce);
    desc.maxTorque = KitBreakValue(m_BreakTorque);
    desc.userData = this;
    Rigidbody* own = GetOwnRigidbody();
    if (own == nullptr)
    {
        ZENTRO_REPORT(std::string("The joint '") + (GetGameObject() != nullptr ? GetGameObject()->GetName() : "") +
                              "' has no Rigidbody on its game object and is not created.",
                          kLogModeError, GetInstanceID());
        ReleaseKitJoint();
        return false;
    }
    // The actor must exist before it is read below, and its pose must match the transform, because
    // SetupAxes measures the frames from transforms.
    own->Create(true);
    own->SetPoseFromTransform();
    const bool actor0Changed = desc.actor[0] != own->GetActor();
    desc.actor[0] = own->GetActor();
    Rigidbody* connected = m_ConnectedBody;
    if (connected != nullptr && connected->IsGameObjectActive())
    {
        connected->Create(true);
        connected->SetPoseFromTransform();
        if (desc.actor[1] != connected->GetActor())
        {
            desc.actor[1] = connected->GetActor();
            ReleaseKitJoint();
        }
        else if (actor0Changed)
        {
            ReleaseKitJoint();
        }
    }
    else if (desc.actor[1] != nullptr)
    {
        // The connected body has gone or is inactive, so the joint now holds to the world, which a
        // null second actor stands for.
        desc.actor[1] = nullptr;
        ReleaseKitJoint();
    }
    else if (actor0Changed)
    {
        ReleaseKitJoint();
    }
    // A joint that survived the checks above keeps its saved frames, so a Create that changes only
    // the motor, say, does not move the hinge to the bodies' present poses. A released joint needs
    // new frames.
    if (!m_AxesSetUp || m_Joint == nullptr)
    {
        SetupAxes(desc, 3);
        m_AxesSetUp = true;
    }
    return desc.actor[0] != nullptr;
}

HingeJoint::HingeJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

void HingeJoint::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Joint::kClassID, "HingeJoint", static_cast<int32_t>(sizeof(HingeJoint)),
                         &Object::ProduceInstance<HingeJoint>, false);
}

template <class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferJointHead(transfer);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    // Each one-byte flag is followed by an alignment step before the struct after it, so removing
    // one would shift the serialized layout.
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferJointTail(transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(HingeJoint)

void HingeJoint::BuildDesc(PhysicsKitRevoluteJointDesc& desc) const
{
    // Angles and the target velocity are stored in degrees and handed over in radians: a velocity
    // of 360 becomes 2 pi.
    desc.motor.velTarget = Radians(m_Motor.targetVelocity);
    desc.motor.maxForce = m_Motor.force;
    desc.motor.freeSpin = m_Motor.freeSpin;
    desc.limit.low = {Radians(m_Limits.min), m_Limits.minBounce, m_Limits.minHardness};
    desc.limit.high = {Radians(m_Limits.max), m_Limits.maxBounce, m_Limits.maxHardness};
    // Limits given the wrong way round swap halves whole: each value keeps its bounce.
    if (desc.limit.low.value > desc.limit.high.value)
        std::swap(desc.limit.low, desc.limit.high);
    desc.spring.spring = m_Spring.spring;
    desc.spring.damper = m_Spring.damper;
    desc.spring.targetValue = Radians(m_Spring.targetPosition);
    // Starts from zero so that flags saved from a live joint do not linger. Values of a disabled
    // motor, limit or spring are still written; only the flag switches them off.
    desc.flags = 0;
    if (m_UseMotor)
        desc.flags |= kPhysicsKitRevoluteMotorEnabled;
    if (m_UseLimits)
        desc.flags |= kPhysicsKitRevoluteLimitEnabled;
    if (m_UseSpring)
        desc.flags |= kPhysicsKitRevoluteSpringEnabled;
}

void HingeJoint::Create()
{
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    PhysicsKitRevoluteJointDesc desc;
    // Must come before BuildDesc, or the saved settings would overwrite the new ones. What
    // survives from the save is chiefly the actors and the frames.
    if (m_Joint != nullptr && m_Joint->GetState() == kPhysicsKitJointSimulating)
        m_Joint->SaveToDesc(desc);
    BuildDesc(desc);
    if (!FinalizeCreate(desc))
        return;
    const std::string refused = PhysicsKitCheckJoint(desc);
    if (!refused.empty())
    {
        // The kit would refuse it: say which value, and keep no kit joint.
        ZENTRO_REPORT(std::string("The hinge joint '") + (GetGameObject() != nullptr ? GetGameObject()->GetName() : "") +
                              "' cannot be created: " + refused + ".",
                          kLogModeError, GetInstanceID());
        ReleaseKitJoint();
        return;
    }
    // Tested again because FinalizeCreate may have released the joint since the save above.
    if (m_Joint != nullptr)
        m_Joint->LoadFromDesc(desc);
    else
        m_Joint = scene->CreateJoint(desc);
}

// The member is stored first because SetupAxes reads it. Without a live joint that is enough: the
// next Create finds m_Joint null and works out the frames.
void HingeJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    if (!IsGameObjectActive() || m_Joint == nullptr)
        return;
    PhysicsKitRevoluteJointDesc desc;
    m_Joint->SaveToDesc(desc);
    SetupAxes(desc, 1);
    m_Joint->LoadFromDesc(desc);
}

void HingeJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    if (!IsGameObjectActive() || m_Joint == nullptr)
        return;
    PhysicsKitRevoluteJointDesc desc;
    m_Joint->SaveToDesc(desc);
    // Selection 2 rewrites both anchors and leaves the saved axes and normals as they were.
    SetupAxes(desc, 2);
    m_Joint->LoadFromDesc(desc);
}
}
