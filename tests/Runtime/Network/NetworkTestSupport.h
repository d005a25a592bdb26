/*
 * Builds a fresh engine for each test and takes it down again, so that tests can drive a real
 * network manager step by step and look at what came out. SetUp starts the classes, fills the
 * manager slots and creates one listening game object. Messages and log lines then pile up in two
 * process-wide lists, which a test reads, counts and clears. Tests wait for traffic by polling
 * through ServiceUntil or ServicePeersUntil. A derived fixture that overrides SetUp or TearDown
 * must call the base one, which sets and releases the managers.
 */
#pragma once
// The network tests' world: the engine's classes with the network manager (slot 15), transforms,
// rigidbodies on the physics manager and animations; a native listener that records the
// multiplayer messages sent to every game object; the engine's log captured.

#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <thread>

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/ManagerSlots.h"

namespace networktest
{
using Strings = std::vector<std::string>;

// The handlers are static functions with no fixture at hand, so the list lives outside it. It
// outlasts a test, which is why SetUp empties it.
inline Strings& Heard()
{
    static Strings heard;
    return heard;
}

inline Strings& LogLines()
{
    static Strings lines;
    return lines;
}

// Hears the multiplayer messages as "<message> <int>" (or the bare name without argument).
class NetworkListener : public Zentro::Component
{
public:
    // The listener takes the class-table row of a class these tests never use (Light), so that
    // the network view keeps its own.
    static constexpr int32_t kClassID = 108;

    NetworkListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }

    // The row is registered under the name "Light", and that is the name by which SetUp asks for
    // this component.
    static void RegisterClassInfo()
    {
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "Light",
                             static_cast<int32_t>(sizeof(NetworkListener)), &Object::ProduceInstance<NetworkListener>, false);
    }
    static void InitializeClass()
    {
        MessageHandler& handler = MessageHandler::Instance();
        for (const MessageIdentifier* message : {&kOnPlayerConnected, &kOnPlayerDisconnected, &kOnDisconnectedFromServer,
                                                 &kOnFailedToConnect, &kOnServerInitialized, &kOnMasterServerEvent,
                                                 &kOnFailedToConnectToMasterServer, &kOnDisconnectedFromMasterServer})
            handler.AddClassHandler(kClassID, *message, &OnInt, kMessageParameterInt);
        handler.AddClassHandler(kClassID, kOnConnectedToServer, &OnBare, kMessageNoParameter);
    }

protected:
    ~NetworkListener() override = default;

private:
    // The name is looked up from the message ID, so one handler serves all messages with an int:
    // an argument of 3 is recorded as the name, a space and "3".
    static void OnInt(Object*, int32_t messageID, MessageData* data)
    {
        Heard().push_back(std::string(MessageHandler::Instance().GetMessageByID(messageID)->messageName) + " " +
                          std::to_string(data->GetInt()));
    }
    static void OnBare(Object*, int32_t messageID, MessageData*)
    {
        Heard().push_back(MessageHandler::Instance().GetMessageByID(messageID)->messageName);
    }
};

// The kit's clock for tests of its timeouts: steady milliseconds plus an offset that a test moves
// on to pass a timeout at once. Install() puts it in place with no offset; Remove() puts the
// kit's own clock back.
struct ShiftedKitClock
{
    // Returned by reference so that a test can add to it: Offset() += 10000 moves the clock on by
    // ten seconds.
    static uint64_t& Offset()
    {
        static uint64_t offset = 0;
        return offset;
    }
    // The start is fixed at the first call and Install() does not reset it. A call 250 ms after
    // the first, with an offset of 10000, returns 10250.
    static uint64_t Now()
    {
        static const auto start = std::chrono::steady_clock::now();
        return static_cast<uint64_t>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) +
               Offset();
    }
    static void Install()
    {
        Offset() = 0;
        NetKitPeer::SetClock(&Now);
    }
    static void Remove() { NetKitPeer::SetClock(nullptr); }
};

