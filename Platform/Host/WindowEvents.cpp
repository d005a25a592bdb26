/*
 * Turns SDL's queued events into the engine's own WindowEvent records and steers SDL's text input.
 * PollWindowEvent takes events off the queue until Translate accepts one; Translate sets the kind,
 * scales pointer positions into the view, looks up key names and stamps an age in seconds. The
 * text input functions go the other way, scaling a rectangle of the view to window coordinates
 * before handing it to SDL. Polling and starting text input do nothing unless the view is of the
 * window kind.
 */
#include "Platform/Host/WindowEvents.h"

#include <SDL.h>

#include <cstring>

#include "Platform/Host/GLSurface.h"

namespace Host
{
namespace
{
// One row of the table that WindowKeyName searches from the top for codes outside its printable
// range.
struct NamedKey
{
    SDL_Keycode code;
    const char* name;
};

// Keys whose window-system code is not the character they type.
constexpr NamedKey kNamedKeys[] = {
    {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},
    {SDLK_CLEAR, "clear"},
    {SDLK_RETURN, "return"},
    {SDLK_PAUSE, "pause"},
    {SDLK_ESCAPE, "escape"},
    {SDLK_SPACE, "space"},
    {SDLK_DELETE, "delete"},
    {SDLK_KP_0, "[0]"},
    {SDLK_KP_1, "[1]"},
    {SDLK_KP_2, "[2]"},
    {SDLK_KP_3, "[3]"},
    {SDLK_KP_4, "[4]"},
    {SDLK_KP_5, "[5]"},
    {SDLK_KP_6, "[6]"},
    {SDLK_KP_7, "[7]"},
    {SDLK_KP_8, "[8]"},
    {SDLK_KP_9, "[9]"},
    {SDLK_KP_PERIOD, "[.]"},
    {SDLK_KP_DIVIDE, "[/]"},
    {SDLK_KP_MULTIPLY, "[*]"},
    {SDLK_KP_MINUS, "[-]"},
    {SDLK_KP_PLUS, "[+]"},
    {SDLK_KP_ENTER, "enter"},
    {SDLK_KP_EQUALS, "equals"},
    {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},
    {SDLK_RIGHT, "right"},
    {SDLK_LEFT, "left"},
    {SDLK_INSERT, "insert"},
    {SDLK_HOME, "home"},
    {SDLK_END, "end"},
    {SDLK_PAGEUP, "page up"},
    {SDLK_PAGEDOWN, "page down"},
    {SDLK_F1, "f1"},
    {SDLK_F2, "f2"},
    {SDLK_F3, "f3"},
    {SDLK_F4, "f4"},
    {SDLK_F5, "f5"},
    {SDLK_F6, "f6"},
    {SDLK_F7, "f7"},
    {SDLK_F8, "f8"},
    {SDLK_F9, "f9"},
    {SDLK_F10, "f10"},
    {SDLK_F11, "f11"},
    {SDLK_F12, "f12"},
    {SDLK_F13, "f13"},
    {SDLK_F14, "f14"},
    {SDLK_F15, "f15"},
    {SDLK_NUMLOCKCLEAR, "numlock"},
    {SDLK_CAPSLOCK, "caps lock"},
    {SDLK_SCROLLLOCK, "scroll lock"},
    {SDLK_RSHIFT, "right shift"},
    {SDLK_LSHIFT, "left shift"},
    {SDLK_RCTRL, "right ctrl"},
    {SDLK_LCTRL, "left ctrl"},
    {SDLK_RALT, "right alt"},
    {SDLK_LALT, "left alt"},
    // The keys beside the space bar that carry the system's logo.
    {SDLK_LGUI, "left super"},
    {SDLK_RGUI, "right super"},
    {SDLK_MODE, "alt gr"},
    {SDLK_HELP, "help"},
    {SDLK_PRINTSCREEN, "print screen"},
    {SDLK_SYSREQ, "sys req"},
    {SDLK_MENU, "menu"},
    {SDLK_APPLICATION, "menu"},
    {SDLK_POWER, "power"},
    {SDLK_UNDO, "undo"},
};

// The names of the printable keys, which are the characters themselves ("a", "1", "["), kept
// here so that the returned names outlive the call.
struct CharacterNames
{
    // Each name is one character and a terminator: the zero initialization supplies the second
    // byte, so names['a'] reads as the string "a".
    char names[128][2] = {};
    CharacterNames()
    {
        for (int c = 0; c < 128; ++c)
            names[c][0] = static_cast<char>(c);
    }
};

// Maps a point of the window to the view. The window normally has the view's bounds; should the
// window system have given it another size, the point is scaled into the view.
void WindowPointToView(GLSurface& view, Uint32 windowID, int x, int y, WindowEvent& event)
{
    // A scale of 1 stays in force when the window ID no longer names a window or its size is not
    // positive, so the point passes through unchanged.
    float scaleX = 1.0f, scaleY = 1.0f;
    if (SDL_Window* window = SDL_GetWindowFromID(windowID))
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        if (width > 0 && height > 0)
        {
            // For a view 800 wide in a window 1600 wide the scale is 0.5, so a click at x = 400
            // lands at 200 in the view.
            scaleX = static_cast<float>(view.GetViewWidth()) / static_cast<float>(width);
            scaleY = static_cast<float>(view.GetViewHeight()) / static_cast<float>(height);
        }
    }
    event.x = static_cast<float>(x) * scaleX;
    event.y = static_cast<float>(y) * scaleY;
}

double AgeOf(Uint32 timestamp)
{
    // Unsigned subtraction stays right across the wrap: a stamp of 0xFFFFFF00 read at 0x00000100
    // gives 0x200, or 0.512 seconds.
    const Uint32 now = SDL_GetTicks();
    // Tick counts wrap after 49 days; an event stamped after the poll (never expected) counts as new.
    const Uint32 elapsed = now - timestamp;
    // A stamp 5 ms ahead of the clock gives 0xFFFFFFFB, which falls in the upper half of the range
    // and so yields 0 rather than 49 days.
    return elapsed < 0x80000000u ? static_cast<double>(elapsed) / 1000.0 : 0.0;
}

// Fills event from one SDL event; false for an event the shell does not handle.
bool Translate(GLSurface& view, const SDL_Event& in, WindowEvent& event)
{
    switch (in.type)
    {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (in.button.button != SDL_BUTTON_LEFT)
                return false;
            event.kind = in.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::kPointerDown : WindowEventKind::kPointerUp;
            WindowPointToView(view, in.button.windowID, in.button.x, in.button.y, event);
            event.age = AgeOf(in.button.timestamp);
            return true;
        case SDL_MOUSEMOTION:
            event.kind = WindowEventKind::kPointerMove;
            WindowPointToView(view, in.motion.windowID, in.motion.x, in.motion.y, event);
            event.age = AgeOf(in.motion.timestamp);
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat is dropped, so a held key gives one key-down event until it is released.
            if (in.key.repeat != 0)
                return false;
            // The name points into static storage, so the event can keep the bare pointer without
            // owning it.
            event.keyName = WindowKeyName(in.key.keysym.sym);
            if (event.keyName == nullptr)
                return false;
            event.kind = in.type == SDL_KEYDOWN ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp;
            event.age = AgeOf(in.key.timestamp);
            return true;
        case SDL_TEXTINPUT:
            event.kind = WindowEventKind::kTextInput;
            // The copy below takes the whole array, so both buffers must have the same size; a
            // differing SDL buffer stops the build here.
            static_assert(sizeof event.text == sizeof in.text.text);
            memcpy(event.text, in.text.text, sizeof event.text);
            event.text[sizeof event.text - 1] = '\0';
            event.age = AgeOf(in.text.timestamp);
            return true;
        case SDL_WINDOWEVENT:
            if (in.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                event.kind = WindowEventKind::kFocusLost;
            else if (in.window.event == SDL_WINDOWEVENT_MINIMIZED || in.window.event == SDL_WINDOWEVENT_HIDDEN)
                event.kind = WindowEventKind::kHidden;
            else if (in.window.event == SDL_WINDOWEVENT_RESTORED || in.window.event == SDL_WINDOWEVENT_SHOWN)
                event.kind = WindowEventKind::kShown;
            else if (in.window.event == SDL_WINDOWEVENT_CLOSE)
                event.kind = WindowEventKind::kClose;
            else
                return false;
            event.age = AgeOf(in.window.timestamp);
            return true;
        // SDL also sends a quit event when its last window is closed, so one click on the close
        // button can yield kClose twice.
        case SDL_QUIT:
            event.kind = WindowEventKind::kClose;
            event.age = AgeOf(in.quit.timestamp);
            return true;
        default:
            return false;
    }
}
}

void SetWindowTextInputRect(GLSurface& view, float x, float y, float width, float height)
{
    // View points to window coordinates: the inverse of WindowPointToView.
    float scaleX = 1.0f, scaleY = 1.0f;
    // With no event to supply a window ID, the window is the one whose GL context is current;
    // without one the scale stays 1.
    if (SDL_Window* window = SDL_GL_GetCurrentWindow())
    {
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        // The view's size is the divisor here, so it must be positive too.
        if (windowWidth > 0 && windowHeight > 0 && view.GetViewWidth() > 0 && view.GetViewHeight() > 0)
        {
            scaleX = static_cast<float>(windowWidth) / static_cast<float>(view.GetViewWidth());
            scaleY = static_cast<float>(windowHeight) / static_cast<float>(view.GetViewHeight());
        }
    }
    SDL_Rect rect;
    // The casts cut off fractions: at a scale of 2, x = 10.3 becomes 20.6 and then 20.
    rect.x = static_cast<int>(x * scaleX);
    rect.y = static_cast<int>(y * scaleY);
    rect.w = static_cast<int>(width * scaleX);
    rect.h = static_cast<int>(height * scaleY);
    SDL_SetTextInputRect(&rect);
}

void StartWindowTextInput(GLSurface& view, float x, float y, float width, float height)
{
    if (view.GetKind() != GLSurfaceKind::kWindow)
        return;
    // The rectangle is set first so that an input method already knows its place when text input
    // starts.
    SetWindowTextInputRect(view, x, y, width, height);
    SDL_StartTextInput();
}

void StopWindowTextInput()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_StopTextInput();
}

