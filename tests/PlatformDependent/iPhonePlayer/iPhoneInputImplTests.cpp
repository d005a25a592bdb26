/*
 * Feeds hand-timed touch callbacks into the input layer and checks what scripts, the input manager
 * and the GUI see of them. Small builders make one touch record each; Play or Send passes it to
 * ProcessTouchEvent together with the set of fingers that are down, and Frame closes the input
 * frame. New touches and mouse events show only after that close, so the tests send, close and
 * then compare. Slots and the frame number are global state that InitInput resets, which is why
 * tests that replay several scenarios call it before each one.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "TouchTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
// The emulated buttons are consecutive key codes counted up from button 0.
constexpr int32_t kMouse0 = kMouseButton0KeyCode;
constexpr int32_t kMouse1 = kMouseButton0KeyCode + 1;
constexpr int32_t kMouse2 = kMouseButton0KeyCode + 2;

// One touch callback with one touch, or a frame close. Locations are view points (y downward).
struct Step
{
    // When set, Play closes a frame and ignores the touch.
    bool close = false;
    PlatformTouch touch;
};

// The previous location goes into the record as given and is not carried over from earlier steps.
// Tests have to chain it by hand, each move starting where the last one ended, or the expected
// deltas will not add up.
Step Event(NativeTouchID id, int32_t phase, Vector2f from, Vector2f to, double time, int32_t tap)
{
    Step step;
    step.touch.identity = id;
    step.touch.phase = phase;
    step.touch.previousLocation = from;
    step.touch.location = to;
    step.touch.timestamp = time;
    step.touch.tapCount = tap;
    return step;
}
// Previous and current location are the same, so a new touch brings no movement of its own.
Step Began(NativeTouchID id, Vector2f at, double time, int32_t tap = 1)
{
    return Event(id, kTouchBegan, at, at, time, tap);
}
Step Moved(NativeTouchID id, Vector2f from, Vector2f to, double time, int32_t tap = 1)
{
    return Event(id, kTouchMoved, from, to, time, tap);
}
Step Stationary(NativeTouchID id, Vector2f at, double time, int32_t tap = 1)
{
    return Event(id, kTouchStationary, at, at, time, tap);
}
// Takes two locations because a finger can lift at a new place: an end from (10, 20) to (12, 20)
// still adds 2 to the delta.
Step Ended(NativeTouchID id, Vector2f from, Vector2f to, double time, int32_t tap = 1)
{
    return Event(id, kTouchEnded, from, to, time, tap);
}
Step Cancelled(NativeTouchID id, Vector2f at, double time, int32_t tap = 1)
{
    return Event(id, kTouchCancelled, at, at, time, tap);
}
Step Close()
{
    Step step;
    step.close = true;
    return step;
}

// A visible touch: position in screen pixels (y upward from the bottom of the 480-pixel screen).
struct Seen
{
    int32_t fingerId;
    // With a content scale of 1, view y 20 becomes 480 - 20 = 460.
    Vector2f position;
    // The y sign is flipped as well: a finger that moves 9 points down the view gives -9.
    Vector2f delta;
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
};

struct Case
{
    // Printed with each failure of the row, as the test puts it in the trace.
    const char* name;
    std::vector<Step> steps;
    // What scripts see after each frame close, in order.
    std::vector<std::vector<Seen>> frames;
};

class TouchStateTest : public TouchFixture
{
protected:
    // Plays the steps as the platform would: each callback's set of all touches holds every touch
    // down, the one of the callback included.
    void Play(const Case& row)
    {
        // Holds the fingers down between callbacks and starts empty for each row, so it matches
        // the slots only if InitInput ran just before.
        std::set<NativeTouchID> down;
        size_t frame = 0;
        for (const Step& step : row.steps)
        {
            if (step.close)
            {
                Frame();
                // Checked before the index below, so a row with too few expected frames stops here
                // instead of reading past the end.
                ASSERT_LT(frame, row.frames.size()) << "more frame closes than expectations";
                ExpectSeen(row.frames[frame], "frame " + std::to_string(frame + 1));
                ++frame;
                continue;
            }
            // Added before the callback, whose set has to include the touch that begins.
            if (step.touch.phase == kTouchBegan)
                down.insert(step.touch.identity);
            const std::vector<NativeTouchID> all(down.begin(), down.end());
            ProcessTouchEvent(&step.touch, 1, all.data(), all.size());
            // Removed only after the callback. A finger that lifts is still in the set of its own
            // event; if it were missing, its slot would be treated as stale and cancelled.
            if (step.touch.phase == kTouchEnded || step.touch.phase == kTouchCancelled)
                down.erase(step.touch.identity);
        }
        // Catches a row that lists more frames than its steps close.
        EXPECT_EQ(frame, row.frames.size()) << "fewer frame closes than expectations";
    }

    // Compares by index, so the expected touches have to be listed in slot order.
    void ExpectSeen(const std::vector<Seen>& expected, const std::string& where)
    {
        SCOPED_TRACE(where);
        const std::vector<Touch> touches = VisibleTouches();
        // Fatal, because the loop below indexes both lists with one counter.
        ASSERT_EQ(touches.size(), expected.size());
        for (size_t i = 0; i < touches.size(); ++i)
        {
            SCOPED_TRACE("touch " + std::to_string(i));
            EXPECT_EQ(touches[i].fingerId, expected[i].fingerId);
            EXPECT_EQ(touches[i].position, expected[i].position);
            EXPECT_EQ(touches[i].deltaPosition, expected[i].delta);
            EXPECT_FLOAT_EQ(touches[i].deltaTime, expected[i].deltaTime);
            EXPECT_EQ(touches[i].tapCount, expected[i].tapCount);
            EXPECT_EQ(touches[i].phase, expected[i].phase);
        }
    }
};

// The rows fix how phases combine within a frame. Began wins over a move or an end in the same
// frame, and the end is then held back to the next close; a finger whose began was already shown
// is seen as ended at once. A finger without news turns stationary with zero delta but keeps its
// last delta time.
TEST_F(TouchStateTest, PhasesDeltasAndSlotsFrameByFrame)
{
    // Two rows traced: moves at 1.25, 1.5 and 1.625 after a began at 1.0 add up to 0.625 seconds
    // and to (13, 9) view points, shown as (13, -9). With the clock running 2.0, 2.5, 2.25, only
    // the first step counts, so the frame has 0.5 seconds; the move at 1.0 in the next frame gives
    // 0.
    const Case cases[] = {
        {"a new touch is shown as began, at its screen position",
         {Began(1, {10, 20}, 10.0), Close()},
         {{{0, {10, 460}, {0, 0}, 0, 1, kTouchBegan}}}},
        {"a tap within one frame shows began, then ended with zero delta, then nothing",
         {Began(1, {10, 20}, 10.0), Ended(1, {10, 20}, {12, 20}, 10.125), Close(), Close(), Close()},
         {{{0, {12, 460}, {2, 0}, 0.125f, 1, kTouchBegan}}, {{0, {12, 460}, {0, 0}, 0.125f, 1, kTouchEnded}}, {}}},
        {"the slot of a tap is free for the next touch callback",
         {Began(1, {10, 20}, 1.0), Ended(1, {10, 20}, {10, 20}, 1.0), Close(), Close(), Began(2, {50, 60}, 2.0), Close()},
         {{{0, {10, 460}, {0, 0}, 0, 1, kTouchBegan}},
          {{0, {10, 460}, {0, 0}, 0, 1, kTouchEnded}},
          {{0, {50, 420}, {0, 0}, 0, 1, kTouchBegan}}}},
        {"moves within one frame are summed, in position and in time",
         {Began(1, {0, 0}, 1.0), Close(), Moved(1, {0, 0}, {10, 0}, 1.25), Moved(1, {10, 0}, {10, 5}, 1.5),
          Moved(1, {10, 5}, {13, 9}, 1.625), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 1, kTouchBegan}}, {{0, {13, 471}, {13, -9}, 0.625f, 1, kTouchMoved}}}},
        {"the first move of a frame starts the frame's sums afresh",
         {Began(1, {0, 0}, 1.0, 2), Close(), Moved(1, {0, 0}, {10, 0}, 1.25, 2), Close(),
          Moved(1, {10, 0}, {12, 0}, 2.0, 3), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 2, kTouchBegan}},
          {{0, {10, 480}, {10, 0}, 0.25f, 2, kTouchMoved}},
          {{0, {12, 480}, {2, 0}, 0.75f, 3, kTouchMoved}}}},
        {"a finger held still is stationary and keeps its last delta time and tap count",
         {Began(1, {5, 5}, 1.0, 2), Close(), Moved(1, {5, 5}, {8, 5}, 1.5, 2), Close(), Close(), Close()},
         {{{0, {5, 475}, {0, 0}, 0, 2, kTouchBegan}},
          {{0, {8, 475}, {3, 0}, 0.5f, 2, kTouchMoved}},
          {{0, {8, 475}, {0, 0}, 0.5f, 2, kTouchStationary}},
          {{0, {8, 475}, {0, 0}, 0.5f, 2, kTouchStationary}}}},
        {"a stationary report followed by a move in one frame reads as moved",
         {Began(1, {5, 5}, 1.0), Close(), Stationary(1, {5, 5}, 1.25), Moved(1, {5, 5}, {6, 5}, 1.5), Close()},
         {{{0, {5, 475}, {0, 0}, 0, 1, kTouchBegan}}, {{0, {6, 475}, {1, 0}, 0.5f, 1, kTouchMoved}}}},
        {"a move in the frame of its began keeps the began phase",
         {Began(1, {5, 5}, 1.0), Moved(1, {5, 5}, {7, 5}, 1.25), Close()},
         {{{0, {7, 475}, {2, 0}, 0.25f, 1, kTouchBegan}}}},
        {"an end after moves in one frame is shown in that frame",
         {Began(1, {0, 0}, 1.0), Close(), Moved(1, {0, 0}, {4, 0}, 1.25), Ended(1, {4, 0}, {4, 0}, 1.5), Close(),
          Close()},
         {{{0, {0, 480}, {0, 0}, 0, 1, kTouchBegan}}, {{0, {4, 480}, {4, 0}, 0.5f, 1, kTouchEnded}}, {}}},
        {"a cancelled touch is shown once as cancelled",
         {Began(1, {0, 0}, 1.0), Close(), Cancelled(1, {0, 0}, 1.5), Close(), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 1, kTouchBegan}}, {{0, {0, 480}, {0, 0}, 0.5f, 1, kTouchCancelled}}, {}}},
        {"a touch cancelled in the frame it began shows began, then cancelled",
         {Began(1, {0, 0}, 1.0), Cancelled(1, {0, 0}, 1.0), Close(), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 1, kTouchBegan}}, {{0, {0, 480}, {0, 0}, 0, 1, kTouchCancelled}}}},
        {"a new touch takes the lowest free slot",
         {Began(1, {1, 0}, 1.0), Began(2, {2, 0}, 1.0), Began(3, {3, 0}, 1.0), Close(), Ended(2, {2, 0}, {2, 0}, 1.5),
          Close(), Began(4, {4, 0}, 2.0), Close()},
         {{{0, {1, 480}, {0, 0}, 0, 1, kTouchBegan}, {1, {2, 480}, {0, 0}, 0, 1, kTouchBegan},
           {2, {3, 480}, {0, 0}, 0, 1, kTouchBegan}},
          {{0, {1, 480}, {0, 0}, 0, 1, kTouchStationary}, {1, {2, 480}, {0, 0}, 0.5f, 1, kTouchEnded},
           {2, {3, 480}, {0, 0}, 0, 1, kTouchStationary}},
          {{0, {1, 480}, {0, 0}, 0, 1, kTouchStationary}, {1, {4, 480}, {0, 0}, 0, 1, kTouchBegan},
           {2, {3, 480}, {0, 0}, 0, 1, kTouchStationary}}}},
        {"a clock that goes backwards adds no time",
         {Began(1, {0, 0}, 2.0), Close(), Moved(1, {0, 0}, {1, 0}, 2.5), Moved(1, {1, 0}, {2, 0}, 2.25), Close(),
          Moved(1, {2, 0}, {3, 0}, 1.0), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 1, kTouchBegan}},
          {{0, {2, 480}, {2, 0}, 0.5f, 1, kTouchMoved}},
          {{0, {3, 480}, {1, 0}, 0, 1, kTouchMoved}}}},
        {"a negative timestamp is kept as 0",
         {Began(1, {0, 0}, -5.0), Close(), Moved(1, {0, 0}, {1, 0}, 0.5), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 1, kTouchBegan}}, {{0, {1, 480}, {1, 0}, 0.5f, 1, kTouchMoved}}}},
        {"the tap count is the platform's, as received",
         {Began(1, {0, 0}, 1.0, 0), Began(2, {1, 0}, 1.0, 4), Close()},
         {{{0, {0, 480}, {0, 0}, 0, 0, kTouchBegan}, {1, {1, 480}, {0, 0}, 0, 4, kTouchBegan}}}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Many rows end with a finger still down. Without the reset it would keep slot 0, and the
        // next row's touches would get other finger ids.
        InitInput();
        Play(row);
    }
}

TEST_F(TouchStateTest, TheSeventeenthFingerIsIgnoredUntilASlotIsFree)
{
    std::vector<PlatformTouch> touches;
    std::vector<NativeTouchID> all;
    for (int i = 0; i < 17; ++i)
    {
        // Identities 100 to 116 begin in one callback. The first sixteen fill slots 0 to 15 in
        // order, and 116 finds no slot.
        touches.push_back(Began(NativeTouchID(100 + i), {float(i), 0}, 1.0).touch);
        all.push_back(NativeTouchID(100 + i));
    }
    ProcessTouchEvent(touches.data(), touches.size(), all.data(), all.size());
    Frame();
    std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(seen[i].fingerId, i);
        // The x value equals the loop index, which shows that the touches took their slots in the
        // order of the callback.
        EXPECT_EQ(seen[i].position, Vector2f(float(i), 480));
    }
    EXPECT_EQ(CountFingersDown(), 16);

    // The first finger lifts; once its end has been shown, the extra finger's next move finds the
    // free slot and shows there as moved.
    const PlatformTouch up = Ended(100, {0, 0}, {0, 0}, 1.5).touch;
    // The set still holds finger 100, which is taken out only after its own end was processed.
    ProcessTouchEvent(&up, 1, all.data(), all.size());
    all.erase(all.begin());
    // The slot becomes free only after this close has shown the end, so the move of finger 116
    // must come after it.
    Frame();
    EXPECT_EQ(VisibleTouches()[0].phase, kTouchEnded);
    const PlatformTouch move = Moved(116, {16, 0}, {20, 10}, 2.0).touch;
    ProcessTouchEvent(&move, 1, all.data(), all.size());
    Frame();
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen[0].fingerId, 0);
    EXPECT_EQ(seen[0].phase, kTouchMoved);
    EXPECT_EQ(seen[0].position, Vector2f(20, 470));
    // The slot never saw this finger before, so the delta comes from the record's previous
    // location: (16, 0) to (20, 10) gives (4, -10). The phase is moved, as no began was ever
    // accepted for it.
    EXPECT_EQ(seen[0].deltaPosition, Vector2f(4, -10));
    // The other fifteen fingers are not in the callback's touches but are in its set, so they stay
    // alive and read as stationary.
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(seen[i].phase, kTouchStationary) << i;
}

TEST_F(TouchStateTest, ATouchMissingFromTheEventIsCancelledAndReportedOnce)
{
    const NativeTouchID first = 7;
    const NativeTouchID second = 8;
    const PlatformTouch began = Began(first, {10, 10}, 1.0).touch;
    ProcessTouchEvent(&began, 1, &first, 1);
    Frame();
    ASSERT_EQ(CountFingersDown(), 1);

    // Capture starts after the first touch was shown, so only output of the two events below is
    // compared.
    ConsoleCapture console;
    const PlatformTouch other = Began(second, {30, 30}, 2.0).touch;
    // The set names only the second finger while the first still holds slot 0, so the first is
    // cancelled and reported.
    ProcessTouchEvent(&other, 1, &second, 1);
    const PlatformTouch again = Moved(second, {30, 30}, {31, 30}, 2.1).touch;
    // The first finger is missing from this set too, but its slot is already cancelled and must
    // not be reported again.
    ProcessTouchEvent(&again, 1, &second, 1);
    const std::string out = console.Take();
    // The whole output is compared, so a second report or any other console text fails the test.
    EXPECT_EQ(out, "Stale touch detected!\n \n(Filename: PlatformDependent/iPhonePlayer/iPhoneInputImpl Line: 238)\n\n");

    EXPECT_EQ(CountFingersDown(), 1);
    Frame();
    // The cancelled slot keeps its old frame, so only the new touch is seen.
    const std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    // Slot 0 was still taken by the cancelled touch when the second finger began, so that finger
    // got slot 1.
    EXPECT_EQ(seen[0].fingerId, 1);
    EXPECT_EQ(seen[0].phase, kTouchBegan);
}

TEST_F(TouchStateTest, AnEventWithoutASetOfAllTouchesCancelsEveryLiveTouch)
{
    const NativeTouchID ids[] = {1, 2};
    const PlatformTouch touches[] = {Began(1, {0, 0}, 1.0).touch, Began(2, {5, 0}, 1.0).touch};
    ProcessTouchEvent(touches, 2, ids, 2);
    Frame();
    ConsoleCapture console;
    // An empty set has the same effect as a set that misses every finger: both live touches are
    // cancelled, with one report each.
    ProcessTouchEvent(nullptr, 0, nullptr, 0);
    const std::string out = console.Take();
    size_t reports = 0;
    // Each search starts one character past the last match, so every report is counted once.
    for (size_t at = out.find("Stale touch detected!"); at != std::string::npos;
         at = out.find("Stale touch detected!", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u);
    EXPECT_EQ(CountFingersDown(), 0);
}

TEST_F(TouchStateTest, ViewPointsAreScaledAndFlippedToScreenPixels)
{
    SetTouchContentScale(2.0f);
    const NativeTouchID id = 1;
    const PlatformTouch began = Began(id, {10, 20}, 1.0).touch;
    ProcessTouchEvent(&began, 1, &id, 1);
    const PlatformTouch moved = Moved(id, {10, 20}, {15, 30}, 1.25).touch;
    ProcessTouchEvent(&moved, 1, &id, 1);
    Frame();
    const std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    // From (15, 30) at scale 2: x is 30 and y is 480 - 60 = 420. The move of (5, 10) points
    // becomes (10, -20) pixels.
    EXPECT_EQ(seen[0].position, Vector2f(30, 420));
    EXPECT_EQ(seen[0].deltaPosition, Vector2f(10, -20));
    // Only flips y, 480 - 420 = 60; the content scale of 2 set above does not enter here.
    EXPECT_EQ(ViewPointToScreen(30, 420), Vector2f(30, 60));
}

TEST_F(TouchStateTest, SlotsAfterResetAreFreeWithTheirFingerIds)
{
    const NativeTouchID id = 1;
    const PlatformTouch began = Began(id, {10, 20}, 1.0).touch;
    ProcessTouchEvent(&began, 1, &id, 1);
    Frame();
    ASSERT_EQ(GetActiveTouchCount(), 1);
    ResetTouchSlots();
    // Read without closing another frame: the reset takes effect at once.
    EXPECT_EQ(GetActiveTouchCount(), 0);
    EXPECT_EQ(CountFingersDown(), 0);
    Touch touch;
    EXPECT_FALSE(GetTouch(0, touch));
    // A negative index is refused like one past the last touch.
    EXPECT_FALSE(GetTouch(-1, touch));

    // Every finger id is its slot index, whatever the slots held before.
    std::vector<PlatformTouch> touches;
    std::vector<NativeTouchID> all;
    for (int i = 0; i < 16; ++i)
    {
        // The identities differ from the one used before the reset, and all sixteen slots are
        // filled so that each finger id can be checked.
        touches.push_back(Began(NativeTouchID(50 + i), {0, 0}, 2.0).touch);
        all.push_back(NativeTouchID(50 + i));
    }
    ProcessTouchEvent(touches.data(), touches.size(), all.data(), all.size());
    Frame();
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(GetTouch(i, touch));
        EXPECT_EQ(touch.fingerId, i);
    }
    EXPECT_FALSE(GetTouch(16, touch));
}

TEST_F(TouchStateTest, InitInputStartsAtInputFrameOne)
{
    Frame();
    Frame();
    // SetUp already ran InitInput, which starts at 1, and each of the two closes adds one.
    EXPECT_EQ(GetInputFrameNumber(), 3u);
    InitInput();
    EXPECT_EQ(GetInputFrameNumber(), 1u);
}

// The emulated mouse.
class MouseEmulationTest : public TouchStateTest
{
protected:
    // Does for single steps what Play does for a row, with the same order of adding before and
    // removing after the callback. It never closes a frame, so several fingers can change before
    // the test calls Frame.
    void Send(const Step& step, std::vector<NativeTouchID>& down)
    {
        if (step.touch.phase == kTouchBegan)
            down.push_back(step.touch.identity);
        ProcessTouchEvent(&step.touch, 1, down.data(), down.size());
        if (step.touch.phase == kTouchEnded || step.touch.phase == kTouchCancelled)
            std::erase(down, step.touch.identity);
    }

    struct Held
    {
        bool button0, button1, button2;
    };
    // Checks which buttons are held. Presses and releases within the frame are separate and are
    // checked with GetKeyDown and GetKeyUp.
    void ExpectButtons(Held held)
    {
        EXPECT_EQ(m_Input->GetKey(kMouse0), held.button0);
        EXPECT_EQ(m_Input->GetKey(kMouse1), held.button1);
        EXPECT_EQ(m_Input->GetKey(kMouse2), held.button2);
    }

    // Fingers down across the Send calls of one test. It must be cleared whenever InitInput frees
    // the slots, or later callbacks would name fingers that no slot holds.
    std::vector<NativeTouchID> m_Down;
};

struct GuiEvent
{
    // The tests expect 3 when the mouse position changes, 0 when a button goes down and 1 when it
    // goes up.
    int32_t type;
    int32_t button;
    // In GUI coordinates with y downward, so at scale 1 it equals the view point.
    Vector2f position;
    int32_t clickCount;
};

// Order counts: a position change comes before the button events of the same frame. Frame empties
// the list before it closes, so only the latest frame's events are compared.
void ExpectEvents(const std::vector<EmulatedMouseEvent>& events, const std::vector<GuiEvent>& expected)
{
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE("GUI event " + std::to_string(i));
        EXPECT_EQ(events[i].type, expected[i].type);
        EXPECT_EQ(events[i].button, expected[i].button);
        EXPECT_EQ(events[i].mousePosition, expected[i].position);
        EXPECT_EQ(events[i].clickCount, expected[i].clickCount);
        // The emulated mouse has no pressure of its own and is expected to report 1.
        EXPECT_EQ(events[i].pressure, 1.0f);
    }
}

TEST_F(MouseEmulationTest, OneFingerIsMouseButtonZeroAtTheTouchPosition)
{
    Send(Began(1, {10, 20}, 1.0), m_Down);
    Frame();
    ExpectButtons({true, false, false});
    EXPECT_TRUE(m_Input->GetKeyDown(kMouse0));
    // The input manager has y upward, the GUI y downward.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(10, 460));
    // The mouse was at (0, 0) before, so the first touch gives its whole position as the delta.
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(10, 460, 0));
    ExpectEvents(m_MouseEvents, {{3, 0, {10, 20}, 1}, {0, 0, {10, 20}, 1}});

    Send(Moved(1, {10, 20}, {15, 25}, 1.5), m_Down);
    Frame();
    ExpectButtons({true, false, false});
    EXPECT_FALSE(m_Input->GetKeyDown(kMouse0));
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(15, 455));
    // From (10, 460) to (15, 455).
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(5, -5, 0));
    ExpectEvents(m_MouseEvents, {{3, 0, {15, 25}, 1}});

    Send(Ended(1, {15, 25}, {15, 25}, 2.0), m_Down);
    Frame();
    ExpectButtons({false, false, false});
    EXPECT_TRUE(m_Input->GetKeyUp(kMouse0));
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(15, 455));
    // The finger lifted where it last was, so there is a button release but no position change.
    ExpectEvents(m_MouseEvents, {{1, 0, {15, 25}, 1}});

    // No touches: the mouse stays where the last touches left it, and nothing moves.
    Frame();
    // The first close drops the ended touch, the second runs with no touch at all; neither may
    // move the mouse.
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(15, 455));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(0, 0, 0));
    EXPECT_FALSE(m_Input->GetKeyUp(kMouse0));
    ExpectEvents(m_MouseEvents, {});
}

TEST_F(MouseEmulationTest, TwoFingersHoldButtonsZeroAndOneAndLiftingOneReleasesButtonOne)
{
    Send(Began(1, {10, 20}, 1.0), m_Down);
    Send(Began(2, {30, 40}, 1.0), m_Down);
    Frame();
    ExpectButtons({true, true, false});
    // The mouse is at the mean of the fingers: (10, 20) and (30, 40) give (20, 30) in the view,
    // which is y 480 - 30 = 450 on the screen.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(20, 450));
    // A two-finger drag carries button bit 0.
    ExpectEvents(m_MouseEvents, {{3, 1, {20, 30}, 1}, {0, 0, {20, 30}, 1}, {0, 1, {20, 30}, 1}});

    Send(Moved(2, {30, 40}, {50, 40}, 1.5), m_Down);
    Frame();
    // Finger 2 alone moved by 20, so the mean moves by half of that, from x 20 to x 30. The
    // buttons do not change, so this is the only event.
    ExpectEvents(m_MouseEvents, {{3, 1, {30, 30}, 1}});

    Send(Ended(2, {50, 40}, {50, 40}, 2.0), m_Down);
    Frame();
    ExpectButtons({true, false, false});
    EXPECT_TRUE(m_Input->GetKeyUp(kMouse1));
    EXPECT_FALSE(m_Input->GetKeyUp(kMouse0));
    // The lifted finger is still seen in this frame, at rest: the mean does not move.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(30, 450));
    ExpectEvents(m_MouseEvents, {{1, 1, {30, 30}, 1}});

    Frame();
    // The lifted finger no longer counts and the mean falls back to finger 1. The mouse therefore
    // jumps from (30, 450) to (10, 460) and sends an event, although finger 1 never moved.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(10, 460));
    ExpectEvents(m_MouseEvents, {{3, 0, {10, 20}, 1}});
}

TEST_F(MouseEmulationTest, AThirdFingerHoldsButtonTwoWithoutGuiEvents)
{
    Send(Began(1, {0, 0}, 1.0), m_Down);
    Send(Began(2, {0, 0}, 1.0), m_Down);
    Send(Began(3, {0, 0}, 1.0), m_Down);
    Send(Began(4, {0, 0}, 1.0), m_Down);
    Frame();
    ExpectButtons({true, true, true});
    EXPECT_FALSE(m_Input->GetKey(kMouseButton0KeyCode + 3)) << "only buttons 0-2 are emulated";
    // Resting at (0, 480) from (0, 0): a drag, then buttons 0 and 1 only.
    ExpectEvents(m_MouseEvents, {{3, 1, {0, 0}, 1}, {0, 0, {0, 0}, 1}, {0, 1, {0, 0}, 1}});

    Send(Ended(3, {0, 0}, {0, 0}, 2.0), m_Down);
    Send(Ended(4, {0, 0}, {0, 0}, 2.0), m_Down);
    Frame();
    // With two of the four fingers left, buttons 0 and 1 stay held and button 2 goes up. Its
    // release sends no GUI event, and the mean stays at (0, 0), so the list is empty.
    ExpectButtons({true, true, false});
    EXPECT_TRUE(m_Input->GetKeyUp(kMouse2));
    ExpectEvents(m_MouseEvents, {});
}

TEST_F(MouseEmulationTest, TheClickCountIsTheLargestTapCountOfTheFingersDown)
{
    const struct
    {
        std::vector<int32_t> taps;
        // At least 1 even when the platform reports 0 taps, otherwise the largest count: taps 3
        // and 1 give 3.
        int32_t clickCount;
    } rows[] = {{{0}, 1}, {{1}, 1}, {{2}, 2}, {{3, 1}, 3}, {{1, 4}, 4}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::PrintToString(row.taps));
        InitInput();
        // Each row leaves its fingers down, so the input manager, the touch slots and m_Down are
        // all reset before the next one.
        m_Input->ResetInputAxes();
        m_Down.clear();
        for (size_t i = 0; i < row.taps.size(); ++i)
            Send(Began(NativeTouchID(i + 1), {5, 5}, 1.0, row.taps[i]), m_Down);
        Frame();
        // Without this the loop below would pass on an empty list.
        ASSERT_FALSE(m_MouseEvents.empty());
        for (const EmulatedMouseEvent& event : m_MouseEvents)
            EXPECT_EQ(event.clickCount, row.clickCount);
    }
}

TEST_F(MouseEmulationTest, WithoutAnInputManagerTouchesStillWork)
{
    // Only the slot is emptied; m_Input still points to the manager, so Frame can go on calling it
    // directly.
    SetManagerSlot(kInputManagerSlot, nullptr);
    Send(Began(1, {10, 20}, 1.0), m_Down);
    Frame();
    EXPECT_EQ(GetActiveTouchCount(), 1);
    // The touch itself is kept, but without a manager in the slot no mouse is emulated and the GUI
    // gets nothing.
    EXPECT_TRUE(m_MouseEvents.empty());
    // Leaves the slot as SetUp had made it, for the fixture's TearDown.
    SetManagerSlot(kInputManagerSlot, m_Input);
}

TEST_F(TouchStateTest, AccelerationSamplesOfOneInputFrameAreKept)
{
    // Both samples fall into one input frame because no close comes between them.
    RecordAcceleration(0.5f, 0.0f, -1.0f, 10.0);
    RecordAcceleration(0.25f, 0.0f, -1.0f, 10.5);
    size_t count = 0;
    const AccelerationEvent* events = GetAccelerationEvents(count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(events[1].x, 0.25f);
    // The time since the sample before it: 10.5 - 10.0.
    EXPECT_EQ(events[1].deltaTime, 0.5f);
    // The current value is that of the latest sample, not a mean or a sum.
    EXPECT_EQ(GetCurrentAcceleration(), Vector3f(0.25f, 0.0f, -1.0f));

    // A sample in a later input frame starts a new list.
    Frame();
    RecordAcceleration(0.0f, 1.0f, 0.0f, 11.0);
    // Fetched again because the new sample started the list afresh; the earlier pointer and count
    // belong to the old list.
    events = GetAccelerationEvents(count);
    ASSERT_EQ(count, 1u);
    // Measured from the last sample of the old list, 11.0 - 10.5, so the time carries over when a
    // new list starts.
    EXPECT_EQ(events[0].deltaTime, 0.5f);
    EXPECT_EQ(GetCurrentAcceleration(), Vector3f(0.0f, 1.0f, 0.0f));

    ClearAccelerationEvents();
    GetAccelerationEvents(count);
    EXPECT_EQ(count, 0u);
    // Clearing also sets the current value back to zero and does not keep the last sample.
    EXPECT_EQ(GetCurrentAcceleration(), Vector3f(0.0f, 0.0f, 0.0f));
}
}
