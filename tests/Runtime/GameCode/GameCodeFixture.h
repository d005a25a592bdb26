#pragma once
// A script-like test behaviour that records its calls, and the fixture that registers it beside
// the engine's classes together with the classes of this folder and of the time manager (their
// natives rows live above the class registry's own list, so they are added here the way a later
// start-up adds them), a time manager on a fake clock in slot 7, a delayed-call manager in slot 9,
// and a frame driver that ticks them at the player loop's points.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"

using Zentro::GameObject;

// Every event of the test, in order.
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

// Joins the managers it is told to with one node each, as a script behaviour does, and records
// every call as "name.Update" and the like; a reaction may change the scene from inside a call.
class TestScript : public Behaviour
{
public:
    static constexpr int32_t kClassID = 114;

    TestScript(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), updateNode(this), fixedNode(this), lateNode(this), updateManagerNode(this)
    {
    }

    int32_t GetClassID() const override { return kClassID; }
    void Update() override { Record("Update"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }

    void AddToManager() override
    {
        ++adds;
        if (hasUpdate)
            BehaviourManager::Instance().Insert(updateNode, executionOrder);
        if (hasFixedUpdate)
            FixedBehaviourManager::Instance().Insert(fixedNode, executionOrder);
        if (hasLateUpdate)
            LateBehaviourManager::Instance().Insert(lateNode, executionOrder);
        if (joinsUpdateManager)
            UpdateManager::Instance().Insert(updateManagerNode, executionOrder);
    }
    void RemoveFromManager() override
    {
        ++removes;
        updateNode.Unlink();
        fixedNode.Unlink();
        lateNode.Unlink();
        updateManagerNode.Unlink();
    }

    void Record(const char* event)
    {
        Journal().push_back(name + "." + event);
        // A copy: the reaction may destroy this behaviour, and with it the member.
        if (std::function<void(TestScript&, const std::string&)> react = reaction)
            react(*this, event);
    }

    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
            Behaviour::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Behaviour::kClassID, "MonoBehaviour", static_cast<int32_t>(sizeof(TestScript)),
                             &Object::ProduceInstance<TestScript>, false);
    }

    std::string name;
    int32_t executionOrder = 0;
    bool hasUpdate = true;
    bool hasFixedUpdate = false;
    bool hasLateUpdate = false;
    bool joinsUpdateManager = false;
    int adds = 0;
    int removes = 0;
    std::function<void(TestScript&, const std::string& event)> reaction;

    BehaviourListNode updateNode;
    BehaviourListNode fixedNode;
    BehaviourListNode lateNode;
    BehaviourListNode updateManagerNode;

protected:
    ~TestScript() override = default;
};

// A clock that moves only when the test moves it.
class ManualTimeSource final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 100.0;
};

// Collects every report made while it lives.
class ReportRecorder
{
public:
    ReportRecorder()
    {
        Reports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                             int32_t mode, int32_t) { Reports().push_back({message, mode}); });
    }
    ~ReportRecorder() { SetLogMessageHook(nullptr); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    struct Report
    {
        std::string message;
        int32_t mode;
    };
    const std::vector<Report>& Get() const { return Reports(); }

private:
    static std::vector<Report>& Reports()
    {
        static std::vector<Report> reports;
        return reports;
    }
};

class GameCodeFixture : public testing::Test
{
public:
    // Test frame n runs at n * kFrameSeconds: with the default fixed step of 0.02 s every test
    // frame has exactly one fixed step.
    static constexpr double kFrameSeconds = 0.02;

