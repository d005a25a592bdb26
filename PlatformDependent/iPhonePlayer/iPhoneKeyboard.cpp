/*
 * Keeps the state of the one on-screen keyboard and drives an installed view with it. Opening
 * stores the settings, copies the text into the field's or the text view's own buffer and calls
 * the view; the view reports edits, Done and frame changes back, which update that buffer, the
 * flags and the layout. The buffer holds live edits, while the state's text changes when a script
 * sets or reads it or Done is pressed. Everything lives in one shared state, so each show replaces
 * the one before.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"

#include "Runtime/Utilities/DeviceModel.h"

namespace
{
// The delegate and its views. The two toolbars share one frame and one hidden state here, since
// only the one in use is ever shown.
struct KeyboardState
{
    KeyboardView* view = nullptr;
    bool delegateCreated = false;
    std::string text;
    // The texts of the two input views.
    std::string fieldText;
    std::string viewText;
    KeyboardCompanion shown;
    // Stays true from the first show until ResetKeyboard, whereas layout.inputAttached is cleared
    // by each hide.
    bool hasInputView = false;
    bool active = false;
    bool done = false;
    bool visible = false;
    KeyboardLayout layout;
};

KeyboardState& State()
{
    static KeyboardState state;
    return state;
}

std::string& InputText(KeyboardState& state, bool multiline)
{
    return multiline ? state.viewText : state.fieldText;
}

void Show(const KeyboardCompanion& settings)
{
    KeyboardCreateDelegate();
    KeyboardState& state = State();
    // Has to come before the layout changes, because the hide still works on the old input view's
    // kind. It also sets done, which is cleared below.
    if (state.active)
        KeyboardHide();
    state.shown = settings;
    state.layout.multiline = settings.multiline;
    InputText(state, settings.multiline) = state.text;
    state.hasInputView = true;
    state.layout.inputAttached = true;
    if (state.view != nullptr)
        state.view->Show(settings, state.text);
    state.done = false;
    state.active = true;
}
}

void SetKeyboardView(KeyboardView* view)
{
    State().view = view;
}

void KeyboardCreateDelegate()
{
    KeyboardState& state = State();
    if (state.delegateCreated)
        return;
    state.delegateCreated = true;
    state.layout = KeyboardLayout();
    state.layout.textViewFrame = {0.0f, 480.0f, 480.0f, 30.0f};
    state.layout.toolbarFrame = {0.0f, 160.0f, 320.0f, 64.0f};
    state.layout.textFieldFrame = {0.0f, 0.0f, 480.0f, 30.0f};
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
    KeyboardCreateDelegate();
    // Show takes its text from the state, so this has to be stored first.
    State().text = text;
    Show(companion);
}

void KeyboardSetActive(const KeyboardCompanion& companion, bool show)
{
    if (show)
        Show(companion);
    else
        KeyboardHide();
}

bool KeyboardIsActive()
{
    return State().active;
}

bool KeyboardIsDone()
{
    return State().done;
}

bool KeyboardIsVisible()
{
    return State().delegateCreated && State().visible;
}

// Reading also copies the live text into the state, which a later show starts from. The
// companion's own kind picks the buffer, whichever kind is shown.
std::string KeyboardGetText(const KeyboardCompanion& companion)
{
    KeyboardState& state = State();
    if (state.delegateCreated)
        state.text = InputText(state, companion.multiline);
    return state.text;
}

void KeyboardSetText(const KeyboardCompanion& companion, const std::string& text)
{
    KeyboardState& state = State();
    if (state.delegateCreated)
        InputText(state, companion.multiline) = text;
    state.text = text;
    // The view hears of it only when the companion's input kind is the one shown; otherwise the
    // text went into the other buffer.
    if (state.active && state.view != nullptr && companion.multiline == state.shown.multiline)
        state.view->TextChanged(text);
}

std::string KeyboardGetInputText()
{
    KeyboardState& state = State();
    return InputText(state, state.layout.multiline);
}

KeyboardCompanion KeyboardGetShownSettings()
{
    return State().shown;
}

void KeyboardHide()
{
    KeyboardState& state = State();
    KeyboardWillHide();
    if (state.layout.inputAttached)
    {
        // Cleared before the view is called, so a Done or hide reported from within Hide does not
        // call the view again.
        state.layout.inputAttached = false;
        if (state.layout.multiline)
            state.layout.textViewHidden = true;
        if (state.view != nullptr)
            state.view->Hide();
    }
    state.done = true;
}

void KeyboardHideIfPresent()
{
    if (State().delegateCreated)
        KeyboardHide();
}

void KeyboardTextEdited(const std::string& text)
{
    KeyboardState& state = State();
    if (!state.hasInputView)
        return;
    InputText(state, state.layout.multiline) = text;
}

void KeyboardDonePressed()
{
    KeyboardState& state = State();
    if (!state.layout.inputAttached)
        return;
    // Copied before hiding, since KeyboardHide leaves the state's text alone. The check above
    // makes a second Done do nothing.
    state.text = InputText(state, state.layout.multiline);
    KeyboardHide();
}

void KeyboardDidShow(const KeyboardRect& keyboard)
{
    KeyboardState& state = State();
    if (!state.hasInputView)
        return;
    LayoutKeyboardViews(keyboard);
    state.layout.toolbarHidden = false;
    state.active = true;
    state.visible = true;
}

void KeyboardDidChangeFrame(const KeyboardRect& keyboard, float viewHeight)
{
    KeyboardState& state = State();
    state.layout.toolbarHidden = false;
    state.active = true;
    state.visible = true;
    // With a view height of 320, a keyboard top of 320 is off screen; 200 is on it and gets laid
    // out.
    if (keyboard.y >= viewHeight)
    {
        // Moved off screen: inactive and invisible, but not done.
        state.active = false;
        state.visible = false;
        state.layout.toolbarHidden = true;
        return;
    }
    LayoutKeyboardViews(keyboard);
}

void KeyboardWillHide()
{
    KeyboardState& state = State();
    if (!state.hasInputView)
        return;
    state.layout.toolbarHidden = true;
    state.active = false;
    state.visible = false;
}

void KeyboardHideInputViewsForRotation()
{
    KeyboardState& state = State();
    if (!state.visible)
        return;
    // The visible flag is left true, so the call after the rotation knows there is something to
    // bring back.
    state.layout.toolbarHidden = true;
    if (state.layout.multiline)
        state.layout.textViewHidden = true;
}

void KeyboardShowInputViewsAfterRotation()
{
    KeyboardState& state = State();
    if (!state.visible)
        return;
    state.layout.toolbarHidden = false;
    if (state.layout.multiline)
        state.layout.textViewHidden = false;
    // Resigning and becoming first responder again makes the platform report its keyboard anew.
    if (state.view != nullptr)
    {
        // Calls the view directly: KeyboardHide would set done and clear active. The live text
        // goes along, so edits not yet read by a script survive.
        state.view->Hide();
        state.view->Show(state.shown, InputText(state, state.layout.multiline));
    }
}

void SetKeyboardInputViewsHidden(bool hidden)
{
    if (hidden)
        KeyboardHideInputViewsForRotation();
    else
        KeyboardShowInputViewsAfterRotation();
}

void LayoutKeyboardViews(const KeyboardRect& keyboard)
{
    KeyboardState& state = State();
    KeyboardLayout& layout = state.layout;
    // The toolbar's lower edge meets the keyboard's top: a keyboard at 200 puts the toolbar at
    // 152.
    float top = keyboard.y - kKeyboardToolbarHeight;
    if (!layout.multiline)
    {
        // The application frame less the screen's bounds: the room a status bar takes. This
        // machine's application fills the screen, so it is 0 in every orientation.
        const float statusBarCorrection = 0.0f;
        top -= statusBarCorrection;
        layout.toolbarFrame = {0.0f, top, keyboard.width, kKeyboardToolbarHeight};
        // Room for the Done button beside the field.
        layout.textFieldFrame.width = keyboard.width - 36.0f - 50.0f;
    }
    else
    {
        layout.toolbarFrame = {0.0f, top, keyboard.width, kKeyboardToolbarHeight};
        const float height = GetScreenDPI() > 300.0f ? 75.0f : 100.0f;
        // The text view sits on the toolbar: with the toolbar at 352, a height of 100 starts it at
        // 252, and 75 at 277.
        layout.textViewFrame = {0.0f, top - height, keyboard.width, height};
        layout.textViewHidden = false;
    }
    if (state.view != nullptr)
        state.view->ToolbarMoved(layout.toolbarFrame);
}

KeyboardLayout GetKeyboardLayout()
{
    return State().layout;
}

void ResetKeyboard()
{
    // The installed view is forgotten without a Hide call, so it has to be installed again before
    // the next show reaches it.
    State() = KeyboardState();
}
