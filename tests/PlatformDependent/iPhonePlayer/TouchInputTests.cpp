/*
 * Feeds mouse, finger and scripted events to a TouchInput and checks the touches, mouse state and
 * keys that the input layer then shows. Events carry a position with y counted from the top and a
 * time in seconds, and the calls for single events return whether the event was accepted. The
 * tests close a frame before they read the touches, because events are gathered per frame. Shown
 * positions count y from the bottom of a 480-high screen, so an event at y 20 appears at 460.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/ScriptedInput.h"
#include "Runtime/Input/KeyCodes.h"
#include "TouchTestSupport.h"

namespace
{
class TouchInputTest : public TouchFixture
{
protected:
    TouchInput m_Screen;
};

TEST_F(TouchInputTest, TheMouseIsFingerZeroWhileItsButtonIsHeld)
{
    EXPECT_FALSE(m_Screen.MouseMove({5, 5}, 0.5)) << "a move without the button is no touch";
    Frame();
    EXPECT_EQ(GetActiveTouchCount(), 0);

    ASSERT_TRUE(m_Screen.MouseButton(true, {10, 20}, 1.0));
    // A second press while the button is already held is refused, and the single touch seen below
    // shows that it left nothing behind.
    EXPECT_FALSE(m_Screen.MouseButton(true, {10, 20}, 1.0));
    Frame();
    std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fingerId, 0);
    EXPECT_EQ(seen[0].phase, kTouchBegan);
    EXPECT_EQ(seen[0].position, Vector2f(10, 460));
    EXPECT_EQ(seen[0].tapCount, 1);
    // The touch also drives the emulated mouse: button 0 goes down with it, and the mouse position
    // follows in the same flipped coordinates.
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButton0KeyCode));
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(10, 460));

    // Two moves in one frame merge into one change: from (10, 20) to (15, 25) is (5, -5) once y is
    // flipped, and the time runs from the press at 1.0 to the last move at 1.5.
    ASSERT_TRUE(m_Screen.MouseMove({12, 22}, 1.25));
    ASSERT_TRUE(m_Screen.MouseMove({15, 25}, 1.5));
    Frame();
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchMoved);
    EXPECT_EQ(seen[0].deltaPosition, Vector2f(5, -5));
    EXPECT_FLOAT_EQ(seen[0].deltaTime, 0.5f);
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(15, 455));

    ASSERT_TRUE(m_Screen.MouseButton(false, {15, 25}, 2.0));
    EXPECT_FALSE(m_Screen.MouseButton(false, {15, 25}, 2.0));
    Frame();
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchEnded);
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButton0KeyCode));
}

TEST_F(TouchInputTest, TapCountsFollowTimeAndDistance)
{
    // One press and the lift or cancel that ends it; a position that differs between the two makes
    // it a drag.
    struct Tap
    {
        Vector2f down;
        Vector2f up;
        double downTime;
        double upTime;
        bool cancel;
    };
    // The limits show in the rows: a press 0.5 s later and 10 units away still counts as a second
    // tap, while 0.6 s after the lift or 11 units away starts again at 1. The drag row taps again
    // 0.1 s later just where the finger lifted, and still gets 1.
    const struct
    {
        const char* name;
        std::vector<Tap> taps;
        std::vector<int32_t> counts;
    } rows[] = {
        {"a lone tap", {{{10, 10}, {10, 10}, 1.0, 1.1, false}}, {1}},
        {"a quick second tap nearby",
         {{{10, 10}, {10, 10}, 1.0, 1.1, false}, {{15, 15}, {15, 15}, 1.4, 1.5, false}}, {1, 2}},
        {"three quick taps", {{{10, 10}, {10, 10}, 1.0, 1.1, false}, {{10, 10}, {10, 10}, 1.3, 1.4, false},
                              {{12, 10}, {12, 10}, 1.6, 1.7, false}},
         {1, 2, 3}},
        {"exactly at the interval and the slop",
         {{{10, 10}, {10, 10}, 1.0, 1.0, false}, {{20, 10}, {20, 10}, 1.5, 1.6, false}}, {1, 2}},
        {"too late", {{{10, 10}, {10, 10}, 1.0, 1.1, false}, {{10, 10}, {10, 10}, 1.7, 1.8, false}}, {1, 1}},
        {"too far", {{{10, 10}, {10, 10}, 1.0, 1.1, false}, {{10, 21}, {10, 21}, 1.2, 1.3, false}}, {1, 1}},
        {"after a drag", {{{10, 10}, {40, 10}, 1.0, 1.1, false}, {{40, 10}, {40, 10}, 1.2, 1.3, false}}, {1, 1}},
        {"after a cancelled touch", {{{10, 10}, {10, 10}, 1.0, 1.1, true}, {{10, 10}, {10, 10}, 1.2, 1.3, false}},
         {1, 1}},
        {"a clock that goes backwards", {{{10, 10}, {10, 10}, 2.0, 2.1, false}, {{10, 10}, {10, 10}, 1.0, 1.1, false}},
         {1, 1}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row reuses finger 3 at much the same place and time, so without both resets the
        // taps of one row could continue the series of the one before.
        InitInput();
        m_Screen.Reset();
        std::vector<int32_t> counts;
        for (const Tap& tap : row.taps)
        {
            ASSERT_TRUE(m_Screen.FingerDown(3, tap.down, tap.downTime));
            // The press gets a frame of its own so its count can be read before the touch ends;
            // the second Frame below shows the end and lets the next tap use slot 0 again.
            Frame();
            Touch touch;
            ASSERT_TRUE(GetTouch(0, touch));
            counts.push_back(touch.tapCount);
            if (tap.cancel)
                ASSERT_TRUE(m_Screen.FingerCancel(3, tap.up, tap.upTime));
            else
                ASSERT_TRUE(m_Screen.FingerUp(3, tap.up, tap.upTime));
            Frame();
            ASSERT_TRUE(GetTouch(0, touch));
            EXPECT_EQ(touch.tapCount, counts.back()) << "a touch keeps its count to its end";
        }
        EXPECT_EQ(counts, row.counts);
    }
}

TEST_F(TouchInputTest, FingersAreCountedPerFingerNotAcrossFingers)
{
    ASSERT_TRUE(m_Screen.FingerDown(1, {10, 10}, 1.0));
    ASSERT_TRUE(m_Screen.FingerUp(1, {10, 10}, 1.1));
    ASSERT_TRUE(m_Screen.FingerDown(2, {10, 10}, 1.2));
    Frame();
    // Slot 0 still shows finger 1's tap; finger 2 is in slot 1 and starts a series of its own.
    Touch touch;
    // The shown fingerId is the slot, not the number given to FingerDown, so finger 2 appears as
    // 1. Its press at the same spot 0.1 s after the lift would count as 2 if fingers shared a
    // series.
    ASSERT_TRUE(GetTouch(1, touch));
    EXPECT_EQ(touch.fingerId, 1);
    EXPECT_EQ(touch.tapCount, 1);
}

TEST_F(TouchInputTest, EventsThatDoNotFitTheFingerAreRefused)
{
    const struct
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        bool (*act)(TouchInput&);
    } rows[] = {
        {"a finger below 0", [](TouchInput& s) { return s.FingerDown(-1, {0, 0}, 1.0); }},
        {"a finger above 31", [](TouchInput& s) { return s.FingerDown(32, {0, 0}, 1.0); }},
        {"a move of a finger that is up", [](TouchInput& s) { return s.FingerMove(4, {0, 0}, 1.0); }},
        {"a lift of a finger that is up", [](TouchInput& s) { return s.FingerUp(4, {0, 0}, 1.0); }},
        {"a cancel of a finger that is up", [](TouchInput& s) { return s.FingerCancel(4, {0, 0}, 1.0); }},
        {"a mouse release without a press", [](TouchInput& s) { return s.MouseButton(false, {0, 0}, 1.0); }},
        {"a move of a finger out of range", [](TouchInput& s) { return s.FingerMove(99, {0, 0}, 1.0); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.act(m_Screen));
        // A refused event must leave no trace, neither a touch nor a finger counted as down; the
        // rows share one TouchInput and rely on that.
        Frame();
        EXPECT_EQ(GetActiveTouchCount(), 0);
        EXPECT_EQ(CountFingersDown(), 0);
    }
}

TEST_F(TouchInputTest, SeventeenFingersFillSixteenSlots)
{
    // The seventeenth press is accepted although there is no slot for it: it returns true but
    // stays out of the visible touches and the count below.
    for (int finger = 0; finger < 17; ++finger)
        ASSERT_TRUE(m_Screen.FingerDown(finger, {float(finger), 0}, 1.0));
    Frame();
    std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen.back().fingerId, 15);
    EXPECT_EQ(seen.back().position, Vector2f(15, 480));
    EXPECT_EQ(CountFingersDown(), 16);

    // Finger 5 lifts; after its end is shown, the seventeenth finger's move takes slot 5.
    ASSERT_TRUE(m_Screen.FingerUp(5, {5, 0}, 1.5));
    // The lifted finger keeps its slot until a frame has shown its end, so this Frame must come
    // before the waiting finger's move.
    Frame();
    ASSERT_TRUE(m_Screen.FingerMove(16, {20, 0}, 2.0));
    Frame();
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen[5].fingerId, 5);
    EXPECT_EQ(seen[5].phase, kTouchMoved);
    EXPECT_EQ(seen[5].position, Vector2f(20, 480));
    // The late finger enters as moved, not began, and its change is measured from its own press at
    // x 16, so 20 - 16 = 4, and not from finger 5's last place.
    EXPECT_EQ(seen[5].deltaPosition, Vector2f(4, 0));
}

TEST_F(TouchInputTest, CancelAllEndsEveryTouch)
{
    ASSERT_TRUE(m_Screen.FingerDown(0, {1, 1}, 1.0));
    ASSERT_TRUE(m_Screen.FingerDown(7, {2, 2}, 1.0));
    Frame();
    m_Screen.CancelAll(1.5);
    // The fingers count as up at once, before the next frame, while their touches stay visible for
    // one more frame as cancelled.
    EXPECT_FALSE(m_Screen.IsFingerDown(0));
    EXPECT_FALSE(m_Screen.IsFingerDown(7));
    Frame();
    const std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].phase, kTouchCancelled);
    EXPECT_EQ(seen[1].phase, kTouchCancelled);
    EXPECT_EQ(CountFingersDown(), 0);
}

TEST_F(TouchInputTest, ScriptedEventsArriveOnTheirFrames)
{
    // Each line starts with the frame it belongs to. Frames 4 and 8 have no events, which checks
    // that an ended touch is gone one frame later.
    const char* text =
        "1 touch began 2 100 80\n"
        "2 touch moved 2 110 80\n"
        "2 key down space\n"
        "3 key up space\n"
        "3 touch ended 2 110 80\n"
        "5 mouse down 20 30\n"
        "6 mouse move 25 30\n"
        "7 mouse up 25 30\n";
    Host::ScriptedInput script;
    std::vector<std::string> errors;
    ASSERT_TRUE(script.Parse(text, "scripted.txt", &KeyNameToCode, errors)) << testing::PrintToString(errors);

    struct Expected
    {
        int touches;
        int32_t phase;
        Vector2f position;
        bool space;
        bool mouse0;
    };
    // Entry 0 is frame 1. Heights are flipped, so 80 becomes 400 and 30 becomes 450, and mouse0 is
    // true during the finger's touch too because a touch also presses mouse button 0.
    const Expected frames[] = {
        {1, kTouchBegan, {100, 400}, false, true},  {1, kTouchMoved, {110, 400}, true, true},
        {1, kTouchEnded, {110, 400}, false, false}, {0, 0, {}, false, false},
        {1, kTouchBegan, {20, 450}, false, true},   {1, kTouchMoved, {25, 450}, false, true},
        {1, kTouchEnded, {25, 450}, false, false},  {0, 0, {}, false, false},
    };
    for (uint32_t frame = 1; frame <= std::size(frames); ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Expected& expected = frames[frame - 1];
        // The order matters: the previous frame is ended first, then this frame's events are fed
        // in, and closing the touch frame makes them visible to the checks below.
        m_Input->EndFrame();
        m_Screen.FeedScriptedFrame(script, frame, frame / 60.0);
        CloseTouchFrame();
        const std::vector<Touch> seen = VisibleTouches();
        ASSERT_EQ(int(seen.size()), expected.touches);
        // Phase and position are compared only with a touch present; in the empty frames the table
        // holds placeholders for them.
        if (expected.touches == 1)
        {
            EXPECT_EQ(seen[0].fingerId, 0);
            EXPECT_EQ(seen[0].phase, expected.phase);
            EXPECT_EQ(seen[0].position, expected.position);
        }
        EXPECT_EQ(m_Input->GetKey(KeyNameToCode("space")), expected.space);
        EXPECT_EQ(m_Input->GetKey(kMouseButton0KeyCode), expected.mouse0);
    }
}
}
