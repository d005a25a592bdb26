// Animation states: wrapping, the event passes of every wrap mode with a recording dispatcher,
// handlers that move the play head or stop it, fades and the automatic fade-out, the final-sample
// pose, and the animation manager's walk.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Input/TimeManager.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Every dispatched event as "name@clipTime"; a per-name action can poke the state.
struct Recorder
{
    // Kept in dispatch order, so a test can compare the joined list with one string that checks
    // both the events and their order.
    std::vector<std::string> fired;
    // When empty, events are only recorded; tests set it back to nullptr once the handler has done
    // its part.
    std::function<void(AnimationEvent&, AnimationState&)> action;
    // Filled after the action has run, which makes the dispatcher read the event once more when
    // its state or clip may already be gone.
    std::vector<std::string> afterAction;
};
// The dispatcher is a plain function with no room for a context, so it finds the running test's
// recorder here. It is null outside the fixture.
Recorder* gRecorder = nullptr;

// Called from inside UpdateAnimationState. The event is recorded before the action, so it is
// listed even if the action deletes the state; after the action, state must not be touched.
AnimationEventResult Record(AnimationEvent& event, AnimationState& state, Behaviour*)
{
    char text[64];
    // The %g format drops trailing zeros, so an event at 1.0 appears as "E@1" in the expected
    // strings.
    std::snprintf(text, sizeof text, "%s@%g", event.functionName.c_str(), event.time);
    gRecorder->fired.push_back(text);
    if (gRecorder->action)
        gRecorder->action(event, state);
    // The event handed over is still readable after a handler changed or destroyed its clip.
    gRecorder->afterAction.push_back(event.functionName);
    return AnimationEventResult::kDelivered;
}

class AnimationStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recorder is in place before the dispatcher that dereferences it is installed, and
        // TearDown undoes the two in the opposite order.
        gRecorder = &m_Recorder;
        SetAnimationEventDispatcher(&Record);
        // Passes clip changes on to the states, which the test that edits or destroys a clip in
        // the middle of a pass relies on.
        AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
    }
    void TearDown() override
    {
        SetAnimationEventDispatcher(nullptr);
        gRecorder = nullptr;
    }
    Recorder m_Recorder;
};

// A clip object outside the object registry: only its curves, events and range are used here.
struct ClipHolder
{
    // The two key times become the clip's range through a single float curve. OnLoadedOrCreated
    // comes last, once the curve and the events are in place.
    ClipHolder(std::pair<float, float> keys, std::vector<float> events)
    {
        clip = static_cast<AnimationClip*>(Object::ProduceInstance<AnimationClip>(kMemBaseObject, kCreationModeNormal));
        FloatCurve curve;
        // Writing into the key list directly allows both keys to have the same time, as the
        // zero-length test needs; AddKey would refuse the second.
        curve.curve.GetKeysForWriting().emplace_back(keys.first, 0.0f);
        curve.curve.GetKeysForWriting().emplace_back(keys.second, 1.0f);
        clip->m_FloatCurves.push_back(curve);
        for (float t : events)
        {
            AnimationEvent e;
            e.time = t;
            e.functionName = "E";
            clip->m_Events.push_back(e);
        }
        clip->OnLoadedOrCreated(0);
    }
    ~ClipHolder()
    {
        // A handler may already have destroyed the clip and cleared the pointer.
        if (clip != nullptr)
            Object::DestroyObject(clip);
    }
    // Owned by the holder. Code that destroys the clip early must set this to null, or the
    // destructor destroys it a second time.
    AnimationClip* clip;
};

// The recording dispatcher never looks at the component.
Behaviour* FakeAnimation()
{
    return nullptr;
}

// Puts single spaces between the items and gives an empty string for an empty list, which is what
// a row expecting no events compares with.
std::string Join(const std::vector<std::string>& items)
{
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : " ") + item;
    return joined;
}
} // namespace

