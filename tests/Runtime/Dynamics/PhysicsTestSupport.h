/*
 * Sets up a fresh set of engine classes for each physics test and takes it down again, so that no
 * test sees another's objects, clock or messages. A test derives from the fixture, makes game
 * objects by component name, and steps time with a manual clock followed by the player loop. The
 * two listener components turn engine messages into lines of one shared log and keep copies of
 * what the messages carried. A test may also install a reaction, which runs inside the message it
 * answers. Log and reaction are function statics, which outlive a test, so the fixture clears
 * them.
 */
#pragma once
// The physics tests' world: the engine's classes with the physics manager, colliders and bodies,
// the time manager on a manual clock, a native component that records the physics messages it
// hears, and frames run by the player loop itself.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/ManagerSlots.h"
#include "support/ManualClock.h"

namespace physicstest
{
using Zentro::GameObject;
using Strings = std::vector<std::string>;

// Shared by both listener classes, so its lines stand in the order in which the messages arrived
// across game objects.
inline Strings& Log()
{
    static Strings log;
    return log;
}

// What a listener does when it hears a message (after logging it).
inline std::function<void(Zentro::Component& self, const std::string& message)>& Reaction()
{
    // Empty means that listeners do nothing but log. A reaction often captures a test's local
    // pointers, so it must not outlive that test.
    static std::function<void(Zentro::Component&, const std::string&)> reaction;
    return reaction;
}

// A native listener of the six physics messages, logged as "<game object>.<message>[ flipped]".
class PhysicsListener : public Zentro::Component
{
public:
    // A class ID the physics tests do not otherwise register (the network view's), under its own name.
    static constexpr int32_t kClassID = 148;

    PhysicsListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    // The mask carries the collision bits alone. The handlers for triggers, controller hits and
    // joint breaks are registered in InitializeClass as well, with no bit of their own here.
    int32_t GetSupportedMessages() override
    {
        return Zentro::kSupportsCollisionStay | Zentro::kSupportsCollisionEnterOrExit;
    }

    // The name given here is the one by which a test asks for this component: "NetworkView" in the
    // list passed to Make adds a PhysicsListener.
    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "NetworkView",
                             static_cast<int32_t>(sizeof(PhysicsListener)), &Object::ProduceInstance<PhysicsListener>, false);
    }
    static void InitializeClass()
    {
        MessageHandler& handler = MessageHandler::Instance();
        // A trigger message hands over the other collider itself, while the collision messages
        // below hand over a pointer to a record. Each handler must unpack the kind of parameter it
        // was registered with.
        for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
            handler.AddClassHandler(kClassID, *message, &OnTrigger, Collider::kClassID);
        for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
            handler.AddClassHandler(kClassID, *message, &OnCollision, kMessageParameterCollision);
        handler.AddClassHandler(kClassID, kOnControllerColliderHit, &OnControllerHit, kMessageParameterManagedObject);
        handler.AddClassHandler(kClassID, kOnJointBreak, &OnJointBreak, kMessageParameterFloat);
    }

    // Without a script host the hit message carries the native record.
    std::vector<ControllerHitData> controllerHits;
    // Filled before the line is logged, as are the other two lists, so a reaction already finds
    // the newest entry at the back.
    std::vector<float> jointBreaks;

    std::vector<CollisionData> collisions;

