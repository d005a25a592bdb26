// The window's events as the shell reads them, under a virtual X server of the test's own: SDL
// events pushed into the window's queue come out mapped to the view (or are skipped), and a
// headless surface has none.

#include "Platform/Host/WindowEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "Platform/Host/SyntheticWindowEvents.h"
#include "Platform/Host/VirtualDisplay.h"

namespace
{
// Pushes synthetic SDL events at a hidden 160 by 240 window and checks what Host::PollWindowEvent
// makes of them. The suite shares one virtual display, started before its first test and stopped
// after its last, while each test gets a view and window of its own. The push helpers fill SDL's
// queue and Drain then polls it empty, so all pushes must come before the Drain, and the size of
// its result also proves which events were skipped. The key name table and the headless surface
// are tested without the fixture.
class WindowEventsTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_Display.Start("640x480x24"); }
    static void TearDownTestSuite() { s_Display.Stop(); }

    void SetUp() override
    {
        // A display that did not start leaves its text in error; asserting it here stops each test
        // with that reason instead of at a null view.
        ASSERT_TRUE(s_Display.error.empty()) << s_Display.error;
        m_View = MakeHiddenWindow(160, 240, m_Window);
        ASSERT_NE(m_View, nullptr);
    }

    // Released after each test, so no view is alive when TearDownTestSuite stops the display.
    void TearDown() override { m_View.reset(); }

    void PushButton(bool down, Uint8 button, int x, int y) { PushMouseButton(m_Window, down, button, x, y); }
    void PushMotion(int x, int y) { PushMouseMotion(m_Window, x, y); }
    // The leading :: reaches the free function; the member of the same name hides it, and a
    // four-argument call to the member would not compile.
    void PushKey(bool down, SDL_Keycode key, Uint8 repeat = 0) { ::PushKey(m_Window, down, key, repeat); }
    void PushWindowEvent(Uint8 what) { ::PushWindowEvent(m_Window, what); }

    // A false poll has to mean that the queue is empty, not that an event was skipped: the tests
    // put skipped events between wanted ones and still expect the later ones here.
    std::vector<Host::WindowEvent> Drain()
    {
        std::vector<Host::WindowEvent> events;
        Host::WindowEvent event;
        while (Host::PollWindowEvent(*m_View, event))
            events.push_back(event);
        return events;
    }

    std::unique_ptr<Host::GLSurface> m_View;
    SDL_Window* m_Window = nullptr;

    // Static because the suite's set-up and tear-down run without a fixture object.
    static SuiteDisplay s_Display;
};

SuiteDisplay WindowEventsTest::s_Display;

using Kind = Host::WindowEventKind;

// Five pushes give three events, as neither the press nor the release of the right button comes
// out.
TEST_F(WindowEventsTest, LeftButtonAndPointerComeOutInViewPoints)
{
    PushButton(true, SDL_BUTTON_LEFT, 10, 20);
    PushButton(true, SDL_BUTTON_RIGHT, 11, 21);
    PushMotion(30, 45);
    PushButton(false, SDL_BUTTON_RIGHT, 31, 46);
    PushButton(false, SDL_BUTTON_LEFT, -5, 300); // released outside the window
    const std::vector<Host::WindowEvent> events = Drain();
    struct Expected
    {
        Kind kind;
        float x, y;
    };
    // The release keeps its place outside the 160 by 240 view: -5 and 300 are not clamped to the
    // edges.
    const Expected expected[] = {
        {Kind::kPointerDown, 10, 20}, {Kind::kPointerMove, 30, 45}, {Kind::kPointerUp, -5, 300}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(events[i].x, expected[i].x) << i;
        EXPECT_EQ(events[i].y, expected[i].y) << i;
        // The age depends on when the run polls, so it is held to a range and not to a value.
        EXPECT_GE(events[i].age, 0.0) << i;
        EXPECT_LT(events[i].age, 10.0) << i;
    }
}

