// The window back end under a virtual X server of the test's own: an SDL2 window with an ES 1.1
// or ES 2.0 context is cleared, presented and read back, both from its framebuffer and from the
// X server's screen image (Xvfb -fbdir keeps the screen in an XWD file). Xvfb that cannot start
// fails the tests.

#include "Platform/Host/GLSurface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Host/GLSurfaceTestSupport.h"
#include "Platform/Host/ScreenFile.h"
#include "Platform/Host/VirtualDisplay.h"

namespace
{
// Runs each test once per API number, with one virtual display for the whole suite. The display
// starts before the first test and stops after the last one.
class WindowSurface : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { s_Display.Start("320x240x24"); }
    static void TearDownTestSuite() { s_Display.Stop(); }
    // A display that did not start leaves its reason in error. A fatal failure in SetUp makes the
    // framework skip the test body, so no test tries to open a window without a server.
    void SetUp() override { ASSERT_TRUE(s_Display.error.empty()) << s_Display.error; }

    // Returns a visible window whose context is already current, or null with the failure
    // recorded. The API comes from the suite's parameter.
    std::unique_ptr<Host::GLSurface> MakeWindow(int width, int height)
    {
        Host::GLSurfaceConfig config;
        config.kind = Host::GLSurfaceKind::kWindow;
        config.width = width;
        config.height = height;
        config.windowTitle = "GL surface test";
        std::string error;
        std::unique_ptr<Host::GLSurface> surface = Host::GLSurface::Create(config, error);
        EXPECT_NE(nullptr, surface) << error;
        // EXPECT carries on after a failure, so without this return the next line would use a null
        // pointer.
        if (surface == nullptr)
            return nullptr;
        EXPECT_TRUE(surface->CreateContext(GetParam(), error)) << error;
        EXPECT_TRUE(surface->MakeCurrent());
        surface->ShowWindow();
        return surface;
    }

    static SuiteDisplay s_Display;
};

// A static data member that is not inline needs this one definition outside the class.
SuiteDisplay WindowSurface::s_Display;

TEST_P(WindowSurface, PresentsTheClearedColourIntoTheWindow)
{
    std::unique_ptr<Host::GLSurface> surface = MakeWindow(64, 48);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(Host::GLSurfaceKind::kWindow, surface->GetKind());
    const std::string version = surface->GetVersionString();
    EXPECT_EQ(0u, version.rfind(GetParam() == 1 ? "OpenGL ES-CM 1.1" : "OpenGL ES 3", 0)) << version;

    surface->SetDrawableColorFormat(Host::kGLRGBA8);
    const LayerFramebuffer target = MakeLayerFramebuffer(*surface);
    surface->Viewport(0, 0, 64, 48);
    surface->Clear(51 / 255.0f, 153 / 255.0f, 204 / 255.0f, 1.0f);
    surface->BindRenderbuffer(target.colorRenderbuffer);
    ASSERT_TRUE(surface->PresentRenderbuffer());
    // The engine's bindings and context are as they were.
    EXPECT_TRUE(surface->IsCurrent());
    EXPECT_EQ(target.framebuffer, surface->GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer));
    EXPECT_EQ(target.colorRenderbuffer, surface->GetRenderbufferBinding());
    EXPECT_EQ(0u, surface->GetError());

    EXPECT_EQ(0u, CountOther(ReadRect(*surface, 0, 0, 64, 48), Rgba{51, 153, 204, 255}));
    // The count must reach 64 x 48 = 3072, the full area of the view, so a frame that was scaled
    // or clipped would not pass. The screen is updated by another process, hence the wait instead
    // of a single look.
    EXPECT_EQ(64 * 48, WaitForScreenPixels(s_Display.display->ScreenFile(), 51, 153, 204, 64 * 48));
}

