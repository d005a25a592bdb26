/*
 * Plays the on-screen keyboard by reporting shows, frame changes, edits and the Done button to the
 * keyboard layer through its Keyboard functions. Window keys, typed text and scripted lines end in
 * the same few calls, and they are dropped while no input view is attached. The input text itself
 * stays in the keyboard layer: an edit reads it, changes a copy and passes the whole new text
 * back. The view comes from an explicit setting or else from the installed source, and it supplies
 * both the layout size and the window for text input.
 */
#include "PlatformDependent/iPhonePlayer/ShellKeyboardView.h"

#include <cstring>

#include "Platform/Host/GLSurface.h"
#include "Platform/Host/WindowEvents.h"
#include "Runtime/Misc/ScreenManager.h"

namespace
{
Host::GLSurface* gExplicitView = nullptr;
ShellKeyboardView::PlayerViewSource gPlayerViewSource = nullptr;

// The source is asked on each call rather than once, so a view that the player creates or replaces
// later is picked up. An explicit view wins over it.
Host::GLSurface* View()
{
    if (gExplicitView != nullptr)
        return gExplicitView;
    return gPlayerViewSource != nullptr ? gPlayerViewSource() : nullptr;
}

bool InputShown()
{
    return GetKeyboardLayout().inputAttached;
}

// Removes the last UTF-8 character.
void RemoveLastCharacter(std::string& text)
{
    while (!text.empty())
    {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        // Continuation bytes are 10xxxxxx: keep going until the character's first byte is gone.
        if ((last & 0xC0) != 0x80)
            break;
    }
}
}

void GetKeyboardViewSize(float& width, float& height)
{
    width = 320.0f;
    height = 480.0f;
    // A view whose width is still 0 is passed over in favour of the screen; with neither usable,
    // 320 by 480 stands.
    if (Host::GLSurface* view = View(); view != nullptr && view->GetViewWidth() > 0)
    {
        width = static_cast<float>(view->GetViewWidth());
        height = static_cast<float>(view->GetViewHeight());
    }
    else if (ScreenManager* screen = GetScreenManager(); screen != nullptr && screen->GetWidth() > 0)
    {
        width = static_cast<float>(screen->GetWidth());
        height = static_cast<float>(screen->GetHeight());
    }
}

KeyboardRect DefaultKeyboardRect()
{
    float width = 0.0f, height = 0.0f;
    GetKeyboardViewSize(width, height);
    // In a view 480 points high the keyboard's top edge is at 480 - 216 = 264, and it spans the
    // full width.
    return KeyboardRect{0.0f, height - ShellKeyboardView::kKeyboardHeight, width, ShellKeyboardView::kKeyboardHeight};
}

void ShellKeyboardView::Show(const KeyboardCompanion& /*settings*/, const std::string& /*text*/)
{
    // The platform shows its keyboard and reports it.
    KeyboardDidShow(DefaultKeyboardRect());
    if (Host::GLSurface* view = View())
    {
        // The toolbar's frame is read after the keyboard was reported as shown, because that
        // report is what places the toolbar above it; read earlier, the window's text input would
        // get the old position.
        const KeyboardRect toolbar = GetKeyboardLayout().toolbarFrame;
        Host::StartWindowTextInput(*view, toolbar.x, toolbar.y, toolbar.width, toolbar.height);
    }
}

void ShellKeyboardView::Hide()
{
    if (View() != nullptr)
        Host::StopWindowTextInput();
}

void ShellKeyboardView::TextChanged(const std::string& /*text*/)
{
    // The delegate holds the input view's text; nothing else shows it here.
}

void ShellKeyboardView::ToolbarMoved(const KeyboardRect& frame)
{
    // Keeps the window's text input rectangle on the toolbar when the toolbar moves; headless
    // there is no view and nothing to update.
    if (Host::GLSurface* view = View())
        Host::SetWindowTextInputRect(*view, frame.x, frame.y, frame.width, frame.height);
}

void ShellKeyboardView::KeyPressed(const char* keyName)
{
    KeyboardWindowKeyPressed(keyName);
}

void ShellKeyboardView::TextTyped(const char* text)
{
    KeyboardWindowTextTyped(text);
}

void ShellKeyboardView::SetView(Host::GLSurface* view)
{
    gExplicitView = view;
}

void ShellKeyboardView::SetPlayerViewSource(PlayerViewSource source)
{
    gPlayerViewSource = source;
}

void KeyboardWindowTextTyped(const char* text)
{
    if (!InputShown() || text == nullptr)
        return;
    // Typed text goes at the end, since no caret position is kept here.
    KeyboardTextEdited(KeyboardGetInputText() + text);
}

void KeyboardWindowKeyPressed(const char* keyName)
{
    if (!InputShown() || keyName == nullptr)
        return;
    if (strcmp(keyName, "backspace") == 0)
    {
        std::string text = KeyboardGetInputText();
        RemoveLastCharacter(text);
        KeyboardTextEdited(text);
    }
    else if (strcmp(keyName, "return") == 0 || strcmp(keyName, "enter") == 0)
    {
        const KeyboardCompanion shown = KeyboardGetShownSettings();
        // The multi-line test comes first, so a multi-line field gets its line break even with the
        // number pad; a one-line number pad field ignores the key.
        if (shown.multiline)
            KeyboardTextEdited(KeyboardGetInputText() + "\n");
        else if (shown.keyboardType != kKeyboardTypeNumberPad)
            KeyboardDonePressed();
    }
}

void KeyboardScriptedText(const std::string& text)
{
    if (InputShown())
        KeyboardTextEdited(text);
}

void KeyboardScriptedDone()
{
    if (InputShown())
        KeyboardDonePressed();
}

void KeyboardScriptedOffscreen()
{
    if (!InputShown())
        return;
    float width = 0.0f, height = 0.0f;
    GetKeyboardViewSize(width, height);
    // With its top edge at the view's height, the keyboard lies just below the visible area while
    // keeping its size.
    KeyboardDidChangeFrame(KeyboardRect{0.0f, height, width, ShellKeyboardView::kKeyboardHeight}, height);
}

void KeyboardScriptedFrame(const KeyboardRect& frame)
{
    if (!InputShown())
        return;
    float width = 0.0f, height = 0.0f;
    GetKeyboardViewSize(width, height);
    // The view's height goes along with the frame, as in the off-screen case, so that the frame
    // can be judged against the view's bottom edge.
    KeyboardDidChangeFrame(frame, height);
}