bool IsWindowTextInputActive()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsTextInputActive() == SDL_TRUE;
}

const char* WindowKeyName(int32_t keyCode)
{
    // Built once, on the first call, and kept until the program exits, which keeps the returned
    // pointers valid.
    static const CharacterNames characters;
    // Printable keys: the lower-case character; '%' and the capitals name no key.
    if (keyCode >= 33 && keyCode <= 122 && keyCode != '%' && (keyCode < 'A' || keyCode > 'Z'))
        return characters.names[keyCode];
    // Space (32) and delete (127) lie outside the printable range and are found here; a capital
    // such as 'A' (65) has no row and ends as null.
    for (const NamedKey& key : kNamedKeys)
        if (key.code == keyCode)
            return key.name;
    return nullptr;
}

bool PollWindowEvent(GLSurface& view, WindowEvent& event)
{
    // Leaves SDL's queue untouched for other kinds of view.
    if (view.GetKind() != GLSurfaceKind::kWindow)
        return false;
    SDL_Event in;
    while (SDL_PollEvent(&in) != 0)
    {
        // Clears what the caller's previous event or a rejected one left behind, since Translate
        // fills only the fields its kind needs. The caller's event may thus be overwritten even
        // when the result is false.
        event = WindowEvent();
        if (Translate(view, in, event))
            return true;
    }
    return false;
}
}