TEST(WrapAnimationTime, ModesAndAZeroLengthRange)
{
    // Repeat adds or removes whole lengths: 2.25 becomes 0.25 and -0.25 becomes 0.75. Ping-pong
    // mirrors the odd passes: 1.25 becomes 2 - 1.25 = 0.75. Modes 1 and 8 clamp, while 0 and the
    // unknown 99 leave the time alone.
    struct Row
    {
        float t;
        std::pair<float, float> range;
        int32_t mode;
        float expected;
    } rows[] = {
        {0.5f, {0, 1}, 2, 0.5f},  {2.25f, {0, 1}, 2, 0.25f}, {-0.25f, {0, 1}, 2, 0.75f},
        {1.25f, {0, 1}, 4, 0.75f}, {2.25f, {0, 1}, 4, 0.25f}, {3.0f, {0, 1}, 1, 1.0f},
        {-3.0f, {0, 1}, 8, 0.0f}, {3.0f, {0, 1}, 0, 3.0f},    {3.0f, {0, 1}, 99, 3.0f},
        // Range (2, 2): a zero length wraps to the start instead of NaN.
        {5.0f, {2, 2}, 2, 2.0f},  {5.0f, {2, 2}, 4, 2.0f},    {1.0f, {2, 2}, 2, 2.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.t << " mode " << row.mode);
        const float got = WrapAnimationTime(row.t, row.range, row.mode);
        EXPECT_FALSE(std::isnan(got));
        EXPECT_FLOAT_EQ(got, row.expected);
    }
}

TEST_F(AnimationStateTest, EventPassesTable)
{
    // A worked row: the loop with steps 0.9 and 1.1 first covers 0 to 0.9, start included, and
    // fires 0 and 0.5. It then covers 0.9 to 1 and wraps to cover 0 to 0.1, firing 1 and 0. In the
    // long step from 0.5 to 3.0, the whole repetitions in between fire nothing.
    struct Row
    {
        const char* what;
        int32_t wrapMode;
        std::vector<float> events;
        // At -1 the first step of 0.25 leads from 0 to -0.25, which wraps to 0.75. The pass
        // therefore meets the event at 0, then the one at 1, and reaches 0.5 in the next step.
        float speed;
        std::vector<double> steps;   // global times of the updates
        const char* expected;
    } rows[] = {
        {"loop across the stop fires the stop then the start", 2, {0.0f, 0.5f, 1.0f}, 1, {0.9, 1.1},
         "E@0 E@0.5 E@1 E@0"},
        {"loop: first update fires the event at 0 inclusively", 2, {0.0f, 0.5f}, 1, {0.25, 0.75}, "E@0 E@0.5"},
        {"loop, step longer than the clip: remainder and the new repetition", 2, {0.25f, 0.75f}, 1, {0.5, 3.0},
         "E@0.25 E@0.75"},
        {"loop backwards across the start", 2, {0.0f, 0.5f, 1.0f}, -1, {0.25, 0.5}, "E@0 E@1 E@0.5"},
        {"once fires up to the stop and stops", 1, {0.5f, 1.0f}, 1, {0.6, 2.0}, "E@0.5 E@1"},
        {"ping-pong bounce at an event on the stop fires it once", 4, {0.5f, 1.0f}, 1, {0.9, 1.2, 1.6},
         "E@0.5 E@1 E@0.5"},
        {"ping-pong bounces at the stop and the start", 4, {0.0f, 0.5f}, 1, {0.75, 1.75, 2.25},
         "E@0 E@0.5 E@0.5 E@0"},
        {"clamp forever fires to the end, then nothing", 8, {0.5f, 1.0f}, 1, {2.0, 3.0}, "E@0.5 E@1"},
        {"speed 0 moves nothing", 2, {0.0f, 0.5f}, 0, {0.25, 0.75}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ClipHolder holder({0.0f, 1.0f}, row.events);
        // The recorder lives as long as the test, so without this a row would also see the events
        // of the rows before it.
        m_Recorder.fired.clear();
        AnimationState state;
        // The 0.0 is the global time from which the first update measures, so a first step to 0.9
        // moves the state by 0.9.
        state.Init("s", holder.clip, 0.0, row.wrapMode, false);
        state.SetEnabled(true);
        state.SetSpeed(row.speed);
        state.SetWeightImmediate(1.0f, false);
        for (double t : row.steps)
            state.UpdateAnimationState(t, FakeAnimation());
        EXPECT_EQ(Join(m_Recorder.fired), row.expected);
    }
}

TEST_F(AnimationStateTest, SetTimeOntoAnEventFiresItNextUpdate)
{
    ClipHolder holder({0.0f, 1.0f}, {0.25f, 0.5f, 0.75f});
    AnimationState state;
    state.Init("s", holder.clip, 0.0, 2, false);
    // The new position counts as not yet fired. The update covers 0.5 to 0.6 with its start
    // included, and the event at 0.25, jumped over by SetTime, stays silent.
    state.SetTime(0.5f);
    state.UpdateAnimationState(0.1, FakeAnimation());
    EXPECT_EQ(Join(m_Recorder.fired), "E@0.5");
}

TEST_F(AnimationStateTest, AHandlerSetTimeEndsThePass)
{
    ClipHolder holder({0.0f, 1.0f}, {0.25f, 0.5f, 0.75f});
    AnimationState state;
    state.Init("s", holder.clip, 0.0, 2, false);
    // The update would run from 0 to 0.9 over three events. Moving the play head at the first must
    // drop the other two, as they belong to a path the state has left.
    m_Recorder.action = [](AnimationEvent& e, AnimationState& s) {
        if (e.time == 0.25f)
            s.SetTime(0.6f);
    };
    state.UpdateAnimationState(0.9, FakeAnimation());
    EXPECT_EQ(Join(m_Recorder.fired), "E@0.25");
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.6f);   // the handler's time stands
    m_Recorder.action = nullptr;
    // 0.2 later the state has gone from 0.6 to 0.8, so only the event at 0.75 lies on the way.
    state.UpdateAnimationState(1.1, FakeAnimation());
    EXPECT_EQ(Join(m_Recorder.fired), "E@0.25 E@0.75");
}

