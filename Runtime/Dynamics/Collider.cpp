/*
 * Ties a collider component to one shape in the physics kit and decides which actor carries that
 * shape. Derived classes describe their geometry and pass it to CreateShape, which attaches it to
 * the nearest active Rigidbody on the object or its ancestors, or else gives it a static actor of
 * its own. The actor's user data tells the two apart afterwards: it holds the Rigidbody, or null
 * for a static actor, and Cleanup, pose updates and message groups branch on it. m_Shape is null
 * while nothing exists in the kit, and setters then just store their values for the next creation.
 * Messages about layers, Transforms and forced re-creation arrive through the handlers set up in
 * InitializeClass.
 */
#include "Runtime/Dynamics/Collider.h"

#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"

using Zentro::GameObject;

namespace
{
constexpr int32_t kSettingFieldFlag = 0x800;
constexpr int32_t kEnabledFieldFlag = 257;

// The group of a static actor by the script messages its game object handles.
uint16_t ActorGroupForMask(int32_t mask)
{
    // Stay is tested first because it wins: a mask with both kinds of message gives 2, not 1.
    if ((mask & Zentro::kSupportsCollisionStay) != 0)
        return 2;
    if ((mask & Zentro::kSupportsCollisionEnterOrExit) != 0)
        return 1;
    return 0;
}

// Passing a body as ignore hides it, so a search can go past it to one further up. A body on an
// inactive game object counts as absent.
Rigidbody* ActiveRigidbodyOf(GameObject& gameObject, Rigidbody* ignore)
{
    auto* body = static_cast<Rigidbody*>(gameObject.FindComponentOfClass(Rigidbody::kClassID));
    if (body == nullptr || body == ignore || !gameObject.IsActive())
        return nullptr;
    return body;
}

// Without a manager, messages count as enabled.
bool TransformMessagesOn()
{
    PhysicsManager* manager = GetPhysicsManager();
    return manager == nullptr || manager->GetTransformMessagesEnabled();
}

int32_t MaskOf(GameObject& gameObject)
{
    // -1 marks a mask that has not been computed yet, so it is worked out on first use.
    if (gameObject.GetSupportedMessages() == -1)
        gameObject.ComputeSupportedMessages();
    return gameObject.GetSupportedMessages();
}
}

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

Collider::~Collider()
{
    // In a destructor this reaches just the base version. A derived class that holds more than a
    // shape must release it in its own destructor, as CharacterController does.
    Collider::Cleanup();
}

void Collider::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Component::kClassID, "Collider", static_cast<int32_t>(sizeof(Collider)), nullptr, true);
}

void Collider::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Instance();
    handler.AddClassHandler(
        kClassID, kOnLayersChanged, [](Object* receiver, int32_t, MessageData*) { static_cast<Collider*>(receiver)->UpdateLayer(); }, 0);
    handler.AddClassHandler(
        kClassID, kForceRecreateCollider,
        [](Object* receiver, int32_t, MessageData*) {
            auto* collider = static_cast<Collider*>(receiver);
            // Calls Create directly rather than ReCreate, which does nothing for a collider that
            // has no shape yet.
            if (collider->GetEnabled() && collider->IsGameObjectActive())
                collider->Create(nullptr);
        },
        0);
    // While the physics manager writes poses back, colliders ignore the Transform's changes.
    handler.AddClassHandler(
        kClassID, kOnTransformChanged,
        [](Object* receiver, int32_t, MessageData* data) {
            if (TransformMessagesOn())
                static_cast<Collider*>(receiver)->TransformChanged(data->GetInt());
        },
        kMessageParameterInt);
}

// Just settings are stored. m_Shape and m_Skeleton are runtime state, rebuilt after loading.
template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    transfer.Transfer(m_Material, "m_Material", kSettingFieldFlag);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", kSettingFieldFlag);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledFieldFlag);
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(Collider)

Transform* Collider::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID)) : nullptr;
}

