// The shell's window and surface on a headless Mesa context: creation on either API, the
// framebuffers and their formats, the content scale, the initial orientation, multisampling as
// the quality setting changes, screenshots at present, the colour depth switch, the failure
// messages and the context handling.

#include "Classes/GlesSurface.h"

#include <GLES2/gl2.h>
#include <png.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/ScreenManagerIPhone.h"
#include "Classes/ShellState.h"
#include "Classes/WindowAndSurface.h"
#include "Platform/Host/GLSurface.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Misc/Screenshot.h"
#include "support/ConsoleCapture.h"

namespace
{
using Rgba = std::array<uint8_t, 4>;

// Asked of RenderbufferParameter to learn how many samples the driver really allocated. The core
// ES 2.0 header included above declares no name for it.
constexpr GLenum kRenderbufferSamples = 0x8CAB;

// Reads one property back from the driver rather than from the GlesSurface fields. It needs the
// owning context to be current, and it puts the previous binding back, so a test can still check
// which renderbuffer creation left bound after calling it.
GLint RenderbufferParameter(GLuint renderbuffer, GLenum name)
{
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLint value = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    return value;
}

// Returns the renderbuffer attached at the given point, or 0 when the attachment is empty or is a
// texture. The framebuffer binding is restored, as in RenderbufferParameter.
GLint AttachedRenderbuffer(GLuint framebuffer, GLenum attachment)
{
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint type = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // In ES 2.0, asking for the name of an empty attachment is a GL error. It would stay pending
    // and turn up in a later error check, so the name is queried only for a renderbuffer.
    if (type == GL_RENDERBUFFER)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                              &name);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return name;
}

// The window, the surface and the shell flags are global, so the fixture sets them to known values
// before each test and puts them back afterwards. Tests that need a window call Create themselves,
// because many have to change the settings or the screen scale first.
class MainSurface : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shell is given a pointer, not a copy: a test may change m_Settings after Create, and
        // the next present acts on the new values.
        SetSurfaceSettingsForTests(&m_Settings);
        SetRunLoopPrepared(false);
        SetAppInactive(false);
        SetSurfaceRecreating(false);
        Host::SetScreenScale(1.0f);
    }

    void TearDown() override
    {
        // Released first, while the settings are still installed. This also runs when a test
        // created no window or has already released it.
        ReleaseWindowAndSurface();
        EXPECT_EQ(nullptr, GetGLView());
        // The save thread may still be writing a PNG into m_Folder, so it has to finish before the
        // folder is removed below.
        WaitForScreenshotSaveThread();
        // m_Settings dies with the fixture, so the shell must not keep pointing at it.
        SetSurfaceSettingsForTests(nullptr);
        SetRunLoopPrepared(false);
        SetAppInactive(false);
        SetSurfaceRecreating(false);
        Host::SetScreenScale(1.0f);
        // With an error code passed in, a failed removal is ignored instead of throwing out of
        // TearDown.
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    // Fills m_Result and reports a failure together with its error text. The ASSERT macros cannot
    // be used in a function that returns a value, so callers wrap the call in ASSERT_TRUE to stop
    // there.
    bool Create(WindowAndSurfaceOptions options = WindowAndSurfaceOptions())
    {
        std::string error;
        const bool created = CreateWindowAndSurface(options, m_Result, error);
        EXPECT_TRUE(created) << error;
        return created;
    }

    // Dereferences the global view, so it is valid only between a successful creation and the
    // release of the window.
    Host::GLSurface& View() { return *GetGLView(); }
    GlesSurface& Surface() { return GetMainGlesSurface(); }

    // Clears what the device would draw into: the default framebuffer.
    void DrawFrame(float red, float green, float blue)
    {
        // GetDefaultFramebuffer names the multisample framebuffer while multisampling is on and
        // the system framebuffer otherwise, so the same helper draws to the right place in both
        // modes.
        View().BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, static_cast<uint32_t>(GetDefaultFramebuffer()));
        View().Viewport(0, 0, m_Result.width, m_Result.height);
        View().Clear(red, green, blue, 1.0f);
    }

    // Every pixel of the screen as presented: the system framebuffer.
    std::vector<Rgba> ReadScreen()
    {
        const uint32_t bound = View().GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer);
        // Read from the system framebuffer even when multisampling is on: it holds the resolved
        // image, and ReadPixels on a multisample framebuffer is a GL error.
        View().BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, Surface().systemFramebuffer);
        // Four bytes a pixel: 320 x 480 needs 614400 bytes. The cast makes the whole product
        // size_t arithmetic.
        std::vector<uint8_t> bytes(static_cast<size_t>(m_Result.width) * m_Result.height * 4);
        EXPECT_TRUE(View().ReadPixels(0, 0, m_Result.width, m_Result.height, bytes.data()));
        // Put back so that reading the screen does not change where later drawing or presenting
        // goes.
        View().BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, bound);
        std::vector<Rgba> pixels(bytes.size() / 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
        return pixels;
    }

    // Counts the pixels that differ from the colour, so 0 means a uniform frame. An empty vector
    // gives 0 as well.
    static size_t CountOther(const std::vector<Rgba>& pixels, const Rgba& colour)
    {
        size_t count = 0;
        for (const Rgba& pixel : pixels)
            count += pixel != colour;
        return count;
    }

    std::string TemporaryFolder()
    {
        // Created on first use, and later calls in the same test get the same folder. TearDown
        // removes it only if it was created.
        if (m_Folder.empty())
        {
            // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
            // writable array and not a string literal.
            char pattern[] = "/tmp/zentro-surface-XXXXXX";
            EXPECT_NE(nullptr, mkdtemp(pattern));
            m_Folder = pattern;
        }
        return m_Folder;
    }

    SurfaceSettings m_Settings;
    WindowAndSurface m_Result;
    std::string m_Folder;
};