TEST_F(AnimationStateTest, SpeedZeroInAHandlerHoldsAtTheEventAndResumesWithoutRefiring)
{
    ClipHolder holder({0.0f, 1.0f}, {0.25f, 0.5f, 0.75f});
    AnimationState state;
    state.Init("s", holder.clip, 0.0, 2, false);
    m_Recorder.action = [](AnimationEvent& e, AnimationState& s) {
        if (e.time == 0.5f)
            s.SetSpeed(0.0f);
    };
    state.UpdateAnimationState(0.6, FakeAnimation());
    EXPECT_EQ(Join(m_Recorder.fired), "E@0.25 E@0.5");
    // The update was heading for 0.6, but the state stays on the event that stopped it.
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_DOUBLE_EQ(state.GetTimeDouble(), 0.5);
    // The held cursor records that the event under the play head has already fired. Without that,
    // resuming from 0.5 with an inclusive start would fire it again.
    EXPECT_EQ(state.GetEventCursor(), AnimationState::EventCursor::kHeld);
    // This 0.2 passes at speed 0. It is not made up later: the next update adds only the 0.3 from
    // 0.8 to 1.1.
    state.UpdateAnimationState(0.8, FakeAnimation());
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    m_Recorder.action = nullptr;
    state.SetSpeed(1.0f);
    state.UpdateAnimationState(1.1, FakeAnimation());   // 0.5 → 0.8
    EXPECT_EQ(Join(m_Recorder.fired), "E@0.25 E@0.5 E@0.75");
}