// Both outputs are written in either case; they are zero when there is no game object or it has no
// bounds.
bool Collider::GetSmartResetBounds(Vector3f& center, Vector3f& extents) const
{
    GameObject* gameObject = GetGameObject();
    AABB bounds = AABB::zero;
    const bool haveBounds = gameObject != nullptr && GetGameObjectBounds(*gameObject, bounds);
    center = haveBounds ? bounds.GetCenter() : Vector3f();
    extents = haveBounds ? bounds.GetExtent() : Vector3f();
    return haveBounds;
}

void Collider::OnLoadedOrCreated(int32_t mode)
{
    Component::OnLoadedOrCreated(mode);
    // A reload may find the component switched off while its shape still exists, so the shape is
    // removed here.
    if (!IsGameObjectActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    // A shape that survived the reload is kept and gets the loaded material and trigger flag;
    // CreateIfNeeded below then has nothing to do.
    if (m_Shape != nullptr)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateIfNeeded();
}

// Works out from the hierarchy which body the collider should belong to, nearest first: its own
// object, then each ancestor. GetAttachedRigidbody instead tells which body the shape is on now,
// and TransformChanged compares the two.
Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignore)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    if (Rigidbody* own = ActiveRigidbodyOf(*gameObject, ignore))
        return own;
    Transform* transform = GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObject();
        if (ancestor == nullptr)
            continue;
        if (Rigidbody* body = ActiveRigidbodyOf(*ancestor, ignore))
            return body;
    }
    return nullptr;
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    // A static actor has null user data, so null means either no shape or no body.
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->GetActor().GetUserData()) : nullptr;
}

int32_t Collider::GetMaterialIndex() const
{
    // No physic material class is registered: every shape uses the scene's material 0.
    return 0;
}

void Collider::SetMaterial(PPtr<Object> material)
{
    m_Material = material;
    if (m_Shape != nullptr)
        m_Shape->SetMaterialIndex(static_cast<uint16_t>(GetMaterialIndex()));
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    const bool hitTriggers = manager == nullptr || manager->GetRaycastsHitTriggers();
    m_Shape->SetFlag(kPhysicsKitTriggerFlags, trigger);
    // Only a trigger can be hidden from raycasts, and only if the manager says that they do not
    // hit triggers. Switching back to a solid collider clears the flag.
    m_Shape->SetFlag(kPhysicsKitRaycastInvisible, trigger && !hitTriggers);
    // CreateShape updates the mass just for solid shapes, so a switch in either direction calls
    // for a new calculation.
    UpdateRigidbodyMass();
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassFromShapes();
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsGameObjectActive() && m_Enabled)
        Create(nullptr);
}

void Collider::UpdateLayer()
{
    // The mask keeps the group within 0 to 31, the same value CreateShape writes.
    if (m_Shape != nullptr && GetGameObject() != nullptr)
        m_Shape->SetGroup(static_cast<uint16_t>(GetGameObject()->GetLayer() & 31));
}

