// Delayed calls: which calls run at which of the frame's five points, repeats, calls due in the
// same pass, calls scheduled during a pass, cancelling and clearing, calls whose object is gone,
// and callbacks that change the set under the pass.

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "GameCodeFixture.h"

namespace
{
using Strings = std::vector<std::string>;

// Schedules named calls, runs whole frames or single passes of the delayed call manager, and
// checks order, run counts and clean-ups. Schedule() makes a Call and passes it to CallDelayed as
// user data; the manager hands it to Record on a run and to Release when the call is finished or
// removed. Record writes the run to the journal before it performs the call's action, so whatever
// the action triggers is journalled after it. Tests about due times set m_Time and call
// m_Calls->Update themselves; the others let RunFrames move the clock.
class DelayedCalls : public GameCodeFixture
{
public:
    // The user data of a test call: its name, the fixture, what the call does when it runs, and how
    // often its clean-up ran. The fixture owns it, so it outlives the manager's last clean-up.
    struct Call
    {
        std::string name;
        // The callbacks are static functions without a this pointer, so the record leads them back
        // to the fixture and its current point.
        DelayedCalls* fixture = nullptr;
        std::function<void(Object*)> action;
        int runs = 0;
        // A one-shot call ends at 1 whether it ran, was cancelled or lost its object. More than 1
        // would be a double release, unless the record was given to two calls.
        int cleanups = 0;
    };

    Call* NewCall(const std::string& name, std::function<void(Object*)> action = {})
    {
        Call& call = m_CallData.emplace_back();
        call.name = name;
        call.fixture = this;
        call.action = std::move(action);
        return &call;
    }

    // Records "name@point/frame" and runs the call's action.
    static void Record(Object* object, void* userData)
    {
        Call& call = *static_cast<Call*>(userData);
        ++call.runs;
        Journal().push_back(call.name + "@" + call.fixture->Where());
        if (call.action)
            call.action(object);
    }
    // The same, under another callback identity (for cancelling by callback).
    static void RecordOther(Object* object, void* userData) { Record(object, userData); }
    // Passed as the clean-up by Schedule, so the user data must be a Call; with any other pointer
    // the cast would be wrong.
    static void Release(void* userData) { ++static_cast<Call*>(userData)->cleanups; }

    // The defaults give a one-shot call without an action. Passing RecordOther as the callback
    // makes a call that cancelling by &Record does not match.
    Call* Schedule(const std::string& name, Object* object, float delay, int32_t mode, float repeatRate = 0.0f,
                   std::function<void(Object*)> action = {}, DelayedCallFunction callback = &Record)
    {
        Call* call = NewCall(name, std::move(action));
        CallDelayed(callback, object, delay, call, repeatRate, &Release, mode);
        // Remains valid after the manager has released the data, since Release only counts and the
        // fixture keeps the record.
        return call;
    }

    // The journal entries of one call name, without the name.
    static Strings RunsOf(const std::string& name)
    {
        // The prefix compared includes the "@", so asking for "o1f" does not also collect "o1f2".
        Strings runs;
        for (const std::string& entry : Journal())
            if (entry.compare(0, name.size() + 1, name + "@") == 0)
                runs.push_back(entry.substr(name.size() + 1));
        return runs;
    }

    // A call that runs action in the next pass of mode, with a second call behind it that is due
    // earlier than anything the action schedules with delay 0: what the action schedules then
    // lands behind the pass's next position, so only its pass stamp keeps it out of this pass.
    void ScheduleHelper(Object* object, int32_t mode, std::function<void(Object*)> action)
    {
        // With the clock at T the helper is due at T - 10 and the blocker at T - 2. Delay 0 means
        // one second back, T - 1, so a call the action schedules with delay 0 sorts behind the
        // blocker.
        Schedule("helper", object, -10.0f, mode, 0.0f, std::move(action));
        Schedule("blocker", object, -2.0f, mode);
    }

    // A plain object for calls to belong to.
    TestScript* Target(const std::string& name = "target") { return MakeUnattachedScript(name); }

