#pragma once
// The on-screen keyboard as this machine plays it. The keyboard takes the bottom of the GL view
// (kKeyboardHeight points, the handheld's portrait keyboard) as soon as it is shown, so the
// toolbar and the input views are laid out above it. In a window, the window's text input is on
// while the keyboard is shown: typed text goes into the input view, backspace removes the last
// character, and return finishes a one-line field (except on the number pad, which has no return
// key) or starts a new line in a multi-line one. Headless, the scripted input file types (its
// "text" and "keyboard" lines). Main thread only.

#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Runtime/Input/TextInputReceiver.h"

namespace Host
{
class GLSurface;
}

// Also the input layer's text-input receiver: the player installs it for the window's keys and
// typed text.
class ShellKeyboardView final : public KeyboardView, public TextInputReceiver
{
public:
    static constexpr float kKeyboardHeight = 216.0f;

    void Show(const KeyboardCompanion& settings, const std::string& text) override;
    void Hide() override;
    void TextChanged(const std::string& text) override;
    void ToolbarMoved(const KeyboardRect& frame) override;

    // The window's keys and typed text (KeyboardWindowKeyPressed, KeyboardWindowTextTyped).
    void KeyPressed(const char* keyName) override;
    void TextTyped(const char* text) override;

    // The view the keyboard belongs to; null (the default) is the player's GL view.
    static void SetView(Host::GLSurface* view);
    // The player's GL view, as the player's start-up installs it; without one (and without a view
    // set above) there is no view.
    using PlayerViewSource = Host::GLSurface* (*)();
    static void SetPlayerViewSource(PlayerViewSource source);
};

// The GL view's size in points (the screen's when there is no view yet).
void GetKeyboardViewSize(float& width, float& height);
// The keyboard's rectangle when it sits at the bottom of the view.
KeyboardRect DefaultKeyboardRect();

// The window's text input and keys while the keyboard is shown; each does nothing otherwise.
void KeyboardWindowTextTyped(const char* text);
void KeyboardWindowKeyPressed(const char* keyName);

// The scripted input file's lines: the input view's whole text, the Done button, the keyboard
// moved off screen, the keyboard's frame. Nothing happens while no keyboard is shown.
void KeyboardScriptedText(const std::string& text);
void KeyboardScriptedDone();
void KeyboardScriptedOffscreen();
void KeyboardScriptedFrame(const KeyboardRect& frame);