// Completes a descriptor whose geometry the derived class has filled in, then creates the shape on
// a static actor or on a Rigidbody's actor. If it returns early, m_Shape is unchanged, so a
// collider that had no shape still has none.
void Collider::CreateShape(PhysicsKitShapeDesc& desc, bool useMaterial, Rigidbody* ignore)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObject();
    if (scene == nullptr || gameObject == nullptr)
        return;
    // Sets the same two flags as SetIsTrigger, so a trigger is one from the moment it exists.
    if (m_IsTrigger)
    {
        desc.flags |= kPhysicsKitTriggerFlags;
        PhysicsManager* manager = GetPhysicsManager();
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= kPhysicsKitRaycastInvisible;
    }
    Rigidbody* body = FindNewAttachedRigidbody(ignore);
    desc.userData = this;
    if (useMaterial)
        desc.materialIndex = static_cast<uint16_t>(GetMaterialIndex());
    desc.group = static_cast<uint16_t>(gameObject->GetLayer() & 31);
    // Checked before an actor is made, so illegal parameters leave nothing behind in the scene.
    if (!PhysicsKitIsValid(desc))
    {
        ZENTRO_REPORT("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.", kLogModeError, GetInstanceID());
        return;
    }

    if (body == nullptr)
    {
        PhysicsKitActorDesc actorDesc;
        actorDesc.shapes.push_back(desc);
        PhysicsKitActor* actor = scene->CreateActor(actorDesc);
        if (actor == nullptr || actor->GetShapes().empty())
        {
            ZENTRO_REPORT("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", kLogModeError, GetInstanceID());
            return;
        }
        m_Shape = actor->GetShapes()[0];
        // Needs m_Shape, so it follows the assignment. The call is virtual, which lets a derived
        // class place the shape around its own centre.
        SetStaticPoseFromTransform();
        // The new actor has no group from the scripts yet; this sets it from the messages that the
        // object handles.
        SupportedMessagesDidChange(MaskOf(*gameObject));
        return;
    }

    // Any mode but 0 turns on continuous collision, and mode 2 adds the dynamic flag. The skeleton
    // call is virtual; the base version just leaves an empty one.
    if (body->GetCollisionDetectionMode() != 0)
    {
        if (body->GetCollisionDetectionMode() == 2)
            desc.flags |= kPhysicsKitDynamicContinuousCollision;
        desc.continuousCollision = true;
        CreateCCDSkeleton(0.5f);
    }
    // A collider can be created before its Rigidbody has an actor, so the body is asked to build
    // one here and checked again below.
    if (body->GetActor() == nullptr || !body->IsInMainScene())
        body->Create(true);
    if (body->GetActor() == nullptr)
    {
        ZENTRO_REPORT("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", kLogModeError, GetInstanceID());
        return;
    }
    Transform* own = GetTransformPtr();
    Transform* bodyTransform = body->GetTransformPtr();
    if (own == nullptr || bodyTransform == nullptr)
        return;
    PhysicsKitPose pose;
    // A false result means the pose was not finite. The base version has already reported that,
    // and no shape is made.
    if (!GetRelativeToParentPositionAndRotation(*own, *bodyTransform, pose))
        return;
    desc.localPose = pose;
    m_Shape = body->GetActor()->CreateShape(desc);
    // The body's mass properties depend on its solid shapes, so adding a trigger leaves them
    // alone.
    if (m_Shape != nullptr && !m_IsTrigger)
        body->UpdateMassFromShapes();
}

bool Collider::GetRelativeToParentPositionAndRotation(Transform& collider, Transform& body, PhysicsKitPose& pose)
{
    // On the body's own object the relative pose is the identity by definition, so no rounding
    // errors from the world transforms get in.
    if (&collider == &body)
    {
        pose = PhysicsKitPose();
        return true;
    }
    return GetRelativePoseWithOffset(collider, body, Vector3f(), pose);
}

// Expresses the collider's world pose in the body's frame. Only position and rotation are undone,
// not the body's scale: a body at (10, 0, 0) without rotation and a collider at (12, 0, 0) give
// (2, 0, 0), whatever the body's scale. On failure the pose argument is not written.
bool Collider::GetRelativePoseWithOffset(Transform& collider, Transform& body, const Vector3f& offset, PhysicsKitPose& pose)
{
    const Quaternionf bodyRotation = body.GetRotation();
    const Quaternionf inverse = Conjugate(bodyRotation);
    const Vector3f centre = collider.TransformPoint(offset);
    const Vector3f local = RotateByQuaternion(inverse, centre - body.GetPosition());
    const Quaternionf rotation = inverse * collider.GetRotation();
    if (!IsFiniteVector(local) || !IsFiniteQuaternion(rotation))
    {
        ZENTRO_REPORT(kInvalidParameterMessage, kLogModeError, GetInstanceID());
        return false;
    }
    pose = ToKitPose(local, rotation);
    return true;
}

void Collider::SetStaticPoseFromTransform()
{
    SetStaticPoseWithOffset(Vector3f());
}

