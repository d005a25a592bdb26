#pragma once
// A dynamic body of the physics kit for its game object and the colliders on it and below. Its
// actor lives in the main scene while the game object is active and in the inactive-body scene
// otherwise, so the body keeps its state across deactivation.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class PhysicsKitActor;
class Transform;
struct InterpolationInfo;

class Rigidbody : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kRigidbody;

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void SupportedMessagesDidChange(int32_t mask) override;
    void Deactivate(int32_t mode) override;

    // --- Accessors; without an actor the getters give zero or identity and the setters only store ---
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    Vector3f GetVelocity() const;
    Vector3f GetAngularVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    bool IsKinematic() const;
    float GetMass() const;
    void AddForce(const Vector3f& force, int32_t mode);
    void AddRelativeForce(const Vector3f& force, int32_t mode);
    void AddTorque(const Vector3f& torque, int32_t mode);
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void SetMass(float mass);
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    void SetUseGravity(bool use);
    void SetIsKinematic(bool kinematic);
    void SetConstraints(int32_t constraints);
    void SetCollisionDetectionMode(int32_t mode);
    void SetInterpolation(int32_t mode);
    bool GetUseGravity() const { return m_UseGravity; }
    int32_t GetConstraints() const { return m_Constraints; }
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    int32_t GetInterpolation() const { return m_Interpolate; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetStoredMass() const { return m_Mass; }

    void Create(bool active);
    void DestroyActor(bool recreateColliders);
    void SetPoseFromTransform();
    void UpdateMassFromShapes();
    void UpdateInterpolationInfo();
    void TransformChanged(int32_t mask);

    PhysicsKitActor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    bool HasPendingKinematicMove() const { return m_PendingKinematicMove; }
    InterpolationInfo* GetInterpolationInfo() const { return m_InterpolationInfo; }
    ListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }
    // The Transform the fixed step writes the body's pose into, found when the body joined its depth
    // list: a listed body's game object is active, and its Transform lives while the body is listed.
    Transform* GetDepthListTransform() const { return m_DepthListTransform; }
    void SetDepthListTransform(Transform* transform) { m_DepthListTransform = transform; }
    uint64_t& SilentWriteBackGeneration() { return m_SilentWriteBackGeneration; }
    Transform* GetTransformPtr() const;
    // The kit is shutting down and releases its objects itself.
    void ForgetActor();

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~Rigidbody() override;

private:
    ListNode<Rigidbody> m_DepthNode{this};
    Transform* m_DepthListTransform = nullptr;
    // The receiver generation at which the write-back found that this body and its colliders are
    // all that its game object has to tell of a move (see Transform::SetPositionAndRotation); 0
    // while not known. Only a non-kinematic body's write-back uses it.
    uint64_t m_SilentWriteBackGeneration = 0;
    PhysicsKitActor* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InMainScene = false;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    uint8_t m_Interpolate = 0;
    bool m_PendingKinematicMove = false;
    InterpolationInfo* m_InterpolationInfo = nullptr;
};