private:
    // The common end of the four handlers. It looks up the message name from its ID, logs the line
    // and then runs the reaction, so a reaction that switches off or destroys something still
    // leaves its own message in the log.
    static void Record(Object* receiver, int32_t messageID, const std::string& suffix)
    {
        auto& self = *static_cast<PhysicsListener*>(receiver);
        const std::string message = MessageHandler::Instance().GetMessageByID(messageID)->messageName;
        Log().push_back(std::string(self.GetGameObject()->GetName()) + "." + message + suffix);
        // The function is copied before the call, so a reaction may replace or clear Reaction()
        // while it is running.
        if (auto react = Reaction())
            react(self, message);
    }
    static void OnTrigger(Object* receiver, int32_t messageID, MessageData* data)
    {
        // A message without a collider is logged as "null" in place of a name, which keeps the
        // handler from reading through a null pointer.
        auto* other = static_cast<Collider*>(data->GetObject());
        Record(receiver, messageID, std::string(" ") + (other != nullptr ? other->GetGameObject()->GetName() : "null"));
    }
    static void OnControllerHit(Object* receiver, int32_t messageID, MessageData* data)
    {
        const auto* hit = static_cast<const ControllerHitData*>(data->GetPointer());
        // Kept by value, because the test reads the hit after the message is over. The colliders
        // it points to are not kept alive by this.
        static_cast<PhysicsListener*>(receiver)->controllerHits.push_back(*hit);
        Record(receiver, messageID, std::string(" ") + (hit->collider != nullptr ? hit->collider->GetGameObject()->GetName() : "null"));
    }
    static void OnJointBreak(Object* receiver, int32_t messageID, MessageData* data)
    {
        static_cast<PhysicsListener*>(receiver)->jointBreaks.push_back(data->GetFloat());
        Record(receiver, messageID, "");
    }
    static void OnCollision(Object* receiver, int32_t messageID, MessageData* data)
    {
        auto* record = static_cast<CollisionData*>(data->GetPointer());
        // The record is copied, contacts included, before Record runs, so that the test can look
        // at it once the step has ended.
        static_cast<PhysicsListener*>(receiver)->collisions.push_back(*record);
        // The suffix shows which side of the pair is listening: the one that gets the record with
        // its flipped flag set has the word added to its line.
        Record(receiver, messageID, record->flipped != 0 ? " flipped" : "");
    }

protected:
    // With a protected destructor a listener can be neither a local variable nor deleted by
    // outside code; it has to go through the engine's own destruction.
    ~PhysicsListener() override = default;
};

// A native listener of "OnTransformChanged", as a renderer on a body is: it logs
// "<game object>.OnTransformChanged <mask>" and keeps the world position it was told of.
class TransformListener : public Zentro::Component
{
public:
    // Another class ID the physics tests do not otherwise register (the audio listener's).
    static constexpr int32_t kClassID = 81;

    TransformListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    int32_t GetSupportedMessages() override { return Zentro::kSupportsTransformChanged; }

    // Added to game objects under the name "AudioListener", in the same way as the physics
    // listener is added as "NetworkView".
    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "AudioListener",
                             static_cast<int32_t>(sizeof(TransformListener)), &Object::ProduceInstance<TransformListener>,
                             false);
    }
    static void InitializeClass()
    {
        MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChanged, kMessageParameterInt);
    }

    // One entry for each logged message of this listener, in the same order.
    std::vector<Vector3f> positions;

private:
    // Reads the position from the Transform during the message, not afterwards, so a test can tell
    // whether the new pose was already in place when listeners were told. The game object must
    // have a Transform, which Make puts on first.
    static void OnTransformChanged(Object* receiver, int32_t, MessageData* data)
    {
        auto& self = *static_cast<TransformListener*>(receiver);
        GameObject* gameObject = self.GetGameObject();
        Log().push_back(std::string(gameObject->GetName()) + ".OnTransformChanged " + std::to_string(data->GetInt()));
        auto* transform = static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID));
        self.positions.push_back(transform->GetPosition());
    }

protected:
    ~TransformListener() override = default;
};

// Owns the clock and the two managers for the length of one test. SetUp starts the classes, then
// the clock, then the managers; TearDown removes the game objects while the managers still exist
// and cleans up the classes last.
class PhysicsFixture : public testing::Test
{
protected:
    // Tests of a kit that cannot start set this before SetUp.
    bool m_KitFails = false;

