/*
 * Builds, presents and tears down the OpenGL ES buffers behind the screen. CreateSurface works out
 * the pixel size and hands over to CreateSurfaceBuffers, which takes colour storage from the layer
 * and then adds depth and multisample buffers. PresentSurface resolves the samples, serves a
 * pending screenshot, shows the colour renderbuffer and afterwards applies changed settings by
 * rebuilding what they affect. File-wide state holds the framebuffer the device should draw to,
 * the extension flags and the content scale, so it is shared by all surfaces.
 * ProbeSurfaceExtensions has to run before multisample resolves or discards take effect.
 */
#include "Classes/GlesSurface.h"

#include <algorithm>
#include <cmath>

#include "Classes/ShellState.h"
#include "Platform/Host/GLSurface.h"
#include "Platform/Host/Host.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Utilities/LogAssert.h"

// Passes the place of the check, so the log names the line that noticed the error. An error from
// an earlier unchecked call also surfaces here, since GL keeps it until it is read.
#define GLES_CHECK(view) CheckGLError(view, __FILE__, __LINE__)

namespace
{
using Host::GLAttachment;
using Host::GLFramebufferTarget;

// The multisample framebuffer while one exists, else the system framebuffer, and 0 once both are
// gone. Creation and destruction below must keep it in step with the GL names.
int32_t s_DefaultFramebuffer = 0;
// Borrowed, not copied: the settings must outlive their use here. Null returns to the real player
// settings.
const SurfaceSettings* s_SettingsForTests = nullptr;
bool s_HasDiscardFramebuffer = false;
bool s_HasAppleMultisample = false;
bool s_SurfaceRecreating = false;
float s_ContentScale = 1.0f;

bool IsMultisampling(const GlesSurface& surface)
{
    // Both parts matter: the sample count is a wish from the settings, and without the extension
    // there is no resolve. A count of 1 means no multisampling.
    return surface.msaaSamples > 1 && s_HasAppleMultisample;
}

int PixelWidth(const GlesSurface& surface)
{
    // CreateSurface stores rounded floats, so the cast drops no fraction.
    return static_cast<int>(surface.width);
}

int PixelHeight(const GlesSurface& surface)
{
    return static_cast<int>(surface.height);
}

SurfacePixelReader s_PixelReader = nullptr;

// The presented frame as a screenshot reads it: the system framebuffer is bound for reading.
class SurfaceFrame : public ScreenshotFrame
{
public:
    explicit SurfaceFrame(GlesSurface& surface) : m_Surface(surface) {}

    void GetScreenRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override
    {
        x = 0;
        y = 0;
        width = PixelWidth(m_Surface);
        height = PixelHeight(m_Surface);
    }

    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) override
    {
        // A reader set through SetSurfacePixelReader replaces the layer's own read. A GL error is
        // logged but does not change the result returned.
        const bool read = s_PixelReader != nullptr ? s_PixelReader(x, y, width, height, rgba)
                                                   : m_Surface.layer->ReadPixels(x, y, width, height, rgba);
        GLES_CHECK(*m_Surface.layer);
        return read;
    }

private:
    GlesSurface& m_Surface;
};
} // namespace

void SetSurfacePixelReader(SurfacePixelReader reader)
{
    s_PixelReader = reader;
}

int32_t GetDefaultFramebuffer()
{
    return s_DefaultFramebuffer;
}

SurfaceSettings GetSurfaceSettings()
{
    // The test settings replace the whole set. Otherwise a missing settings object leaves the
    // SurfaceSettings defaults in its fields.
    if (s_SettingsForTests != nullptr)
        return *s_SettingsForTests;
    SurfaceSettings settings;
    if (PlayerSettings* player = GetPlayerSettingsPtr())
    {
        settings.use32BitDisplayBuffer = player->GetUse32BitDisplayBuffer();
        settings.targetResolution = player->GetTargetResolution();
        settings.iosShowActivityIndicatorOnLoading = player->GetIOSShowActivityIndicatorOnLoading();
    }
    if (QualitySettings* quality = GetQualitySettingsPtr())
        settings.antiAliasing = quality->GetCurrent().antiAliasing;
    return settings;
}

