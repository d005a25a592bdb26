// Coroutines on real Mono: every yield kind and where it resumes, waiting for another coroutine,
// refused waits, exceptions, stopping (also from inside a step and across components), and the
// coroutine records' reference counts down to the managed handle's finalizer.

#include <gtest/gtest.h>

#include "BehaviourTestSupport.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "support/ConsoleCapture.h"

using Zentro::GameObject;

namespace
{
// Mono scans native stacks conservatively: an address an earlier call left in the dead stack below
// the caller can sit in a slot that a frame of the collection never writes, and keep a dropped
// object alive. Clearing that memory first makes "unreferenced" mean unreferenced.
[[gnu::noinline]] void ClearDeadStack()
{
    volatile char dead[256 * 1024];
    for (size_t i = 0; i < sizeof(dead); ++i)
        dead[i] = 0;
}

class Coroutines : public BehaviourFixture
{
protected:
    void TearDown() override
    {
        // Every record is gone once its component is and the handles are collected.
        while (!m_Behaviours.empty())
            DestroyBehaviour(m_Behaviours.back());
        // Drops the handles the fixture scripts keep in statics.
        CallStatic("Coroutines", "SetScenario", NewString(""));
        CollectGarbage();
        EXPECT_EQ(GetLiveCoroutineCount(), m_LiveBefore);
        BehaviourFixture::TearDown();
    }
    void SetUp() override
    {
        BehaviourFixture::SetUp();
        CollectGarbage();
        m_LiveBefore = GetLiveCoroutineCount();
    }

    MonoBehaviour* Run(const char* scenario)
    {
        CallStatic("Coroutines", "SetScenario", NewString(scenario));
        return AddBehaviour(MakeGameObject(scenario), "Coroutines");
    }
    void CollectGarbage()
    {
        ClearDeadStack();
        CallStaticMethodByName(FixtureClass("Trace"), "CollectGarbage", nullptr);
    }
    int32_t Live() const { return GetLiveCoroutineCount() - m_LiveBefore; }
    // Hands the scripts a new handle of the operation from a frame of its own, so that no slot of
    // the test's frame keeps the handle once the scripts drop it.
    void SetOperation(AsyncOperation* operation);