// Shared update for derived classes that have a centre offset. On a Rigidbody the shape moves
// relative to the body; on a static actor it moves in the world.
void Collider::FollowTransformChange(int32_t mask, const Vector3f& center)
{
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        Transform* own = GetTransformPtr();
        Transform* bodyTransform = body->GetTransformPtr();
        PhysicsKitPose pose;
        if (own != nullptr && bodyTransform != nullptr && GetRelativePoseWithOffset(*own, *bodyTransform, center, pose))
            m_Shape->SetLocalPose(pose);
        // When both sit on the same object, moving it does not shift the shape relative to the
        // body, so the mass is recomputed just for a scale or shape change. A collider on a child
        // object may have shifted, so it is recomputed each time.
        if (body->GetGameObject() != GetGameObject() || (mask & kScaleChanged) != 0 || (mask & kShapeChanged) != 0)
            UpdateRigidbodyMass();
    }
    else
    {
        SetStaticPoseWithOffset(center);
    }
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
}

void Collider::SetStaticPoseWithOffset(const Vector3f& offset)
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->TransformPoint(offset);
    const Quaternionf rotation = transform->GetRotation();
    // A NaN or infinite value is reported and the shape keeps its previous pose.
    if (!IsFiniteVector(position) || !IsFiniteQuaternion(rotation))
    {
        ZENTRO_REPORT(kInvalidParameterMessage, kLogModeError, GetInstanceID());
        return;
    }
    m_Shape->SetGlobalPose(ToKitPose(position, rotation));
}

void Collider::SupportedMessagesDidChange(int32_t mask)
{
    // The group is per actor, and a Rigidbody's actor may carry shapes of several objects, so just
    // static actors take it from this object's messages.
    if (m_Shape != nullptr && m_Shape->GetActor().GetUserData() == nullptr)
        m_Shape->GetActor().SetGroup(ActorGroupForMask(mask));
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // The actor is reachable only through the shape, so both are saved before m_Shape is cleared.
    // A static actor belongs to this collider and is released whole; a Rigidbody's actor stays and
    // loses just this shape.
    PhysicsKitActor& actor = m_Shape->GetActor();
    PhysicsKitShape* shape = m_Shape;
    m_Shape = nullptr;
    m_Skeleton = CCDSkeleton();
    // The Rigidbody's mass properties are not recomputed here.
    if (actor.GetUserData() != nullptr)
        actor.ReleaseShape(*shape);
    else
        actor.GetScene().ReleaseActor(actor);
}

// Does nothing without a shape, so it cannot bring a disabled collider to life. Create searches
// for the body again, which is how a shape moves to another actor.
void Collider::ReCreate()
{
    if (m_Shape != nullptr)
    {
        Cleanup();
        Create(nullptr);
    }
}

void Collider::Deactivate(int32_t /*mode*/)
{
    Cleanup();
}

void Collider::WillDestroyComponent()
{
    // The object is still complete at this point, so the derived class's Cleanup runs, unlike in
    // the base destructor.
    Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Stored before the two calls because CreateIfNeeded reads it: after disabling, the shape is
    // removed and not rebuilt.
    m_Enabled = enabled;
    Cleanup();
    CreateIfNeeded();
}

void Collider::TransformChanged(int32_t mask)
{
    // Re-creates the shape only if the new parent leads to a different body. Moving between two
    // parents under the same Rigidbody keeps it. Other changes are left to derived classes.
    if (m_Shape != nullptr && (mask & kParentChanged) != 0 && FindNewAttachedRigidbody(nullptr) != GetAttachedRigidbody())
        ReCreate();
}

void Collider::CreateCCDSkeleton(float /*scale*/)
{
    m_Skeleton = CCDSkeleton();
}

void Collider::GetBounds(Vector3f& center, Vector3f& extents)
{
    if (m_Shape != nullptr)
    {
        PhysicsKitVec3 min, max;
        m_Shape->GetWorldBounds(min, max);
        // Turns the kit's corners into centre and half size: min (1, 0, 0) and max (3, 4, 2) give
        // centre (2, 2, 1) and extents (1, 2, 1).
        center = (FromKit(min) + FromKit(max)) * 0.5f;
        extents = (FromKit(max) - FromKit(min)) * 0.5f;
        return;
    }
    // With no shape the bounds shrink to a point at the Transform, or at the origin if there is
    // none.
    Transform* transform = GetTransformPtr();
    center = transform != nullptr ? transform->GetPosition() : Vector3f();
    extents = Vector3f();
}
