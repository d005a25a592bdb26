/*
 * Ties a component's serialized body settings to one physics kit actor, which lives in either the
 * main scene or the scene of inactive bodies. OnLoadedOrCreated builds or moves the actor through
 * Create, pushes the fields into it and then takes the pose from the Transform; Deactivate moves
 * it to the inactive scene. Afterwards TransformChanged carries Transform edits to the actor, and
 * the setters write both the field and the actor. Without an actor, setters of serialized fields
 * still store their value, while velocity, pose and force calls do nothing. The interpolation
 * record and the depth node, which link into PhysicsManager's lists, are dropped along with the
 * actor.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"

using Zentro::GameObject;

namespace
{
constexpr int32_t kSettingFieldFlag = 0x800;
constexpr int32_t kConstraintsFieldFlag = 0x400001;
constexpr float kSmallestMass = 0.0000001f;
constexpr float kWakeCounter = 0.4f;

// The stay test comes first because it wins: a mask with both the stay and the enter/exit bits
// gives group 2, one with only enter/exit gives 1, and one with neither gives 0.
uint16_t ActorGroupForMask(int32_t mask)
{
    if ((mask & Zentro::kSupportsCollisionStay) != 0)
        return 2;
    if ((mask & Zentro::kSupportsCollisionEnterOrExit) != 0)
        return 1;
    return 0;
}

// Depth first, with the parent's own message sent before those of its children. A Transform
// without a GameObject is skipped, but its children are still visited.
void SendForceRecreateToHierarchy(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObject())
    {
        MessageData data;
        gameObject->SendMessageAny(kForceRecreateCollider, data);
    }
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            SendForceRecreateToHierarchy(*child);
    }
}
}

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Rigidbody::~Rigidbody()
{
    DestroyActor(false);
    m_DepthNode.Unlink();
}

void Rigidbody::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Component::kClassID, "Rigidbody", static_cast<int32_t>(sizeof(Rigidbody)),
                         &Object::ProduceInstance<Rigidbody>, false);
}

// Routes the transform-changed message to TransformChanged; its integer parameter is the mask of
// what changed.
void Rigidbody::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(
        kClassID, kOnTransformChanged,
        [](Object* receiver, int32_t, MessageData* data) { static_cast<Rigidbody*>(receiver)->TransformChanged(data->GetInt()); },
        kMessageParameterInt);
}

template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    transfer.Transfer(m_Mass, "m_Mass", kSettingFieldFlag);
    transfer.Transfer(m_Drag, "m_Drag", kSettingFieldFlag);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kSettingFieldFlag);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kSettingFieldFlag);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // Pads after the small fields above so that m_Constraints starts on an aligned offset. The
    // order of these calls is the order of the stored data, so moving a field changes the format.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsFieldFlag);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
ZENTRO_IMPLEMENT_TRANSFER(Rigidbody)

Transform* Rigidbody::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)) : nullptr;
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // Written as a negated comparison so that NaN is caught as well as zero and negative masses:
    // NaN > 0.0000001 is false, so the mass becomes 0.0000001.
    if (!(m_Mass > kSmallestMass))
        m_Mass = kSmallestMass;
}

void Rigidbody::Reset()
{
    Component::Reset();
    // With an actor the defaults go through the setters so that the kit's body changes along with
    // the fields; without one the fields are written directly.
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
    }
    m_Interpolate = 0;
}

void Rigidbody::OnLoadedOrCreated(int32_t mode)
{
    Component::OnLoadedOrCreated(mode);
    const bool active = IsGameObjectActive();
    Create(active);
    // Create returns early for an actor already in the right scene, and a moved actor keeps its
    // saved body state, so neither has picked up the loaded fields. The setters push them in.
    if ((mode & 1) == 0)
    {
        // The setters skip unchanged values; the applied mode is forced so the colliders re-create.
        const int32_t detection = m_CollisionDetection;
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(detection);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationInfo();
    // Has to follow SetIsKinematic above, which clears m_PendingKinematicMove; for a kinematic
    // body this call sets it again together with the move target.
    if (active)
        SetPoseFromTransform();
    if (!m_IsKinematic)
        m_PendingKinematicMove = false;
    if ((mode & kGameObjectActivated) != 0)
    {
        if (Transform* transform = GetTransformPtr())
            SendForceRecreateToHierarchy(*transform);
    }
    // Comes last because Create may have gone through DestroyActor, which takes the body out of
    // its depth list.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SortRigidbodyByDepth(*this);
}

// Makes sure the actor exists in the scene that fits the active state. A missing scene, or an
// actor already in the right one, leaves everything as it is. Otherwise a new actor is made,
// either from the old actor's saved state or from the serialized fields.
void Rigidbody::Create(bool active)
{
    PhysicsKitScene* scene = active ? GetPhysicsScene() : GetInactivePhysicsScene();
    if (scene == nullptr)
        return;
    if (m_Actor != nullptr && m_InMainScene == active)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    PhysicsKitBodyDesc body;
    body.solverIterationCount = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    PhysicsKitActorDesc actorDesc;
    actorDesc.userData = this;
    // An actor is moved by building a second one in the other scene. Its body and pose must be
    // read before DestroyActor, which releases it and sets m_Actor to null.
    if (m_Actor != nullptr)
    {
        // The body's whole state moves with it.
        m_Actor->SaveBodyToDesc(body);
        actorDesc.globalPose = m_Actor->GetGlobalPose();
        DestroyActor(true);
    }
    else
    {
        body.mass = m_Mass;
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        // The gravity flag is inverted: the kit stores "gravity off", so the bit is set when
        // m_UseGravity is false. Constraint bits outside the freeze flags are masked out so they
        // cannot switch on other body flags.
        body.flags = (m_UseGravity ? 0u : uint32_t{kPhysicsKitGravityOff}) | (m_IsKinematic ? uint32_t{kPhysicsKitKinematic} : 0u) |
                     (static_cast<uint32_t>(m_Constraints) & kPhysicsKitFreezeFlags);
    }
    actorDesc.body = &body;
    m_Actor = scene->CreateActor(actorDesc);
    if (m_Actor == nullptr)
        return;
    m_InMainScene = active;
    if (active)
    {
        if (GameObject* gameObject = GetGameObject())
        {
            // -1 marks a mask that has not been computed yet; it has to be filled in first, since
            // -1 has every bit set and would always select group 2.
            if (gameObject->GetSupportedMessages() == -1)
                gameObject->ComputeSupportedMessages();
            SupportedMessagesDidChange(gameObject->GetSupportedMessages());
        }
    }
    // A move deleted the old record in DestroyActor, so an interpolating body entering the main
    // scene gets a fresh one here, marked as teleported.
    UpdateInterpolationInfo();
}

// Releases the actor after cleaning up the colliders attached to it. With recreateColliders set,
// those that are still active and enabled are created again once m_Actor is null; the destructor
// passes false, as the body itself is going away.
void Rigidbody::DestroyActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        // The colliders are copied out first, because the second loop needs them after the actor
        // and its shape list are gone.
        std::vector<Collider*> colliders;
        colliders.reserve(m_Actor->GetShapes().size());
        for (PhysicsKitShape* shape : m_Actor->GetShapes())
            colliders.push_back(static_cast<Collider*>(shape->GetUserData()));
        for (Collider* collider : colliders)
        {
            if (collider != nullptr)
                collider->Cleanup();
        }
        m_Actor->GetScene().ReleaseActor(*m_Actor);
        m_Actor = nullptr;
        if (recreateColliders)
        {
            for (Collider* collider : colliders)
            {
                if (collider != nullptr && collider->IsGameObjectActive() && collider->GetEnabled())
                    collider->Create(this);
            }
        }
        delete m_InterpolationInfo;
        m_InterpolationInfo = nullptr;
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    m_DepthNode.Unlink();
}

// Drops the reference without releasing the actor or touching the colliders, unlike DestroyActor.
// It fits only an actor whose release is handled elsewhere, since nothing here can reach it
// afterwards.
void Rigidbody::ForgetActor()
{
    m_Actor = nullptr;
    m_InMainScene = false;
    delete m_InterpolationInfo;
    m_InterpolationInfo = nullptr;
    m_DepthNode.Unlink();
}

void Rigidbody::Deactivate(int32_t mode)
{
    // When the GameObject is being destroyed, a move to the inactive scene would be wasted work;
    // the destructor releases the actor.
    if (mode != Zentro::kDeactivateForGameObjectDestruction)
        Create(false);
    // Needed even after Create(false), which returns before any unlinking when the actor is
    // already in the inactive scene.
    m_DepthNode.Unlink();
}

void Rigidbody::SupportedMessagesDidChange(int32_t mask)
{
    if (m_Actor != nullptr)
        m_Actor->SetGroup(ActorGroupForMask(mask));
}

void Rigidbody::UpdateMassFromShapes()
{
    if (m_Actor != nullptr)
        m_Actor->UpdateMassFromShapes(m_Mass);
}

// Keeps a record exactly while interpolation is on and an actor is in the main scene; in other
// cases it is deleted. Repeated calls are harmless: an existing record is reused and linked only
// if it is not in the list.
void Rigidbody::UpdateInterpolationInfo()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Interpolate != 0 && m_InMainScene && m_Actor != nullptr && manager != nullptr)
    {
        if (m_InterpolationInfo == nullptr)
        {
            m_InterpolationInfo = new InterpolationInfo();
            m_InterpolationInfo->rigidbody = this;
            m_InterpolationInfo->teleported = true;
        }
        if (!m_InterpolationInfo->node.IsLinked())
            manager->GetInterpolationList().PushBack(m_InterpolationInfo->node);
        return;
    }
    delete m_InterpolationInfo;
    m_InterpolationInfo = nullptr;
}

// For a kinematic body the move target is set to the same pose, so that an older target does not
// pull the body away from the Transform.
void Rigidbody::SetPoseFromTransform()
{
    Transform* transform = GetTransformPtr();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PhysicsKitPose pose = ToKitPose(transform->GetPosition(), transform->GetRotation());
    m_Actor->SetGlobalPose(pose);
    if (m_IsKinematic)
    {
        m_Actor->MoveGlobalPose(pose);
        m_PendingKinematicMove = true;
    }
}

void Rigidbody::TransformChanged(int32_t mask)
{
    if (m_Actor == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    // Read from the actor's flag rather than from m_IsKinematic, so it reflects what the kit is
    // simulating.
    const bool kinematic = IsKinematic();
    // The write-back's own changes; a sleeping body is not written back, so it follows its parent.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && !kinematic && !m_Actor->IsSleeping())
        return;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    // Starts from the actor's pose so that a change of one part keeps the other: a rotation-only
    // mask replaces the rotation and leaves the simulated position alone. A scale change, or both
    // bits together, takes the whole pose from the Transform.
    PhysicsKitPose pose = m_Actor->GetGlobalPose();
    const bool both = (mask & kPositionChanged) != 0 && (mask & kRotationChanged) != 0;
    if (both || (mask & kScaleChanged) != 0)
        pose = ToKitPose(transform->GetPosition(), transform->GetRotation());
    else if ((mask & kRotationChanged) != 0)
        pose.rotation = ToKit(transform->GetRotation());
    else if ((mask & kPositionChanged) != 0)
        pose.position = ToKit(transform->GetPosition());
    else
        return;
    if (kinematic)
    {
        m_Actor->SetGlobalPose(pose);
        m_Actor->MoveGlobalPose(pose);
        m_PendingKinematicMove = true;
    }
    else
    {
        m_Actor->SetGlobalPose(pose);
        // The stored previous pose no longer leads up to the new one, so the jump is marked as a
        // teleport.
        if (m_InterpolationInfo != nullptr)
            m_InterpolationInfo->teleported = true;
    }
}

// --- Accessors -----------------------------------------------------------------------------------

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetGlobalPose().position) : Vector3f();
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetGlobalPose().rotation) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetLinearVelocity()) : Vector3f();
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->GetAngularVelocity()) : Vector3f();
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetLinearVelocity(ToKit(velocity));
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->SetAngularVelocity(ToKit(velocity));
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (!IsKinematic())
    {
        if (m_InterpolationInfo != nullptr)
            m_InterpolationInfo->teleported = true;
        m_Actor->SetGlobalPosition(ToKit(position));
        return;
    }
    m_Actor->SetGlobalPosition(ToKit(position));
    // Aims the kinematic move at the pose just written, replacing any earlier target, so no move
    // remains pending.
    m_Actor->MoveGlobalPose(m_Actor->GetGlobalPose());
    m_PendingKinematicMove = false;
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    if (!IsKinematic())
    {
        if (m_InterpolationInfo != nullptr)
            m_InterpolationInfo->teleported = true;
        m_Actor->SetGlobalOrientation(ToKit(rotation));
        return;
    }
    m_Actor->SetGlobalOrientation(ToKit(rotation));
    m_Actor->MoveGlobalPose(m_Actor->GetGlobalPose());
    m_PendingKinematicMove = false;
}

// False without an actor, even if m_IsKinematic is set.
bool Rigidbody::IsKinematic() const
{
    return m_Actor != nullptr && (m_Actor->GetBodyFlags() & kPhysicsKitKinematic) != 0;
}

// Reports the kit's mass, and 0 without an actor, even though m_Mass may hold another value.
float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->GetMass() : 0.0f;
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    // Forces and torques on a kinematic body are dropped here, before they reach the kit.
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->AddForce(ToKit(force), mode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int32_t mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->AddLocalForce(ToKit(force), mode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->AddTorque(ToKit(torque), mode, true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    if (m_Actor != nullptr && !IsKinematic())
        m_Actor->AddLocalTorque(ToKit(torque), mode, true);
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->IsSleeping();
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr)
        m_Actor->WakeUp(kWakeCounter);
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->PutToSleep();
}

// --- Setters of the serialized fields --------------------------------------------------------------

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    // The mass reaches the kit through the shape-based update, which passes it on as the body's
    // mass; without an actor only the field changes, and Create reads it later.
    UpdateMassFromShapes();
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    if (m_Actor == nullptr)
        return;
    m_Actor->SetBodyFlag(kPhysicsKitGravityOff, !use);
    // A sleeping body would stay where it is although gravity now applies, so it is woken. Turning
    // gravity off wakes nothing.
    if (use)
        m_Actor->WakeUp(kWakeCounter);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (m_Actor != nullptr)
        m_Actor->SetBodyFlag(kPhysicsKitKinematic, kinematic);
    m_IsKinematic = kinematic;
    UpdateInterpolationInfo();
    m_PendingKinematicMove = false;
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    const uint32_t kept = static_cast<uint32_t>(constraints) & kPhysicsKitFreezeFlags;
    if (m_Actor != nullptr)
    {
        // Setting flags only adds bits, so all freeze flags are cleared first; otherwise a
        // constraint missing from the new value would stay in force.
        m_Actor->SetBodyFlag(kPhysicsKitFreezeFlags, false);
        m_Actor->SetBodyFlag(kept, true);
    }
    m_Constraints = static_cast<int32_t>(kept);
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // Compared with the applied mode, not the stored one: if loading put 1 into
    // m_CollisionDetection while 0 is still applied, a call with 1 goes on and re-creates the
    // colliders.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // Copied before the loop below, because ReCreate may change the actor's shape list while it is
    // being walked.
    std::vector<Collider*> colliders;
    for (PhysicsKitShape* shape : m_Actor->GetShapes())
        colliders.push_back(static_cast<Collider*>(shape->GetUserData()));
    for (Collider* collider : colliders)
    {
        if (collider != nullptr)
            collider->ReCreate();
    }
}

void Rigidbody::SetInterpolation(int32_t mode)
{
    // Only the low 8 bits are kept, so 256 would be stored as 0 and turn interpolation off.
    m_Interpolate = static_cast<uint8_t>(mode);
    UpdateInterpolationInfo();
}
