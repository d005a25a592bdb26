/*
 * Runs a capsule-shaped character on a physics kit controller and keeps that controller and the
 * Transform in step. Create turns the serialized settings and the Transform's scale into a kit
 * controller, and Cleanup or ForgetController drops it again. Data flows both ways: Move and
 * UpdateControllers copy kit positions into the Transform, while TransformChanged pushes outside
 * changes back to the kit. Hits travel from the kit through one shared report to the game object's
 * scripts. Methods that touch the kit depend on m_Controller, which is null until Create succeeds,
 * and the global list holds just the controllers for which it is set.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

using Zentro::GameObject;

namespace
{
constexpr int32_t kSettingFieldFlag = 0x800;
// Lower bound for world sizes, so a zero scale or radius does not hand the kit a zero-sized
// capsule.
constexpr float kSmallest = 0.00001f;

// Create appends a controller and Cleanup or ForgetController unlinks it, so UpdateControllers can
// use m_Controller of each entry without a null check.
IntrusiveList gControllers;
ControllerHitMaker gHitMaker = nullptr;
// Set while UpdateControllers writes the Transforms: the controllers ignore their own moves.
bool gWritingTransforms = false;

// Collects the shapes one move touched, for the game object's scripts.
class ControllerHitReport final : public PhysicsKitControllerHitReport
{
public:
    // Runs inside the kit's move, so it just copies the hit; Move sends the messages once the kit
    // has returned. Objects whose scripts do not handle the message cost no copy.
    int32_t OnShapeHit(const PhysicsKitControllerHit& hit) override
    {
        auto* controller = static_cast<CharacterController*>(hit.controller->GetUserData());
        GameObject* gameObject = controller != nullptr ? controller->GetGameObject() : nullptr;
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return 0;
        ControllerHitData data;
        // Collider::CreateShape stores the component as the shape's user data, which is what makes
        // this cast valid.
        data.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->GetUserData()) : nullptr;
        data.point = Vector3f(static_cast<float>(hit.worldPosition[0]), static_cast<float>(hit.worldPosition[1]),
                              static_cast<float>(hit.worldPosition[2]));
        data.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        data.moveDirection = Vector3f(hit.direction.x, hit.direction.y, hit.direction.z);
        data.moveLength = hit.length;
        hits.push_back(data);
        return 0;
    }
    // Contacts between two controllers are not recorded, so they produce no entry in hits.
    int32_t OnControllerHit(PhysicsKitController&, PhysicsKitController&) override { return 0; }

    std::vector<ControllerHitData> hits;
};

// One report serves all controllers. Its address goes into each kit controller, so it has to
// outlive them.
ControllerHitReport gHitReport;
}

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode), m_ListNode(this) {}

CharacterController::~CharacterController()
{
    // Has to run before the base destructor: it clears m_Shape, so Collider::Cleanup then finds
    // nothing and does not release the controller's actor a second time.
    CharacterController::Cleanup();
}

void CharacterController::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Collider::kClassID, "CharacterController", static_cast<int32_t>(sizeof(CharacterController)),
                         &Object::ProduceInstance<CharacterController>, false);
}

void CharacterController::InitializeClass() {}

void CharacterController::CleanupClass()
{
    // The hit maker stays: the script layer installs it once, with its bindings.
    gControllers.Clear();
}

void CharacterController::SetHitMaker(ControllerHitMaker maker)
{
    gHitMaker = maker;
}

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // Only the component's own field: the collider base's material, trigger and enabled flags are
    // not written for this class.
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    transfer.Transfer(m_Height, "m_Height", kSettingFieldFlag);
    transfer.Transfer(m_Radius, "m_Radius", kSettingFieldFlag);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", kSettingFieldFlag);
    transfer.Transfer(m_StepOffset, "m_StepOffset", kSettingFieldFlag);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", kSettingFieldFlag);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}
ZENTRO_IMPLEMENT_TRANSFER(CharacterController)

void CharacterController::Reset()
{
    Collider::Reset();
    m_MinMoveDistance = 0.0f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f();
}

void CharacterController::ResetFromContext()
{
    Vector3f center, extents;
    // Without bounds both vectors come back as zero and SmartReset falls back to fixed sizes.
    const bool haveBounds = GetSmartResetBounds(center, extents);
    SmartReset(haveBounds, center, extents);
}

// For centre (0, 1, 0) and extents (0.5, 1, 0.25) the radius is max(0.5, 0.25) = 0.5 and the
// height 2 × (1 + 1) = 4. m_Center is left as it was.
void CharacterController::SmartReset(bool haveBounds, const Vector3f& c, const Vector3f& e)
{
    if (haveBounds)
    {
        // Centre plus extent, as the sizing rule has it: an offset mesh gives a larger capsule.
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

// The kit's height excludes the two round caps, so twice the scaled radius is subtracted. Radius
// 0.3 and height 2 at scale (1, 2, 3) give radius 0.3 × 3 = 0.9 and height 4 - 1.8 = 2.2. A height
// of 1 with radius 0.5 at scale 1 leaves no cylinder and is raised to kSmallest.
void CharacterController::GetGlobalRadiusAndHeight(float& radius, float& height) const
{
    Transform* transform = GetTransformPtr();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    radius = std::max(kSmallest, m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)));
    height = std::max(kSmallest, std::max(kSmallest, std::fabs(m_Height * s.y)) - 2.0f * radius);
}

Vector3f CharacterController::CapsuleCentre() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void CharacterController::OnLoadedOrCreated(int32_t mode)
{
    // Every load builds a fresh kit controller.
    if (IsGameObjectActive())
        Create(nullptr);
    // Comes after Create, so the base finds m_Shape set, applies material and trigger to it and
    // builds nothing more. If the component is disabled, the base calls Cleanup and removes the
    // controller just made.
    Collider::OnLoadedOrCreated(mode);
}

void CharacterController::Create(Rigidbody* /*ignore*/)
{
    PhysicsKitScene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObject();
    if (scene == nullptr || gameObject == nullptr)
        return;
    PhysicsKitControllerDesc desc;
    // The kit takes the cosine of the limit: 45 degrees gives about 0.707. Above 90 degrees the
    // cosine is negative and is clamped to 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit * 2.0f * static_cast<float>(M_PI) / 360.0f));
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.hitReport = &gHitReport;
    desc.interactionFlag = 2;
    desc.userData = this;
    GetGlobalRadiusAndHeight(desc.radius, desc.height);
    const Vector3f centre = CapsuleCentre();
    desc.position[0] = centre.x;
    desc.position[1] = centre.y;
    desc.position[2] = centre.z;
    // The old controller must go first: otherwise its pointer would be overwritten unreleased and
    // the list node would be inserted while still linked.
    if (m_Controller != nullptr)
        Cleanup();
    m_Controller = scene->CreateController(desc, static_cast<uint16_t>(gameObject->GetLayer() & 31));
    // On failure m_Controller and m_Shape stay null and the node stays unlinked, so Move answers 0
    // and the setters just store their values.
    if (m_Controller == nullptr)
    {
        ZENTRO_REPORT("This character controller has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.",
                      kLogModeError, GetInstanceID());
        return;
    }
    // Lets the base class apply layer, material and trigger changes to the capsule. The shape
    // belongs to the kit controller, so it is not released on its own.
    m_Shape = m_Controller->GetActor().GetShapes()[0];
    m_Controller->SetCollision(m_DetectCollisions);
    gControllers.PushBack(m_ListNode);
}

