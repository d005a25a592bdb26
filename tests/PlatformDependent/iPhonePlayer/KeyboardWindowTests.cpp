// The on-screen keyboard in a window, under a virtual X server of the test's own: text typed into
// the window (SDL text input events) edits the shown keyboard's text, backspace removes the last
// character and return finishes a one-line field, except on the number pad; the window's text input
// is on while the keyboard is shown.

#include "PlatformDependent/iPhonePlayer/ShellKeyboardView.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Host/SyntheticWindowEvents.h"
#include "Platform/Host/VirtualDisplay.h"
#include "Platform/Host/WindowEvents.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

namespace
{
void PushText(SDL_Window* window, const char* text)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_TEXTINPUT;
    event.text.windowID = SDL_GetWindowID(window);
    strncpy(event.text.text, text, sizeof event.text.text - 1);
    PushEvent(event);
}

class KeyboardWindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_Display.Start("640x480x24"); }
    static void TearDownTestSuite() { s_Display.Stop(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_Display.error.empty()) << s_Display.error;
        m_View = MakeHiddenWindow(320, 480, m_Window);
        ASSERT_NE(m_View, nullptr);
        ResetKeyboard();
        ShellKeyboardView::SetView(m_View.get());
        SetKeyboardView(&m_Keyboard);
        // As the player's start-up installs it: the window's keys reach the keyboard through the
        // input layer.
        SetTextInputReceiver(&m_Keyboard);
    }

    void TearDown() override
    {
        SetTextInputReceiver(nullptr);
        ResetKeyboard();
        ShellKeyboardView::SetView(nullptr);
        m_View.reset();
    }

    void Pump()
    {
        m_Now += 0.1;
        EXPECT_EQ(m_Screen.PumpWindowEvents(*m_View, m_Now), TouchInput::WindowPump::kDrained);
    }

    ShellKeyboardView m_Keyboard;
    TouchInput m_Screen;
    std::unique_ptr<Host::GLSurface> m_View;
    SDL_Window* m_Window = nullptr;
    double m_Now = 10.0;

    static SuiteDisplay s_Display;
};

SuiteDisplay KeyboardWindowTest::s_Display;
}

TEST_F(KeyboardWindowTest, TypedTextEditsTheShownKeyboardAndReturnFinishes)
{
    struct Row
    {
        const char* what;
        int32_t type;
        bool multiline;
        const char* typed;   // text events, split at '|'
        bool backspace;      // then one backspace
        const char* text;    // the keyboard's text before return
        bool doneAfterReturn;
        const char* finalText;
    };
    const Row rows[] = {
        {"one line", 0, false, "he|llo", false, "hello", true, "hello"},
        {"a backspace removes a whole character", 1, false, "caf\xC3\xA9", true, "caf", true, "caf"},
        {"the number pad has no return key", 4, false, "12", false, "12", false, "12"},
        {"return starts a new line in a multi-line view", 0, true, "a", false, "a", false, "a\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ResetKeyboard();
        SetKeyboardView(&m_Keyboard);
        KeyboardCompanion companion;
        KeyboardCreate(companion, "", row.type, false, row.multiline, false, false, "");
        EXPECT_TRUE(Host::IsWindowTextInputActive()) << "the window's text input is on while shown";
        EXPECT_TRUE(KeyboardIsVisible());
        EXPECT_EQ(GetKeyboardLayout().toolbarFrame, (KeyboardRect{0, 480 - 216 - 48, 320, 48}));

        std::string typed = row.typed;
        for (size_t start = 0; start <= typed.size();)
        {
            const size_t end = std::min(typed.find('|', start), typed.size());
            PushText(m_Window, typed.substr(start, end - start).c_str());
            start = end + 1;
        }
        if (row.backspace)
            PushKey(m_Window, true, SDLK_BACKSPACE);
        Pump();
        EXPECT_EQ(KeyboardGetText(companion), row.text) << "the live text while typing";
        EXPECT_FALSE(KeyboardIsDone());

        PushKey(m_Window, true, SDLK_RETURN);
        Pump();
        EXPECT_EQ(KeyboardIsDone(), row.doneAfterReturn);
        EXPECT_EQ(KeyboardGetText(companion), row.finalText);
        EXPECT_EQ(Host::IsWindowTextInputActive(), !row.doneAfterReturn) << "off once the keyboard is hidden";

        KeyboardSetActive(companion, false);
        EXPECT_TRUE(KeyboardIsDone());
        EXPECT_FALSE(Host::IsWindowTextInputActive());
        PushText(m_Window, "late");
        Pump();
        EXPECT_EQ(KeyboardGetText(companion), row.finalText) << "text after the hide goes nowhere";
    }
}
