// The window pump under a virtual X server of the test's own: SDL mouse, key and window events
// pushed into a hidden window's queue reach the touch layer as one finger's phases and the input
// manager as keys. The view is 160 x 240 points at a content scale of 2 on a 320 x 480 pixel screen,
// so a window point (x, y) is the screen pixel (2x, 480 - 2y).

#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/SyntheticWindowEvents.h"
#include "Platform/Host/VirtualDisplay.h"
#include "Platform/Host/WindowEvents.h"
#include "Runtime/Input/KeyCodes.h"
#include "TouchTestSupport.h"

namespace
{
class TouchWindowTest : public TouchFixture
{
protected:
    static void SetUpTestSuite() { s_Display.Start("640x480x24"); }
    static void TearDownTestSuite() { s_Display.Stop(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_Display.error.empty()) << s_Display.error;
        TouchFixture::SetUp();
        m_View = MakeHiddenWindow(160, 240, m_Window);
        ASSERT_NE(m_View, nullptr);
        SetTouchContentScale(2.0f);
    }

    void TearDown() override
    {
        m_View.reset();
        TouchFixture::TearDown();
    }

    // The run loop's drain before a repaint, then the repaint's input step.
    bool PumpAndFrame()
    {
        m_Now += 0.1;
        const bool closed = m_Screen.PumpWindowEvents(*m_View, m_Now) == TouchInput::WindowPump::kClosed;
        Frame();
        return closed;
    }

    TouchInput m_Screen;
    std::unique_ptr<Host::GLSurface> m_View;
    SDL_Window* m_Window = nullptr;
    double m_Now = 10.0;

    static SuiteDisplay s_Display;
};

SuiteDisplay TouchWindowTest::s_Display;

TEST_F(TouchWindowTest, PressDragReleaseAreBeganMovedEnded)
{
    struct Step
    {
        const char* what;
        void (*push)(SDL_Window*);
        // The one visible touch afterwards; phase -1: none.
        int32_t phase;
        Vector2f position;
        Vector2f delta;
    };
    const Step steps[] = {
        {"a move without the button", [](SDL_Window* w) { PushMouseMotion(w, 5, 5); }, -1, {}, {}},
        {"press", [](SDL_Window* w) { PushMouseButton(w, true, SDL_BUTTON_LEFT, 10, 20); }, kTouchBegan, {20, 440}, {0, 0}},
        {"drag in two moves",
         [](SDL_Window* w) {
             PushMouseMotion(w, 12, 22);
             PushMouseMotion(w, 15, 30);
         },
         kTouchMoved,
         {30, 420},
         {10, -20}},
        {"held still", [](SDL_Window*) {}, kTouchStationary, {30, 420}, {0, 0}},
        {"the right button is no finger",
         [](SDL_Window* w) {
             PushMouseButton(w, true, SDL_BUTTON_RIGHT, 15, 30);
             PushMouseButton(w, false, SDL_BUTTON_RIGHT, 15, 30);
         },
         kTouchStationary,
         {30, 420},
         {0, 0}},
        {"release", [](SDL_Window* w) { PushMouseButton(w, false, SDL_BUTTON_LEFT, 16, 30); }, kTouchEnded, {32, 420}, {2, 0}},
        {"after the release", [](SDL_Window*) {}, -1, {}, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.push(m_Window);
        EXPECT_FALSE(PumpAndFrame());
        const std::vector<Touch> seen = VisibleTouches();
        if (step.phase < 0)
        {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].fingerId, 0);
        EXPECT_EQ(seen[0].phase, step.phase);
        EXPECT_EQ(seen[0].position, step.position);
        EXPECT_EQ(seen[0].deltaPosition, step.delta);
        EXPECT_EQ(seen[0].tapCount, 1);
    }
    EXPECT_FALSE(m_Input->GetKey(kMouseButton0KeyCode));
}

TEST_F(TouchWindowTest, ClickWithinOneFrameShowsBeganThenEnded)
{
    PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, 40, 50);
    PushMouseButton(m_Window, false, SDL_BUTTON_LEFT, 40, 50);
    PumpAndFrame();
    std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchBegan);
    EXPECT_EQ(seen[0].position, Vector2f(80, 380));
    PumpAndFrame();
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchEnded);

    // A second click at the same place soon after counts as a double tap.
    PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, 41, 50);
    PumpAndFrame();
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].tapCount, 2);
}