    void SetUp() override
    {
        // Both statics may still hold what an earlier test in the same process left there.
        Log().clear();
        Reaction() = nullptr;
        // The switch is set just for the class start below and put back right after it, so a test
        // of a failing kit does not spoil the tests that follow.
        PhysicsKitSDK::SetCreateFailsForTests(m_KitFails);
        // Each row gives a class ID and its register, initialize and cleanup functions, with null
        // where there is no such step. Base classes stand ahead of those built on them, such as
        // Collider before BoxCollider and Joint before HingeJoint.
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {PhysicsManager::kClassID, &PhysicsManager::RegisterClassInfo, &PhysicsManager::InitializeClass,
             &PhysicsManager::CleanupClass},
            {Collider::kClassID, &Collider::RegisterClassInfo, &Collider::InitializeClass, nullptr},
            {BoxCollider::kClassID, &BoxCollider::RegisterClassInfo, nullptr, nullptr},
            {SphereCollider::kClassID, &SphereCollider::RegisterClassInfo, nullptr, nullptr},
            {Rigidbody::kClassID, &Rigidbody::RegisterClassInfo, &Rigidbody::InitializeClass, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {MeshFilter::kClassID, &MeshFilter::RegisterClassInfo, &MeshFilter::InitializeClass, nullptr},
            {MeshCollider::kClassID, &MeshCollider::RegisterClassInfo, &MeshCollider::InitializeClass, nullptr},
            {CharacterController::kClassID, &CharacterController::RegisterClassInfo, &CharacterController::InitializeClass,
             &CharacterController::CleanupClass},
            {Zentro::Joint::kClassID, &Zentro::Joint::RegisterClassInfo, nullptr, nullptr},
            {Zentro::HingeJoint::kClassID, &Zentro::HingeJoint::RegisterClassInfo, nullptr, nullptr},
            {ConstantForce::kClassID, &ConstantForce::RegisterClassInfo, nullptr, nullptr},
            {PhysicsListener::kClassID, &PhysicsListener::RegisterClassInfo, &PhysicsListener::InitializeClass, nullptr},
            {TransformListener::kClassID, &TransformListener::RegisterClassInfo, &TransformListener::InitializeClass,
             nullptr},
        });
        PhysicsKitSDK::SetCreateFailsForTests(false);
        // Set before the time manager is made, so that the manager does not start out on another
        // time source.
        TimeManager::SetTimeSource(&m_Clock);
        ResetPlayerLoopState();
        m_Time = PutManager<TimeManager>(kTimeManagerSlot);
        m_Physics = PutManager<PhysicsManager>(kPhysicsManagerSlot);
    }

    void TearDown() override
    {
        // Destroying objects below may still send messages, and the reaction may refer to locals
        // of a test body that has already returned.
        Reaction() = nullptr;
        ResetPlayerLoopState();
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Zentro::GameObject::kClassID, &alive, false);
        // IDs are collected in place of pointers, since destroying one root may take other objects
        // with it and leave their pointers dangling.
        std::vector<int32_t> roots;
        for (Object* object : alive)
        {
            auto* gameObject = static_cast<GameObject*>(object);
            Transform* transform = Get<Transform>(*gameObject);
            // Children are left out because they go with their root. A game object without a
            // Transform has no parent and counts as a root.
            if (transform == nullptr || transform->GetParent() == nullptr)
                roots.push_back(gameObject->GetInstanceID());
        }
        for (int32_t id : roots)
        {
            // Looked up again just before use; a root that has gone in the meantime gives null and
            // is passed over.
            if (Object* root = Object::FindByInstanceIDLocked(id))
                DestroyObjectImmediately(root);
        }
        // The slots are emptied before the managers are destroyed, so that they do not point at
        // dead objects.
        ClearManagerSlots();
        Object::DestroyObject(m_Time);
        Object::DestroyObject(m_Physics);
        TimeManager::SetTimeSource(nullptr);
        Object::CleanupAllClasses();
    }

    // A game object at the position with the named components (added in order).
    GameObject* Make(const char* name, const Vector3f& position, std::vector<const char*> components)
    {
        // The list is the function's own copy, so it can be changed: the Transform goes in front,
        // and the null at the end marks where the list stops.
        components.insert(components.begin(), "Transform");
        components.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(name, components.data());
        EXPECT_NE(gameObject, nullptr);
        TransformOf(*gameObject).SetPosition(position);
        return gameObject;
    }

    // For game objects known to have a Transform, as the result is dereferenced unchecked. Get
    // gives a pointer that can be compared with null.
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
    }
    template <class T>
    static T* Get(GameObject& gameObject)
    {
        return static_cast<T*>(gameObject.FindComponentOfClass(T::kClassID));
    }

    // One player-loop step 0.02 s after the last one (one fixed step at the default fixed time).
    void Frames(int count, double seconds = 0.02)
    {
        for (int i = 0; i < count; ++i)
        {
            // Time has to move before the loop runs, or the loop would find none to simulate. Ten
            // calls at the default make 0.2 s.
            m_Clock.now += seconds;
            PlayerLoop();
        }
    }

    // A test may also move the clock itself and call PlayerLoop, to stop part of the way through a
    // fixed step.
    TestSupport::ManualClock m_Clock;
    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
};
}