TEST_F(AnimationStateTest, FadesAdvanceAtSpeedZeroAndInstantFadesCompleteNextUpdate)
{
    ClipHolder holder({0.0f, 1.0f}, {});
    AnimationState state;
    state.Init("s", holder.clip, 0.0, 2, false);
    state.SetSpeed(0.0f);
    // The weight goes from 0 to 1 in one second of global time, so half a second gives 0.5
    // although speed 0 keeps the clip's time at 0.
    state.FadeTo(1.0f, 1.0f, false);
    state.UpdateAnimationState(0.5, FakeAnimation());
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(state.GetTime(), 0.0f);
    // A faster running fade to the same target keeps its speed.
    state.FadeTo(1.0f, 0.3f, false);
    // The fade of 0.3 covers the remaining 0.5 at about 1.67 per second and the one of 10 at 0.05,
    // so the second call changes nothing. The next 0.1 adds about 0.167.
    state.FadeTo(1.0f, 10.0f, false);
    state.UpdateAnimationState(0.6, FakeAnimation());
    EXPECT_NEAR(state.GetWeight(), 0.5f + 0.1f * (0.5f / 0.3f), 1e-5f);
    // At or below 0.001 s (compared in double precision) a fade completes in the next update.
    state.FadeTo(0.0f, 0.0005f, false);
    // The step of 0.0001 is shorter than the requested 0.0005, so only the instant rule can bring
    // the weight to exactly 0 here.
    state.UpdateAnimationState(0.6001, FakeAnimation());
    EXPECT_EQ(state.GetWeight(), 0.0f);
    EXPECT_FALSE(state.IsFading());
}

TEST_F(AnimationStateTest, DefaultAndOnceStopAtTheEndClampForeverStays)
{
    // Modes 0 and 1 stop at the end, 8 stays on the last pose, and 2 and 4 go on playing.
    for (int32_t mode : {0, 1, 8, 2, 4})
    {
        SCOPED_TRACE(mode);
        ClipHolder holder({0.0f, 1.0f}, {});
        AnimationState state;
        state.Init("s", holder.clip, 0.0, mode, false);
        state.SetEnabled(true);
        state.SetWeightImmediate(1.0f, false);
        // The result says whether the state stopped during this update; at 0.5 the end has not
        // been reached.
        EXPECT_FALSE(state.UpdateAnimationState(0.5, FakeAnimation()));
        const bool stopped = state.UpdateAnimationState(1.25, FakeAnimation());
        EXPECT_EQ(stopped, mode == 0 || mode == 1);
        if (stopped)
        {
            EXPECT_FALSE(state.IsEnabled());
            EXPECT_EQ(state.GetTime(), 0.0f);   // rewound by Stop
            // The final-sample pose is the stopped one, just above the weight threshold.
            state.BeginFinalSample();
            // Mode 1 clamps 1.25 to the clip's end, while mode 0 leaves the time as it is. Both
            // poses were saved before the rewind to 0.
            EXPECT_FLOAT_EQ(state.GetWrappedTime(), mode == 1 ? 1.0f : 1.25f);
            EXPECT_FLOAT_EQ(state.GetWeight(), 0.0001001f);
            EXPECT_TRUE(state.IsEnabled());
            // Has to follow BeginFinalSample: it puts back the rewound time, the zero weight and
            // the disabled flag, without which the stopped state would go on counting as playing.
            state.EndFinalSample();
            EXPECT_EQ(state.GetWrappedTime(), 0.0f);
            EXPECT_FLOAT_EQ(state.GetWeight(), 0.0f);
            EXPECT_FALSE(state.IsEnabled());
        }
        else
            EXPECT_TRUE(state.IsEnabled());
    }
}