// The API asked for, the API expected in the result, and the start of the version string the
// context should report. A request of 0 is expected to give API 2.
struct ApiCase
{
    int requested;
    int api;
    const char* versionPrefix;
};

class MainSurfaceApi : public MainSurface, public testing::WithParamInterface<ApiCase>
{
};

// The colour components are multiples of 51/255, which an 8-bit channel stores exactly, so the
// frame can be compared without a tolerance. That is why the 32-bit buffer is chosen first.
TEST_P(MainSurfaceApi, BuildsTheScreenFramebufferAndPresentsAClearedFrame)
{
    m_Settings.use32BitDisplayBuffer = true;
    WindowAndSurfaceOptions options;
    options.requestedAPI = GetParam().requested;
    ASSERT_TRUE(Create(options));
    EXPECT_EQ(GetParam().api, m_Result.api);
    EXPECT_EQ(&View(), m_Result.window);
    EXPECT_TRUE(View().IsCurrent());
    // rfind with position 0 can match only at the very start, so a result of 0 means the version
    // string begins with the prefix.
    EXPECT_EQ(0u, View().GetVersionString().rfind(GetParam().versionPrefix, 0)) << View().GetVersionString();
    EXPECT_EQ(320, m_Result.width);
    EXPECT_EQ(480, m_Result.height);
    EXPECT_EQ(320.0f, Surface().width);
    EXPECT_EQ(480.0f, Surface().height);

    EXPECT_NE(0u, Surface().systemFramebuffer);
    EXPECT_NE(0u, Surface().systemColorRenderbuffer);
    EXPECT_NE(0u, Surface().depthRenderbuffer);
    EXPECT_EQ(0, Surface().msaaSamples);
    EXPECT_EQ(static_cast<int32_t>(Surface().systemFramebuffer), GetDefaultFramebuffer());
    EXPECT_EQ(Host::kGLFramebufferComplete, View().CheckFramebufferStatus(Host::GLFramebufferTarget::kFramebuffer));

    // Captured from here on, so a message printed by the draw or the present fails the test.
    ConsoleCapture console;
    DrawFrame(51 / 255.0f, 102 / 255.0f, 204 / 255.0f);
    PresentSurface(Surface());
    EXPECT_EQ("", console.Take());
    EXPECT_TRUE(View().IsCurrent());
    EXPECT_EQ(0u, CountOther(ReadScreen(), Rgba{51, 102, 204, 255}));
}