void SetSurfaceSettingsForTests(const SurfaceSettings* settings)
{
    s_SettingsForTests = settings;
}

int32_t GetSurfaceSampleCount(int32_t defaultCount)
{
    // Before the run loop is prepared the quality settings are not consulted and the caller's
    // value is returned unclamped.
    if (!IsRunLoopPrepared())
        return defaultCount;
    // A setting of 8 gives 4 and a negative one gives 0.
    return std::clamp(GetSurfaceSettings().antiAliasing, 0, 4);
}

void ProbeSurfaceExtensions(Host::GLSurface& view)
{
    s_HasDiscardFramebuffer = view.HasExtension("GL_EXT_discard_framebuffer");
    s_HasAppleMultisample = view.HasExtension("GL_APPLE_framebuffer_multisample");
}

bool HasDiscardFramebufferExtension()
{
    return s_HasDiscardFramebuffer;
}

bool HasAppleMultisampleExtension()
{
    return s_HasAppleMultisample;
}

void ResetSurfaceExtensions()
{
    s_HasDiscardFramebuffer = false;
    s_HasAppleMultisample = false;
}

void SetSurfaceRecreating(bool recreating)
{
    s_SurfaceRecreating = recreating;
}

bool IsSurfaceRecreating()
{
    return s_SurfaceRecreating;
}

float GetSurfaceContentScale()
{
    return s_ContentScale;
}

