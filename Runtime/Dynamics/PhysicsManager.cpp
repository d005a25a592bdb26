/*
 * Runs the physics kit for the engine: it starts and stops the kit, holds its two scenes, applies
 * the project's physics settings, answers raycasts and drives the fixed step. In a step the kit
 * simulates first and its report objects only fill the manager's queues; then the new poses are
 * written to the Transforms, and last the queues are sent to the game objects as messages. The
 * scenes are globals of this unit rather than members, so they exist before a manager does and can
 * be replaced under it. Without a kit the scene-dependent methods return early and the settings
 * live in the manager alone.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int32_t kSettingFieldFlag = 0x800;
constexpr int32_t kLayerCount = 32;
constexpr float kDefaultSkinWidth = 0.01f;

PhysicsKitScene* gMainScene = nullptr;
PhysicsKitScene* gInactiveScene = nullptr;
bool gInsidePhysicsCallbacks = false;

// The kit's memory comes from the engine's memory manager under "Physics"; the file and line the
// manager records are this file's, not the kit's.
void* PhysicsAllocate(size_t size, size_t alignment)
{
    // The kit's request is raised to at least 16 bytes of alignment: 8 becomes 16, while 32 stays
    // 32.
    return memory_allocate(size, std::max<size_t>(alignment, 16), kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
}
void PhysicsFree(void* block)
{
    memory_free(block, kMemPhysics, __FILE__, __LINE__);
}
void PhysicsReportError(const char* message, const char* file, int line)
{
    ReportLogMessage(message, 0, file, line, kLogModeError, 0, 0);
}
void PhysicsPrint(const char* message)
{
    LogString(message);
}

// The trigger and contact reports fill the manager's queues; nothing is sent from inside the step.
class TriggerMessage final : public PhysicsKitTriggerReport
{
public:
    void OnTrigger(PhysicsKitShape* trigger, PhysicsKitShape* other, int32_t status) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr)
            return;
        // The shapes' user data is the Collider that made them. A missing shape is queued as null,
        // and DispatchTriggers passes over such a record.
        TriggerData data;
        data.status = status;
        data.trigger = trigger != nullptr ? static_cast<Collider*>(trigger->GetUserData()) : nullptr;
        data.other = other != nullptr ? static_cast<Collider*>(other->GetUserData()) : nullptr;
        manager->GetTriggerQueue().push_back(data);
    }
};

class ContactMessage final : public PhysicsKitContactReport
{
public:
    void OnContactNotify(const PhysicsKitContactPair& pair, uint32_t events) override
    {
        PhysicsManager* manager = GetPhysicsManager();
        if (manager == nullptr)
            return;
        // Filled in place through the reference, which holds because nothing else is appended to
        // the queue before this method returns.
        CollisionData& record = manager->GetCollisionQueue().emplace_back();
        record.events = static_cast<int32_t>(events);
        record.bodyA = static_cast<Rigidbody*>(pair.actorUserDataA);
        record.bodyB = static_cast<Rigidbody*>(pair.actorUserDataB);
        record.colliderA = pair.firstShapeA != nullptr ? static_cast<Collider*>(pair.firstShapeA->GetUserData()) : nullptr;
        record.colliderB = pair.firstShapeB != nullptr ? static_cast<Collider*>(pair.firstShapeB->GetUserData()) : nullptr;
        record.normalForce = FromKit(pair.sumNormalForce);
        record.frictionForce = FromKit(pair.sumFrictionForce);
        Vector3f velocityA, velocityB;
        // Only dynamic actors are asked for a velocity; another side keeps the default vector. The
        // result is A as seen from B: with A at (3, 0, 0) and B at (1, 0, 0) it is (2, 0, 0).
        if (pair.actorA != nullptr && pair.actorA->IsDynamic())
            velocityA = FromKit(pair.actorA->GetLinearVelocity());
        if (pair.actorB != nullptr && pair.actorB->IsDynamic())
            velocityB = FromKit(pair.actorB->GetLinearVelocity());
        record.relativeVelocity = velocityA - velocityB;
        record.contacts.reserve(pair.points.size());
        for (const PhysicsKitContactPoint& point : pair.points)
        {
            // Each point names its own two colliders, because the pair itself only gives the first
            // shape of either actor and a body may touch with several.
            ContactData contact;
            contact.colliderA = point.shapeA != nullptr ? static_cast<Collider*>(point.shapeA->GetUserData()) : nullptr;
            contact.colliderB = point.shapeB != nullptr ? static_cast<Collider*>(point.shapeB->GetUserData()) : nullptr;
            contact.point = FromKit(point.point);
            contact.normal = FromKit(point.normal);
            record.contacts.push_back(contact);
        }
    }
};

// A broken joint: its component forgets the kit joint (the kit releases it) and the break waits
// for the dispatch after the step.
class JointBreakMessage final : public PhysicsKitJointBreakReport
{
public:
    void OnJointBreak(float breakImpulse, PhysicsKitJoint& joint) override
    {
        auto* component = static_cast<Zentro::Joint*>(joint.GetUserData());
        if (component == nullptr)
            return;
        component->ForgetKitJoint();
        // The queue keeps the instance ID rather than the pointer, because the trigger and
        // collision messages go out before the breaks are told; the dispatch looks the ID up again
        // and drops a joint that is gone.
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->GetJointBreakQueue().push_back({breakImpulse, component->GetInstanceID()});
    }
};

// The scene is given plain pointers to these objects. They have static storage and no state of
// their own, so the same three serve again whenever the main scene is replaced.
TriggerMessage gTriggerMessage;
ContactMessage gContactMessage;
JointBreakMessage gJointBreakMessage;

void InstallCallbacks()
{
    if (gMainScene == nullptr)
        return;
    gMainScene->SetTriggerReport(&gTriggerMessage);
    gMainScene->SetContactReport(&gContactMessage);
    gMainScene->SetJointBreakReport(&gJointBreakMessage);
}

void RemoveCallbacks()
{
    if (gMainScene == nullptr)
        return;
    gMainScene->SetTriggerReport(nullptr);
    gMainScene->SetContactReport(nullptr);
    gMainScene->SetJointBreakReport(nullptr);
}

// Needs a running kit; both callers check for one first. The inactive scene is made once and kept
// when the main scene is rebuilt, and the gravity set here only stands until a manager applies its
// own.
void CreateScene()
{
    PhysicsKitSDK* sdk = GetPhysicsKitSDK();
    if (gInactiveScene == nullptr)
        gInactiveScene = sdk->CreateScene();
    gMainScene = sdk->CreateScene();
    gMainScene->SetGravity({0.0f, -9.81f, 0.0f});
    // Actor group 0 asks for no contact reports, 1 for start and end, 2 also for continued touch;
    // a pair reports what either side asks for.
    const uint32_t flags[3] = {0, kPhysicsKitStartTouch | kPhysicsKitEndTouch,
                               kPhysicsKitStartTouch | kPhysicsKitEndTouch | kPhysicsKitTouch};
    // Both orders of a pair are written with the same result. Groups 0 and 1 give start and end,
    // since 0 adds nothing; groups 1 and 2 give start, end and continued touch; only 0 with 0
    // stays silent.
    for (uint16_t j = 0; j < 3; ++j)
        for (uint16_t i = 0; i < 3; ++i)
            gMainScene->SetActorGroupPairFlags(j, i, flags[j] | flags[i]);
    // Two further materials from the kit's defaults, the second without friction; nothing names them.
    gMainScene->CreateMaterial({});
    gMainScene->CreateMaterial({0.0f, 0.0f, 0.0f});
}

void SendToGameObject(Zentro::GameObject* gameObject, const MessageIdentifier& message, MessageData data)
{
    if (gameObject != nullptr)
        gameObject->SendMessageAny(message, data);
}

// Whether a record of the step may still be told: no side was switched off by a message of an
// earlier record of the same dispatch (a shot that switches itself off in its first OnTriggerEnter
// hears no second one from its other collider, nor is the soldier told of it again); both sides of
// one record are told. Objects destroyed this frame stay active until the frame ends, so they are
// still told.
bool SidesActive(const Zentro::GameObject* first, const Zentro::GameObject* second)
{
    return (first == nullptr || first->IsActive()) && (second == nullptr || second->IsActive());
}
}

PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetManagerSlot(kPhysicsManagerSlot));
}

PhysicsKitSDK* GetPhysicsSDK()
{
    return GetPhysicsKitSDK();
}

PhysicsKitScene* GetPhysicsScene()
{
    // The scene is handed out only while the kit exists, so a non-null answer here is the test the
    // manager's methods make before they use gMainScene directly.
    return GetPhysicsKitSDK() != nullptr ? gMainScene : nullptr;
}

PhysicsKitScene* GetInactivePhysicsScene()
{
    return GetPhysicsKitSDK() != nullptr ? gInactiveScene : nullptr;
}

bool IsInsidePhysicsCallbacks()
{
    return gInsidePhysicsCallbacks;
}

// The flag and the ban on destruction go together: while scripts answer physics messages, objects
// must not be destroyed under the dispatch that still walks over them.
void SetInsidePhysicsCallbacks(bool inside)
{
    gInsidePhysicsCallbacks = inside;
    SetDisallowDestruction(inside);
}

void PhysicsManager::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "PhysicsManager", static_cast<int32_t>(sizeof(PhysicsManager)),
                         &Object::ProduceInstance<PhysicsManager>, false);
}

void PhysicsManager::InitializeClass()
{
    // Registered ahead of the kit's start, so data under the old spelling is still read when the
    // kit cannot be created.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    PhysicsKitHooks hooks;
    hooks.allocate = &PhysicsAllocate;
    hooks.deallocate = &PhysicsFree;
    hooks.reportError = &PhysicsReportError;
    hooks.print = &PhysicsPrint;
    PhysicsKitSDK* sdk = PhysicsKitSDK::Create(hooks);
    // A failed start is not fatal: both scenes stay null, raycasts answer false, steps do nothing,
    // and KitParameter falls back on the values kept in the manager.
    if (sdk == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    sdk->SetParameter(kPhysicsKitImprovedSpringSolver, 0.0f);
    CreateScene();
}

// Takes physics down in dependency order: reports off first, so releasing the scenes tells nobody,
// then the components drop their kit pointers, then the scenes go and the kit last. Releasing the
// scenes before the components forget them would leave pointers to freed kit objects.
void PhysicsManager::CleanupClass()
{
    PhysicsKitSDK* sdk = GetPhysicsKitSDK();
    if (sdk == nullptr)
        return;
    RemoveCallbacks();
    // Components that outlive the kit must not release what the scenes release now.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Collider::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Collider*>(object)->ForgetShape();
    // Emptied before each search, so no object of the previous class reaches the next static_cast.
    objects.clear();
    Object::FindAllDerivedObjects(Rigidbody::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Rigidbody*>(object)->ForgetActor();
    objects.clear();
    Object::FindAllDerivedObjects(Zentro::Joint::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<Zentro::Joint*>(object)->ForgetKitJoint();
    objects.clear();
    Object::FindAllDerivedObjects(CharacterController::kClassID, &objects, false);
    for (Object* object : objects)
        static_cast<CharacterController*>(object)->ForgetController();
    sdk->ReleaseScene(gMainScene);
    sdk->ReleaseScene(gInactiveScene);
    gMainScene = nullptr;
    gInactiveScene = nullptr;
    PhysicsKitSDK::Release(sdk);
}

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // One word for each of the 32 layers with all bits set, so every layer collides with every
    // other until settings say otherwise.
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
    if (PhysicsKitSDK* sdk = GetPhysicsKitSDK())
    {
        sdk->SetParameter(kPhysicsKitSkinWidth, kDefaultSkinWidth);
        sdk->SetParameter(kPhysicsKitContinuousCollision, 1.0f);
        sdk->SetParameter(kPhysicsKitContinuousCollisionEpsilon, 0.01f);
        ApplyDefaultMaterial();
        InstallCallbacks();
    }
}

PhysicsManager::~PhysicsManager()
{
    // Only the installed manager takes the reports off the scene; destroying another instance must
    // not cut off the one in use.
    if (GetManagerSlot(kPhysicsManagerSlot) == this)
        RemoveCallbacks();
    for (IntrusiveList& list : m_DepthLists)
        list.Clear();
    m_InterpolationList.Clear();
}

void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    if (GetPhysicsKitSDK() == nullptr)
        return;
    // Gravity and matrix are only put back into the fields here; the scene learns of them in
    // OnLoadedOrCreated. The skin width has no field of its own, so it goes straight to the kit.
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
    GetPhysicsKitSDK()->SetParameter(kPhysicsKitSkinWidth, kDefaultSkinWidth);
}

// Hands the fields to the scene, which Transfer does not do for gravity and the layer matrix.
// AfterAllObjectsDestroyed calls it as well, to bring a newly made scene to the current settings.
void PhysicsManager::OnLoadedOrCreated(int32_t mode)
{
    GlobalGameManager::OnLoadedOrCreated(mode);
    if (GetPhysicsKitSDK() == nullptr || gMainScene == nullptr)
        return;
    gMainScene->SetGravity(ToKit(m_Gravity));
    ApplyLayerCollisionMatrix();
    if (GetManagerSlot(kPhysicsManagerSlot) != nullptr)
        ApplyDefaultMaterial();
}

template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.Transfer(m_Gravity, "m_Gravity", kSettingFieldFlag);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kSettingFieldFlag);

    // These five live in the kit: read straight into it, written back from it.
    struct KitSetting
    {
        const char* name;
        float (PhysicsManager::*get)() const;
        void (PhysicsManager::*set)(float);
    };
    static const KitSetting kKitSettings[] = {
        {"m_BounceThreshold", &PhysicsManager::GetBounceThreshold, &PhysicsManager::SetBounceThreshold},
        {"m_SleepVelocity", &PhysicsManager::GetSleepVelocity, &PhysicsManager::SetSleepVelocity},
        {"m_SleepAngularVelocity", &PhysicsManager::GetSleepAngularVelocity, &PhysicsManager::SetSleepAngularVelocity},
        {"m_MaxAngularVelocity", &PhysicsManager::GetMaxAngularVelocity, &PhysicsManager::SetMaxAngularVelocity},
        {"m_MinPenetrationForPenalty", &PhysicsManager::GetMinPenetrationForPenalty,
         &PhysicsManager::SetMinPenetrationForPenalty},
    };
    // The value starts as the current one, so a setting the transfer leaves untouched is written
    // back as it was. The table's order is the order in which the settings are transferred.
    for (const KitSetting& setting : kKitSettings)
    {
        float value = (this->*setting.get)();
        transfer.Transfer(value, setting.name);
        if constexpr (TransferFunction::IsReading())
            (this->*setting.set)(value);
    }

    // Passed through a local so that a read value goes through the setter's clamp instead of
    // landing in the field unchecked.
    int32_t solverIterations = m_SolverIterationCount;
    transfer.Transfer(solverIterations, "m_SolverIterationCount");
    if constexpr (TransferFunction::IsReading())
        SetSolverIterationCount(solverIterations);
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
    if constexpr (TransferFunction::IsReading())
    {
        // Every reader of the matrix takes 32 words; a stored count other than 32 is made 32, new
        // words colliding with everything.
        if (m_LayerCollisionMatrix.size() != static_cast<size_t>(kLayerCount))
        {
            WarningString("PhysicsManager: the layer collision matrix has " +
                          std::to_string(m_LayerCollisionMatrix.size()) + " words instead of 32; resized to 32.");
            m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
        }
    }
}
ZENTRO_IMPLEMENT_TRANSFER(PhysicsManager)

// --- Settings --------------------------------------------------------------------------------

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // The field is set even without a scene; OnLoadedOrCreated applies it once there is one.
    m_Gravity = gravity;
    if (GetPhysicsScene() != nullptr)
        gMainScene->SetGravity(ToKit(gravity));
}

// Without a running kit (the data builder never starts it) the five kit settings are kept here, so
// that reading and writing the manager keeps what the file holds.
float PhysicsManager::KitParameter(int32_t parameter) const
{
    if (PhysicsKitSDK* sdk = GetPhysicsKitSDK())
        return sdk->GetParameter(parameter);
    for (const StoredParameter& stored : m_StoredParameters)
        if (stored.parameter == parameter)
            return stored.value;
    // A parameter that has no kept entry reads as zero.
    return 0.0f;
}

void PhysicsManager::SetKitParameter(int32_t parameter, float value)
{
    // The kept copy is updated whether or not the kit runs, but only for parameters that already
    // have an entry; none is added here. While the kit runs, KitParameter reads the kit and the
    // copy is not consulted.
    for (StoredParameter& stored : m_StoredParameters)
        if (stored.parameter == parameter)
            stored.value = value;
    if (PhysicsKitSDK* sdk = GetPhysicsKitSDK())
        sdk->SetParameter(parameter, value);
}

float PhysicsManager::GetBounceThreshold() const
{
    // The kit holds this threshold with the opposite sign: a setting of 2 is stored as -2 and read
    // back as 2.
    return -KitParameter(kPhysicsKitBounceThreshold);
}
void PhysicsManager::SetBounceThreshold(float value)
{
    SetKitParameter(kPhysicsKitBounceThreshold, -value);
}
float PhysicsManager::GetSleepVelocity() const
{
    // The kit compares squares, so 0.5 is stored as 0.25 and the root restores it. The lower bound
    // of zero keeps a negative parameter from turning into NaN.
    return std::sqrt(std::max(0.0f, KitParameter(kPhysicsKitSleepLinearVelocitySquared)));
}
void PhysicsManager::SetSleepVelocity(float value)
{
    SetKitParameter(kPhysicsKitSleepLinearVelocitySquared, value * value);
}
float PhysicsManager::GetSleepAngularVelocity() const
{
    return std::sqrt(std::max(0.0f, KitParameter(kPhysicsKitSleepAngularVelocitySquared)));
}
void PhysicsManager::SetSleepAngularVelocity(float value)
{
    SetKitParameter(kPhysicsKitSleepAngularVelocitySquared, value * value);
}
float PhysicsManager::GetMaxAngularVelocity() const
{
    return KitParameter(kPhysicsKitMaxAngularVelocity);
}
void PhysicsManager::SetMaxAngularVelocity(float value)
{
    SetKitParameter(kPhysicsKitMaxAngularVelocity, value);
}
// This setting is the kit's skin width, the same parameter that the constructor and Reset put to
// 0.01.
float PhysicsManager::GetMinPenetrationForPenalty() const
{
    return KitParameter(kPhysicsKitSkinWidth);
}
void PhysicsManager::SetMinPenetrationForPenalty(float value)
{
    SetKitParameter(kPhysicsKitSkinWidth, value);
}

void PhysicsManager::SetSolverIterationCount(int32_t count)
{
    // A count of 0 becomes 1 and 250 becomes 100.
    m_SolverIterationCount = std::clamp(count, 1, 100);
}

void PhysicsManager::SetLayerCollisionMatrix(const std::vector<uint32_t>& matrix)
{
    m_LayerCollisionMatrix = matrix;
    // The size is forced to 32 words because ApplyLayerCollisionMatrix indexes all of them: a
    // matrix of 20 words gains 12 that collide with everything, and one of 40 loses its last 8.
    m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    ApplyLayerCollisionMatrix();
}

// The scene keeps its own copy of these flags, so a change to the matrix has no effect until this
// runs. For layers 3 and 5 it is bit 5 of word 3 that decides; bit 3 of word 5 is not looked at.
void PhysicsManager::ApplyLayerCollisionMatrix()
{
    if (GetPhysicsScene() == nullptr)
        return;
    // Only the upper triangle is read: bit i of word j for j > i has no effect.
    for (uint16_t i = 0; i < kLayerCount; ++i)
        for (uint16_t j = i; j < kLayerCount; ++j)
            gMainScene->SetGroupCollisionFlag(i, j, (m_LayerCollisionMatrix[i] & (1u << j)) != 0);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    if (GetPhysicsScene() == nullptr)
        return;
    // No physic material class is registered, so the reference never resolves: material 0 has
    // friction 0.6 and no bounce.
    gMainScene->SetMaterial(0, {0.6f, 0.6f, 0.0f});
}

// --- Queries ---------------------------------------------------------------------------------

namespace
{
// Refuses rays the kit cannot use: a non-finite origin or direction, a direction of exactly zero,
// or a NaN distance. The distance is taken by reference because an infinite one is replaced; the
// raycast methods pass their own by-value copy, so their callers' value stays as it was.
bool AcceptRay(const Ray& ray, float& distance)
{
    const Vector3f& direction = ray.GetDirection();
    if (!IsFiniteVector(ray.GetOrigin()) || !IsFiniteVector(direction) || std::isnan(distance))
        return false;
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        return false;
    // The kit refuses infinite lengths.
    if (distance == INFINITY)
        distance = FLT_MAX;
    return true;
}
}

// The hit is written only when the answer is true; on a miss or a refused ray the caller's
// structure is left as it came.
bool PhysicsManager::RaycastClosest(const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask)
{
    if (GetPhysicsScene() == nullptr || !AcceptRay(ray, distance))
        return false;
    PhysicsKitRaycastHit kitHit;
    if (!gMainScene->RaycastClosestShape(ToKit(ray.GetOrigin()), ToKit(ray.GetDirection()), distance, layerMask, kitHit))
        return false;
    hit.point = FromKit(kitHit.worldImpact);
    hit.normal = FromKit(kitHit.worldNormal);
    hit.faceID = kitHit.faceID;
    hit.distance = kitHit.distance;
    hit.barycentricU = kitHit.u;
    hit.barycentricV = kitHit.v;
    hit.collider = static_cast<Collider*>(kitHit.shape->GetUserData());
    return true;
}

bool PhysicsManager::RaycastAny(const Ray& ray, float distance, uint32_t layerMask)
{
    if (GetPhysicsScene() == nullptr || !AcceptRay(ray, distance))
        return false;
    return gMainScene->RaycastAnyShape(ToKit(ray.GetOrigin()), ToKit(ray.GetDirection()), distance, layerMask);
}

bool PhysicsManager::RaycastTest(const Ray& ray, float distance, uint32_t layerMask)
{
    return RaycastAny(ray, distance, layerMask);
}

// --- The step --------------------------------------------------------------------------------

void PhysicsManager::SortRigidbodyByDepth(Rigidbody& body)
{
    body.GetDepthNode().Unlink();
    if (!body.IsInMainScene() || body.GetActor() == nullptr)
        return;
    Transform* transform = body.GetTransformPtr();
    body.SetDepthListTransform(transform);
    int32_t depth = transform != nullptr ? transform->GetDepth() : 0;
    // The last list takes whatever is too deep. With a count of N, depth N - 2 is the last to have
    // a list of its own; N - 1 and beyond are reported and share list N - 1, where bodies stand in
    // the order they were added and a parent need not precede its child.
    if (depth > kDepthListCount - 2)
    {
        ZENTRO_REPORT("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", kLogModeError, body.GetInstanceID());
        depth = kDepthListCount - 1;
    }
    m_DepthLists[depth].PushBack(body.GetDepthNode());
}

// One fixed step, in an order that matters: start poses are recorded before the kit moves
// anything, the simulation fills the queues, the Transforms are written, and only then do scripts
// hear of contacts, so that they find the new poses in place.
void PhysicsManager::FixedUpdate(float time)
{
    if (GetPhysicsScene() == nullptr)
        return;
    for (IntrusiveListNode* node = m_InterpolationList.Front(); node != m_InterpolationList.End(); node = node->m_Next)
    {
        InterpolationInfo& info = *static_cast<ListNode<InterpolationInfo>*>(node)->GetData();
        info.teleported = false;
        // Mode 1 blends between two steps, so the pose from before this step is kept as the
        // starting point. Clearing the teleport mark lets InterpolatePoses move the body again.
        if (info.rigidbody->GetInterpolation() == 1 && info.rigidbody->GetActor() != nullptr)
        {
            info.previousPosition = info.rigidbody->GetPosition();
            info.previousRotation = info.rigidbody->GetRotation();
        }
    }

    gMainScene->Simulate(time);

    // Parents before children: a child body's pose wins over the motion its parent's write gave it.
    SetTransformMessagesEnabled(false);
    // While the messages are off, the colliders of a written body's game object ignore its
    // change (Collider::InitializeClass) and so does the awake, non-kinematic body itself
    // (Rigidbody::TransformChanged): the write-back does not visit them. Their handlers ask the
    // installed manager, so this holds only when that is this one.
    const bool skipIgnoringReceivers = GetPhysicsManager() == this;
    // The list index is the depth in the hierarchy, so walking the lists in order reaches a
    // parent's body before its child's.
    for (IntrusiveList& list : m_DepthLists)
    {
        for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
        {
            Rigidbody& body = *static_cast<ListNode<Rigidbody>*>(node)->GetData();
            PhysicsKitActor* actor = body.GetActor();
            // A sleeping body's Transform is left alone, which also spares resting bodies the cost
            // of the write.
            if (actor == nullptr || actor->IsSleeping() || body.HasPendingKinematicMove())
                continue;
            if (Transform* transform = body.GetDepthListTransform())
            {
                const PhysicsKitPose pose = actor->GetGlobalPose();
                if (skipIgnoringReceivers)
                {
                    // The remembered finding holds for the non-kinematic exclusion alone.
                    const bool kinematic = body.IsKinematic();
                    // A kinematic body is not excluded, since it does not ignore the change
                    // itself; null leaves it among the receivers and also turns off the remembered
                    // finding.
                    const Zentro::MessageExclusion ignoring{Collider::kClassID, kinematic ? nullptr : &body};
                    transform->SetPositionAndRotation(FromKit(pose.position), FromKit(pose.rotation), ignoring,
                                                      kinematic ? nullptr : &body.SilentWriteBackGeneration());
                }
                else
                    transform->SetPositionAndRotation(FromKit(pose.position), FromKit(pose.rotation));
            }
        }
    }
    // Back on before the dispatch, because scripts answering the messages may move Transforms and
    // those changes must be heard.
    SetTransformMessagesEnabled(true);

    // The ban on destruction covers triggers and collisions as a whole. The joint breaks stay
    // outside it because DispatchJointBreaks destroys the joints itself and sets the ban around
    // each message alone.
    gInsidePhysicsCallbacks = true;
    SetDisallowDestruction(true);
    DispatchTriggers();
    DispatchCollisions();
    SetDisallowDestruction(false);
    gInsidePhysicsCallbacks = false;
    DispatchJointBreaks();
}

void PhysicsManager::DispatchJointBreaks()
{
    std::vector<JointBreakData> breaks;
    // The queue is swapped out, so the loop's vector cannot change under it; a break queued while
    // messages are being sent waits for the next dispatch.
    breaks.swap(m_JointBreakQueue);
    for (const JointBreakData& data : breaks)
    {
        // An ID that finds nothing, or an object that is not a joint, gives null here and is
        // passed over.
        auto* joint = dynamic_cast<Zentro::Joint*>(Object::FindByInstanceIDLocked(data.jointInstanceID));
        if (joint == nullptr)
            continue;
        SetInsidePhysicsCallbacks(true);
        MessageData message = MessageData::FromFloat(data.breakImpulse);
        SendToGameObject(joint->GetGameObject(), kOnJointBreak, message);
        SetInsidePhysicsCallbacks(false);
        // A script may have destroyed it already.
        if (Object::FindByInstanceIDLocked(data.jointInstanceID) == joint)
            DestroyObjectImmediately(joint);
    }
}

void PhysicsManager::UpdateAfterBehaviours()
{
    CharacterController::UpdateControllers();
}

void PhysicsManager::DispatchTriggers()
{
    // Messages may queue more records (a script moving bodies does not step the kit), so walk by index.
    for (size_t i = 0; i < m_TriggerQueue.size(); ++i)
    {
        // Copied rather than referenced, because a record added by a message can move the queue's
        // storage.
        const TriggerData data = m_TriggerQueue[i];
        // A status that is neither enter nor leave is told as stay.
        const MessageIdentifier& message =
            data.status == kPhysicsKitTriggerEnter ? kOnTriggerEnter
                                                   : (data.status == kPhysicsKitTriggerLeave ? kOnTriggerExit : kOnTriggerStay);
        // A side whose shape was released has nobody to tell and nothing to pass.
        if (data.trigger == nullptr || data.other == nullptr)
            continue;
        Zentro::GameObject* triggerObject = data.trigger->GetGameObject();
        if (!SidesActive(triggerObject, data.other->GetGameObject()))
            continue;
        SendToGameObject(triggerObject, message, MessageData::FromPointer(data.other, Collider::kClassID));
        // The trigger's message goes to the collider's own object, but the other side is told at
        // its body: when a collider on a child object enters, the object that carries the
        // Rigidbody hears of it, and without a body the collider's object does.
        Rigidbody* body = data.other->GetAttachedRigidbody();
        Zentro::GameObject* receiver = body != nullptr ? body->GetGameObject() : data.other->GetGameObject();
        SendToGameObject(receiver, message, MessageData::FromPointer(data.trigger, Collider::kClassID));
    }
    // Cleared only after the walk; the loop asks for the size on each turn, so records added
    // meanwhile have been sent too.
    m_TriggerQueue.clear();
}

void PhysicsManager::DispatchCollisions()
{
    static const struct
    {
        int32_t bit;
        const MessageIdentifier* message;
    } kEvents[] = {{kPhysicsKitStartTouch, &kOnCollisionEnter},
                   {kPhysicsKitEndTouch, &kOnCollisionExit},
                   {kPhysicsKitTouch, &kOnCollisionStay}};
    for (size_t i = 0; i < m_CollisionQueue.size(); ++i)
    {
        for (const auto& event : kEvents)
        {
            // Looked up anew for each event, since the messages of the previous one may have moved
            // the queue. For the same reason the lines after a send go through the index instead
            // of this reference.
            CollisionData& record = m_CollisionQueue[i];
            if ((record.events & event.bit) == 0)
                continue;
            // The body's object speaks for a side; a side without a body, such as static geometry,
            // falls back on its first collider's object, and without either the side gets no
            // message.
            Zentro::GameObject* sideA = record.bodyA != nullptr ? record.bodyA->GetGameObject()
                                        : record.colliderA != nullptr ? record.colliderA->GetGameObject()
                                                                      : nullptr;
            Zentro::GameObject* sideB = record.bodyB != nullptr ? record.bodyB->GetGameObject()
                                        : record.colliderB != nullptr ? record.colliderB->GetGameObject()
                                                                      : nullptr;
            // Leaves the whole record, not just this event: if a side is switched off during the
            // enter message, an exit or stay in the same record is not told either.
            if (!SidesActive(sideA, sideB))
                break;
            // Both sides receive the same record, and the flag tells the receiver which end it is
            // on: 0 for A, 1 for B. The message points into the queue, so the receiver must not
            // hold on to the pointer.
            record.flipped = 0;
            SendToGameObject(sideA, *event.message, MessageData::FromPointer(&m_CollisionQueue[i], kMessageParameterCollision));
            m_CollisionQueue[i].flipped = 1;
            SendToGameObject(sideB, *event.message, MessageData::FromPointer(&m_CollisionQueue[i], kMessageParameterCollision));
        }
    }
    m_CollisionQueue.clear();
}

// Takes back what InterpolatePoses showed: the Transforms of awake bodies return to the poses the
// kit holds. The silent write keeps this from looking like a move made by a script.
void PhysicsManager::RecordInterpolationPoses()
{
    if (GetPhysicsScene() == nullptr)
        return;
    // Scripts in FixedUpdate see the simulated pose, not the interpolated one.
    for (IntrusiveListNode* node = m_InterpolationList.Front(); node != m_InterpolationList.End(); node = node->m_Next)
    {
        Rigidbody& body = *static_cast<ListNode<InterpolationInfo>*>(node)->GetData()->rigidbody;
        if (body.GetActor() == nullptr || body.GetActor()->IsSleeping())
            continue;
        if (Transform* transform = body.GetTransformPtr())
            transform->SetPositionAndRotationSilently(body.GetPosition(), body.GetRotation());
    }
}

void PhysicsManager::InterpolatePoses()
{
    TimeManager* time = GetTimeManager();
    if (GetPhysicsScene() == nullptr || time == nullptr || m_InterpolationList.IsEmpty())
        return;
    const float fixedDelta = time->GetFixedDeltaTime();
    // Time since the last fixed step as a share of its length: 0.005 seconds into a step of 0.02
    // gives t = 0.25. A step length of zero gives 1, the current pose, instead of a division by
    // zero.
    const float elapsed = static_cast<float>(time->GetCurTime() - time->GetFixedTime().curFrameTime);
    const float t = fixedDelta > 0.0f ? std::clamp(elapsed / fixedDelta, 0.0f, 1.0f) : 1.0f;
    SetTransformMessagesEnabled(false);
    for (IntrusiveListNode* node = m_InterpolationList.Front(); node != m_InterpolationList.End(); node = node->m_Next)
    {
        InterpolationInfo& info = *static_cast<ListNode<InterpolationInfo>*>(node)->GetData();
        Rigidbody& body = *info.rigidbody;
        // A teleported body stays where it was put until the next FixedUpdate clears the mark;
        // blending from its old pose would draw it sweeping across the gap.
        if (info.teleported || body.GetActor() == nullptr || body.GetActor()->IsSleeping())
            continue;
        Transform* transform = body.GetTransformPtr();
        if (transform == nullptr)
            continue;
        const Vector3f current = body.GetPosition();
        const Quaternionf currentRotation = body.GetRotation();
        if (body.GetInterpolation() == 1)
        {
            // At t = 0.25 this is three quarters of the previous pose and one quarter of the
            // current one, so mode 1 shows the body up to one step behind the simulation.
            const Vector3f position = current * t + info.previousPosition * (1.0f - t);
            transform->SetPositionAndRotation(position, Slerp(info.previousRotation, currentRotation, t));
        }
        else if (body.GetInterpolation() == 2)
        {
            // Mode 2 runs ahead from the current pose by the whole elapsed time, which is not
            // limited to one step: at a speed of 10, 0.005 seconds adds 0.05.
            const Vector3f position = current + body.GetVelocity() * elapsed;
            const Vector3f omega = body.GetAngularVelocity();
            const float speed = std::sqrt(omega.x * omega.x + omega.y * omega.y + omega.z * omega.z);
            Quaternionf rotation = currentRotation;
            // Below this speed the rotation stays as it is, which also keeps the division by speed
            // away from zero.
            if (speed > 0.00001f)
            {
                // A quaternion holds half the angle: 2 radians per second over 0.005 seconds turn
                // by 0.01, so half is 0.005. Dividing the sine by the speed makes omega times s
                // the unit axis times that sine.
                const float half = speed * elapsed * 0.5f;
                const float s = std::sin(half) / speed;
                const Quaternionf delta(omega.x * s, omega.y * s, omega.z * s, std::cos(half));
                rotation = Quaternionf::NormalizeSafe(delta * currentRotation);
            }
            transform->SetPositionAndRotation(position, rotation);
        }
    }
    SetTransformMessagesEnabled(true);
}

// Steps the scene by no time at all. Neither the write-back nor the dispatch follows, so whatever
// reports this produces stay queued until the next FixedUpdate.
void PhysicsManager::RefreshWhileTimeStopped()
{
    if (GetPhysicsScene() != nullptr)
        gMainScene->Simulate(0.0f);
}

void PhysicsManager::BeforeRendering()
{
    // The skinned meshes are skinned once, at the loop's own skinning step; nothing is left here.
}

// Swaps an empty main scene for a new one. The reports come off the old scene before its release
// and go on the new one after its creation; the inactive scene is kept.
void PhysicsManager::AfterAllObjectsDestroyed()
{
    PhysicsKitSDK* sdk = GetPhysicsKitSDK();
    if (sdk == nullptr || gMainScene == nullptr)
        return;
    // Objects kept across levels keep the scene.
    if (gMainScene->GetActorCount() != 0)
        return;
    RemoveCallbacks();
    sdk->ReleaseScene(gMainScene);
    gMainScene = nullptr;
    CreateScene();
    InstallCallbacks();
    // The new scene only has CreateScene's defaults, so the manager's gravity, layer matrix and
    // default material are applied to it again.
    OnLoadedOrCreated(0);
}
