/*
 * Builds the window, GL view, context and surface in one pass and tears them down again, keeping
 * them in file-wide variables that the getters hand out. CreateWindowAndSurface holds the new view
 * in a unique_ptr and moves it to s_View only at the end, so a failure on the way frees the view
 * and leaves s_View null for another try. A non-null s_View blocks a second creation, and a null
 * one makes the release do nothing. The launch screen stays shown after creation until it is
 * removed or everything is released.
 */
#include "Classes/WindowAndSurface.h"

#include <memory>

#include "Classes/GlesSurface.h"
#include "Classes/LaunchImage.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Platform/Host/Host.h"

namespace
{
// Owned here from creation to release; never destroyed by static destruction, which could run
// after the GL libraries have shut down.
Host::GLSurface* s_View = nullptr;
GlesSurface s_Surface;
LaunchScreen s_LaunchScreen;
WindowAndSurfaceOptions s_Options;
// 0 until a creation has picked an orientation, then 1 to 4.
int s_InitialOrientation = 0;

// rfind from position 0 tests the prefix only, so "iPad2,1" is a tablet and "iPhone5,2" is not.
bool IsTablet()
{
    // The interface idiom follows the device model.
    return Host::GetHardwareModel().rfind("iPad", 0) == 0;
}

// The GL view takes the orientation's bounds: the screen's bounds, swapped for the landscape
// orientations 3 and 4.
void ApplyOrientationToView(Host::GLSurface& view, int orientation)
{
    // The options hold the portrait bounds, so 320 x 480 becomes 480 x 320 here.
    if (orientation == 3 || orientation == 4)
        view.SetViewBounds(s_Options.screenHeight, s_Options.screenWidth);
    else
        view.SetViewBounds(s_Options.screenWidth, s_Options.screenHeight);
}
} // namespace

// The match is exact and case-sensitive; InterfaceOrientationName is the inverse for 1 to 4.
int InterfaceOrientationFromName(const std::string& name)
{
    if (name == "UIInterfaceOrientationPortrait")
        return 1;
    if (name == "UIInterfaceOrientationPortraitUpsideDown")
        return 2;
    if (name == "UIInterfaceOrientationLandscapeLeft")
        return 4;
    if (name == "UIInterfaceOrientationLandscapeRight")
        return 3;
    return 0;
}

std::string InterfaceOrientationName(int orientation)
{
    switch (orientation)
    {
        case 1: return "UIInterfaceOrientationPortrait";
        case 2: return "UIInterfaceOrientationPortraitUpsideDown";
        case 3: return "UIInterfaceOrientationLandscapeRight";
        case 4: return "UIInterfaceOrientationLandscapeLeft";
        default: return "";
    }
}