TEST_F(TouchWindowTest, KeysReachTheInputManager)
{
    const int32_t shift = KeyNameToCode("left shift");
    const int32_t a = KeyNameToCode("a");
    PushKey(m_Window, true, SDLK_LSHIFT);
    PushKey(m_Window, true, SDLK_a);
    PumpAndFrame();
    EXPECT_TRUE(m_Input->GetKey(shift));
    EXPECT_TRUE(m_Input->GetKey(a));
    PushKey(m_Window, true, SDLK_a, 1); // a repeat changes nothing
    PushKey(m_Window, false, SDLK_LSHIFT);
    PumpAndFrame();
    EXPECT_FALSE(m_Input->GetKey(shift));
    EXPECT_TRUE(m_Input->GetKey(a));
    EXPECT_EQ(GetActiveTouchCount(), 0);
}

TEST_F(TouchWindowTest, LostFocusCancelsTheHeldFingerAndReleasesTheHeldKeys)
{
    const int32_t a = KeyNameToCode("a");
    PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, 10, 10);
    PushKey(m_Window, true, SDLK_a);
    PumpAndFrame();
    ASSERT_TRUE(m_Input->GetKey(a));
    PushWindowEvent(m_Window, SDL_WINDOWEVENT_FOCUS_LOST);
    PumpAndFrame();
    const std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchCancelled);
    EXPECT_FALSE(m_Screen.IsFingerDown(TouchInput::kMouseFinger));
    EXPECT_FALSE(m_Input->GetKey(a));
    // The release that follows belongs to no touch.
    PushMouseButton(m_Window, false, SDL_BUTTON_LEFT, 10, 10);
    PumpAndFrame();
    EXPECT_EQ(GetActiveTouchCount(), 0);
}

TEST_F(TouchWindowTest, ClosingTheWindowStopsThePump)
{
    PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, 10, 10);
    PushWindowEvent(m_Window, SDL_WINDOWEVENT_CLOSE);
    PushMouseButton(m_Window, false, SDL_BUTTON_LEFT, 10, 10);
    EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, 1.0), TouchInput::WindowPump::kClosed);
    EXPECT_TRUE(m_Screen.IsFingerDown(TouchInput::kMouseFinger)) << "the press before the close was handled";
    // The events behind the close wait in the queue.
    EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, 1.1), TouchInput::WindowPump::kDrained);
    EXPECT_FALSE(m_Screen.IsFingerDown(TouchInput::kMouseFinger));

    PushQuit();
    EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, 1.2), TouchInput::WindowPump::kClosed);
}

// Minimising or hiding the window lets the finger go and stops the pump for the application to
// resign active; restoring or showing it stops it again for the return.
TEST_F(TouchWindowTest, HidingAndShowingTheWindowStopThePump)
{
    for (const auto& [hide, show] : {std::pair{SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
                                     std::pair{SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN}})
    {
        PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, 10, 10);
        PushWindowEvent(m_Window, hide);
        PushWindowEvent(m_Window, show);
        EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, 1.0), TouchInput::WindowPump::kHidden);
        EXPECT_FALSE(m_Screen.IsFingerDown(TouchInput::kMouseFinger)) << "a hidden window holds no finger";
        EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, 1.1), TouchInput::WindowPump::kShown);
        EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, 1.2), TouchInput::WindowPump::kDrained);
        PushMouseButton(m_Window, false, SDL_BUTTON_LEFT, 10, 10);
        PumpAndFrame();
    }
}

TEST_F(TouchWindowTest, EveryKeyTheWindowNamesIsAnEngineKey)
{
    // Every key of the window system's current keyboard map.
    int named = 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
    {
        const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        const char* name = Host::WindowKeyName(key);
        if (name == nullptr)
            continue;
        ++named;
        EXPECT_NE(KeyNameToCode(name), kNoKeyCode) << "scancode " << scancode << " names \"" << name << "\"";
    }
    EXPECT_GT(named, 90) << "the keyboard map names too few keys";
}
}