TEST_F(AnimationStateTest, AutoFadeOutStartsBeforeTheEnd)
{
    ClipHolder holder({0.0f, 1.0f}, {});
    AnimationState state;
    state.Init("s", holder.clip, 0.0, 1, false);
    state.SetEnabled(true);
    state.SetWeightImmediate(1.0f, false);
    // On a clip 1 long, the fade-out begins at 1 - 0.5 = 0.5, which the first update at 0.4 does
    // not reach.
    state.SetFadeOutLength(0.5f);
    EXPECT_FALSE(state.UpdateAnimationState(0.4, FakeAnimation()));
    EXPECT_EQ(state.GetWeight(), 1.0f);
    // 0.1 past the fade-out's start: the fade starts with that part, then the update's own 0.2
    // advances it as well (1 - 2 * 0.1 - 2 * 0.2).
    EXPECT_FALSE(state.UpdateAnimationState(0.6, FakeAnimation()));
    EXPECT_NEAR(state.GetWeight(), 0.4f, 1e-5f);
    // The weight of 0.4 falls by 2 per second, so 0.3 more is enough to bring it to 0. The state
    // stops then, before the clip's end at 1.
    EXPECT_TRUE(state.UpdateAnimationState(0.9, FakeAnimation()));
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, ZeroLengthRangeNeverWrapsToNaN)
{
    // Both keys are at 2, so the range has no length and a plain modulo would divide by zero.
    ClipHolder holder({2.0f, 2.0f}, {2.0f});
    for (int32_t mode : {2, 4})
    {
        SCOPED_TRACE(mode);
        m_Recorder.fired.clear();
        AnimationState state;
        state.Init("s", holder.clip, 0.0, mode, false);
        state.SetTime(2.0f);
        // The time runs on past 2 in each update, but wrapping has only the range's start to
        // return.
        for (double t : {0.5, 1.0, 3.0})
            state.UpdateAnimationState(t, FakeAnimation());
        EXPECT_FALSE(std::isnan(state.GetWrappedTime()));
        EXPECT_EQ(state.GetWrappedTime(), 2.0f);
    }
}

TEST_F(AnimationStateTest, UnknownWrapModeIsReportedAndActsAsDefault)
{
    ClipHolder holder({0.0f, 1.0f}, {});
    AnimationState state;
    state.Init("s", holder.clip, 0.0, 3, false);
    // Created before the update, since the report is issued while the state is being updated.
    ConsoleCapture capture;
    state.UpdateAnimationState(0.5, FakeAnimation());
    EXPECT_NE(capture.Take().find("Unknown wrapMode"), std::string::npos);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
}

// Handlers that delete the state they are called from, add events to its clip (its event list
// moves) or destroy the clip: the state stops at once, reading nothing freed (the sanitizer build
// tells), and the event each handler is handed stays readable.
TEST_F(AnimationStateTest, HandlersThatDeleteTheStateOrChangeTheClipEndThePassSafely)
{
    // Each change is tried in a looping, a ping-pong and a once state, because the wrap modes run
    // their event passes differently.
    enum Change { kDeleteState, kAddEvents, kDestroyClip };
    for (Change change : {kDeleteState, kAddEvents, kDestroyClip})
        for (int32_t mode : {2, 4, 1})
        {
            SCOPED_TRACE(testing::Message() << "change " << change << " mode " << mode);
            m_Recorder.fired.clear();
            m_Recorder.afterAction.clear();
            ClipHolder holder({0.0f, 1.0f}, {0.25f, 0.5f, 0.75f});
            // On the heap, because the handler may delete it.
            auto* state = new AnimationState;
            state->Init("s", holder.clip, 0.0, mode, false);
            state->SetEnabled(true);
            // Captures by reference, so the handler can clear the test's own pointers when it
            // deletes the state or destroys the clip.
            m_Recorder.action = [&](AnimationEvent&, AnimationState& from) {
                if (change == kDeleteState)
                {
                    delete &from;
                    // Tells the code after the update that there is no state left to use or
                    // delete.
                    state = nullptr;
                }
                else if (change == kAddEvents)
                    for (int i = 0; i < 64; ++i)
                    {
                        AnimationEvent added;
                        // Beyond this update's end at 0.8, so the added events cannot appear in
                        // the expected list, while 64 of them at each event force the list to
                        // grow.
                        added.time = 0.9f;
                        added.functionName = "Added";
                        holder.clip->AddRuntimeEvent(added);
                    }
                else if (holder.clip != nullptr)
                {
                    Object::DestroyObject(holder.clip);
                    holder.clip = nullptr;
                }
            };
            bool destroyed = false;
            bool deleted = false;
            // The last argument reports that the state is gone. The caller has to look at it
            // before touching the state, as the state can no longer be asked.
            const bool stopped = state->UpdateAnimationState(0.8, FakeAnimation(), &destroyed, &deleted);
            EXPECT_FALSE(destroyed);
            EXPECT_EQ(deleted, change == kDeleteState);
            // Neither a deleted state nor a lost clip counts as having stopped.
            EXPECT_FALSE(stopped);
            ASSERT_FALSE(m_Recorder.fired.empty());
            EXPECT_EQ(m_Recorder.fired.front(), "E@0.25");
            EXPECT_EQ(m_Recorder.afterAction.front(), "E");
            if (change == kAddEvents)
                EXPECT_EQ(Join(m_Recorder.fired), "E@0.25 E@0.5 E@0.75") << "the pass goes on over the moved list";
            else
                EXPECT_EQ(m_Recorder.fired.size(), 1u) << "nothing after the state or its clip went";
            // The second update should only record: the handler must not delete the state or add
            // events again.
            m_Recorder.action = nullptr;
            if (state != nullptr)
            {
                // The state plays on, with or without its clip.
                state->UpdateAnimationState(0.9, FakeAnimation());
                // The time is complete even where the first pass ended at 0.25, because losing the
                // clip ends the events but not the clock.
                EXPECT_FLOAT_EQ(static_cast<float>(state->GetTimeDouble()), 0.9f);
                delete state;
            }
        }
}

