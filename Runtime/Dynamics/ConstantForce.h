#pragma once
// Pushes the Rigidbody of its game object at every fixed step with a world-space force, a local
// force, a world-space torque and a local torque (force mode), from the FixedUpdate list.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Math/Vector3f.h"

class ConstantForce : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kConstantForce;

    ConstantForce(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void SetForce(const Vector3f& force) { m_Force = force; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }
    const Vector3f& GetForce() const { return m_Force; }

    static void RegisterClassInfo();

protected:
    ~ConstantForce() override = default;

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};