    int32_t m_LiveBefore = 0;
};

// An operation that finishes when the test says so.
class TestOperation final : public AsyncOperation
{
public:
    TestOperation() { ++s_Alive; }
    ~TestOperation() override { --s_Alive; }
    bool IsDone() override { return done; }
    float GetProgress() override { return done ? 1.0f : 0.0f; }
    bool done = false;
    static int s_Alive;
};
int TestOperation::s_Alive = 0;

struct YieldScenario
{
    const char* scenario;
    int frames;
    const char* expected;
};

// Start runs at frame 1's frame-start pass; a yielded null, a WaitForSeconds of 0 and any other
// object resume in the next frame's first frame-rate pass, WaitForFixedUpdate after the next fixed
// step, WaitForEndOfFrame after rendering.
TEST_F(Coroutines, EveryYieldKindResumesAtItsPoint)
{
    const YieldScenario scenarios[] = {
        {"kinds", 8,
         "Start@frameStart/1 afterNull@afterUpdate/2 afterSeconds0@afterUpdate/3 afterFixed@fixed/4 "
         "afterEndOfFrame@frameEnd/4 afterOther@afterUpdate/5 afterSeconds@afterUpdate/8"},
        {"immediate", 2,
         "Start@frameStart/1 Immediate@frameStart/1 handle=null OneFrame.1@frameStart/1 handle=set "
         "OneFrame.2@afterUpdate/2"},
        {"nested", 4,
         "Start@frameStart/1 Inner.0@frameStart/1 Inner.1@afterUpdate/2 Inner.end@afterUpdate/3 "
         "afterInner@afterUpdate/3 afterFinishedInner@afterUpdate/3"},
        {"manyFinished", 4,
         "Start@frameStart/1 Inner.0@frameStart/1 Inner.1@afterUpdate/2 Inner.end@afterUpdate/3 "
         "afterInner@afterUpdate/3 afterManyFinished@afterUpdate/3"},
        {"throws", 3, "Start@frameStart/1 Thrower.1@frameStart/1 OneFrame.1@frameStart/1 OneFrame.2@afterUpdate/2"},
        {"stopInside", 4,
         "Start@frameStart/1 StopsAll.1@frameStart/1 OneFrame.1@frameStart/1 StopsAll.2@afterUpdate/2"},
        {"nullRoutine", 1, "Start@frameStart/1 NRE((null))"},
    };
    for (const YieldScenario& row : scenarios)
    {
        SCOPED_TRACE(row.scenario);
        ConsoleCapture capture;
        MonoBehaviour* behaviour = Run(row.scenario);
        const int startFrame = m_Frame;
        RunFrames(row.frames);
        const std::string output = capture.Take();
        std::string expected = row.expected;
        // The frames are counted from the scenario's first frame.
        std::string trace = TakeTrace();
        for (int frame = row.frames; frame >= 1; --frame)
        {
            const std::string from = "/" + std::to_string(startFrame + frame - 1);
            const std::string to = "/" + std::to_string(frame);
            for (size_t at = trace.find(from); at != std::string::npos; at = trace.find(from, at + to.size()))
                trace.replace(at, from.size(), to);
        }
        EXPECT_EQ(trace, expected);
        if (std::string(row.scenario) == "throws")
        {
            EXPECT_EQ(CountOf(output, "thrown in a coroutine"), 1u) << output;
        }
        // Nothing is left running in any scenario.
        EXPECT_TRUE(behaviour->GetActiveCoroutines().IsEmpty());
        DestroyBehaviour(behaviour);
        CollectGarbage();
        EXPECT_EQ(Live(), 0);
    }
}

TEST_F(Coroutines, DeactivatingTheGameObjectStopsThem)
{
    MonoBehaviour* behaviour = Run("kinds");
    RunFrame();
    EXPECT_EQ(Live(), 1);
    behaviour->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_EQ(Live(), 0);
    EXPECT_TRUE(behaviour->GetActiveCoroutines().IsEmpty());
    RunFrames(3);
    EXPECT_EQ(TakeTrace(), "Start@frameStart/" + std::to_string(m_Frame - 4));
}

// The managed handle of a new operation; the handle holds the operation's first reference.
MonoObject* NewOperationHandle(MonoManager& manager, AsyncOperation* operation)
{
    MonoClass* klass = manager.FindClass("AsyncOperation", "ZentroEngine");
    MonoObject* handle = klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
    if (handle != nullptr)
        mono_field_set_value(handle, mono_class_get_field_from_name(klass, "m_Ptr"), &operation);
    return handle;
}

[[gnu::noinline]] void Coroutines::SetOperation(AsyncOperation* operation)
{
    CallStatic("Coroutines", "SetOperation", NewOperationHandle(*m_Manager, operation));
}

TEST_F(Coroutines, AnOperationResumesItsOneWaiterWhenItFinishes)
{
    auto* operation = new TestOperation();
    ConsoleCapture capture;
    Run("operation");
    // After the scenario is set (which clears the handle); Start reads it in the next frame.
    SetOperation(operation);
    RunFrames(3);
    // The second yield of the same operation is refused and resumes in the next frame instead.
    EXPECT_EQ(CountOf(capture.Take(), "This asynchronous operation is already being yielded from another coroutine. "
                                      "An asynchronous operation can only be yielded once."),
              1u);
    const int first = m_Frame - 3;
    EXPECT_EQ(TakeTrace(), "Start@frameStart/" + std::to_string(first) + " first.wait@frameStart/" +
                               std::to_string(first) + " second.wait@frameStart/" + std::to_string(first) +
                               " second.resumed@afterUpdate/" + std::to_string(first + 1));
    EXPECT_TRUE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetReferenceCount(), 2);  // the handle and the waiting coroutine
    operation->done = true;
    operation->InvokeCoroutine();
    EXPECT_EQ(TakeTrace(), "first.resumed@between/" + std::to_string(m_Frame - 1));
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    // Dropping the handle lets the operation go.
    CallStatic("Coroutines", "SetScenario", NewString(""));
    CollectGarbage();
    EXPECT_EQ(TestOperation::s_Alive, 0);
}

TEST_F(Coroutines, StoppingAWaiterOfAnOperationLetsGoOfBoth)
{
    auto* operation = new TestOperation();
    ConsoleCapture capture;
    MonoBehaviour* behaviour = Run("operation");
    SetOperation(operation);
    RunFrame();
    capture.Take();
    TakeTrace();
    ASSERT_TRUE(operation->HasCoroutineCallback());
    StopAllCoroutines(*behaviour);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    // Finishing it now resumes nothing and releases nothing twice.
    operation->done = true;
    operation->InvokeCoroutine();
    RunFrames(2);
    EXPECT_EQ(TakeTrace(), "");
    CallStatic("Coroutines", "SetScenario", NewString(""));
    CollectGarbage();
    EXPECT_EQ(TestOperation::s_Alive, 0);
}