// NaN and infinite speeds, times and weights are refused with a report naming the state, which
// keeps its values and plays on: a "once" state still reaches its end and stops.
TEST_F(AnimationStateTest, NonFiniteSpeedTimeAndWeightAreRefusedAndTheStatePlaysOn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row pairs a setter call with the report it must cause. The report names the state, the
    // kind of value and the value itself, with the sign of an infinity.
    const struct
    {
        const char* what;
        std::function<void(AnimationState&)> set;
        const char* report;
    } rows[] = {
        {"speed NaN", [&](AnimationState& s) { s.SetSpeed(nan); }, "Animation state 'Walk': the speed must be a finite number, NaN was ignored"},
        {"speed +inf", [&](AnimationState& s) { s.SetSpeed(inf); }, "Animation state 'Walk': the speed must be a finite number, inf was ignored"},
        {"speed -inf", [&](AnimationState& s) { s.SetSpeed(-inf); }, "Animation state 'Walk': the speed must be a finite number, -inf was ignored"},
        {"time NaN", [&](AnimationState& s) { s.SetTime(nan); }, "Animation state 'Walk': the time must be a finite number, NaN was ignored"},
        {"time +inf", [&](AnimationState& s) { s.SetTime(inf); }, "Animation state 'Walk': the time must be a finite number, inf was ignored"},
        {"weight NaN", [&](AnimationState& s) { s.SetWeightImmediate(nan, false); }, "Animation state 'Walk': the weight must be a finite number, NaN was ignored"},
        {"weight +inf", [&](AnimationState& s) { s.SetWeightImmediate(inf, false); }, "Animation state 'Walk': the weight must be a finite number, inf was ignored"},
        {"fade to NaN", [&](AnimationState& s) { s.FadeTo(nan, 0.3f, false); }, "Animation state 'Walk': the weight must be a finite number, NaN was ignored"},
        {"fade to -inf", [&](AnimationState& s) { s.FadeTo(-inf, 0.3f, false); }, "Animation state 'Walk': the weight must be a finite number, -inf was ignored"},
    };
    // One clip serves all rows, since the setters change only the state, and each row makes a new
    // one.
    ClipHolder holder({0.0f, 1.0f}, {});
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        AnimationState state;
        state.Init("Walk", holder.clip, 0.0, 1, false);
        state.SetEnabled(true);
        state.SetWeightImmediate(1.0f, false);
        // Moves the time off 0 first, so the checks below can tell a kept value from one that was
        // reset.
        EXPECT_FALSE(state.UpdateAnimationState(0.25, FakeAnimation()));
        // Starts after the setup, so the text found comes from the refused call.
        ConsoleCapture capture;
        row.set(state);
        EXPECT_NE(capture.Take().find(row.report), std::string::npos);
        EXPECT_FLOAT_EQ(state.GetSpeed(), 1.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(state.GetTimeDouble()), 0.25f);
        EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
        // A refused target must not start a fade either, or the weight would drift in the updates
        // that follow.
        EXPECT_FALSE(state.IsFading());
        EXPECT_FALSE(state.UpdateAnimationState(0.5, FakeAnimation()));
        EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
        // Comparisons with NaN are false, so a NaN time would not register as past the end and the
        // state would play on without stopping.
        EXPECT_TRUE(state.UpdateAnimationState(1.5, FakeAnimation())) << "the once state reaches its end";
        EXPECT_FALSE(state.IsEnabled());
    }
}