TEST_P(WindowSurface, ResizedViewPresentsAtItsNewSize)
{
    std::unique_ptr<Host::GLSurface> surface = MakeWindow(40, 30);
    ASSERT_NE(nullptr, surface);
    surface->SetDrawableColorFormat(Host::kGLRGBA8);
    const LayerFramebuffer target = MakeLayerFramebuffer(*surface);
    surface->Clear(1.0f, 0.0f, 0.0f, 1.0f);
    surface->BindRenderbuffer(target.colorRenderbuffer);
    ASSERT_TRUE(surface->PresentRenderbuffer());
    // Waiting until red is really on the screen gives the last check of this test its meaning: it
    // proves there was an old frame to replace.
    EXPECT_EQ(40 * 30, WaitForScreenPixels(s_Display.display->ScreenFile(), 255, 0, 0, 40 * 30));

    // Turned to portrait: the window and the layer take the swapped bounds.
    ASSERT_TRUE(surface->SetViewBounds(30, 40));
    // The renderbuffer is still bound from the first presentation, so it receives the new storage
    // and is also the one presented below.
    ASSERT_TRUE(surface->RenderbufferStorageFromLayer());
    surface->Viewport(0, 0, 30, 40);
    surface->Clear(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(surface->PresentRenderbuffer());
    // Both orientations cover 1200 pixels, so the change of colour is what tells the new frame
    // from the old.
    EXPECT_EQ(30 * 40, WaitForScreenPixels(s_Display.display->ScreenFile(), 0, 255, 0, 30 * 40));
    // No wait is needed, because the new frame has already been seen. Red left anywhere would mean
    // that part of the old window area was not repainted.
    EXPECT_EQ(0, CountScreenPixels(s_Display.display->ScreenFile(), 255, 0, 0));
}

// The parameter is the API number itself, passed to CreateContext unchanged.
INSTANTIATE_TEST_SUITE_P(BothAPIs, WindowSurface, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("ES11") : std::string("ES20");
                         });

TEST(WindowSurfaceWithoutDisplay, FailsWithTheReason)
{
    const char* display = std::getenv("DISPLAY");
    // Copied before the setenv below, which may invalidate the pointer. The pointer itself still
    // tells a missing variable from an empty one.
    const std::string saved = display != nullptr ? display : "";
    setenv("DISPLAY", ":65534", 1);
    // Naming the driver keeps SDL from choosing another one, so the failure to reach the display
    // comes back as SDL's own error.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kWindow;
    std::string error;
    EXPECT_EQ(nullptr, Host::GLSurface::Create(config, error));
    EXPECT_NE(std::string::npos, error.find("SDL_InitSubSystem (video) failed")) << error;
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
}

// Without a reachable display SDL would open its offscreen driver, which shows nothing: the window
// is refused with what is missing, unless SDL_VIDEODRIVER itself asks for that driver.
class SavedVariables
{
public:
    // Stores the values in the order of kNames, which the destructor relies on. A null entry means
    // the variable was unset, which is not the same as set to an empty text.
    SavedVariables()
    {
        for (const char* name : kNames)
        {
            const char* value = std::getenv(name);
            m_Saved.push_back(value != nullptr ? std::make_unique<std::string>(value) : nullptr);
        }
    }
    // Runs however the test body ends, so a failed check cannot leave changed variables behind for
    // later tests.
    ~SavedVariables()
    {
        for (size_t i = 0; i < std::size(kNames); ++i)
            m_Saved[i] != nullptr ? setenv(kNames[i], m_Saved[i]->c_str(), 1) : unsetenv(kNames[i]);
    }
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

private:
    std::vector<std::unique_ptr<std::string>> m_Saved;
};

// Covers both ways to lack a display: no variable names one, or the one that is named cannot be
// opened.
TEST(WindowSurfaceWithoutDisplay, NamesTheMissingDisplayInsteadOfDrawingOffscreen)
{
    struct Case
    {
        const char* display;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "a window needs a display, and none is set: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland)"},
        {":65534", "a window needs a display, and the display that DISPLAY=:65534 names cannot be opened"},
    };
    // Must come before the first unsetenv, or it would save the changed values.
    SavedVariables saved;
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    for (const Case& c : cases)
    {
        // A null display in the row stands for an unset variable, not an empty one.
        c.display != nullptr ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
        Host::GLSurfaceConfig config;
        config.kind = Host::GLSurfaceKind::kWindow;
        std::string error;
        EXPECT_EQ(nullptr, Host::GLSurface::Create(config, error));
        // Position 0 means that the message starts with the expected text. More may follow, and
        // the next check looks for the xvfb-run hint in it.
        EXPECT_EQ(0u, error.find(c.expected)) << error;
        EXPECT_NE(std::string::npos, error.find("xvfb-run")) << error;
    }
}
