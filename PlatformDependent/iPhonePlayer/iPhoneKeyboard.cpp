#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"

namespace
{
struct KeyboardState
{
    KeyboardView* view = nullptr;
    std::string text;
    bool active = false;
    bool done = false;
};

KeyboardState& State()
{
    static KeyboardState state;
    return state;
}

void Show(const KeyboardCompanion& settings)
{
    KeyboardState& state = State();
    state.active = true;
    state.done = false;
    if (state.view != nullptr)
        state.view->Show(settings, state.text);
}
}

void SetKeyboardView(KeyboardView* view)
{
    State().view = view;
}

void KeyboardCreate(KeyboardCompanion& companion, const std::string& text, int32_t keyboardType, bool autocorrection,
                    bool multiline, bool secure, bool alert, const std::string& placeholder)
{
    companion.keyboardType = keyboardType;
    companion.autocorrection = autocorrection;
    companion.multiline = multiline;
    companion.secure = secure;
    companion.alert = alert;
    companion.placeholder = placeholder;
    State().text = text;
    Show(companion);
}

void KeyboardSetActive(const KeyboardCompanion& companion, bool show)
{
    if (show)
    {
        Show(companion);
        return;
    }
    KeyboardState& state = State();
    if (!state.active)
        return;
    state.active = false;
    if (state.view != nullptr)
        state.view->Hide();
}

bool KeyboardIsActive()
{
    return State().active;
}

bool KeyboardIsDone()
{
    return State().done;
}

std::string KeyboardGetText()
{
    return State().text;
}

void KeyboardSetText(const std::string& text)
{
    KeyboardState& state = State();
    state.text = text;
    if (state.active && state.view != nullptr)
        state.view->TextChanged(text);
}

void KeyboardTextEdited(const std::string& text)
{
    State().text = text;
}

void KeyboardClosed(bool done)
{
    KeyboardState& state = State();
    state.active = false;
    state.done = done;
}

void ResetKeyboard()
{
    State() = KeyboardState();
}