namespace
{
// A component of the manager's lists that records its updates; one may unlink another.
struct CountingClient : AnimationManagerClient
{
    void UpdateAnimation(double time) override
    {
        times.push_back(time);
        // Runs in each visit, so a later walk asks again to remove a client that is no longer
        // linked, and that must do no harm.
        if (unlinkOther != nullptr)
            AnimationManager::RemoveFromManager(*unlinkOther);
    }
    std::vector<double> times;
    // Not owned; null leaves the lists alone.
    CountingClient* unlinkOther = nullptr;
};
} // namespace

TEST(AnimationManagerWalk, AComponentUnlinkedDuringTheWalkIsNotVisited)
{
    AnimationManager* manager =
        static_cast<AnimationManager*>(Object::ProduceInstance<AnimationManager>(kMemBaseObject, kCreationModeNormal));
    CountingClient first, second, third;
    // With false, the client goes into the per-frame list, in the order of the calls.
    manager->AddToManager(first, false);
    manager->AddToManager(second, false);
    manager->AddToManager(third, false);
    // Second is the next node when first unlinks it, the case in which a walk that had already
    // stored its next step would visit a removed client.
    first.unlinkOther = &second;
    // Without a time manager the walk does nothing; with one, it runs the per-frame list.
    manager->Update();
    EXPECT_TRUE(first.times.empty());
    TimeManager* time =
        static_cast<TimeManager*>(Object::ProduceInstance<TimeManager>(kMemBaseObject, kCreationModeNormal));
    // The manager finds the time manager through this slot, so creating the object alone would
    // leave the walk idle.
    SetManagerSlot(kTimeManagerSlot, time);
    manager->Update();
    EXPECT_EQ(first.times.size(), 1u);
    EXPECT_TRUE(second.times.empty());
    // Third is still reached, so losing the next node does not cut the walk short.
    EXPECT_EQ(third.times.size(), 1u);
    // Second is out of both lists; the others stay in the per-frame list in their order.
    manager->Update();
    EXPECT_EQ(first.times.size(), 2u);
    EXPECT_EQ(third.times.size(), 2u);
    EXPECT_TRUE(second.times.empty());
    // The front is still first's own node: walking the list must put the clients back in their
    // original order.
    EXPECT_EQ(manager->m_UpdateList.Front(), &first.m_AnimationManagerNode);
    // The slot is cleared before the object goes, so it does not keep a pointer to a destroyed
    // time manager.
    SetManagerSlot(kTimeManagerSlot, nullptr);
    Object::DestroyObject(time);
    Object::DestroyObject(manager);
    // The clients outlive the manager here, so its destruction has to unlink their nodes, which
    // would otherwise point into freed memory.
    EXPECT_FALSE(first.m_AnimationManagerNode.IsLinked());
}