TEST_F(WindowEventsTest, WindowOfAnotherSizeIsScaledIntoTheView)
{
    // The window system gave the window twice the view's bounds.
    SDL_SetWindowSize(m_Window, 320, 480);
    // Read back so that the push below surely meets the doubled window; at the old size the point
    // would not be halved.
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window, &width, &height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 480);
    PushButton(true, SDL_BUTTON_LEFT, 100, 300);
    const std::vector<Host::WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 1u);
    // 100 * 160 / 320 = 50, and 300 * 240 / 480 = 150 below.
    EXPECT_EQ(events[0].x, 50.0f);
    EXPECT_EQ(events[0].y, 150.0f);
}

// The repeat and the unnamed key drop out, so five pushes give three events. The release of keypad
// 0 comes out although no press of it was pushed.
TEST_F(WindowEventsTest, KeysCarryTheEngineNamesAndSkipRepeatsAndUnnamedKeys)
{
    PushKey(true, SDLK_LSHIFT);
    PushKey(true, SDLK_LSHIFT, 1);
    PushKey(true, SDLK_a);
    PushKey(true, SDLK_AUDIONEXT);
    PushKey(false, SDLK_KP_0);
    const std::vector<Host::WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::kKeyDown);
    EXPECT_STREQ(events[0].keyName, "left shift");
    EXPECT_EQ(events[1].kind, Kind::kKeyDown);
    EXPECT_STREQ(events[1].keyName, "a");
    EXPECT_EQ(events[2].kind, Kind::kKeyUp);
    EXPECT_STREQ(events[2].keyName, "[0]");
}

TEST(WindowKeyNames, NamesOfTheWindowSystemsCodes)
{
    const struct
    {
        SDL_Keycode code;
        const char* name; // null: not named
    } rows[] = {
        {SDLK_a, "a"},           {SDLK_z, "z"},          {SDLK_0, "0"},
        {SDLK_LEFTBRACKET, "["}, {SDLK_SLASH, "/"},      {SDLK_SPACE, "space"},
        {SDLK_RETURN, "return"}, {SDLK_ESCAPE, "escape"}, {SDLK_BACKSPACE, "backspace"},
        {SDLK_DELETE, "delete"}, {SDLK_UP, "up"},         {SDLK_PAGEDOWN, "page down"},
        {SDLK_F1, "f1"},         {SDLK_F15, "f15"},       {SDLK_KP_9, "[9]"},
        {SDLK_KP_ENTER, "enter"}, {SDLK_RCTRL, "right ctrl"}, {SDLK_LGUI, "left super"},
        {SDLK_CAPSLOCK, "caps lock"}, {SDLK_PRINTSCREEN, "print screen"},
        {'A', nullptr},          {'%', nullptr},          {SDLK_F16, nullptr},
        {SDLK_AUDIONEXT, nullptr}, {0, nullptr},
    };
    // In the null case the message streams name, which is evaluated just when the expectation
    // fails, and by then name is not null.
    for (const auto& row : rows)
    {
        const char* name = Host::WindowKeyName(row.code);
        if (row.name == nullptr)
            EXPECT_EQ(name, nullptr) << row.code << " is named " << name;
        else
            EXPECT_STREQ(name, row.name) << row.code;
    }
}

// A close of the window and a quit of the program both come out as kClose; the move is skipped, so
// four pushes give three events.
TEST_F(WindowEventsTest, CloseQuitAndFocusLoss)
{
    PushWindowEvent(SDL_WINDOWEVENT_MOVED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    PushQuit();
    const std::vector<Host::WindowEvent> events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::kFocusLost);
    EXPECT_EQ(events[1].kind, Kind::kClose);
    EXPECT_EQ(events[2].kind, Kind::kClose);
}

// The first poll already returns false, so a drain loop over a headless view ends without a turn.
TEST(WindowEventsHeadless, HeadlessSurfaceHasNoEvents)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    std::string error;
    std::unique_ptr<Host::GLSurface> view = Host::GLSurface::Create(config, error);
    ASSERT_NE(view, nullptr) << error;
    Host::WindowEvent event;
    EXPECT_FALSE(Host::PollWindowEvent(*view, event));
}
}
