#pragma once
// The engine core as the player sees it, with stand-ins for the services the loop reaches through
// manager slots: a delayed-call manager, a physics manager and a network manager that record what
// the loop asks of them in one trace, beside the hooks the tests install.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "support/EngineClasses.h"
#include "support/ManagerSlots.h"

inline std::vector<std::string>& PlayerTrace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Run before each entry the stand-ins record: a test may install one that notes, as entries of
// their own, the engine passes that ran since the previous entry.
inline void (*&PlayerTraceProbe())()
{
    static void (*probe)() = nullptr;
    return probe;
}

inline void RecordPlayerTrace(const std::string& entry)
{
    if (void (*probe)() = PlayerTraceProbe())
        probe();
    PlayerTrace().push_back(entry);
}

class RecordingDelayedCalls : public DelayedCallManager
{
public:
    RecordingDelayedCalls(MemoryLabel label, ObjectCreationMode mode) : DelayedCallManager(label, mode) {}
    void Update(int32_t mode) override { RecordPlayerTrace("delayed " + std::to_string(mode)); }
    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
            GlobalGameManager::RegisterClassInfo();
        Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "DelayedCallManager",
                             static_cast<int32_t>(sizeof(RecordingDelayedCalls)),
                             &Object::ProduceInstance<RecordingDelayedCalls>, false);
    }

protected:
    ~RecordingDelayedCalls() override = default;
};

// A global manager recording its frame hooks under a name; registered under a slot's class.
template <int32_t ClassID>
class RecordingManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID;
    RecordingManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    void UpdateAfterBehaviours() override { Record("UpdateAfterBehaviours"); }
    void RecordInterpolationPoses() override { Record("RecordInterpolationPoses"); }
    void BeforeRendering() override { Record("BeforeRendering"); }
    void FixedUpdate(float) override { Record("FixedUpdate"); }
    void InterpolatePoses() override { Record("InterpolatePoses"); }
    void RefreshWhileTimeStopped() override { Record("RefreshWhileTimeStopped"); }
    void NetworkOnApplicationQuit() override { Record("NetworkOnApplicationQuit"); }
    void NetworkUpdate() override { Record("NetworkUpdate"); }

    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
            GlobalGameManager::RegisterClassInfo();
        Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, FindClassTableRow(kClassID)->className,
                             static_cast<int32_t>(sizeof(RecordingManager)), &Object::ProduceInstance<RecordingManager>,
                             false);
    }

protected:
    ~RecordingManager() override = default;

private:
    void Record(const char* hook)
    {
        RecordPlayerTrace(std::string(FindClassTableRow(kClassID)->className) + "." + hook);
    }
};
using RecordingPhysicsManager = RecordingManager<55>;
using RecordingNetworkManager = RecordingManager<149>;

// A behaviour in the behaviour passes the test joins it to (its own list nodes), recording each
// call as "<name>.<call>"; made under the script behaviour's class ID, which no class here takes.
class RecordingBehaviour : public Behaviour
{
public:
    static constexpr int32_t kClassID = 114;

    RecordingBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedNode(this), m_LateNode(this), m_UpdateManagerNode(this)
    {
    }
    int32_t GetClassID() const override { return kClassID; }
    void Update() override { RecordPlayerTrace(name + ".Update"); }
    void FixedUpdate() override { RecordPlayerTrace(name + ".FixedUpdate"); }
    void LateUpdate() override { RecordPlayerTrace(name + ".LateUpdate"); }
    // Joined by Join only: the behaviour belongs to no game object.
    void AddToManager() override {}
    void RemoveFromManager() override
    {
        m_UpdateNode.Unlink();
        m_FixedNode.Unlink();
        m_LateNode.Unlink();
        m_UpdateManagerNode.Unlink();
    }

    // The three script passes (Update, FixedUpdate, LateUpdate) or the update manager's pass.
    void Join(bool scriptPasses, bool updateManager)
    {
        if (scriptPasses)
        {
            BehaviourManager::Instance().Insert(m_UpdateNode, 0);
            FixedBehaviourManager::Instance().Insert(m_FixedNode, 0);
            LateBehaviourManager::Instance().Insert(m_LateNode, 0);
        }
        if (updateManager)
            UpdateManager::Instance().Insert(m_UpdateManagerNode, 0);
    }

    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Behaviour::kClassID, FindClassTableRow(kClassID)->className,
                             static_cast<int32_t>(sizeof(RecordingBehaviour)),
                             &Object::ProduceInstance<RecordingBehaviour>, false);
    }

    std::string name;

protected:
    ~RecordingBehaviour() override = default;

private:
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
    BehaviourListNode m_UpdateManagerNode;
};

// A clock that moves only when a test (or the frame wait's sleep) moves it.
class ManualTimeSource : public TimeSource
{
public:
    double Now() override { return m_Now; }
    void Sleep(double seconds) override { m_Now += seconds; }
    double m_Now = 100.0;
};

class PlayerFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        PlayerTrace().clear();
        PlayerTraceProbe() = nullptr;
        StartClassesWith({
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr},
            {BuildSettings::kClassID, &BuildSettings::RegisterClassInfo, nullptr, nullptr},
            {PlayerSettings::kClassID, &PlayerSettings::RegisterClassInfo, nullptr, nullptr},
            {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
            {DelayedCallManager::kClassID, &RecordingDelayedCalls::RegisterClassInfo, nullptr, nullptr},
            {RecordingPhysicsManager::kClassID, &RecordingPhysicsManager::RegisterClassInfo, nullptr, nullptr},
            {RecordingNetworkManager::kClassID, &RecordingNetworkManager::RegisterClassInfo, nullptr, nullptr},
            {RecordingBehaviour::kClassID, &RecordingBehaviour::RegisterClassInfo, nullptr, nullptr},
        });
        TimeManager::SetTimeSource(&m_Clock);
        ResetPlayerLoopState();
    }

    void TearDown() override
    {
        PlayerTraceProbe() = nullptr;
        SetPlayerLoopHooks(nullptr);
        SetPlayerHooks(nullptr);
        SetPlayerPause(kPlayerRunning);
        ResetPlayerLoopState();
        ClearManagerSlots();
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
        TimeManager::SetTimeSource(nullptr);
        Object::CleanupAllClasses();
    }

    ManualTimeSource m_Clock;
};
