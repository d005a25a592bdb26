// The headless GL surface on Mesa: ES 1.1 and ES 2.0 contexts, the layer's renderbuffer storage,
// presenting, reading back, resizing, multisampling and the refusals.

#include "Platform/Host/GLSurface.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Host/GLSurfaceTestSupport.h"

namespace
{
// Builds a headless surface that has no context yet, so a test can look at the state before
// CreateContext or choose the API itself. EXPECT records a null result together with the reason
// Create gave, but it does not stop the caller, so the tests check the pointer before they use it.
std::unique_ptr<Host::GLSurface> MakeHeadless(int width, int height)
{
    Host::GLSurfaceConfig config;
    config.kind = Host::GLSurfaceKind::kHeadless;
    config.width = width;
    config.height = height;
    std::string error;
    std::unique_ptr<Host::GLSurface> surface = Host::GLSurface::Create(config, error);
    EXPECT_NE(nullptr, surface) << error;
    return surface;
}

// A headless surface with a current context of the API.
std::unique_ptr<Host::GLSurface> MakeCurrentHeadless(int api, int width, int height)
{
    std::unique_ptr<Host::GLSurface> surface = MakeHeadless(width, height);
    if (surface == nullptr)
        return nullptr;
    std::string error;
    // Only EXPECT fits here: the ASSERT macros leave a function with a plain return, which a
    // function with a result cannot do. A surface whose context failed is still handed back, with
    // the failure already recorded.
    EXPECT_TRUE(surface->CreateContext(api, error)) << error;
    EXPECT_TRUE(surface->MakeCurrent());
    return surface;
}

// One row of the parameterised suite: the number given to CreateContext, and the text that the
// version string of the resulting context must start with.
struct ContextCase
{
    int api;
    const char* versionPrefix;
};

// Carries nothing but the parameter. Each TEST_P body builds its own surface, so no GL state
// passes from one test to the next.
class HeadlessContext : public testing::TestWithParam<ContextCase>
{
};

TEST_P(HeadlessContext, ReportsTheAPIsVersionText)
{
    const ContextCase& row = GetParam();
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(row.api, 32, 16);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(row.api, surface->GetContextAPI());
    EXPECT_TRUE(surface->IsCurrent());
    const std::string version = surface->GetVersionString();
    // Searching backwards from position 0 can match only at index 0, which makes this a prefix
    // test: 0 when the text starts with the prefix, npos otherwise.
    EXPECT_EQ(0u, version.rfind(row.versionPrefix, 0)) << version;
}

TEST_P(HeadlessContext, ClearsPresentsAndReadsBackTheColourExactly)
{
    const ContextCase& row = GetParam();
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(row.api, 24, 40);
    ASSERT_NE(nullptr, surface);
    // The format must be set before MakeLayerFramebuffer allocates the storage. A layer with no
    // format set gives RGB565, whose 5 and 6 bit channels cannot hold this colour: red 51 would
    // become step 6 of 31 and read back as 49.
    surface->SetDrawableColorFormat(Host::kGLRGBA8);
    const LayerFramebuffer target = MakeLayerFramebuffer(*surface);
    surface->Viewport(0, 0, 24, 40);
    // Each component is a whole number of 255ths, so an 8 bit channel stores it without rounding
    // and the comparison below needs no tolerance.
    surface->Clear(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
    // Presenting works on the renderbuffer that is bound at that moment, so the test binds the
    // layer's own one explicitly.
    surface->BindRenderbuffer(target.colorRenderbuffer);
    EXPECT_TRUE(surface->PresentRenderbuffer());

    // The presented frame stays in the framebuffer: every pixel, corners included.
    const std::vector<Rgba> pixels = ReadRect(*surface, 0, 0, 24, 40);
    // ReadRect returns one entry per pixel, 24 x 40 = 960 here, so a count of zero means that all
    // of them match.
    EXPECT_EQ(0u, CountOther(pixels, Rgba{51, 102, 204, 255}));
    EXPECT_EQ(0u, surface->GetError());
}

TEST_P(HeadlessContext, RGB565StorageKeepsFullChannels)
{
    const ContextCase& row = GetParam();
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(row.api, 8, 8);
    ASSERT_NE(nullptr, surface);
    surface->SetDrawableColorFormat(Host::kGLRGB565);
    MakeLayerFramebuffer(*surface);
    // The colour uses only empty and full channels, which survive the 565 layout exactly: 31 of 31
    // expands to 255 and 0 of 63 to 0. The format has no alpha, and GL reads a missing alpha as 1,
    // hence 255.
    surface->Clear(1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(0u, CountOther(ReadRect(*surface, 0, 0, 8, 8), Rgba{255, 0, 255, 255}));
}

TEST_P(HeadlessContext, StorageFollowsTheViewBoundsAndTheContentScale)
{
    const ContextCase& row = GetParam();
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(row.api, 30, 20);
    ASSERT_NE(nullptr, surface);
    surface->SetDrawableColorFormat(Host::kGLRGBA8);
    MakeLayerFramebuffer(*surface);
    surface->Clear(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(0u, CountOther(ReadRect(*surface, 0, 0, 30, 20), Rgba{0, 255, 0, 255}));

    // An orientation turn: new bounds, doubled scale, new storage for the same renderbuffer.
    ASSERT_TRUE(surface->SetViewBounds(20, 30));
    // The layer's pixel size is the view bounds times the scale: 20 x 2 = 40 wide and 30 x 2 = 60
    // high.
    surface->SetContentScale(2.0f);
    EXPECT_EQ(40, surface->GetLayerPixelWidth());
    EXPECT_EQ(60, surface->GetLayerPixelHeight());
    // The renderbuffer is still bound and still attached from MakeLayerFramebuffer, so new storage
    // is enough and the framebuffer needs no second setup.
    ASSERT_TRUE(surface->RenderbufferStorageFromLayer());
    // The viewport is separate GL state that does not follow the storage, so a new size needs a
    // new viewport too.
    surface->Viewport(0, 0, 40, 60);
    surface->Clear(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(0u, CountOther(ReadRect(*surface, 0, 0, 40, 60), Rgba{0, 0, 255, 255}));
}

// Runs each TEST_P of the suite once per API. A driver may answer a request for ES 2 with a later,
// backward compatible version, which is why the row for API 2 expects a text that starts with ES
// 3.
INSTANTIATE_TEST_SUITE_P(BothAPIs, HeadlessContext,
                         testing::Values(ContextCase{1, "OpenGL ES-CM 1.1"}, ContextCase{2, "OpenGL ES 3"}),
                         [](const testing::TestParamInfo<ContextCase>& info) {
                             // The names become part of the test names, so they must differ from
                             // each other and hold only letters, digits and underscores.
                             return info.param.api == 1 ? std::string("ES11") : std::string("ES20");
                         });

// The odd sizes and the scale of 1.5 give a half pixel on both axes, so a size that was merely
// truncated would show up as 49 x 25.
TEST(HeadlessSurface, ReportsTheRenderbufferSizeTheLayerGave)
{
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(2, 33, 17);
    ASSERT_NE(nullptr, surface);
    surface->SetContentScale(1.5f);
    const LayerFramebuffer target = MakeLayerFramebuffer(*surface);
    surface->BindRenderbuffer(target.colorRenderbuffer);
    GLint width = 0, height = 0, format = 0;
    // These queries read the bound renderbuffer, so they see the storage as GL holds it and not
    // the size that the surface reports.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    // 33 x 1.5 = 49.5 and 17 x 1.5 = 25.5 round away from zero.
    EXPECT_EQ(50, width);
    EXPECT_EQ(26, height);
    // No colour format was set in this test, so this is the format the layer starts with.
    EXPECT_EQ(static_cast<GLint>(Host::kGLRGB565), format);
}

// Goes through the refusals in the order of a surface's life: creation, choice of API, calls
// before a context, a second context, new bounds. A refusal must leave the earlier state as it
// was.
TEST(HeadlessSurface, RefusesBadRequestsWithReasons)
{
    Host::GLSurfaceConfig empty;
    empty.width = 0;
    empty.height = 480;
    std::string error;
    EXPECT_EQ(nullptr, Host::GLSurface::Create(empty, error));
    EXPECT_NE(std::string::npos, error.find("0 x 480")) << error;

    std::unique_ptr<Host::GLSurface> surface = MakeHeadless(16, 16);
    ASSERT_NE(nullptr, surface);
    // Clears the text of the previous refusal, so the search below can only find what this call
    // wrote.
    error.clear();
    EXPECT_FALSE(surface->CreateContext(3, error));
    EXPECT_NE(std::string::npos, error.find("context API 3")) << error;
    // A refused API leaves the surface without a context: the API reads 0 and there is nothing to
    // make current. The calls that follow rely on this state.
    EXPECT_EQ(0, surface->GetContextAPI());
    EXPECT_FALSE(surface->MakeCurrent());

    // Without a context every GL call is a harmless no-op.
    EXPECT_EQ(0u, surface->GenRenderbuffer());
    EXPECT_FALSE(surface->RenderbufferStorageFromLayer());
    EXPECT_FALSE(surface->PresentRenderbuffer());
    EXPECT_EQ(std::string(), surface->GetVersionString());

    // The earlier refusal does not use up the surface, which still accepts a valid API. Once it
    // has a context, a second one is refused even for the other API, and the first one stays.
    ASSERT_TRUE(surface->CreateContext(2, error)) << error;
    error.clear();
    EXPECT_FALSE(surface->CreateContext(1, error));
    EXPECT_NE(std::string::npos, error.find("has a context already")) << error;
    EXPECT_EQ(2, surface->GetContextAPI());

    EXPECT_FALSE(surface->SetViewBounds(0, 10));
    // The refused bounds change nothing, so the width is still the 16 from creation.
    EXPECT_EQ(16, surface->GetViewWidth());
}

// The surface and its context are made even at a width of 20000. The limit shows only when the
// driver is asked for renderbuffer storage of that size.
TEST(HeadlessSurface, StorageTheDriverRefusesFailsWithoutLeavingAnError)
{
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(2, 20000, 4);
    ASSERT_NE(nullptr, surface);
    const uint32_t renderbuffer = surface->GenRenderbuffer();
    surface->BindRenderbuffer(renderbuffer);
    EXPECT_FALSE(surface->RenderbufferStorageFromLayer());
    // The false result is the whole report of the refusal. No GL error stays queued, where a later
    // GetError would blame an unrelated call for it.
    EXPECT_EQ(0u, surface->GetError());
    // No layer storage: presenting that renderbuffer is refused.
    EXPECT_FALSE(surface->PresentRenderbuffer());

    // Not current: refused as well.
    surface->RestoreContext(Host::GLCurrentContext());
    EXPECT_FALSE(surface->IsCurrent());
    // Bounds of 4 x 4 rule out the size as a cause, so the refusal that follows comes from the
    // missing current context.
    surface->SetViewBounds(4, 4);
    EXPECT_FALSE(surface->RenderbufferStorageFromLayer());
}

// Takes presenting through three states: a renderbuffer without layer storage is refused, the
// layer's own is accepted, and the same one is refused again after its storage is detached,
// although it is still bound.
TEST(HeadlessSurface, PresentsOnlyTheLayersRenderbuffer)
{
    std::unique_ptr<Host::GLSurface> surface = MakeCurrentHeadless(2, 8, 8);
    ASSERT_NE(nullptr, surface);
    const LayerFramebuffer target = MakeLayerFramebuffer(*surface);
    const uint32_t other = surface->GenRenderbuffer();
    surface->BindRenderbuffer(other);
    EXPECT_FALSE(surface->PresentRenderbuffer());
    surface->BindRenderbuffer(target.colorRenderbuffer);
    EXPECT_TRUE(surface->PresentRenderbuffer());
    surface->DetachRenderbufferStorageFromLayer();
    EXPECT_FALSE(surface->PresentRenderbuffer());
}

TEST(HeadlessSurface, RestoresWhateverContextWasCurrent)
{
    std::unique_ptr<Host::GLSurface> first = MakeCurrentHeadless(2, 8, 8);
    std::unique_ptr<Host::GLSurface> second = MakeHeadless(8, 8);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    std::string error;
    ASSERT_TRUE(second->CreateContext(1, error)) << error;
    // Creating a context does not make it current.
    EXPECT_TRUE(first->IsCurrent());

    // Asked through the second surface, yet it reports what is current on the thread, which is the
    // first surface's context. Restoring the saved value below proves it.
    const Host::GLCurrentContext saved = second->GetCurrentContext();
    ASSERT_TRUE(second->MakeCurrent());
    EXPECT_FALSE(first->IsCurrent());
    // The first context is ES 2, so an ES 1.1 version text shows that the switch really took
    // place.
    EXPECT_EQ(0u, second->GetVersionString().rfind("OpenGL ES-CM 1.1", 0));
    second->RestoreContext(saved);
    EXPECT_TRUE(first->IsCurrent());

    // Restoring "nothing current" releases the context.
    second->RestoreContext(Host::GLCurrentContext());
    EXPECT_FALSE(first->IsCurrent());
    EXPECT_FALSE(second->IsCurrent());
}

TEST(HeadlessSurface, TheSharedDisplayOutlivesASecondSurface)
{
    // Both surfaces use the one surfaceless display: the last one out terminates it, so the first
    // keeps working after the second is gone.
    std::unique_ptr<Host::GLSurface> first = MakeCurrentHeadless(2, 8, 8);
    ASSERT_NE(nullptr, first);
    {
        std::unique_ptr<Host::GLSurface> second = MakeCurrentHeadless(2, 8, 8);
        ASSERT_NE(nullptr, second);
        EXPECT_FALSE(second->GetVersionString().empty());
        second->DestroyContext();
    }
    // The second surface made its own context current, so the first must be made current again
    // before any GL call reaches it.
    ASSERT_TRUE(first->MakeCurrent());
    EXPECT_EQ(0u, first->GetVersionString().rfind("OpenGL ES ", 0)) << first->GetVersionString();
    const LayerFramebuffer target = MakeLayerFramebuffer(*first);
    first->Clear(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(0u, CountOther(ReadRect(*first, 0, 0, 2, 2), Rgba{0, 255, 0, 255}));
    first->DeleteFramebuffer(target.framebuffer);
    first->DeleteRenderbuffer(target.colorRenderbuffer);
}

TEST(HeadlessSurface, ES2StandsInForTheAppleMultisampleExtension)
{
    std::unique_ptr<Host::GLSurface> es1 = MakeCurrentHeadless(1, 8, 8);
    ASSERT_NE(nullptr, es1);
    EXPECT_FALSE(es1->HasExtension("GL_APPLE_framebuffer_multisample"));
    EXPECT_TRUE(es1->HasExtension("GL_EXT_discard_framebuffer"));
    EXPECT_TRUE(es1->HasExtension("GL_OES_framebuffer_object"));
    // This name is only the beginning of GL_OES_framebuffer_object. A plain substring search
    // through the extension list would accept it, and would accept the empty name below as well.
    EXPECT_FALSE(es1->HasExtension("GL_OES_framebuffer"));
    EXPECT_FALSE(es1->HasExtension(""));

    // Creating this surface also makes its context current in place of the ES 1.1 one, so the raw
    // gl calls further down act on it.
    std::unique_ptr<Host::GLSurface> es2 = MakeCurrentHeadless(2, 16, 12);
    ASSERT_NE(nullptr, es2);
    EXPECT_TRUE(es2->HasExtension("GL_APPLE_framebuffer_multisample"));
    EXPECT_TRUE(es2->HasExtension("GL_EXT_discard_framebuffer"));

    // A 4-sample framebuffer resolved into the layer's framebuffer, scissor test on.
    es2->SetDrawableColorFormat(Host::kGLRGBA8);
    // The target has the same format and size as the multisampled colour buffer, as ES 3 demands
    // for a multisample resolve.
    const LayerFramebuffer resolved = MakeLayerFramebuffer(*es2);
    const uint32_t samples = es2->GenRenderbuffer();
    es2->BindRenderbuffer(samples);
    es2->RenderbufferStorageMultisample(4, Host::kGLRGBA8, 16, 12);
    const uint32_t depth = es2->GenRenderbuffer();
    es2->BindRenderbuffer(depth);
    // Depth has the same sample count as colour; attachments with different counts would make the
    // framebuffer incomplete.
    es2->RenderbufferStorageMultisample(4, Host::kGLDepthComponent16, 16, 12);
    const uint32_t multisampled = es2->GenFramebuffer();
    es2->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, multisampled);
    es2->FramebufferRenderbuffer(Host::GLFramebufferTarget::kFramebuffer, Host::GLAttachment::kColor, samples);
    es2->FramebufferRenderbuffer(Host::GLFramebufferTarget::kFramebuffer, Host::GLAttachment::kDepth, depth);
    ASSERT_EQ(Host::kGLFramebufferComplete, es2->CheckFramebufferStatus(Host::GLFramebufferTarget::kFramebuffer));
    GLint sampleCount = 0;
    es2->BindRenderbuffer(samples);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, 0x8CAB /* GL_RENDERBUFFER_SAMPLES */, &sampleCount);
    EXPECT_EQ(4, sampleCount);
    // Clears before the scissor test is enabled, because a scissor box limits clears too.
    es2->Clear(1.0f, 1.0f, 0.0f, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    // A box of one pixel would cut the resolve down to 1 of 192 pixels if it were applied. The
    // full readback at the end shows that the resolve covers everything, and the check after it
    // that the test is enabled again.
    glScissor(0, 0, 1, 1);

    // Source and target are bound separately here, whereas kFramebuffer sets both bindings at
    // once.
    es2->BindFramebuffer(Host::GLFramebufferTarget::kRead, multisampled);
    es2->BindFramebuffer(Host::GLFramebufferTarget::kDraw, resolved.framebuffer);
    EXPECT_EQ(multisampled, es2->GetFramebufferBinding(Host::GLFramebufferTarget::kRead));
    EXPECT_EQ(resolved.framebuffer, es2->GetFramebufferBinding(Host::GLFramebufferTarget::kDraw));
    es2->ResolveMultisampleFramebuffer(16, 12);
    EXPECT_EQ(GL_TRUE, glIsEnabled(GL_SCISSOR_TEST));
    const Host::GLAttachment discarded[] = {Host::GLAttachment::kColor, Host::GLAttachment::kDepth,
                                            Host::GLAttachment::kStencil};
    // Discarding comes after the resolve, since it leaves the contents undefined. Stencil is
    // listed although none is attached, and that must not raise a GL error.
    es2->DiscardFramebuffer(Host::GLFramebufferTarget::kRead, discarded, 3);
    EXPECT_EQ(0u, es2->GetError());

    // The multisampled framebuffer is still bound for reading, and glReadPixels cannot read from
    // one, so the resolved framebuffer takes its place.
    es2->BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, resolved.framebuffer);
    EXPECT_EQ(0u, CountOther(ReadRect(*es2, 0, 0, 16, 12), Rgba{255, 255, 0, 255}));
}

TEST(HeadlessSurface, DefaultKindFollowsTheDisplayVariables)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // The values are copied because a later setenv or unsetenv may invalidate what getenv
    // returned. The pointers are used afterwards only to tell whether a variable was set.
    const std::string savedDisplay = display != nullptr ? display : "";
    const std::string savedWayland = wayland != nullptr ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(Host::GLSurfaceKind::kHeadless, Host::DefaultGLSurfaceKind());
    // A variable that is set but empty counts as no display.
    setenv("DISPLAY", "", 1);
    EXPECT_EQ(Host::GLSurfaceKind::kHeadless, Host::DefaultGLSurfaceKind());
    setenv("DISPLAY", ":7", 1);
    EXPECT_EQ(Host::GLSurfaceKind::kWindow, Host::DefaultGLSurfaceKind());
    unsetenv("DISPLAY");
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(Host::GLSurfaceKind::kWindow, Host::DefaultGLSurfaceKind());
    unsetenv("WAYLAND_DISPLAY");
    // Both variables are unset at this point, so one that was missing at the start needs no
    // further step.
    if (display != nullptr)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (wayland != nullptr)
        setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}
}