// A request for version 2 may be answered with a later compatible version, hence the ES 3 prefix
// for API 2. The names come out as Requested0, Requested2 and Requested1.
INSTANTIATE_TEST_SUITE_P(APIs, MainSurfaceApi,
                         testing::Values(ApiCase{0, 2, "OpenGL ES 3"}, ApiCase{2, 2, "OpenGL ES 3"},
                                         ApiCase{1, 1, "OpenGL ES-CM 1.1"}),
                         [](const testing::TestParamInfo<ApiCase>& info) {
                             return "Requested" + std::to_string(info.param.requested);
                         });

// Starts from the default settings, which give 16-bit colour and depth, then switches to 32-bit
// colour on the live surface. The buffers are checked through the driver as well as through the
// surface's fields.
TEST_F(MainSurface, BuffersHaveTheFormatsAndSizesOfTheSettings)
{
    ASSERT_TRUE(Create());
    EXPECT_FALSE(Surface().use32BitColor);
    EXPECT_EQ(Host::kGLRGB565, Surface().format);
    EXPECT_EQ(Host::kGLDepthComponent16, Surface().depthFormat);
    EXPECT_EQ(static_cast<GLint>(GL_RGB565), RenderbufferParameter(Surface().systemColorRenderbuffer,
                                                                   GL_RENDERBUFFER_INTERNAL_FORMAT));
    EXPECT_EQ(static_cast<GLint>(GL_DEPTH_COMPONENT16),
              RenderbufferParameter(Surface().depthRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT));
    EXPECT_EQ(480, RenderbufferParameter(Surface().depthRenderbuffer, GL_RENDERBUFFER_HEIGHT));
    EXPECT_EQ(static_cast<GLint>(Surface().systemColorRenderbuffer),
              AttachedRenderbuffer(Surface().systemFramebuffer, GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(static_cast<GLint>(Surface().depthRenderbuffer),
              AttachedRenderbuffer(Surface().systemFramebuffer, GL_DEPTH_ATTACHMENT));
    // Creation leaves the colour renderbuffer bound.
    EXPECT_EQ(Surface().systemColorRenderbuffer, View().GetRenderbufferBinding());

    // The colour depth setting is taken over after the next present.
    m_Settings.use32BitDisplayBuffer = true;
    // This frame still goes into the 16-bit buffers. The present that shows it then replaces them,
    // which the checks below look for.
    DrawFrame(1.0f, 0.0f, 0.0f);
    PresentSurface(Surface());
    EXPECT_TRUE(Surface().use32BitColor);
    EXPECT_EQ(Host::kGLRGBA8, Surface().format);
    // Written as a number because the ES 2.0 header has no name for this sized format.
    EXPECT_EQ(static_cast<GLint>(0x8058 /* GL_RGBA8 */),
              RenderbufferParameter(Surface().systemColorRenderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT));
    EXPECT_EQ(static_cast<int32_t>(Surface().systemFramebuffer), GetDefaultFramebuffer());
    // CheckFramebufferStatus looks at whatever is bound, so the rebuilt framebuffer is bound
    // explicitly first.
    View().BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, Surface().systemFramebuffer);
    EXPECT_EQ(Host::kGLFramebufferComplete, View().CheckFramebufferStatus(Host::GLFramebufferTarget::kFramebuffer));
    // Red 51 tells the two depths apart: five bits would store 51/255 as 6 of 31, which reads back
    // as 49, while eight bits return 51.
    DrawFrame(51 / 255.0f, 1.0f, 0.0f);
    PresentSurface(Surface());
    EXPECT_EQ(0u, CountOther(ReadScreen(), Rgba{51, 255, 0, 255}));
}

// The two inputs, followed by the expected size in pixels and the expected content scale. The view
// itself measures 320 x 480 points in each case.
struct ScaleCase
{
    int targetResolution;
    float screenScale;
    int width, height;
    float touchScale;
};

class MainSurfaceScale : public MainSurface, public testing::WithParamInterface<ScaleCase>
{
};

// The pixel size is the size in points times the content scale: 320 x 480 at scale 2 gives 640 x
// 960. The scale is set before Create because the buffers are sized during creation.
TEST_P(MainSurfaceScale, ContentScaleFollowsTheTargetResolution)
{
    m_Settings.targetResolution = GetParam().targetResolution;
    Host::SetScreenScale(GetParam().screenScale);
    ASSERT_TRUE(Create());
    EXPECT_EQ(GetParam().width, m_Result.width);
    EXPECT_EQ(GetParam().height, m_Result.height);
    EXPECT_EQ(GetParam().touchScale, GetSurfaceContentScale());
    EXPECT_EQ(GetParam().width, RenderbufferParameter(Surface().systemColorRenderbuffer, GL_RENDERBUFFER_WIDTH));
    EXPECT_EQ(GetParam().height, RenderbufferParameter(Surface().depthRenderbuffer, GL_RENDERBUFFER_HEIGHT));
    // The view keeps its bounds in points.
    EXPECT_EQ(320, View().GetViewWidth());
}

// Target resolution 1 keeps the scale at 1 on a 2x screen, giving 320 x 480, while 0 and 2 take
// the full 2x. On a 1x screen, 0 gives scale 1.
INSTANTIATE_TEST_SUITE_P(Resolutions, MainSurfaceScale,
                         testing::Values(ScaleCase{0, 2.0f, 640, 960, 2.0f}, ScaleCase{2, 2.0f, 640, 960, 2.0f},
                                         ScaleCase{1, 2.0f, 320, 480, 1.0f}, ScaleCase{0, 1.0f, 320, 480, 1.0f}));

// A landscape entry has to reach the screen manager, the initial orientation, the view bounds and
// the drawable size alike. Here both orientation getters give 3, and 320 x 480 becomes 480 x 320.
TEST_F(MainSurface, LandscapeBundleOrientationTurnsTheView)
{
    // The screen manager keeps its preferences in the home folder.
    Host::SetHomeFolder(TemporaryFolder());
    Host::UserDefaults::ResetForTests();
    CreateScreenManager();
    WindowAndSurfaceOptions options;
    options.interfaceOrientation = "UIInterfaceOrientationLandscapeRight";
    m_Settings.iosShowActivityIndicatorOnLoading = 1;
    // The result is kept and asserted only after the screen manager and the home folder are put
    // back, because a failing ASSERT returns at once and would leave them set for the next test.
    const bool created = Create(options);
    ASSERT_NE(nullptr, GetScreenManagerIPhone());
    EXPECT_EQ(3, GetScreenManagerIPhone()->GetShellOrientation());
    EXPECT_EQ(3, GetScreenManagerIPhone()->GetScreenOrientation());
    ReleaseScreenManager();
    Host::UserDefaults::ResetForTests();
    Host::SetHomeFolder("");
    ASSERT_TRUE(created);
    EXPECT_EQ(3, GetInitialInterfaceOrientation());
    EXPECT_EQ(480, m_Result.width);
    EXPECT_EQ(320, m_Result.height);
    EXPECT_EQ(480, View().GetViewWidth());
    EXPECT_TRUE(GetLaunchScreen().shown);
    EXPECT_EQ("Default", GetLaunchScreen().imageName);
    // The launch screen takes over the style from the settings, here 1. When no indicator is
    // shown, or after removal, the value is -1.
    EXPECT_EQ(1, GetLaunchScreen().activityIndicatorStyle);
    RemoveLaunchScreen();
    EXPECT_FALSE(GetLaunchScreen().shown);
    EXPECT_EQ(-1, GetLaunchScreen().activityIndicatorStyle);
}

// With no orientation given, the result is 1 and the bounds are not swapped. A 320 x 568 screen at
// scale 2 gives 640 x 1136 pixels, and both the height and the scale appear in the image name.
TEST_F(MainSurface, PortraitWithoutABundleEntryAndATallScreen)
{
    WindowAndSurfaceOptions options;
    options.screenWidth = 320;
    options.screenHeight = 568;
    Host::SetScreenScale(2.0f);
    ASSERT_TRUE(Create(options));
    EXPECT_EQ(1, GetInitialInterfaceOrientation());
    EXPECT_EQ(640, m_Result.width);
    EXPECT_EQ(1136, m_Result.height);
    EXPECT_EQ("Default-568h@2x", GetLaunchScreen().imageName);
    EXPECT_EQ(-1, GetLaunchScreen().activityIndicatorStyle);
}

// Walks one surface through off, 4 samples, 2 samples and off again. Each change of the setting
// takes effect in a later PresentSurface, not when the field is written.
TEST_F(MainSurface, MultisamplingFollowsTheQualityLevelAfterTheFirstLevel)
{
    m_Settings.use32BitDisplayBuffer = true;
    m_Settings.antiAliasing = 8;
    ASSERT_TRUE(Create());

    // The first frames, before the first level: no multisampling, whatever the quality says.
    DrawFrame(1.0f, 0.0f, 0.0f);
    PresentSurface(Surface());
    EXPECT_EQ(0, Surface().msaaSamples);
    EXPECT_EQ(0u, Surface().msaaFramebuffer);

    // Multisampling needs both steps before the present: the run loop marked as prepared and the
    // extensions probed with the context current.
    SetRunLoopPrepared(true);
    ProbeSurfaceExtensions(View());
    EXPECT_TRUE(HasAppleMultisampleExtension());
    EXPECT_TRUE(HasDiscardFramebufferExtension());
    PresentSurface(Surface());
    // The setting asks for 8 but the surface ends up with 4, so msaaSamples holds the count in use
    // and not the one requested.
    EXPECT_EQ(4, Surface().msaaSamples);
    ASSERT_NE(0u, Surface().msaaFramebuffer);
    EXPECT_EQ(static_cast<int32_t>(Surface().msaaFramebuffer), GetDefaultFramebuffer());
    EXPECT_EQ(Surface().msaaFramebuffer, View().GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer));
    EXPECT_EQ(4, RenderbufferParameter(Surface().msaaColorRenderbuffer, kRenderbufferSamples));
    EXPECT_EQ(4, RenderbufferParameter(Surface().msaaDepthRenderbuffer, kRenderbufferSamples));
    // The multisample framebuffer has its own depth buffer, so the single-sample one is released
    // while multisampling is on.
    EXPECT_EQ(0u, Surface().depthRenderbuffer);

    // Drawn into the multisample framebuffer, resolved into the screen by the present, and the
    // screenshot taken at the present sees the resolved frame.
    const std::string path = TemporaryFolder() + "/resolved.png";
    // This only queues the request. The next present takes the picture and clears the pending
    // state, and the file is then written on another thread.
    CaptureScreenshotToPath(path, 0);
    ConsoleCapture console;
    DrawFrame(0.0f, 1.0f, 51 / 255.0f);
    PresentSurface(Surface());
    EXPECT_EQ("", console.Take());
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_EQ(0u, CountOther(ReadScreen(), Rgba{0, 255, 51, 255}));
    // Without this wait the file might be missing or half written when libpng opens it.
    WaitForScreenshotSaveThread();
    png_image image{};
    // libpng's simplified API wants the structure zeroed and the version set before the first
    // call. The output format is chosen between begin and finish, and the buffer size follows from
    // it: 320 x 480 x 3 bytes for RGB.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(320u, image.width);
    EXPECT_EQ(480u, image.height);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 51}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 3));

    // Changing from one non-zero count to another has to rebuild the multisample buffers, not just
    // switch them on or off.
    m_Settings.antiAliasing = 2;
    PresentSurface(Surface());
    EXPECT_EQ(2, Surface().msaaSamples);
    // Storage for at least the samples asked for: llvmpipe rounds 2 up to its 4.
    EXPECT_GE(RenderbufferParameter(Surface().msaaColorRenderbuffer, kRenderbufferSamples), 2);
    EXPECT_EQ(static_cast<int32_t>(Surface().msaaFramebuffer), GetDefaultFramebuffer());

    // Going back to 0 releases the multisample objects, brings back the plain depth buffer and
    // makes the system framebuffer the default again. The white frame then shows that drawing
    // still reaches the screen.
    m_Settings.antiAliasing = 0;
    PresentSurface(Surface());
    EXPECT_EQ(0, Surface().msaaSamples);
    EXPECT_EQ(0u, Surface().msaaFramebuffer);
    EXPECT_EQ(0u, Surface().msaaColorRenderbuffer);
    EXPECT_NE(0u, Surface().depthRenderbuffer);
    EXPECT_EQ(static_cast<int32_t>(Surface().systemFramebuffer), GetDefaultFramebuffer());
    DrawFrame(1.0f, 1.0f, 1.0f);
    PresentSurface(Surface());
    EXPECT_EQ(0u, CountOther(ReadScreen(), Rgba{255, 255, 255, 255}));
}

