#pragma once
// What the player's window hands the shell between two frames: the left mouse button and the
// pointer's moves (the window's one finger), keys, the loss of the focus, the window being
// minimised or hidden and shown again, and the close button.
// The window's own coordinates are mapped to the view's points, so that the receiver sees what a
// touch on the view would report. A headless surface has no window and so no events. Main thread
// only.

#include <cstdint>

namespace Host
{
class GLSurface;

enum class WindowEventKind : uint8_t
{
    kPointerDown, // the left button went down
    kPointerUp,   // the left button went up
    kPointerMove, // the pointer moved, with or without the button
    kKeyDown,     // first press only: a held key's repeats are not reported
    kKeyUp,
    kFocusLost,
    kHidden, // the window was minimised or hidden: the application leaves the foreground
    kShown,  // the window was restored or shown again
    kTextInput, // text typed while the window's text input is on (see StartWindowTextInput)
    kClose, // the window's close button, or the system asked the program to end
};

struct WindowEvent
{
    WindowEventKind kind = WindowEventKind::kPointerMove;
    // Pointer events: points in the view, origin top-left, y downward; may lie outside the view
    // while the button is held and the pointer is dragged out of the window.
    float x = 0.0f;
    float y = 0.0f;
    // Key events: the engine's name of the key ("a", "left shift", "[0]"); keys the engine has no
    // name for are not reported.
    const char* keyName = nullptr;
    // Text input: the typed text, UTF-8, zero-terminated.
    char text[32] = {};
    // Seconds between the event and the poll that returned it (never negative), so that the
    // receiver can stamp it on its own clock.
    double age = 0.0;
};

// Takes the next event of the window's queue that the shell handles, skipping the others (other
// mouse buttons, key repeats, unnamed keys, touch-screen fingers, which also arrive as the mouse).
// False when the queue is empty or the surface is headless.
bool PollWindowEvent(GLSurface& view, WindowEvent& event);

// The window's text input (the on-screen keyboard's stand-in): while it is on, typed text arrives
// as kTextInput events. The rectangle, in view points, is where the input sits (the system places
// its input-method window there).
void StartWindowTextInput(GLSurface& view, float x, float y, float width, float height);
void SetWindowTextInputRect(GLSurface& view, float x, float y, float width, float height);
void StopWindowTextInput();
bool IsWindowTextInputActive();

// The engine's key name of a window-system key code (SDL_Keycode); null for keys it does not name.
const char* WindowKeyName(int32_t keyCode);
}