// Runs service() about every millisecond until done() holds (true) or 5 s have passed (false).
inline bool ServiceUntil(const std::function<void()>& service, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end)
    {
        service();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

class NetworkFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Heard().clear();
        LogLines().clear();
        // A row holds the class ID, then the functions to register, initialise and clean up the
        // class, with nullptr for a step that is not used.
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr},
            {PhysicsManager::kClassID, &PhysicsManager::RegisterClassInfo, &PhysicsManager::InitializeClass,
             &PhysicsManager::CleanupClass},
            {Collider::kClassID, &Collider::RegisterClassInfo, &Collider::InitializeClass, nullptr},
            {BoxCollider::kClassID, &BoxCollider::RegisterClassInfo, nullptr, nullptr},
            {Rigidbody::kClassID, &Rigidbody::RegisterClassInfo, &Rigidbody::InitializeClass, nullptr},
            {AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr},
            {AnimationManager::kClassID, &AnimationManager::RegisterClassInfo, nullptr, nullptr},
            {Animation::kClassID, &Animation::RegisterClassInfo, &Animation::InitializeClass, nullptr},
            {NetworkManager::kClassID, &NetworkManager::RegisterClassInfo, &NetworkManager::InitializeClass,
             &NetworkManager::CleanupClass},
            {NetworkView::kClassID, &NetworkView::RegisterClassInfo, &NetworkView::InitializeClass,
             &NetworkView::CleanupClass},
            {MasterServerInterface::kClassID, &MasterServerInterface::RegisterClassInfo, nullptr, nullptr},
            {NetworkListener::kClassID, &NetworkListener::RegisterClassInfo, &NetworkListener::InitializeClass, nullptr},
        });
        // Set after the classes have started, so lines logged during their start are not captured.
        SetLogCallback(&Capture, false);
        m_Time = PutManager<TimeManager>(kTimeManagerSlot);
        m_Input = PutManager<InputManager>(kInputManagerSlot);
        m_Physics = PutManager<PhysicsManager>(kPhysicsManagerSlot);
        m_Network = PutManager<NetworkManager>(kNetworkManagerSlot);
        // The name list ends with nullptr. "Light" yields a NetworkListener here, because its
        // class info was registered under that name.
        const char* names[] = {"Transform", "Light", nullptr};
        m_Listener = CreateGameObject("Listener", names);
    }

    void TearDown() override
    {
        // The callback goes first, so that what the teardown logs is not recorded.
        SetLogCallback(nullptr, false);
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Zentro::GameObject::kClassID, &alive, false);
        // Destroying one game object can take others with it, such as its children, and leave
        // their pointers dangling. So the IDs are collected first and each is looked up again just
        // before its object is destroyed; one already gone is skipped.
        std::vector<int32_t> ids;
        for (Object* object : alive)
            ids.push_back(object->GetInstanceID());
        for (int32_t id : ids)
            if (Object* object = Object::FindByInstanceIDLocked(id))
                DestroyObjectImmediately(object);
        // The game objects are gone by now, so no component outlives the managers. The slots are
        // cleared before the managers are destroyed, in the reverse of the order in which SetUp
        // made them, and class cleanup comes last.
        ClearManagerSlots();
        for (Object* manager : std::initializer_list<Object*>{m_Network, m_Physics, m_Input, m_Time})
            Object::DestroyObject(manager);
        Object::CleanupAllClasses();
    }

    // Services the network manager and the given bare-ENet peers until done() or 5 s.
    template <class Peer>
    bool ServicePeersUntil(const std::vector<Peer*>& peers, const std::function<bool()>& done)
    {
        // Capturing by reference is sound because ServiceUntil runs the lambda only before it
        // returns. The manager is updated ahead of the peers in each round.
        return ServiceUntil(
            [&] {
                m_Network->NetworkUpdate();
                for (Peer* peer : peers)
                    peer->Service();
            },
            done);
    }

    // Counts lines, not occurrences: a line that holds the text twice adds one. The match is a
    // plain substring, so "AllocatedID: 1" would also count a line about "AllocatedID: 120".
    static size_t CountLines(const std::string& containing)
    {
        size_t count = 0;
        for (const std::string& line : LogLines())
            count += line.find(containing) != std::string::npos ? 1 : 0;
        return count;
    }

    TimeManager* m_Time = nullptr;
    InputManager* m_Input = nullptr;
    PhysicsManager* m_Physics = nullptr;
    NetworkManager* m_Network = nullptr;
    // Not destroyed by name: TearDown finds it among the living game objects.
    Zentro::GameObject* m_Listener = nullptr;

private:
    // Copies the text into the list and ignores the other two arguments.
    static void Capture(const char* message, const char*, int32_t) { LogLines().push_back(message); }
};
}