// The setting asks for 4 samples and the run loop is prepared, yet the multisample extension is
// not reported on an ES 1.1 context, so presenting stays single-sampled and prints nothing.
TEST_F(MainSurface, OpenGLES11NeverMultisamples)
{
    WindowAndSurfaceOptions options;
    options.requestedAPI = 1;
    m_Settings.antiAliasing = 4;
    ASSERT_TRUE(Create(options));
    SetRunLoopPrepared(true);
    ProbeSurfaceExtensions(View());
    EXPECT_FALSE(HasAppleMultisampleExtension());
    EXPECT_TRUE(HasDiscardFramebufferExtension());
    ConsoleCapture console;
    DrawFrame(0.0f, 0.0f, 1.0f);
    PresentSurface(Surface());
    PresentSurface(Surface());
    EXPECT_EQ("", console.Take());
    EXPECT_EQ(0, Surface().msaaSamples);
    EXPECT_EQ(0u, CountOther(ReadScreen(), Rgba{0, 0, 255, 255}));
}

TEST_F(MainSurface, ResolvesTheMultisampledScreenIntoAnotherTarget)
{
    m_Settings.use32BitDisplayBuffer = true;
    m_Settings.antiAliasing = 4;
    ASSERT_TRUE(Create());
    // No multisample framebuffer exists before the first prepared present, so no target can be
    // resolved to, whatever its name.
    EXPECT_FALSE(CanResolveMultisampleTo(Surface(), 12345));
    SetRunLoopPrepared(true);
    ProbeSurfaceExtensions(View());
    PresentSurface(Surface());
    ASSERT_EQ(4, Surface().msaaSamples);

    // The surface's own two framebuffers are refused as targets, and the resolve call refuses them
    // as well by returning false.
    EXPECT_FALSE(CanResolveMultisampleTo(Surface(), Surface().systemFramebuffer));
    EXPECT_FALSE(CanResolveMultisampleTo(Surface(), Surface().msaaFramebuffer));
    EXPECT_FALSE(ResolveMultisampleToTarget(Surface(), Surface().systemFramebuffer, 0, 0, 0, 0));

    GLuint texture = 0, target = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 320, 480, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Only the name is generated here. The test never attaches the texture itself;
    // ResolveMultisampleToTarget does that when it is given both names.
    glGenFramebuffers(1, &target);
    EXPECT_TRUE(CanResolveMultisampleTo(Surface(), target));

    DrawFrame(1.0f, 0.0f, 1.0f);
    // Remembered because the resolve has to bind other framebuffers, and the caller's binding must
    // be the same afterwards.
    const uint32_t boundBefore = View().GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer);
    ConsoleCapture console;
    EXPECT_TRUE(ResolveMultisampleToTarget(Surface(), target, texture, 0, 0, 0));
    EXPECT_EQ("", console.Take());
    EXPECT_EQ(boundBefore, View().GetFramebufferBinding(Host::GLFramebufferTarget::kFramebuffer));

    glBindFramebuffer(GL_FRAMEBUFFER, target);
    uint8_t pixel[4] = {};
    glReadPixels(100, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ((Rgba{255, 0, 255, 255}), (Rgba{pixel[0], pixel[1], pixel[2], pixel[3]}));
    glDeleteFramebuffers(1, &target);
    glDeleteTextures(1, &texture);
}

