#pragma once
// The shell's window, GL view, GL context and screen surface, created once when the graphics
// device starts: the window and view with the screen's bounds, the launch image and activity
// indicator, the initial interface orientation, an OpenGL ES 2.0 context (else 1.1) made current,
// and the surface with its buffers. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"

struct GlesSurface;

struct WindowAndSurfaceOptions
{
    // Headless or a window (the player's --headless and --window).
    Host::GLSurfaceKind kind = Host::GLSurfaceKind::kHeadless;
    // The main screen's bounds in points (portrait).
    int screenWidth = 320;
    int screenHeight = 480;
    // 0 tries OpenGL ES 2.0, then 1.1; 1 or 2 asks for that API alone (the player's --gles).
    int requestedAPI = 0;
    std::string windowTitle = "Zentro";
    // The bundle's "UIInterfaceOrientation" entry (empty when it has none) and its
    // "UISupportedInterfaceOrientations" entries.
    std::string interfaceOrientation;
    std::vector<std::string> supportedInterfaceOrientations;
};

struct WindowAndSurface
{
    Host::GLSurface* window = nullptr; // the window, its view and the context
    int width = 0;                     // the surface, in pixels
    int height = 0;
    int api = 0; // the context's API: 1 or 2
};

// False, with the reason in error, when the window cannot be made, no context of an allowed API
// can be made current, or the window and surface exist already.
bool CreateWindowAndSurface(const WindowAndSurfaceOptions& options, WindowAndSurface& result, std::string& error);
// Destroys the surface's buffers, the context and the window (the application controller's
// release).
void ReleaseWindowAndSurface();

// The GL view (and window and context); null before CreateWindowAndSurface.
Host::GLSurface* GetGLView();
// The process's surface.
GlesSurface& GetMainGlesSurface();

// The launch screen shown from surface creation until the run loop is prepared.
struct LaunchScreen
{
    bool shown = false;
    std::string imageName;
    // The activity indicator's style (the player setting); below 0 there is none.
    int32_t activityIndicatorStyle = -1;
};
const LaunchScreen& GetLaunchScreen();
// Removes the launch image and the activity indicator.
void RemoveLaunchScreen();
// The launch image for an orientation on this screen and bundle.
std::string GetLaunchImageName(int orientation);

// The interface orientation the shell started in (1-4): fixed by the first CreateWindowAndSurface
// until the release; 0 before.
int GetInitialInterfaceOrientation();
// The orientation named by a bundle entry ("UIInterfaceOrientationLandscapeLeft" is 4); 0 for
// any other text.
int InterfaceOrientationFromName(const std::string& name);
// The bundle entry's name of an orientation (1-4); empty for any other number.
std::string InterfaceOrientationName(int orientation);