void CheckGLError(Host::GLSurface& view, const char* file, int line)
{
    const uint32_t error = view.GetError();
    if (error != 0)
        console_printf("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
}

void CreateSurface(Host::GLSurface& view, GlesSurface& surface)
{
    if (surface.layer != &view)
    {
        // Buffers taken from another layer would never reach this view: build none.
        ReportLogMessage("eaglLayer == [view layer]", 0, __FILE__, __LINE__, kLogModeAssert, 0, 0);
        return;
    }
    // The view's size is in points; it becomes pixels only if the scale is applied below.
    float width = std::round(static_cast<float>(view.GetViewWidth()));
    float height = std::round(static_cast<float>(view.GetViewHeight()));
    const int32_t targetResolution = GetSurfaceSettings().targetResolution;
    const float screenScale = Host::GetScreenScale();
    // A view of 320 x 480 points at scale 2 becomes 640 x 960 pixels here. The check for a
    // positive scale keeps a missing scale from producing an empty surface. The scale goes to the
    // view before the buffers are made, because their colour storage comes from the layer.
    if ((targetResolution == 0 || targetResolution == 2) && screenScale > 0.0f)
    {
        view.SetContentScale(screenScale);
        width = std::round(width * screenScale);
        height = std::round(height * screenScale);
        s_ContentScale = screenScale;
    }
    else
    {
        // The point size: the layer's storage is not scaled.
        view.SetContentScale(1.0f);
        s_ContentScale = 1.0f;
    }
    // Must be set before the buffers are created: depth and multisample storage take their size
    // from these fields.
    surface.width = width;
    surface.height = height;
    CreateSurfaceBuffers(surface);
    // Building the depth or multisample buffers leaves another renderbuffer bound, so the colour
    // one is bound again.
    view.BindRenderbuffer(surface.systemColorRenderbuffer);
    GLES_CHECK(view);
}

void CreateSurfaceBuffers(GlesSurface& surface)
{
    if (surface.layer == nullptr)
        return;
    Host::GLSurface& view = *surface.layer;
    // Used on the failure path only; after success the bindings are those of the new buffers.
    const uint32_t previousRenderbuffer = view.GetRenderbufferBinding();
    GLES_CHECK(view);
    DestroySurfaceBuffers(surface);

    // Chosen before the storage is taken, since the layer allocates it in this format.
    view.SetDrawableColorFormat(surface.use32BitColor ? Host::kGLRGBA8 : Host::kGLRGB565);
    surface.systemColorRenderbuffer = view.GenRenderbuffer();
    GLES_CHECK(view);
    view.BindRenderbuffer(surface.systemColorRenderbuffer);
    GLES_CHECK(view);
    // On failure the surface is left with both system names at 0, because the old framebuffer was
    // destroyed above. CreateDepthAndMultisampleBuffers recognises that state and builds nothing.
    if (!view.RenderbufferStorageFromLayer())
    {
        view.DeleteRenderbuffer(surface.systemColorRenderbuffer);
        GLES_CHECK(view);
        view.BindRenderbuffer(previousRenderbuffer);
        GLES_CHECK(view);
        surface.systemColorRenderbuffer = 0;
        console_printf("FAILED allocating render buffer storage from gles context\n");
        return;
    }

    surface.systemFramebuffer = view.GenFramebuffer();
    GLES_CHECK(view);
    view.BindFramebuffer(GLFramebufferTarget::kFramebuffer, surface.systemFramebuffer);
    GLES_CHECK(view);
    // Provisional: the call below moves it to the multisample framebuffer when the surface has
    // samples.
    s_DefaultFramebuffer = static_cast<int32_t>(surface.systemFramebuffer);
    view.FramebufferRenderbuffer(GLFramebufferTarget::kFramebuffer, GLAttachment::kColor,
                                 surface.systemColorRenderbuffer);
    GLES_CHECK(view);
    CreateDepthAndMultisampleBuffers(surface);
}

void CreateDepthAndMultisampleBuffers(GlesSurface& surface)
{
    if (surface.layer == nullptr)
        return;
    Host::GLSurface& view = *surface.layer;
    auto bindSystemBuffers = [&]() {
        view.BindRenderbuffer(surface.systemColorRenderbuffer);
        GLES_CHECK(view);
        view.BindFramebuffer(GLFramebufferTarget::kFramebuffer, surface.systemFramebuffer);
        GLES_CHECK(view);
        s_DefaultFramebuffer = static_cast<int32_t>(surface.systemFramebuffer);
    };
    // Moves the bindings off the buffers about to be deleted, as GL resets a binding to 0 when its
    // object is deleted.
    bindSystemBuffers();
    DestroyDepthAndMultisampleBuffers(surface);
    // Without a screen framebuffer (its colour storage failed) there is nothing to attach to.
    if (surface.systemFramebuffer == 0)
        return;
    bindSystemBuffers();

    const int width = PixelWidth(surface);
    const int height = PixelHeight(surface);
    // With 4 samples, colour and depth both live in a separate framebuffer and the system one
    // keeps just its colour, filled by the resolve. With 0 or 1, depth is attached straight to the
    // system framebuffer.
    if (surface.msaaSamples > 1)
    {
        surface.msaaColorRenderbuffer = view.GenRenderbuffer();
        GLES_CHECK(view);
        surface.msaaFramebuffer = view.GenFramebuffer();
        GLES_CHECK(view);
        view.BindFramebuffer(GLFramebufferTarget::kFramebuffer, surface.msaaFramebuffer);
        GLES_CHECK(view);
        // From here the device draws into the samples, not into the buffer that is shown.
        s_DefaultFramebuffer = static_cast<int32_t>(surface.msaaFramebuffer);
        view.BindRenderbuffer(surface.msaaColorRenderbuffer);
        GLES_CHECK(view);
        view.RenderbufferStorageMultisample(surface.msaaSamples, surface.format, width, height);
        GLES_CHECK(view);
        view.FramebufferRenderbuffer(GLFramebufferTarget::kFramebuffer, GLAttachment::kColor,
                                     surface.msaaColorRenderbuffer);
        GLES_CHECK(view);
        if (surface.depthFormat != 0)
        {
            surface.msaaDepthRenderbuffer = view.GenRenderbuffer();
            GLES_CHECK(view);
            view.BindRenderbuffer(surface.msaaDepthRenderbuffer);
            GLES_CHECK(view);
            // Here depthFormat only decides whether there is a depth buffer; the format is fixed
            // at 16 bits. The sample count must equal the colour buffer's, or the framebuffer is
            // incomplete.
            view.RenderbufferStorageMultisample(surface.msaaSamples, Host::kGLDepthComponent16, width, height);
            GLES_CHECK(view);
            view.FramebufferRenderbuffer(GLFramebufferTarget::kFramebuffer, GLAttachment::kDepth,
                                         surface.msaaDepthRenderbuffer);
            GLES_CHECK(view);
        }
    }
    else if (surface.depthFormat != 0)
    {
        surface.depthRenderbuffer = view.GenRenderbuffer();
        GLES_CHECK(view);
        view.BindRenderbuffer(surface.depthRenderbuffer);
        GLES_CHECK(view);
        view.RenderbufferStorage(surface.depthFormat, width, height);
        GLES_CHECK(view);
        view.FramebufferRenderbuffer(GLFramebufferTarget::kFramebuffer, GLAttachment::kDepth,
                                     surface.depthRenderbuffer);
        GLES_CHECK(view);
    }
}

void DestroySurfaceBuffers(GlesSurface& surface)
{
    if (surface.layer == nullptr)
        return;
    Host::GLSurface& view = *surface.layer;
    if (surface.systemColorRenderbuffer != 0)
    {
        // Detaching takes no name and acts on the bound renderbuffer, so it is bound first and its
        // storage is given back before the name is deleted.
        view.BindRenderbuffer(surface.systemColorRenderbuffer);
        GLES_CHECK(view);
        view.DetachRenderbufferStorageFromLayer();
        view.BindRenderbuffer(0);
        GLES_CHECK(view);
        view.DeleteRenderbuffer(surface.systemColorRenderbuffer);
        GLES_CHECK(view);
        surface.systemColorRenderbuffer = 0;
    }
    if (surface.systemFramebuffer != 0)
    {
        view.DeleteFramebuffer(surface.systemFramebuffer);
        GLES_CHECK(view);
        // The device must not bind a framebuffer that no longer exists.
        if (s_DefaultFramebuffer == static_cast<int32_t>(surface.systemFramebuffer))
            s_DefaultFramebuffer = 0;
        surface.systemFramebuffer = 0;
    }
    // Runs after the system name is cleared, so the fallback inside ends at 0. With system
    // framebuffer 1, multisample 2 and default 2, the test above does not match; this call then
    // finds 2 and copies the system name, now 0.
    DestroyDepthAndMultisampleBuffers(surface);
}

void DestroyDepthAndMultisampleBuffers(GlesSurface& surface)
{
    if (surface.layer == nullptr)
        return;
    Host::GLSurface& view = *surface.layer;
    // Clearing each name after deletion makes a second call harmless and lets creation start from
    // zeros.
    for (uint32_t* renderbuffer :
         {&surface.depthRenderbuffer, &surface.msaaDepthRenderbuffer, &surface.msaaColorRenderbuffer})
    {
        if (*renderbuffer == 0)
            continue;
        view.DeleteRenderbuffer(*renderbuffer);
        GLES_CHECK(view);
        *renderbuffer = 0;
    }
    if (surface.msaaFramebuffer != 0)
    {
        view.DeleteFramebuffer(surface.msaaFramebuffer);
        GLES_CHECK(view);
        // Drawing falls back to the system framebuffer, which may still exist when only the sample
        // count changes.
        if (s_DefaultFramebuffer == static_cast<int32_t>(surface.msaaFramebuffer))
            s_DefaultFramebuffer = static_cast<int32_t>(surface.systemFramebuffer);
        surface.msaaFramebuffer = 0;
    }
}

void DestroySurface(GlesSurface& surface)
{
    if (surface.layer == nullptr)
        return;
    Host::GLSurface& view = *surface.layer;
    // GL names belong to a context, so the view's own is made current for the deletions and the
    // caller's is put back at the end.
    const Host::GLCurrentContext previous = view.GetCurrentContext();
    view.MakeCurrent();
    // The device's FinishRendering: wait for the GPU before its buffers go.
    view.Finish();
    DestroySurfaceBuffers(surface);
    view.RestoreContext(previous);
}

void PresentSurface(GlesSurface& surface)
{
    // Returning here also skips the screenshot and the settings changes, which wait for a later
    // present that gets through.
    if (IsSurfaceRecreating() || IsAppInactive() || surface.layer == nullptr)
        return;
    Host::GLSurface& view = *surface.layer;
    const Host::GLCurrentContext previous = view.GetCurrentContext();
    if (!view.IsCurrent())
        view.MakeCurrent();

    // Comes before the screenshot and the present, as both use the system buffers. It leaves the
    // multisample framebuffer bound for reading, which the discard below relies on.
    if (IsMultisampling(surface))
    {
        view.BindFramebuffer(GLFramebufferTarget::kRead, surface.msaaFramebuffer);
        GLES_CHECK(view);
        view.BindFramebuffer(GLFramebufferTarget::kDraw, surface.systemFramebuffer);
        GLES_CHECK(view);
        view.ResolveMultisampleFramebuffer(PixelWidth(surface), PixelHeight(surface));
        GLES_CHECK(view);
    }

    if (IsScreenshotPending())
    {
        // Saved separately because they differ after a resolve: reading is on the multisample
        // framebuffer, drawing on the system one.
        const uint32_t readFramebuffer = view.GetFramebufferBinding(GLFramebufferTarget::kRead);
        const uint32_t drawFramebuffer = view.GetFramebufferBinding(GLFramebufferTarget::kDraw);
        view.BindFramebuffer(GLFramebufferTarget::kFramebuffer, surface.systemFramebuffer);
        GLES_CHECK(view);
        SurfaceFrame frame(surface);
        ProcessScreenshot(frame);
        view.BindFramebuffer(GLFramebufferTarget::kRead, readFramebuffer);
        view.BindFramebuffer(GLFramebufferTarget::kDraw, drawFramebuffer);
        GLES_CHECK(view);
    }

    if (HasDiscardFramebufferExtension())
    {
        // Lists contents the driver need not keep. Multisample colour can go because it is already
        // resolved; without multisampling colour stays off the list, since it is about to be
        // shown. Discarding before the resolve would lose the frame.
        GLAttachment attachments[3];
        int count = 0;
        const bool multisampling = IsMultisampling(surface);
        if (multisampling)
            attachments[count++] = GLAttachment::kColor;
        if (surface.depthFormat != 0)
            attachments[count++] = GLAttachment::kDepth;
        attachments[count++] = GLAttachment::kStencil;
        view.DiscardFramebuffer(multisampling ? GLFramebufferTarget::kRead : GLFramebufferTarget::kFramebuffer,
                                attachments, count);
        GLES_CHECK(view);
    }

    // The present takes no name and shows the bound renderbuffer. A failure is logged and the
    // settings are still applied.
    view.BindRenderbuffer(surface.systemColorRenderbuffer);
    GLES_CHECK(view);
    if (!view.PresentRenderbuffer())
        console_printf("failed to present renderbuffer (%s:%i)\n", __FILE__, __LINE__);

    // Settings are compared after the present, so the finished frame is shown before its buffers
    // are replaced.
    const SurfaceSettings settings = GetSurfaceSettings();
    if (settings.use32BitDisplayBuffer != surface.use32BitColor)
    {
        surface.use32BitColor = settings.use32BitDisplayBuffer;
        // Updated before the rebuild because multisample colour storage is allocated in this
        // format.
        surface.format = surface.use32BitColor ? Host::kGLRGBA8 : Host::kGLRGB565;
        CreateSurfaceBuffers(surface);
    }
    if (HasAppleMultisampleExtension())
    {
        const int32_t samples = GetSurfaceSampleCount(0);
        if (samples != surface.msaaSamples)
        {
            // Going from 0 to 4 samples rebuilds just the depth and multisample buffers; the
            // system colour buffer and its layer storage stay.
            surface.msaaSamples = samples;
            CreateDepthAndMultisampleBuffers(surface);
        }
        // The resolve left the system framebuffer bound for drawing, so the multisample one is
        // bound again for the next frame.
        if (samples >= 2 && surface.msaaFramebuffer != 0)
        {
            view.BindFramebuffer(GLFramebufferTarget::kFramebuffer, surface.msaaFramebuffer);
            GLES_CHECK(view);
            s_DefaultFramebuffer = static_cast<int32_t>(surface.msaaFramebuffer);
        }
    }
    view.RestoreContext(previous);
}

bool CanResolveMultisampleTo(const GlesSurface& surface, uint32_t framebuffer)
{
    // The surface's own framebuffers are refused: one is the source of the resolve, and the other
    // receives it in PresentSurface.
    return IsMultisampling(surface) && framebuffer != surface.msaaFramebuffer &&
           framebuffer != surface.systemFramebuffer;
}

bool ResolveMultisampleToTarget(GlesSurface& surface, uint32_t framebuffer, uint32_t colorTexture,
                                uint32_t colorRenderbuffer, uint32_t depthTexture, uint32_t depthRenderbuffer)
{
    // False means no GL state was touched. Unlike PresentSurface, this does not switch contexts,
    // so the surface's context must already be current.
    if (surface.layer == nullptr || !CanResolveMultisampleTo(surface, framebuffer))
        return false;
    Host::GLSurface& view = *surface.layer;
    const uint32_t readFramebuffer = view.GetFramebufferBinding(GLFramebufferTarget::kRead);
    const uint32_t drawFramebuffer = view.GetFramebufferBinding(GLFramebufferTarget::kDraw);
    GLES_CHECK(view);

    view.BindFramebuffer(GLFramebufferTarget::kDraw, framebuffer);
    GLES_CHECK(view);
    // A texture takes precedence over a renderbuffer, for depth below as well. If both names are
    // 0, attaching renderbuffer 0 detaches whatever was there.
    if (colorTexture != 0)
        view.FramebufferTexture2D(GLFramebufferTarget::kDraw, GLAttachment::kColor, colorTexture);
    else
        view.FramebufferRenderbuffer(GLFramebufferTarget::kDraw, GLAttachment::kColor, colorRenderbuffer);
    GLES_CHECK(view);
    if (depthTexture != 0)
        view.FramebufferTexture2D(GLFramebufferTarget::kDraw, GLAttachment::kDepth, depthTexture);
    else
        view.FramebufferRenderbuffer(GLFramebufferTarget::kDraw, GLAttachment::kDepth, depthRenderbuffer);
    GLES_CHECK(view);
    view.BindFramebuffer(GLFramebufferTarget::kRead, surface.msaaFramebuffer);
    GLES_CHECK(view);
    // The area is the surface's full pixel size; the target's own size is not asked for.
    view.ResolveMultisampleFramebuffer(PixelWidth(surface), PixelHeight(surface));
    GLES_CHECK(view);

    // Restores the caller's bindings, but the attachments made above stay on the target
    // framebuffer.
    view.BindFramebuffer(GLFramebufferTarget::kRead, readFramebuffer);
    view.BindFramebuffer(GLFramebufferTarget::kDraw, drawFramebuffer);
    GLES_CHECK(view);
    return true;
}