// PNG rows run from the top and GL rows from the bottom, so file row r has to come from GL row 479
// - r. Two halves of different colour make a missing flip visible.
TEST_F(MainSurface, ScreenshotAtPresentIsTheRightWayUp)
{
    m_Settings.use32BitDisplayBuffer = true;
    ASSERT_TRUE(Create());
    // The top half red, the bottom half blue (GL counts rows from the bottom).
    DrawFrame(0.0f, 0.0f, 1.0f);
    // Clear respects the scissor box, so the second clear touches only GL rows 240 to 479, the top
    // half. The test is switched off again before the present so that it cannot clip anything
    // there.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 240, 320, 240);
    View().Clear(1.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);

    const std::string path = TemporaryFolder() + "/halves.png";
    CaptureScreenshotToPath(path, 0);
    PresentSurface(Surface());
    WaitForScreenshotSaveThread();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(320u, image.width);
    ASSERT_EQ(480u, image.height);
    // Byte offset of a pixel in the tightly packed RGB rows: at(319, 239) starts at (239 x 320 +
    // 319) x 3 = 230397, the last red pixel, and at(0, 240) at 230400, the first blue one.
    auto at = [&](int x, int fileRow) {
        const size_t i = (static_cast<size_t>(fileRow) * 320 + x) * 3;
        return std::vector<uint8_t>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0}), at(0, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0}), at(319, 239));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), at(0, 240));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255}), at(319, 479));
}