// Replaces the base version, which would release the shape's actor directly; here the actor goes
// with its controller. Without a scene the pointers are just dropped.
void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
        return;
    if (PhysicsKitScene* scene = GetPhysicsScene())
        scene->ReleaseController(m_Controller);
    m_Controller = nullptr;
    m_ListNode.Unlink();
    m_Shape = nullptr;
}

void CharacterController::ForgetController()
{
    // Same end state as Cleanup, but without ReleaseController, since the kit does that itself. A
    // later Cleanup returns at once.
    m_Controller = nullptr;
    m_ListNode.Unlink();
    m_Shape = nullptr;
}

int32_t CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    m_Controller->ReportSceneChanged();
    PhysicsManager* manager = GetPhysicsManager();
    GameObject* gameObject = GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() & 31 : 0;
    // Row of the collision matrix for this layer, one bit per layer. Without a manager all bits
    // are set, so no layer is filtered out.
    const uint32_t groups = manager != nullptr ? manager->GetLayerCollisionMatrix()[layer] : 0xFFFFFFFFu;
    // The report is shared, so hits left by another controller's move must not reach this object's
    // scripts.
    gHitReport.hits.clear();
    const uint32_t flags =
        m_Controller->Move({displacement.x, displacement.y, displacement.z}, groups, m_MinMoveDistance, 1.0f);

    // Saved rather than assumed false, because a script may call Move from within a physics
    // callback and the outer state has to survive.
    const bool wasInside = IsInsidePhysicsCallbacks();
    SetInsidePhysicsCallbacks(true);
    std::vector<ControllerHitData> hits;
    // Scripts may call Move again, which clears the shared vector; looping over a local one keeps
    // the iteration valid.
    hits.swap(gHitReport.hits);
    for (const ControllerHitData& hit : hits)
    {
        if (gameObject == nullptr)
            break;
        void* argument = gHitMaker != nullptr ? gHitMaker(*this, hit) : const_cast<ControllerHitData*>(&hit);
        MessageData data = MessageData::FromPointer(argument, kMessageParameterManagedObject);
        gameObject->SendMessageAny(kOnControllerColliderHit, data);
        // A script that disabled or deactivated the controller ends the move here.
        if (m_Controller == nullptr)
        {
            // This way out must restore the flag too. The Transform is not written, as there is no
            // kit position left to read.
            SetInsidePhysicsCallbacks(wasInside);
            return static_cast<int32_t>(flags);
        }
    }
    SetInsidePhysicsCallbacks(wasInside);

    double position[3];
    // Read after the messages, so a position that a script set through the Transform during the
    // loop is kept.
    m_Controller->GetPosition(position);
    PlaceTransformAt(position, false);
    return static_cast<int32_t>(flags);
}