    void SetUp() override
    {
        Journal().clear();
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        const std::vector<NativeClassRegistration> added = {
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {TestScript::kClassID, &TestScript::RegisterClassInfo, nullptr, nullptr},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {DelayedCallManager::kClassID, &DelayedCallManager::RegisterClassInfo, nullptr, nullptr},
        };
        std::vector<NativeClassRegistration> all;
        for (size_t i = 0; i < count; ++i)
            if (std::none_of(added.begin(), added.end(), [&](const auto& row) { return row.classID == natives[i].classID; }))
                all.push_back(natives[i]);
        all.insert(all.end(), added.begin(), added.end());
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler::Instance().AssignMessageIDs();
        Object::CallInitializeClass();
        MessageHandler::Instance().BuildDispatchTables();

        TimeManager::SetTimeSource(&m_Clock);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        ASSERT_NE(m_Time, nullptr);
        SetManagerSlot(kTimeManagerSlot, m_Time);
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        ASSERT_NE(m_Calls, nullptr);
        SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
        // Frame 0, at time 0: the first fixed step of the clock runs here, so that later frames
        // have one each.
        RunFrame();
    }

    void TearDown() override
    {
        // The calls first, while the data their clean-ups release still lives.
        Object::DestroyObject(m_Calls);
        std::stable_partition(m_Created.begin(), m_Created.end(),
                              [](Object* object) { return Object::InheritsFromClass(object, Behaviour::kClassID); });
        for (Object* object : m_Created)
            Object::DestroyObject(object);
        m_Created.clear();
        Object::DestroyObject(m_Time);
        TimeManager::SetTimeSource(nullptr);
        SetDelayedDestroyFunction(nullptr);
        Object::CleanupAllClasses();
        Journal().clear();
    }

    // An active game object with one test script.
    TestScript* MakeScript(const std::string& name, int32_t executionOrder = 0, bool active = true)
    {
        GameObject* gameObject = MakeGameObject(name);
        TestScript* script = MakeUnattachedScript(name, executionOrder);
        gameObject->AddComponentInternal(script);
        if (active)
            gameObject->Activate();
        return script;
    }

    TestScript* MakeUnattachedScript(const std::string& name, int32_t executionOrder = 0)
    {
        auto* script = static_cast<TestScript*>(Object::Produce(TestScript::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Created.push_back(script);
        script->name = name;
        script->executionOrder = executionOrder;
        return script;
    }

    GameObject* MakeGameObject(const std::string& name)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Created.push_back(gameObject);
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        return gameObject;
    }

    // The engine's order for a component: leave while active, detach, delete.
    void DestroyScript(TestScript* script)
    {
        if (GameObject* gameObject = script->GetGameObject())
        {
            if (gameObject->IsActive())
                script->Deactivate(Zentro::kDeactivateForComponentDestruction);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(script));
        }
        DestroyObject(script);
    }

    // Deletes an object made here, at once (from inside a call too).
    void DestroyObject(Object* object)
    {
        std::erase(m_Created, object);
        Object::DestroyObject(object);
    }

    // One frame at the player loop's points: time, mode 4, the fixed steps with mode 1 after each,
    // Update and mode 2, LateUpdate and mode 2, the update manager, mode 32 after rendering. Every
    // delayed-call pass sets m_Point first, so a call knows where it runs.
    void RunFrame()
    {
        m_Time->Update();
        m_Time->SetTime(m_Frame * kFrameSeconds);
        Pass("frameStart", kRunAtFrameStart);
        while (m_Time->StepFixedTime())
        {
            m_Point = "fixedUpdate";
            FixedBehaviourManager::Instance().Update();
            Pass("fixed", kRunAfterFixedStep);
        }
        m_Point = "update";
        BehaviourManager::Instance().Update();
        Pass("afterUpdate", kRunAtFrameRate);
        m_Point = "lateUpdate";
        LateBehaviourManager::Instance().Update();
        Pass("afterLate", kRunAtFrameRate);
        m_Point = "render";
        UpdateManager::Instance().Update();
        Pass("frameEnd", kRunAtFrameEnd);
        m_Point = "between";
        ++m_Frame;
    }

    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            RunFrame();
    }

    void Pass(const char* point, int32_t mode)
    {
        m_Point = point;
        m_Calls->Update(mode);
    }

    // "point/frame" of the moment.
    std::string Where() const { return m_Point + "/" + std::to_string(m_Frame); }

    ManualTimeSource m_Clock;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<Object*> m_Created;
    int m_Frame = 0;
    std::string m_Point = "between";
};