// The pending screenshot serves as the probe: a present that returns early leaves the request
// waiting, and the first one that runs after both flags are cleared takes it.
TEST_F(MainSurface, NothingIsPresentedWhileRecreatingOrInactive)
{
    ASSERT_TRUE(Create());
    const std::string path = TemporaryFolder() + "/later.png";
    CaptureScreenshotToPath(path, 0);

    SetSurfaceRecreating(true);
    PresentSurface(Surface());
    EXPECT_TRUE(IsScreenshotPending());
    SetSurfaceRecreating(false);

    SetAppInactive(true);
    PresentSurface(Surface());
    EXPECT_TRUE(IsScreenshotPending());
    SetAppInactive(false);

    PresentSurface(Surface());
    EXPECT_FALSE(IsScreenshotPending());
    WaitForScreenshotSaveThread();
    EXPECT_TRUE(std::filesystem::exists(path));
}

// PresentSurface and DestroySurface work on the surface's own context even when another one is
// current, and hand the other back afterwards. Destroying also zeroes the object names and the
// default framebuffer.
TEST_F(MainSurface, PresentAndDestroyRestoreTheContextThatWasCurrent)
{
    ASSERT_TRUE(Create());
    Host::GLSurfaceConfig config;
    std::string error;
    std::unique_ptr<Host::GLSurface> other = Host::GLSurface::Create(config, error);
    ASSERT_NE(nullptr, other) << error;
    ASSERT_TRUE(other->CreateContext(2, error)) << error;
    ASSERT_TRUE(other->MakeCurrent());

    ConsoleCapture console;
    PresentSurface(Surface());
    EXPECT_TRUE(other->IsCurrent());
    EXPECT_FALSE(View().IsCurrent());

    DestroySurface(Surface());
    EXPECT_TRUE(other->IsCurrent());
    EXPECT_EQ("", console.Take());
    EXPECT_EQ(0u, Surface().systemFramebuffer);
    EXPECT_EQ(0u, Surface().systemColorRenderbuffer);
    EXPECT_EQ(0u, Surface().depthRenderbuffer);
    EXPECT_EQ(0, GetDefaultFramebuffer());

    // Recreated, as after an orientation turn, at the view's new bounds.
    ASSERT_TRUE(View().SetViewBounds(480, 320));
    // Needed because the other context is still current after DestroySurface, and both
    // CreateSurface and the raw GL query below must run on the view's context.
    View().MakeCurrent();
    CreateSurface(View(), Surface());
    EXPECT_EQ(480.0f, Surface().width);
    EXPECT_EQ(320.0f, Surface().height);
    EXPECT_NE(0u, Surface().systemColorRenderbuffer);
    EXPECT_EQ(480, RenderbufferParameter(Surface().systemColorRenderbuffer, GL_RENDERBUFFER_WIDTH));
    other->RestoreContext(Host::GLCurrentContext());
}

