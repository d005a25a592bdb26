/*
 * Adds four stored vectors, two forces and two torques, to the Rigidbody on the same game object
 * at each FixedUpdate. AddToManager links the component's own node into the fixed-step list that
 * drives this, and RemoveFromManager unlinks it. The setters only store values, which the next
 * step picks up.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

namespace
{
// The fixed list's key for constant forces.
constexpr int32_t kConstantForceKey = -1;
}

ConstantForce::ConstantForce(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_FixedUpdateNode(this) {}

void ConstantForce::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "ConstantForce", static_cast<int32_t>(sizeof(ConstantForce)),
                         &Object::ProduceInstance<ConstantForce>, false);
}

template <class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
ZENTRO_IMPLEMENT_TRANSFER(ConstantForce)

void ConstantForce::Reset()
{
    Behaviour::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f();
}

void ConstantForce::AddToManager()
{
    FixedBehaviourManager::Instance().Insert(m_FixedUpdateNode, kConstantForceKey);
}

void ConstantForce::RemoveFromManager()
{
    // The node is a member, so it has to leave the list before the component's memory goes.
    m_FixedUpdateNode.Unlink();
}

void ConstantForce::FixedUpdate()
{
    Zentro::GameObject* gameObject = GetGameObject();
    // Looked up anew at each step, so a Rigidbody added or removed later is noticed without any
    // cached pointer to refresh.
    auto* body = gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->FindComponentOfClass(Rigidbody::kClassID)) : nullptr;
    // Without a Rigidbody there is nothing to push.
    if (body == nullptr)
        return;
    // Mode 0 is the plain force mode. Zero vectors are passed on too.
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}
