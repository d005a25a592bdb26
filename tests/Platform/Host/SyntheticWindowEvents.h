#pragma once
// Events pushed into a window's SDL queue as the window system would deliver them, and a hidden
// window to receive them: hidden, so that the virtual X server's own pointer never reaches it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Platform/Host/GLSurface.h"

// A window surface of the given view bounds with an OpenGL ES 2.0 context made current (the
// window is found through it), its queue emptied. Fails the test and returns null on failure.
inline std::unique_ptr<Host::GLSurface> MakeHiddenWindow(int width, int height, SDL_Window*& window)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kWindow;
    config.width = width;
    config.height = height;
    std::string error;
    std::unique_ptr<Host::GLSurface> view = Host::GLSurface::Create(config, error);
    EXPECT_NE(view, nullptr) << error;
    if (view == nullptr)
        return nullptr;
    EXPECT_TRUE(view->CreateContext(2, error)) << error;
    EXPECT_TRUE(view->MakeCurrent());
    window = SDL_GL_GetCurrentWindow();
    EXPECT_NE(window, nullptr);
    if (window == nullptr)
        return nullptr;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return view;
}

inline void PushEvent(SDL_Event& event)
{
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

inline void PushMouseButton(SDL_Window* window, bool down, Uint8 button, int x, int y)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(window);
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    PushEvent(event);
}

inline void PushMouseMotion(SDL_Window* window, int x, int y)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(window);
    event.motion.state = SDL_BUTTON_LMASK;
    event.motion.x = x;
    event.motion.y = y;
    PushEvent(event);
}

inline void PushKey(SDL_Window* window, bool down, SDL_Keycode key, Uint8 repeat = 0)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    PushEvent(event);
}

inline void PushWindowEvent(SDL_Window* window, Uint8 what)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = what;
    PushEvent(event);
}

inline void PushQuit()
{
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_QUIT;
    PushEvent(event);
}