// A width of 20000 is more than the driver accepts for a renderbuffer. Creating the window still
// succeeds, but the surface has no buffers, and a present on it reports a failure instead of
// crashing.
TEST_F(MainSurface, StorageFailureLeavesNoColourBufferAndPrintsTheMessages)
{
    WindowAndSurfaceOptions options;
    options.screenWidth = 20000;
    options.screenHeight = 8;
    // Started before Create because the allocation message is printed during creation.
    ConsoleCapture console;
    ASSERT_TRUE(Create(options));
    EXPECT_EQ(0u, Surface().systemColorRenderbuffer);
    EXPECT_EQ(0u, Surface().systemFramebuffer);
    EXPECT_EQ(0u, Surface().depthRenderbuffer);
    EXPECT_EQ(0, GetDefaultFramebuffer());
    PresentSurface(Surface());
    const std::string printed = console.Take();
    EXPECT_NE(std::string::npos, printed.find("FAILED allocating render buffer storage from gles context\n"))
        << printed;
    EXPECT_NE(std::string::npos, printed.find("failed to present renderbuffer (Classes/GlesSurface.cpp:")) << printed;
    // The failed allocation is reported through its own message, so the general GL error check
    // must find nothing left over.
    EXPECT_EQ(std::string::npos, printed.find("OpenGLES error")) << printed;

    // The next attempt, at bounds the driver accepts, gets its buffers.
    ASSERT_TRUE(View().SetViewBounds(16, 8));
    // The window and its context outlived the failure, so the same surface can simply be created
    // again.
    CreateSurface(View(), Surface());
    EXPECT_NE(0u, Surface().systemColorRenderbuffer);
    EXPECT_EQ(static_cast<int32_t>(Surface().systemFramebuffer), GetDefaultFramebuffer());
}

