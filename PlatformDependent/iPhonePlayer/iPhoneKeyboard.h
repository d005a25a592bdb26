#pragma once
// The device's one on-screen keyboard. Scripts open it through keyboard requests (companions), each
// holding the settings it was opened with; the keyboard shows the settings and the text of the
// latest request. Whatever shows it on this machine (a window's text input, a scripted input file)
// installs a KeyboardView and reports the user's edits and the keyboard's closing here. Without a
// view the keyboard keeps its state and nobody types. Main thread only.

#include <cstdint>
#include <string>

// The settings of one keyboard request.
struct KeyboardCompanion
{
    int32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
    std::string placeholder;
};

// What shows the keyboard.
class KeyboardView
{
public:
    virtual ~KeyboardView() = default;
    // Shows the keyboard (again) with these settings and this text.
    virtual void Show(const KeyboardCompanion& settings, const std::string& text) = 0;
    virtual void Hide() = 0;
    // A script replaced the text while the keyboard is shown.
    virtual void TextChanged(const std::string& text) = 0;
};

// Installs the view (the caller keeps it alive); null removes it.
void SetKeyboardView(KeyboardView* view);

// Stores the settings in the companion and shows the keyboard with the text; done is cleared.
void KeyboardCreate(KeyboardCompanion& companion, const std::string& text, int32_t keyboardType, bool autocorrection,
                    bool multiline, bool secure, bool alert, const std::string& placeholder);
// Shows the keyboard again with the companion's settings (done is cleared), or hides it.
void KeyboardSetActive(const KeyboardCompanion& companion, bool show);
bool KeyboardIsActive();
// Closed by the user with the done key (not cancelled) since it was last shown.
bool KeyboardIsDone();
std::string KeyboardGetText();
void KeyboardSetText(const std::string& text);

// The view's reports: the user changed the text; the user closed the keyboard, with done or by
// cancelling it.
void KeyboardTextEdited(const std::string& text);
void KeyboardClosed(bool done);

// Hidden, no text, not done, no view: for tests and player shut-down.
void ResetKeyboard();
