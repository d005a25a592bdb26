#pragma once
// Joints bind the Rigidbody of their game object to another Rigidbody (the connected body) or to
// the world through a kit joint. Joint is the abstract base (anchor, axis, break limits, connected
// body, the two local frames); HingeJoint is the revolute joint with limits, spring and motor.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"

class PhysicsKitJoint;
class Rigidbody;
struct PhysicsKitRevoluteJointDesc;

// Laid out as the kit's limit pair: low (value, bounce, hardness), high (value, bounce, hardness).
struct JointLimits
{
    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;

    ZENTRO_DECLARE_TRANSFER_STRUCT(JointLimits)
};

struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    ZENTRO_DECLARE_TRANSFER_STRUCT(JointSpring)
};

struct JointMotor
{
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int32_t freeSpin = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(JointMotor)
};

template <class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(minBounce, "minBounce", 0x800);
    transfer.Transfer(maxBounce, "maxBounce", 0x800);
}

template <class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}

template <class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force", 0);
    transfer.Transfer(freeSpin, "freeSpin", 256);
}

namespace Zentro
{
class Joint : public Component
{
public:
    static constexpr int32_t kClassID = ClassID::kJoint;

    Joint(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    void WillDestroyComponent() override;
    ZENTRO_DECLARE_TRANSFER()

    virtual void SetAxis(const Vector3f& axis) = 0;
    virtual void SetAnchor(const Vector3f& anchor) = 0;
    virtual void Create() = 0;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;

    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetAxis() const { return m_Axis; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force) { m_BreakForce = force; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }
    PPtr<Rigidbody> GetConnectedBody() const { return m_ConnectedBody; }
    void SetConnectedBody(PPtr<Rigidbody> body) { m_ConnectedBody = body; }
    PhysicsKitJoint* GetKitJoint() const { return m_Joint; }
    // The kit broke the joint and releases it itself.
    void ForgetKitJoint() { m_Joint = nullptr; }
    void ReleaseKitJoint();

    static void RegisterClassInfo();

protected:
    ~Joint() override;
    // Break limits, user data and the two actors into the descriptor, releasing the kit joint when
    // the actors changed; the frames from the transforms when they were never set up or the joint
    // went. False (with the error) when the game object has no Rigidbody.
    bool FinalizeCreate(PhysicsKitRevoluteJointDesc& desc);
    // Bit 0: axes and normals, bit 1: anchors.
    void SetupAxes(PhysicsKitRevoluteJointDesc& desc, int32_t selection) const;
    Rigidbody* GetOwnRigidbody() const;

    template <class TransferFunction>
    void TransferJointHead(TransferFunction& transfer);
    template <class TransferFunction>
    void TransferJointTail(TransferFunction& transfer);

    PhysicsKitJoint* m_Joint = nullptr;
    Vector3f m_Anchor;
    Vector3f m_Axis{1.0f, 0.0f, 0.0f};
    bool m_AxesSetUp = false;
    float m_BreakForce;
    float m_BreakTorque;
    PPtr<Rigidbody> m_ConnectedBody;
};

class HingeJoint : public Joint
{
public:
    static constexpr int32_t kClassID = ClassID::kHingeJoint;

    HingeJoint(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;

    const JointLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const JointLimits& limits) { m_Limits = limits; }
    void SetSpring(const JointSpring& spring) { m_Spring = spring; }
    void SetMotor(const JointMotor& motor) { m_Motor = motor; }
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetUseLimits(bool use) { m_UseLimits = use; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    void SetUseSpring(bool use) { m_UseSpring = use; }
    // The descriptor Create hands the kit (tests read it).
    void BuildDesc(PhysicsKitRevoluteJointDesc& desc) const;

    static void RegisterClassInfo();

protected:
    ~HingeJoint() override = default;

private:
    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};
}