bool CreateWindowAndSurface(const WindowAndSurfaceOptions& options, WindowAndSurface& result, std::string& error)
{
    if (s_View != nullptr)
    {
        error = "the window and its surface exist already";
        return false;
    }
    if (options.requestedAPI < 0 || options.requestedAPI > 2)
    {
        error = "OpenGL ES API " + std::to_string(options.requestedAPI) + " is none of 0 (2.0, else 1.1), 1 or 2";
        return false;
    }
    Host::GLSurfaceConfig config;
    config.kind = options.kind;
    config.width = options.screenWidth;
    config.height = options.screenHeight;
    config.windowTitle = options.windowTitle;
    std::unique_ptr<Host::GLSurface> view = Host::GLSurface::Create(config, error);
    if (view == nullptr)
        return false;
    // Copied before the launch image and orientation steps, because GetLaunchImageName and
    // ApplyOrientationToView read s_Options, not the parameter.
    s_Options = options;
    ResetSurfaceExtensions();

    const SurfaceSettings settings = GetSurfaceSettings();
    s_LaunchScreen = LaunchScreen();
    s_LaunchScreen.shown = true;
    if (settings.iosShowActivityIndicatorOnLoading >= 0)
        s_LaunchScreen.activityIndicatorStyle = settings.iosShowActivityIndicatorOnLoading;

    // Once per process: the bundle's entry, else the view controller's orientation, which starts
    // in portrait here.
    if (s_InitialOrientation == 0)
    {
        const int named = InterfaceOrientationFromName(options.interfaceOrientation);
        // A missing or unknown entry gives 0 and so portrait.
        s_InitialOrientation = named != 0 ? named : 1;
    }
    if (ScreenManagerIPhone* screen = GetScreenManagerIPhone())
        screen->SetShellOrientation(s_InitialOrientation);
    s_LaunchScreen.imageName = GetLaunchImageName(s_InitialOrientation);
    // Portrait needs neither step, since the view was created with the portrait bounds.
    if (s_InitialOrientation != 1)
    {
        // The view takes the orientation's bounds here; the screen manager takes the orientation.
        ApplyOrientationToView(*view, s_InitialOrientation);
        ApplyOrientation(s_InitialOrientation);
    }

    // Request 0 gives the order 2, 1 with two tries; request 1 gives one try at 1, and request 2
    // one try at 2. The loop stops at the first context made, and api stays 0 if there was none.
    const int order[2] = {options.requestedAPI == 1 ? 1 : 2, 1};
    const int tries = options.requestedAPI == 0 ? 2 : 1;
    int api = 0;
    std::string reasons;
    for (int i = 0; i < tries && api == 0; ++i)
    {
        std::string reason;
        if (view->CreateContext(order[i], reason))
            api = order[i];
        else
            reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    if (api == 0)
    {
        // Undoes the shown flag set above, so GetLaunchScreen does not report a launch image for a
        // window that is gone.
        s_LaunchScreen = LaunchScreen();
        error = "no OpenGL ES context could be created: " + reasons;
        return false;
    }
    if (!view->MakeCurrent())
    {
        view->DestroyContext();
        s_LaunchScreen = LaunchScreen();
        error = "the OpenGL ES " + std::string(api == 1 ? "1.1" : "2.0") + " context cannot be made current";
        return false;
    }

    s_Surface = GlesSurface();
    s_Surface.use32BitColor = settings.use32BitDisplayBuffer;
    s_Surface.format = s_Surface.use32BitColor ? Host::kGLRGBA8 : Host::kGLRGB565;
    s_Surface.depthFormat = Host::kGLDepthComponent16;
    // The extensions are probed after the first level: the first surface has no multisampling.
    s_Surface.msaaSamples = HasAppleMultisampleExtension() ? GetSurfaceSampleCount(0) : 0;
    // A borrowed pointer: the unique_ptr owns the view now and s_View later, and the hand-over
    // does not change its address.
    s_Surface.layer = view.get();

    CreateSurface(*view, s_Surface);
    // Follows CreateSurface because s_Surface was reset above and has no size of its own before
    // that call.
    view->Viewport(0, 0, static_cast<int>(s_Surface.width), static_cast<int>(s_Surface.height));
    CheckGLError(*view, __FILE__, __LINE__);
    view->ShowWindow();

    s_View = view.release();
    result.window = s_View;
    result.width = static_cast<int>(s_Surface.width);
    result.height = static_cast<int>(s_Surface.height);
    result.api = api;
    return true;
}

void ReleaseWindowAndSurface()
{
    if (s_View == nullptr)
        return;
    // The buffers go first, while the view that the surface's layer points to still exists.
    DestroySurface(s_Surface);
    delete s_View;
    s_View = nullptr;
    s_Surface = GlesSurface();
    s_LaunchScreen = LaunchScreen();
    // Lets the next creation read the bundle's entry again.
    s_InitialOrientation = 0;
    ResetSurfaceExtensions();
}

Host::GLSurface* GetGLView()
{
    return s_View;
}

GlesSurface& GetMainGlesSurface()
{
    return s_Surface;
}

const LaunchScreen& GetLaunchScreen()
{
    return s_LaunchScreen;
}

void RemoveLaunchScreen()
{
    s_LaunchScreen = LaunchScreen();
}

// Gathers the facts and leaves the choice to the overload that takes them. Before the first
// creation s_Options still has its defaults, a height of 480 and no supported orientations.
std::string GetLaunchImageName(int orientation)
{
    LaunchImageFacts facts;
    facts.tablet = IsTablet();
    facts.screenScale = Host::GetScreenScale();
    facts.screenHeight = static_cast<float>(s_Options.screenHeight);
    facts.supportedInterfaceOrientations = s_Options.supportedInterfaceOrientations;
    return GetLaunchImageName(orientation, facts);
}

int GetInitialInterfaceOrientation()
{
    return s_InitialOrientation;
}