// The first check finds no error and prints nothing. The invalid glEnable raises 0x0500, which the
// second check prints and clears, so the third is silent and exactly one line remains.
TEST_F(MainSurface, GLErrorsArePrintedWithFileAndLine)
{
    ASSERT_TRUE(Create());
    ConsoleCapture console;
    CheckGLError(View(), "Classes/Somewhere.mm", 77);
    glEnable(0x7777);
    CheckGLError(View(), "Classes/Somewhere.mm", 78);
    CheckGLError(View(), "Classes/Somewhere.mm", 79);
    EXPECT_EQ("OpenGLES error 0x0500 in Classes/Somewhere.mm:78\n", console.Take());
}

TEST_F(MainSurface, RefusesASecondWindowAndUnknownAPIs)
{
    WindowAndSurfaceOptions options;
    // An unknown API is refused with its number in the message, and no view is left behind, so the
    // creation that follows can succeed.
    options.requestedAPI = 3;
    std::string error;
    EXPECT_FALSE(CreateWindowAndSurface(options, m_Result, error));
    EXPECT_NE(std::string::npos, error.find("API 3")) << error;
    EXPECT_EQ(nullptr, GetGLView());

    ASSERT_TRUE(Create());
    error.clear();
    EXPECT_FALSE(CreateWindowAndSurface(WindowAndSurfaceOptions(), m_Result, error));
    EXPECT_NE(std::string::npos, error.find("exist already")) << error;

    // The options still hold API 3 and a window still exists. Both are reset so that the zero
    // width is the one remaining reason to refuse; the untouched default height gives the 480 in
    // the message.
    options = WindowAndSurfaceOptions();
    options.screenWidth = 0;
    ReleaseWindowAndSurface();
    EXPECT_FALSE(CreateWindowAndSurface(options, m_Result, error));
    EXPECT_NE(std::string::npos, error.find("0 x 480")) << error;
}

// A surface already tied to one view's layer must not get buffers from another view. The refusal
// prints the violated condition and leaves the colour renderbuffer at 0.
TEST_F(MainSurface, CreateSurfaceRefusesAnotherViewsSurface)
{
    ASSERT_TRUE(Create());
    Host::GLSurfaceConfig config;
    std::string error;
    std::unique_ptr<Host::GLSurface> other = Host::GLSurface::Create(config, error);
    ASSERT_NE(nullptr, other) << error;
    GlesSurface foreign;
    foreign.layer = &View();
    ConsoleCapture console;
    CreateSurface(*other, foreign);
    EXPECT_NE(std::string::npos, console.Take().find("eaglLayer == [view layer]"));
    EXPECT_EQ(0u, foreign.systemColorRenderbuffer);
}
}
