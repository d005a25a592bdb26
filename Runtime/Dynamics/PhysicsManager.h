#pragma once
// The project-wide physics manager (global slot 10): it starts the physics kit once at class
// initialisation, owns the main scene and the never-simulated scene of inactive bodies, holds the
// project's physics settings, steps the main scene at the fixed step, writes the simulated poses
// back, interpolates them between steps, sends the trigger and collision messages and answers ray
// casts. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Collider;
class Rigidbody;
class PhysicsKitScene;
class PhysicsKitSDK;
struct PhysicsKitRaycastHit;

// The closest ray-cast result; the managed value type of the same name has this layout.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    float barycentricU = 0.0f, barycentricV = 0.0f;
    Collider* collider = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(RaycastHit) == 48, "the managed RaycastHit mirrors this layout");

// One point of a queued collision.
struct ContactData
{
    Collider* colliderA = nullptr; // null when the shape was released
    Collider* colliderB = nullptr;
    Vector3f point;
    Vector3f normal;
};

// The argument of the OnCollision messages; the script layer turns it into a managed Collision.
struct CollisionData
{
    int32_t events = 0;
    uint8_t flipped = 0; // 0 while the message goes to side A, 1 for side B
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f normalForce;
    Vector3f frictionForce;
    Vector3f relativeVelocity;
    std::vector<ContactData> contacts;
};

// A joint the kit broke in the last step: reported as "OnJointBreak", then destroyed.
struct JointBreakData
{
    float breakImpulse = 0.0f;
    int32_t jointInstanceID = 0;
};

struct TriggerData
{
    int32_t status = 0; // 1 enter, 2 leave, 4 stay
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// A Rigidbody that interpolates or extrapolates: its pose before the last fixed step.
struct InterpolationInfo
{
    ListNode<InterpolationInfo> node{this};
    Vector3f previousPosition;
    Quaternionf previousRotation{0.0f, 0.0f, 0.0f, 0.0f};
    Rigidbody* rigidbody = nullptr;
    bool teleported = true;
};

class PhysicsManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kPhysicsManager;
    static constexpr int32_t kDepthListCount = 64;

    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void Reset() override;
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    // --- Player-loop and level hooks ---
    void RecordInterpolationPoses() override;
    // The character controllers' Transforms to their filtered positions.
    void UpdateAfterBehaviours() override;
    void BeforeRendering() override;
    void FixedUpdate(float time) override;
    void InterpolatePoses() override;
    void AfterAllObjectsDestroyed() override;
    bool RaycastTest(const Ray& ray, float distance, uint32_t layerMask) override;
    void RefreshWhileTimeStopped() override;

    // --- Settings ---
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const;
    void SetBounceThreshold(float value);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float value);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float value);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMinPenetrationForPenalty() const;
    void SetMinPenetrationForPenalty(float value);
    int32_t GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int32_t count);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value) { m_RaycastsHitTriggers = value; }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMatrix(const std::vector<uint32_t>& matrix);
    // Bit j of word i: layers i and j collide.
    void ApplyLayerCollisionMatrix();
    void ApplyDefaultMaterial();

    // --- Queries ---
    bool RaycastClosest(const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask);
    bool RaycastAny(const Ray& ray, float distance, uint32_t layerMask);

    // --- Step machinery ---
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }
    void SortRigidbodyByDepth(Rigidbody& body);
    IntrusiveList& GetInterpolationList() { return m_InterpolationList; }

    // The kit's queues, filled by the report callbacks.
    std::vector<TriggerData>& GetTriggerQueue() { return m_TriggerQueue; }
    std::vector<CollisionData>& GetCollisionQueue() { return m_CollisionQueue; }
    std::vector<JointBreakData>& GetJointBreakQueue() { return m_JointBreakQueue; }

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~PhysicsManager() override;

private:
    void DispatchTriggers();
    void DispatchCollisions();
    void DispatchJointBreaks();
    float KitParameter(int32_t parameter) const;
    void SetKitParameter(int32_t parameter, float value);

    struct StoredParameter
    {
        int32_t parameter;
        float value;
    };
    // The kit's defaults; the kit's own values win while it runs.
    StoredParameter m_StoredParameters[5] = {{4, -2.0f}, {2, 0.0225f}, {3, 0.0196f}, {7, 7.0f}, {1, 0.01f}};

    Vector3f m_Gravity{0.0f, -9.81f, 0.0f};
    bool m_RaycastsHitTriggers = true;
    bool m_TransformMessagesEnabled = true;
    PPtr<Object> m_DefaultMaterial;
    std::vector<TriggerData> m_TriggerQueue;
    std::vector<CollisionData> m_CollisionQueue;
    std::vector<JointBreakData> m_JointBreakQueue;
    int32_t m_SolverIterationCount = 6;
    IntrusiveList m_InterpolationList;
    IntrusiveList m_DepthLists[kDepthListCount];
    std::vector<uint32_t> m_LayerCollisionMatrix;
};

// The manager in global slot 10, or null.
PhysicsManager* GetPhysicsManager();
// The kit's objects; null while the kit is not running.
PhysicsKitSDK* GetPhysicsSDK();
PhysicsKitScene* GetPhysicsScene();
PhysicsKitScene* GetInactivePhysicsScene();
// True while the physics messages are sent (immediate destruction is refused meanwhile).
bool IsInsidePhysicsCallbacks();
// Sets the flag (and refuses immediate destruction while it is set).
void SetInsidePhysicsCallbacks(bool inside);