void CharacterController::PlaceTransformAt(const double position[3], bool notify)
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    // Reverses CapsuleCentre: the kit knows the capsule's centre, the Transform its own origin.
    // With m_Center (0, 1, 0), no rotation and scale 1, a kit height of 5 puts the Transform at 4.
    const Vector3f offset = transform->TransformPoint(m_Center) - transform->GetPosition();
    const Vector3f target =
        Vector3f(static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])) - offset;
    if (notify)
        transform->SetPosition(target);
    else
        transform->SetPositionSilently(target);
}

void CharacterController::UpdateControllers()
{
    PhysicsKitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    gWritingTransforms = true;
    scene->UpdateControllers();
    for (IntrusiveListNode* node = gControllers.Front(); node != gControllers.End();)
    {
        // Read before the Transform is written, because that write notifies others and may lead to
        // this node being unlinked.
        IntrusiveListNode* next = node->m_Next;
        CharacterController& controller = *static_cast<ListNode<CharacterController>*>(node)->GetData();
        double filtered[3];
        controller.m_Controller->GetFilteredPosition(filtered);
        controller.PlaceTransformAt(filtered, true);
        node = next;
    }
    gWritingTransforms = false;
}

void CharacterController::TransformChanged(int32_t mask)
{
    if (gWritingTransforms)
        return;
    // A new parent can make the base re-create the controller, or fail to, so m_Controller is
    // checked after this call.
    Collider::TransformChanged(mask);
    if (m_Controller == nullptr)
        return;
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
    if ((mask & kPositionChanged) != 0)
    {
        const Vector3f centre = CapsuleCentre();
        const double position[3] = {centre.x, centre.y, centre.z};
        m_Controller->SetPosition(position);
    }
}

// Radius and height are sent together because the cylinder height depends on both. SetRadius
// relies on this: raising the radius from 0.5 to 0.6 at height 2 shortens the cylinder from 1.0 to
// 0.8.
void CharacterController::ScaleChanged()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    GetGlobalRadiusAndHeight(radius, height);
    m_Controller->SetRadius(radius);
    m_Controller->SetHeight(height);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CharacterController::GetBounds(Vector3f& center, Vector3f& extents)
{
    Transform* transform = GetTransformPtr();
    // Without a shape the base answers the Transform's position with zero extents; without a
    // Transform it uses the shape's world bounds.
    if (m_Shape == nullptr || transform == nullptr)
    {
        Collider::GetBounds(center, extents);
        return;
    }
    center = CapsuleCentre();
    const Vector3f s = transform->GetLossyScale();
    const float r = std::max(kSmallest, std::fabs(m_Radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)})));
    extents = Vector3f(r, r, r);
}