TEST_F(Coroutines, ASecondWaiterIsRefusedAndTheFirstKeepsWaiting)
{
    ConsoleCapture capture;
    Run("twoWaiters");
    RunFrames(4);
    EXPECT_EQ(CountOf(capture.Take(), "Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                      "coroutine can wait for another coroutine!"),
              1u);
    const std::string trace = TakeTrace();
    EXPECT_NE(trace.find("first.resumed"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("second.resumed"), std::string::npos) << trace;
}

TEST_F(Coroutines, StoppingAWaiterClearsTheAwaitedCoroutinesLinkOnAnotherComponent)
{
    // The waiter starts Inner on the other component and waits for it.
    MonoBehaviour* other = AddBehaviour(MakeGameObject("other"), "Receiver");
    CallStatic("Coroutines", "SetOther", other->GetInstance());
    MonoBehaviour* waiter = Run("waitOther");
    RunFrame();
    EXPECT_EQ(TakeTrace(), "Start@frameStart/" + std::to_string(m_Frame - 1) + " Inner.0@frameStart/" +
                               std::to_string(m_Frame - 1));
    ASSERT_FALSE(waiter->GetActiveCoroutines().IsEmpty());
    ASSERT_FALSE(other->GetActiveCoroutines().IsEmpty());
    StopAllCoroutines(*waiter);
    EXPECT_TRUE(waiter->GetActiveCoroutines().IsEmpty());
    RunFrames(4);
    // The awaited coroutine finishes; the stopped waiter does not go on.
    const std::string trace = TakeTrace();
    EXPECT_NE(trace.find("Inner.end"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("afterOther"), std::string::npos) << trace;
    EXPECT_TRUE(other->GetActiveCoroutines().IsEmpty());
    CallStatic("Coroutines", "SetOther", nullptr);
}

TEST_F(Coroutines, RecordsLiveUntilTheirLastReferenceAndTheHandlesFinalizer)
{
    CallStatic("Coroutines", "SetScenario", NewString(""));
    MonoBehaviour* behaviour = AddBehaviour(MakeGameObject("forever"), "Coroutines");
    MonoClass* klass = FixtureClass("Coroutines");
    MonoMethod* forever = mono_class_get_method_from_name(klass, "Forever", 0);
    ASSERT_NE(forever, nullptr);
    MonoObject* exception = nullptr;
    MonoObject* enumerator = mono_runtime_invoke(forever, behaviour->GetInstance(), nullptr, &exception);
    ASSERT_EQ(exception, nullptr);

    // Started natively: no handle, so the record goes with its last reference.
    Coroutine* record = StartCoroutine(*behaviour, enumerator, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_RefCount.load(), 1);  // the pending resumption
    EXPECT_EQ(Live(), 1);
    RunFrames(2);
    EXPECT_EQ(Live(), 1);
    StopAllCoroutines(*behaviour);
    EXPECT_EQ(Live(), 0);

    // Started through the managed call: the dropped handle keeps the stopped record until its
    // finalizer has run.
    MonoMethod* startForever = mono_class_get_method_from_name(klass, "StartForever", 0);
    ASSERT_NE(startForever, nullptr);
    mono_runtime_invoke(startForever, behaviour->GetInstance(), nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(Live(), 1);
    StopAllCoroutines(*behaviour);
    EXPECT_EQ(Live(), 1);
    CollectGarbage();
    EXPECT_EQ(Live(), 0);
    TakeTrace();
}

TEST_F(Coroutines, StartingOnAnInactiveGameObjectIsRefused)
{
    GameObject* gameObject = MakeGameObject("inactive");
    MonoBehaviour* behaviour = AddBehaviour(gameObject, "Quiet");
    gameObject->MakeInactive(Zentro::kDeactivateByRequest);
    MonoMethod* forever = mono_class_get_method_from_name(FixtureClass("Coroutines"), "Forever", 0);
    MonoObject* exception = nullptr;
    MonoObject* helper = mono_object_new(mono_domain_get(), FixtureClass("Coroutines"));
    MonoObject* enumerator = mono_runtime_invoke(forever, helper, nullptr, &exception);
    ConsoleCapture capture;
    EXPECT_EQ(StartCoroutineManaged(*behaviour, enumerator), nullptr);
    EXPECT_NE(capture.Take().find("Coroutine couldn't be started because the the game object 'inactive' is inactive!"),
              std::string::npos);
    EXPECT_EQ(Live(), 0);
    TakeTrace();
}

TEST_F(Coroutines, AResumptionForAnotherOwnerIsRefused)
{
    MonoBehaviour* behaviour = AddBehaviour(MakeGameObject("a"), "Quiet");
    Coroutine record;
    record.m_Behaviour = behaviour;
    ConsoleCapture capture;
    ContinueCoroutine(nullptr, &record);
    EXPECT_NE(capture.Take().find("Coroutine continue failure"), std::string::npos);
    TakeTrace();
}
}
