#pragma once
// The device's one on-screen keyboard. Scripts open it through keyboard requests (companions), each
// holding the settings it was opened with; the keyboard shows the settings and the text of the
// latest request. The keyboard's delegate keeps the edited text, the states active, done and
// visible, and the layout of its input views: a one-line text field inside a toolbar, or a
// multi-line text view above a toolbar, placed over the keyboard's rectangle. Whatever plays the
// platform's keyboard on this machine (a window's text input, a scripted input file) installs a
// KeyboardView, and reports the user's edits, the Done button and the keyboard's frame here.
// Without a view the keyboard keeps its state and nobody types. Main thread only.
//
// Rectangles are points in the GL view, origin top-left, y downward.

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

struct KeyboardRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const KeyboardRect&) const = default;
};

// Keyboard type 4, the number pad, has no return key.
constexpr int32_t kKeyboardTypeNumberPad = 4;
constexpr float kKeyboardToolbarHeight = 48.0f;

// What plays the platform's keyboard.
class KeyboardView
{
public:
    virtual ~KeyboardView() = default;
    // The input view became first responder: the keyboard appears with these settings and text.
    virtual void Show(const KeyboardCompanion& settings, const std::string& text) = 0;
    // The input view resigned: the keyboard goes away.
    virtual void Hide() = 0;
    // A script replaced the text while the keyboard is shown.
    virtual void TextChanged(const std::string& text) = 0;
    // The toolbar was laid out at this frame (the input sits there).
    virtual void ToolbarMoved(const KeyboardRect& /*frame*/) {}
};

// Installs the view (the caller keeps it alive); null removes it.
void SetKeyboardView(KeyboardView* view);

// Makes the delegate with its views the first time; later calls do nothing.
void KeyboardCreateDelegate();
// Stores the settings in the companion and shows the keyboard with the text; done is cleared.
void KeyboardCreate(KeyboardCompanion& companion, const std::string& text, int32_t keyboardType, bool autocorrection,
                    bool multiline, bool secure, bool alert, const std::string& placeholder);
// Shows the keyboard again with the companion's settings (done is cleared), or hides it.
void KeyboardSetActive(const KeyboardCompanion& companion, bool show);
bool KeyboardIsActive();
// True after every hide (Done, the return key, a script, a level load) until the next show.
bool KeyboardIsDone();
bool KeyboardIsVisible();
// The input view's live text when it has one (the text field, or the text view for a multi-line
// companion), else the last edited text.
std::string KeyboardGetText(const KeyboardCompanion& companion);
void KeyboardSetText(const KeyboardCompanion& companion, const std::string& text);
// The text of the input view in use, and the settings the keyboard was last shown with.
std::string KeyboardGetInputText();
KeyboardCompanion KeyboardGetShownSettings();
// Ends input: the text stays what the input view holds and done is set.
void KeyboardHide();
// KeyboardHide when the delegate exists; the level loading calls it after each level load.
void KeyboardHideIfPresent();

// The view's reports.
// The user edited the input view's text (the whole text after the edit).
void KeyboardTextEdited(const std::string& text);
// The Done button, or the return key of a one-line field.
void KeyboardDonePressed();
// The platform's keyboard notifications, with its rectangle in the GL view; viewHeight is the GL
// view's height (a frame whose top is at or below it went off screen).
void KeyboardDidShow(const KeyboardRect& keyboard);
void KeyboardDidChangeFrame(const KeyboardRect& keyboard, float viewHeight);
void KeyboardWillHide();

// The screen manager's rotation hooks: the input views hide before a rotation and show again after
// it, when the keyboard is visible; showing them makes the input view resign and become first
// responder again, so that the platform reports its keyboard for the new orientation.
void KeyboardHideInputViewsForRotation();
void KeyboardShowInputViewsAfterRotation();
// Both in one, as the orientation shell asks for them.
void SetKeyboardInputViewsHidden(bool hidden);

// Places the toolbar above the keyboard's rectangle and the input view in or above it.
void LayoutKeyboardViews(const KeyboardRect& keyboard);

// The delegate's views, for the platform's keyboard and for tests.
struct KeyboardLayout
{
    bool multiline = false;
    // The toolbar in use (of the field or of the text view).
    KeyboardRect toolbarFrame;
    bool toolbarHidden = true;
    // Whether the input views are in the GL view (from a show to the next hide).
    bool inputAttached = false;
    KeyboardRect textFieldFrame;
    KeyboardRect textViewFrame;
    bool textViewHidden = true;
};
KeyboardLayout GetKeyboardLayout();

// No delegate, no text, no view: for tests and player shut-down.
void ResetKeyboard();