    // A deque, because appending to it leaves existing elements in place; the manager and the
    // tests hold pointers to them, which a growing vector would invalidate.
    std::deque<Call> m_CallData;
};

// --- Where and when a call runs ---

enum ScheduledFrom
{
    kBeforeFirstFrame,   // between frames 0 and 1
    kFromFixedUpdate,    // FixedUpdate of frame 1
    kFromUpdate,         // Update of frame 1
    kFromLateUpdate,     // LateUpdate of frame 1
    kFromAfterUpdateCall, // a delayed call running after Update in frame 1
    kFromAfterLateCall,  // a delayed call running after LateUpdate in frame 1
    kFromFrameEndCall,   // a delayed call running at the end of frame 1
};

struct PointCase
{
    const char* name;
    // The moment the call is scheduled, which decides how many of frame 1's passes are still to
    // come.
    ScheduledFrom from;
    int32_t mode;
    // Seconds from the time of scheduling. Zero counts as one second ago, so such a call is
    // already overdue when it is scheduled.
    float delay;
    // Zero means a one-shot call. A positive rate is added to the due time after each run; with -1
    // the coroutine wait row runs once in each later frame.
    float repeatRate;
    Strings runs; // "point/frame" over frames 1-3
};

TEST_F(DelayedCalls, WhereEachModeRuns)
{
    // A delay of 0.01 is reached in frame 1, 0.03 in frame 2 and 0.05 in frame 3. So "repeating on
    // time", due at 0.01 with rate 0.04, runs in frames 1 and 3. "Repeating a second behind"
    // starts one second late and gains only 0.02 per run, so it is overdue in all six frame-rate
    // passes of the three frames, the ones after Update and after LateUpdate.
    const PointCase cases[] = {
        // One bit each: the first pass of that kind.
        {"start of frame", kBeforeFirstFrame, kRunAtFrameStart, 0.0f, 0.0f, {"frameStart/1"}},
        {"after the fixed step", kBeforeFirstFrame, kRunAfterFixedStep, 0.0f, 0.0f, {"fixed/1"}},
        {"frame rate", kBeforeFirstFrame, kRunAtFrameRate, 0.0f, 0.0f, {"afterUpdate/1"}},
        {"end of frame", kBeforeFirstFrame, kRunAtFrameEnd, 0.0f, 0.0f, {"frameEnd/1"}},
        // The modes the engine uses.
        {"delayed destruction", kBeforeFirstFrame, kDelayedDestroyMode, 0.0f, 0.0f, {"fixed/1"}},
        {"first call of a script", kBeforeFirstFrame, kScriptStartMode, -10.0f, 0.0f, {"frameStart/1"}},
        {"frame wait scheduled between frames", kBeforeFirstFrame, kCoroutineWaitMode, 0.0f, 0.0f,
         {"afterUpdate/1"}},
        {"wait for seconds", kBeforeFirstFrame, kCoroutineWaitMode, 0.03f, 0.0f, {"afterUpdate/2"}},
        {"frame-rate call not yet due", kBeforeFirstFrame, kRunAtFrameRate, 0.03f, 0.0f, {"afterUpdate/2"}},
        {"fixed-step call not yet due", kBeforeFirstFrame, kRunAfterFixedStep, 0.03f, 0.0f, {"fixed/2"}},
        {"end of frame a little later", kBeforeFirstFrame, kRunAtFrameEnd, 0.01f, 0.0f, {"frameEnd/1"}},
        {"no pass carries bit 8 alone", kBeforeFirstFrame, kWaitForNextFrame, 0.0f, 0.0f, {}},
        // Scheduled inside frame 1.
        {"frame rate from Update", kFromUpdate, kRunAtFrameRate, 0.0f, 0.0f, {"afterUpdate/1"}},
        {"frame rate from a call after Update", kFromAfterUpdateCall, kRunAtFrameRate, 0.0f, 0.0f, {"afterLate/1"}},
        {"frame rate from a call after LateUpdate", kFromAfterLateCall, kRunAtFrameRate, 0.0f, 0.0f,
         {"afterUpdate/2"}},
        {"frame wait from Update", kFromUpdate, kCoroutineWaitMode, 0.0f, 0.0f, {"afterUpdate/2"}},
        {"frame wait from a call after Update", kFromAfterUpdateCall, kCoroutineWaitMode, 0.0f, 0.0f,
         {"afterUpdate/2"}},
        {"fixed step from FixedUpdate", kFromFixedUpdate, kRunAfterFixedStep, 0.0f, 0.0f, {"fixed/1"}},
        {"end of frame from LateUpdate", kFromLateUpdate, kRunAtFrameEnd, 0.0f, 0.0f, {"frameEnd/1"}},
        {"start of frame from Update", kFromUpdate, kRunAtFrameStart, 0.0f, 0.0f, {"frameStart/2"}},
        {"end of frame from an end-of-frame call", kFromFrameEndCall, kRunAtFrameEnd, 0.0f, 0.0f, {"frameEnd/2"}},
        {"destruction from LateUpdate", kFromLateUpdate, kDelayedDestroyMode, 0.0f, 0.0f, {"afterLate/1"}},
        // Repeats.
        {"repeating a second behind: once per frame-rate pass", kBeforeFirstFrame, kRunAtFrameRate, 0.0f, 0.02f,
         {"afterUpdate/1", "afterLate/1", "afterUpdate/2", "afterLate/2", "afterUpdate/3", "afterLate/3"}},
        {"download wait: once per frame", kFromUpdate, kCoroutineWaitMode, 0.0f, -1.0f,
         {"afterUpdate/2", "afterUpdate/3"}},
        {"repeating on time", kBeforeFirstFrame, kRunAtFrameStart, 0.01f, 0.04f, {"frameStart/1", "frameStart/3"}},
    };
    for (const PointCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal().clear();
        TestScript* script = MakeScript("script");
        script->hasFixedUpdate = script->hasLateUpdate = true;
        // MakeScript had joined the script before its two extra flags were set. Leaving and
        // rejoining makes the join take them into account, so FixedUpdate and LateUpdate are
        // called as well.
        script->SetEnabled(false);
        script->SetEnabled(true);

        const auto scheduleCase = [&, script](Object*) { Schedule("case", script, c.delay, c.mode, c.repeatRate); };
        // The reactions fire in each frame. Without this flag the case would be scheduled again in
        // frames 2 and 3 and add runs the table does not list.
        bool scheduled = false;
        const auto once = [&](Object* object) {
            if (!scheduled)
            {
                scheduled = true;
                scheduleCase(object);
            }
        };
        // The frame counter carries on from case to case, so the number of this case's first frame
        // is kept for converting the results.
        const int firstFrame = m_Frame;
        switch (c.from)
        {
        case kBeforeFirstFrame:
            scheduleCase(script);
            break;
        case kFromFixedUpdate:
        case kFromUpdate:
        case kFromLateUpdate:
        {
            const char* event = c.from == kFromFixedUpdate ? "FixedUpdate" : c.from == kFromUpdate ? "Update" : "LateUpdate";
            // Copies once, which itself refers to locals of this loop round, so the reaction must
            // not outlive the round.
            script->reaction = [=](TestScript& self, const std::string& happened) {
                if (happened == event)
                    once(&self);
            };
            break;
        }
        case kFromAfterUpdateCall:
            // Scheduled before the frame, the helper is taken by the first frame-rate pass of
            // frame 1, the one after Update.
            ScheduleHelper(script, kRunAtFrameRate, once);
            break;
        case kFromAfterLateCall:
            // The helper is scheduled only when LateUpdate happens; any earlier and the pass after
            // Update would take it. Frames 2 and 3 schedule further helpers, but once then does
            // nothing.
            script->reaction = [=, this](TestScript& self, const std::string& happened) {
                if (happened == "LateUpdate")
                    ScheduleHelper(&self, kRunAtFrameRate, once);
            };
            break;
        case kFromFrameEndCall:
            ScheduleHelper(script, kRunAtFrameEnd, once);
            break;
        }
        RunFrames(3);

        // Frame numbers relative to this case's first frame.
        Strings runs;
        for (const std::string& run : RunsOf("case"))
        {
            const size_t slash = run.find('/');
            // Turns the running frame number into one counted from 1: with firstFrame 4, "fixed/5"
            // becomes "fixed/2".
            runs.push_back(run.substr(0, slash + 1) + std::to_string(std::stoi(run.substr(slash + 1)) - firstFrame + 1));
        }
        EXPECT_EQ(runs, c.runs);

        // Drops the closure before the locals it refers to go out of scope.
        script->reaction = nullptr;
        // Repeating calls, and the row that no pass ever runs, are still scheduled here; clearing
        // them keeps them out of the next case.
        m_Calls->ClearAll(script);
        DestroyScript(script);
    }
}

TEST_F(DelayedCalls, CallsDueInOnePassRunByDueTimeThenSchedulingOrder)
{
    TestScript* target = Target();
    m_Time->SetTime(1.0);
    // Due at 1.01, 0 (delay 0 is one second back), 1.01, 0.5, 1.01.
    Schedule("a", target, 0.01f, kRunAtFrameRate);
    Schedule("b", target, 0.0f, kRunAtFrameRate);
    Schedule("c", target, 0.01f, kRunAtFrameRate);
    Schedule("d", target, -0.5f, kRunAtFrameRate);
    Schedule("e", target, 0.01f, kRunAtFrameRate);
    Schedule("later", target, 0.5f, kRunAtFrameRate);
    // Makes everything due except "later", due at 1.5. The order is then b at 0, d at 0.5, and a,
    // c and e at 1.01 as they were scheduled.
    m_Time->SetTime(1.02);
    // No frame is running, so the point is named by hand; the check uses only the part of an entry
    // before the "@".
    m_Point = "p";
    m_Calls->Update(kRunAtFrameRate);
    const Strings names = [] {
        Strings result;
        for (const std::string& entry : Journal())
            result.push_back(entry.substr(0, entry.find('@')));
        return result;
    }();
    EXPECT_EQ(names, (Strings{"b", "d", "a", "c", "e"}));
}

TEST_F(DelayedCalls, APassOfOneKindLeavesOtherDueCallsAlone)
{
    TestScript* target = Target();
    Call* frameRate = Schedule("frameRate", target, 0.0f, kRunAtFrameRate);
    Call* endOfFrame = Schedule("endOfFrame", target, 0.0f, kRunAtFrameEnd);
    // Both calls are overdue already, so only the kind of pass holds them back here.
    for (int32_t mode : {kRunAfterFixedStep, kRunAtFrameStart})
        m_Calls->Update(mode);
    EXPECT_EQ(frameRate->runs + endOfFrame->runs, 0);
    m_Calls->Update(kRunAtFrameRate);
    EXPECT_EQ(frameRate->runs, 1);
    EXPECT_EQ(frameRate->cleanups, 1);
    EXPECT_EQ(endOfFrame->runs, 0);
}

TEST_F(DelayedCalls, ARepeatingCallFallenBehindRunsOncePerPass)
{
    TestScript* target = Target();
    m_Time->SetTime(1.0);
    // Due at 0.65; each run moves it 0.1 on.
    Call* call = Schedule("r", target, -0.35f, kRunAtFrameRate, 0.1f);
    Strings perPass;
    // The due times run 0.65, 0.75, 0.85, 0.95 and then 1.05. Four are past at time 1.0, one is
    // used up per pass, and the fifth pass finds nothing due.
    for (int pass = 0; pass < 5; ++pass)
    {
        const int before = call->runs;
        m_Calls->Update(kRunAtFrameRate);
        perPass.push_back(std::to_string(call->runs - before));
    }
    EXPECT_EQ(perPass, (Strings{"1", "1", "1", "1", "0"}));
    // Just past 1.05, the due time the fourth run left behind.
    m_Time->SetTime(1.06);
    m_Calls->Update(kRunAtFrameRate);
    EXPECT_EQ(call->runs, 5);
    // A repeating call keeps its data until it is cancelled.
    EXPECT_EQ(call->cleanups, 0);
    // Without a comparison function the user data is ignored, and object and callback alone select
    // the call.
    m_Calls->CancelCallDelayed(target, &Record, nullptr, nullptr);
    EXPECT_EQ(call->cleanups, 1);
}

TEST_F(DelayedCalls, RepeatingCopiesThatLandBehindTheNextPositionRunAgainInThePass)
{
    TestScript* target = Target();
    m_Time->SetTime(0.0);
    // Due at 0.5 and 0.55 with rate 0.1: each copy lands behind the other call, which is the next
    // position, so both catch up within one pass.
    Call* a = Schedule("a", target, 0.5f, kRunAtFrameRate, 0.1f);
    Call* b = Schedule("b", target, 0.55f, kRunAtFrameRate, 0.1f);
    m_Time->SetTime(0.98);
    // In this one pass a runs for 0.5, 0.6, 0.7, 0.8 and 0.9 and stops at 1.0, while b runs for
    // 0.55 to 0.95 and stops at 1.05; both stops lie past 0.98.
    m_Calls->Update(kRunAtFrameRate);
    EXPECT_EQ(a->runs, 5);
    EXPECT_EQ(b->runs, 5);
    // A call that does not overtake anything runs once.
    Call* alone = Schedule("alone", Target("other"), -0.5f, kRunAtFrameStart, 0.1f);
    m_Calls->Update(kRunAtFrameStart);
    // It was due at 0.48 and its copy at 0.58 is overdue too, but the copy lands ahead of the next
    // position, a at 1.0, so this pass has already gone by it.
    EXPECT_EQ(alone->runs, 1);
}

TEST_F(DelayedCalls, RepeatsTooSmallToMoveTheClockEndThePass)
{
    // At 40000 s a float step is about 0.004 s: adding 0.001 leaves the due time where it was, and
    // two such calls would overtake each other for ever.
    TestScript* target = Target();
    m_Time->SetTime(40000.0);
    Call* a = Schedule("a", target, -1.0f, kRunAtFrameRate, 0.001f);
    Call* b = Schedule("b", target, -1.0f, kRunAtFrameRate, 0.001f);
    // Both calls are due at 39999 and stay there after each run. The pass must still return, so an
    // unmoved copy may not run again in it.
    m_Calls->Update(kRunAtFrameRate);
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(b->runs, 1);
    // The calls are kept and still overdue, so a later pass runs each once more.
    m_Calls->Update(kRunAtFrameRate);
    EXPECT_EQ(a->runs, 2);
    EXPECT_EQ(b->runs, 2);
}

// Comparisons with NaN are false, so a NaN due time neither counts as reached nor sorts by itself;
// left among ordinary times it could break their order and hide calls behind it.
TEST_F(DelayedCalls, ANaNDelayNeverRunsAndHoldsNobodyUp)
{
    TestScript* target = Target();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Call* never = Schedule("never", target, nan, kRunAtFrameRate);
    // The first due time is an ordinary number, so it runs once; adding the NaN rate then makes
    // the due time NaN and it never comes up again.
    Call* nanRepeat = Schedule("nanRepeat", target, -0.5f, kRunAtFrameRate, nan);
    Call* normal = Schedule("normal", target, 0.0f, kRunAtFrameRate);
    Call* later = Schedule("later", target, 0.02f, kRunAtFrameRate);
    RunFrames(2);
    EXPECT_EQ(never->runs, 0);
    EXPECT_EQ(nanRepeat->runs, 1);
    EXPECT_EQ(normal->runs, 1);
    EXPECT_EQ(later->runs, 1);
    // Calls that can never run stay in the set, so clearing their object is what finally releases
    // their data.
    m_Calls->ClearAll(target);
    EXPECT_EQ(never->cleanups, 1);
    EXPECT_EQ(nanRepeat->cleanups, 1);
}

// --- The object of a call ---

TEST_F(DelayedCalls, ACallWhoseObjectIsGoneIsDroppedAndItsDataReleasedOnce)
{
    TestScript* target = Target();
    TestScript* survivor = Target("survivor");
    // Not due in the first frame, so its object is destroyed while the call is still waiting.
    Call* oneShot = Schedule("oneShot", target, 0.03f, kRunAtFrameRate);
    Call* repeating = Schedule("repeating", target, 0.0f, kRunAtFrameRate, 0.02f);
    Call* noObject = Schedule("noObject", nullptr, 0.01f, kRunAtFrameRate);
    Call* other = Schedule("other", survivor, 0.03f, kRunAtFrameRate);
    RunFrame();
    // Two runs in one frame, as both frame-rate passes find it overdue.
    EXPECT_EQ(repeating->runs, 2);
    DestroyObject(target);
    RunFrames(3);
    EXPECT_EQ(oneShot->runs, 0);
    EXPECT_EQ(oneShot->cleanups, 1);
    EXPECT_EQ(repeating->runs, 2);
    EXPECT_EQ(repeating->cleanups, 1);
    // A call scheduled with a null object is treated like one whose object has gone: dropped
    // without running, its data released.
    EXPECT_EQ(noObject->runs, 0);
    EXPECT_EQ(noObject->cleanups, 1);
    EXPECT_EQ(other->runs, 1);
    EXPECT_EQ(other->cleanups, 1);
}

TEST_F(DelayedCalls, NullUserDataIsNeverPassedToTheCleanup)
{
    // Static because the clean-up is a lambda without captures, as a plain function pointer
    // requires, and such a lambda can reach only static storage. It is reset for repeated runs in
    // one process.
    static int cleanups = 0;
    cleanups = 0;
    TestScript* target = Target();
    const CleanupUserDataFunction count = [](void*) { ++cleanups; };
    const DelayedCallFunction nothing = [](Object*, void*) {};
    // The two calls end in different ways, this one by running and the next by being cleared
    // before it is due, so both release paths meet null data.
    CallDelayed(nothing, target, 0.0f, nullptr, 0.0f, count, kRunAtFrameRate);
    CallDelayed(nothing, target, 5.0f, nullptr, 0.0f, count, kRunAtFrameRate);
    m_Calls->Update(kRunAtFrameRate);
    m_Calls->ClearAll(target);
    EXPECT_EQ(cleanups, 0);
}

// --- Cancelling and clearing ---

struct CancelCase
{
    const char* name;
    // Receives the manager, the objects o1 and o2, and the user data of the call "o1f".
    std::function<void(DelayedCallManager&, Object* first, Object* second, void* firstData)> cancel;
    // Listed in alphabetical order, because the result is gathered by walking a std::map.
    Strings left; // the calls that still run afterwards
};

// The comparison CancelCallDelayed applies to a call's data. It compares addresses, so it picks
// out one call among several with the same object and callback.
bool SameUserData(void* callUserData, void* cancelUserData) { return callUserData == cancelUserData; }

TEST_F(DelayedCalls, CancelAndClearRemoveTheirMatchesWithCleanup)
{
    const CancelCase cases[] = {
        {"cancel by callback", [](auto& m, Object* o1, Object*, void*) { m.CancelCallDelayed(o1, &Record, nullptr, nullptr); },
         {"o1g", "o2f"}},
        {"cancel by callback and user data",
         [](auto& m, Object* o1, Object*, void* data) { m.CancelCallDelayed(o1, &Record, &SameUserData, data); },
         {"o1f2", "o1g", "o2f"}},
        {"cancel a callback the object has no call with",
         [](auto& m, Object*, Object* o2, void*) { m.CancelCallDelayed(o2, &RecordOther, nullptr, nullptr); },
         {"o1f", "o1f2", "o1g", "o2f"}},
        {"cancel either of two callbacks",
         [](auto& m, Object* o1, Object*, void*) { m.CancelCallDelayed2(o1, &Record, &RecordOther); }, {"o2f"}},
        {"clear one object", [](auto& m, Object*, Object* o2, void*) { m.ClearAll(o2); }, {"o1f", "o1f2", "o1g"}},
        {"clear everything", [](auto& m, Object*, Object*, void*) { m.Clear(); }, {}},
    };
    for (const CancelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal().clear();
        TestScript* o1 = Target("o1");
        TestScript* o2 = Target("o2");
        // The first two share object and callback, "o1g" differs in the callback and "o2f" in the
        // object, so a cancel that matches too much or too little leaves a different set.
        std::map<std::string, Call*> calls = {
            {"o1f", Schedule("o1f", o1, 0.0f, kRunAtFrameRate)},
            {"o1f2", Schedule("o1f2", o1, 0.0f, kRunAtFrameRate)},
            {"o1g", Schedule("o1g", o1, 0.0f, kRunAtFrameRate, 0.0f, {}, &RecordOther)},
            {"o2f", Schedule("o2f", o2, 0.0f, kRunAtFrameRate)},
        };
        c.cancel(*m_Calls, o1, o2, calls["o1f"]);
        // The calls are all overdue, so one that does not run here must have been removed by the
        // cancel.
        m_Calls->Update(kRunAtFrameRate);
        Strings ran;
        for (const auto& [name, call] : calls)
        {
            if (call->runs != 0)
                ran.push_back(name);
            // Run or removed, every call's data is released exactly once.
            EXPECT_EQ(call->cleanups, 1) << name;
        }
        EXPECT_EQ(ran, c.left);
        DestroyObject(o1);
        DestroyObject(o2);
    }
}

TEST_F(DelayedCalls, DestroyingTheManagerReleasesEveryCallOnce)
{
    TestScript* target = Target();
    Call* a = Schedule("a", target, 10.0f, kRunAtFrameRate);
    Call* b = Schedule("b", target, 0.0f, kRunAtFrameEnd, 1.0f);
    // A clean-up that schedules again is cleared too: the set ends empty.
    Call* c = Schedule("c", target, 10.0f, kRunAtFrameRate);
    // The clean-up lambda below cannot capture anything, so it reaches the extra call through a
    // static pointer.
    static Call* s_Again;
    s_Again = NewCall("again");
    // Uses c as user data a second time. One release comes from Schedule's clean-up and one from
    // this lambda, which is why c ends with 2.
    CallDelayed(&Record, target, 1.0f, c, 0.0f,
                [](void* data) {
                    ++static_cast<Call*>(data)->cleanups;
                    // Adds a call while the manager is being cleared; clearing must go on until
                    // nothing is left, or this data would never be released.
                    CallDelayed(&Record, PPtr<Object>(), 1.0f, s_Again, 0.0f, &Release, kRunAtFrameRate);
                },
                kRunAtFrameRate);
    Object::DestroyObject(m_Calls);
    m_Calls = nullptr;
    // The slot is emptied as well, so later code finds no manager instead of a dangling pointer.
    EXPECT_EQ(GetManagerSlot(kDelayedCallManagerSlot), nullptr);
    EXPECT_EQ(a->cleanups, 1);
    EXPECT_EQ(b->cleanups, 1);
    EXPECT_EQ(c->cleanups, 2);
    EXPECT_EQ(s_Again->cleanups, 1);
}

TEST_F(DelayedCalls, WithoutAManagerTheCallIsReportedAndItsDataReleased)
{
    Object::DestroyObject(m_Calls);
    m_Calls = nullptr;
    TestScript* target = Target();
    // Created after the manager is destroyed, so it records just what the attempt to schedule
    // reports.
    ReportRecorder reports;
    Call* call = Schedule("lost", target, 0.0f, kRunAtFrameRate);
    // CallDelayed takes over the user data even when it cannot schedule the call; the caller has
    // no later moment to release it.
    EXPECT_EQ(call->cleanups, 1);
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_NE(reports.Get()[0].message.find("no DelayedCallManager"), std::string::npos);
    EXPECT_EQ(reports.Get()[0].mode, kLogModeError);
}

// --- Callbacks that change the set under the pass ---

TEST_F(DelayedCalls, CallbacksThatScheduleCancelOrClearDuringThePass)
{
    struct Case
    {
        const char* name;
        // What "first" does; the calls "second" and "third" (on target) and "elsewhere" (on other)
        // are due in the same pass behind it.
        std::function<void(DelayedCalls& f, TestScript* target, TestScript* other)> action;
        Strings firstPass;
        // What a further pass runs. An empty list shows that no call was left over or run twice.
        Strings secondPass;
    };
    // Removing a call or its object takes effect at once, even for the call the pass would visit
    // next. A call added during the pass waits for the next one. A pass started inside a pass is
    // refused with an assertion report, and the outer pass carries on.
    const Case cases[] = {
        {"schedules a call due at once", [](auto& f, auto* t, auto*) { f.Schedule("new", t, 0.0f, kRunAtFrameRate); },
         {"first", "second", "third", "elsewhere"}, {"new"}},
        {"cancels the call the pass visits next",
         [](auto& f, auto* t, auto*) {
             // Only "second" was scheduled with RecordOther, so exactly the next call is removed.
             f.m_Calls->CancelCallDelayed(t, &RecordOther, nullptr, nullptr);
         },
         {"first", "third", "elsewhere"}, {}},
        {"clears its own object", [](auto& f, auto* t, auto*) { f.m_Calls->ClearAll(t); }, {"first", "elsewhere"}, {}},
        {"clears everything", [](auto& f, auto*, auto*) { f.m_Calls->Clear(); }, {"first"}, {}},
        {"destroys the object of the next calls", [](auto& f, auto* t, auto*) { f.DestroyObject(t); },
         {"first", "elsewhere"}, {}},
        {"destroys the object of the last call", [](auto& f, auto*, auto* o) { f.DestroyObject(o); },
         {"first", "second", "third"}, {}},
        {"runs a pass of its own", [](auto& f, auto*, auto*) { f.m_Calls->Update(kRunAtFrameRate); },
         {"first", "second", "third", "elsewhere"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal().clear();
        // The previous case checked that its calls were released, so the manager no longer points
        // to these records. Emptying them limits the clean-up check below to this case.
        m_CallData.clear();
        TestScript* target = Target();
        TestScript* other = Target("other");
        ReportRecorder reports;
        std::vector<Call*> calls;
        // Delays of -0.5, -0.4, -0.3 and -0.2 make all four calls overdue and fix their order,
        // with the acting call in front.
        calls.push_back(Schedule("first", target, -0.5f, kRunAtFrameRate, 0.0f,
                                 [&, target, other](Object*) { c.action(*this, target, other); }));
        calls.push_back(Schedule("second", target, -0.4f, kRunAtFrameRate, 0.0f, {}, &RecordOther));
        calls.push_back(Schedule("third", target, -0.3f, kRunAtFrameRate));
        calls.push_back(Schedule("elsewhere", other, -0.2f, kRunAtFrameRate));
        const auto pass = [&] {
            Journal().clear();
            m_Calls->Update(kRunAtFrameRate);
            Strings names;
            for (const std::string& entry : Journal())
                names.push_back(entry.substr(0, entry.find('@')));
            return names;
        };
        EXPECT_EQ(pass(), c.firstPass);
        EXPECT_EQ(pass(), c.secondPass);
        // Walks the stored records rather than the four known calls, so "new", scheduled by an
        // action, is checked as well.
        for (const Call& call : m_CallData)
            EXPECT_EQ(call.cleanups, 1) << call.name;
        // Found by its text, so renaming that row in the table means changing this line too.
        const bool nested = std::string(c.name) == "runs a pass of its own";
        EXPECT_EQ(reports.Get().size(), nested ? 1u : 0u);
        if (nested)
        {
            EXPECT_EQ(reports.Get()[0].mode, kLogModeAssert);
        }
        for (Object* object : {static_cast<Object*>(target), static_cast<Object*>(other)})
            if (std::find(m_Created.begin(), m_Created.end(), object) != m_Created.end())
                DestroyObject(object);
    }
}

// The manager must notice, after the callback returns, that the call it was running is gone:
// scheduling its next repeat would run it again, and releasing it a second time would raise
// cleanups to 2.
TEST_F(DelayedCalls, ARepeatingCallThatCancelsOrDestroysItselfStops)
{
    TestScript* canceller = Target("canceller");
    TestScript* destroyer = Target("destroyer");
    Call* cancels = Schedule("cancels", canceller, 0.0f, kRunAtFrameRate, 0.02f, [this](Object* object) {
        m_Calls->CancelCallDelayed(object, &Record, nullptr, nullptr);
    });
    Call* destroys = Schedule("destroys", destroyer, 0.0f, kRunAtFrameRate, 0.02f,
                              [this](Object* object) { DestroyObject(object); });
    // At a rate of 0.02 from one second back, both would run in each frame-rate pass of these
    // frames; a single run shows they stopped.
    RunFrames(3);
    EXPECT_EQ(cancels->runs, 1);
    EXPECT_EQ(cancels->cleanups, 1);
    EXPECT_EQ(destroys->runs, 1);
    EXPECT_EQ(destroys->cleanups, 1);
}

// --- Delayed destruction ---

TEST_F(DelayedCalls, ScheduledDestructionRunsTheInstalledDestroyWhenDue)
{
    // The installed destroy function is a lambda without captures, so its list and the fixture
    // pointer are static and are set anew at the start.
    static std::vector<int32_t> destroyed;
    static DelayedCalls* fixture;
    destroyed.clear();
    fixture = this;
    SetDelayedDestroyFunction([](Object* object) {
        destroyed.push_back(object->GetInstanceID());
        fixture->DestroyObject(object);
    });
    TestScript* soon = Target("soon");
    TestScript* later = Target("later");
    TestScript* gone = Target("gone");
    const int32_t soonID = soon->GetInstanceID();
    const int32_t laterID = later->GetInstanceID();
    ScheduleDestroy(soon, 0.0f);
    ScheduleDestroy(later, 0.03f);
    ScheduleDestroy(gone, 0.0f);
    // Destroyed by other means before its scheduled time, so the call is dropped and the installed
    // function never sees this object.
    DestroyObject(gone);
    RunFrame();
    // Only soon is listed: later is not due until 0.03, and gone was already destroyed.
    EXPECT_EQ(destroyed, (std::vector<int32_t>{soonID}));
    EXPECT_EQ(InstanceIDToObject(laterID), later);
    RunFrame();
    EXPECT_EQ(destroyed, (std::vector<int32_t>{soonID, laterID}));
    EXPECT_EQ(InstanceIDToObject(laterID), nullptr);
}

TEST_F(DelayedCalls, ScheduledDestructionWithoutADestroyFunctionIsReported)
{
    TestScript* target = Target();
    ScheduleDestroy(target, 0.0f);
    // Starts recording after the destruction was scheduled, so the report counted below comes from
    // the frame in which the call falls due.
    ReportRecorder reports;
    RunFrame();
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_NE(reports.Get()[0].message.find("no destroy function"), std::string::npos);
    // With nothing installed to destroy it, the object stays alive and can still be found by its
    // ID.
    EXPECT_EQ(InstanceIDToObject(target->GetInstanceID()), target);
}
}
