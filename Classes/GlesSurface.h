#pragma once
// The framebuffers the graphics device draws into and the presentation of each finished frame:
// the screen's colour renderbuffer takes its storage from the GL view's layer, a depth
// renderbuffer (or multisampled colour and depth with their own framebuffer) goes with it, and
// PresentSurface resolves, hands a waiting screenshot the frame, discards what need not be kept
// and presents. Every GL call goes through the view (Platform/Host) and is followed by an error
// check. Main thread only; the shell's context is made current around each operation and the
// previous one restored.

#include <cstdint>

namespace Host
{
class GLSurface;
}

// One per process (GetMainGlesSurface); the fields in the order the shell keeps them.
struct GlesSurface
{
    uint32_t format = 0;      // colour format: GL_RGBA8 with use32BitDisplayBuffer, else GL_RGB565
    uint32_t depthFormat = 0; // GL_DEPTH_COMPONENT16, or 0 for none
    uint32_t systemFramebuffer = 0;
    uint32_t systemColorRenderbuffer = 0; // storage from the layer
    uint32_t depthRenderbuffer = 0;       // without multisampling
    int32_t msaaSamples = 0;              // 0 or 1 without multisampling
    uint32_t msaaFramebuffer = 0;
    uint32_t msaaColorRenderbuffer = 0;
    uint32_t msaaDepthRenderbuffer = 0;
    float width = 0.0f; // whole pixels
    float height = 0.0f;
    Host::GLSurface* layer = nullptr; // the layer of the GL view
    bool use32BitColor = false;       // the value the colour buffer was created with
};

// The framebuffer the graphics device treats as the screen: the multisample framebuffer when
// multisampling, else the system framebuffer; 0 while there is none.
int32_t GetDefaultFramebuffer();

// The settings the surface follows, read from the loaded player and quality settings (their
// defaults when not loaded). Tests install fixed values with SetSurfaceSettingsForTests.
struct SurfaceSettings
{
    bool use32BitDisplayBuffer = false;
    int32_t targetResolution = 0;                    // 0 and 2 use the screen's scale
    int32_t antiAliasing = 0;                        // of the current quality level
    int32_t iosShowActivityIndicatorOnLoading = -1;  // below 0: no activity indicator
};
SurfaceSettings GetSurfaceSettings();
// Null returns to the settings managers. The settings must outlive their installation.
void SetSurfaceSettingsForTests(const SurfaceSettings* settings);

// The sample count: before the first level is loaded the default, afterwards the current quality
// level's antiAliasing clamped to 0..4.
int32_t GetSurfaceSampleCount(int32_t defaultCount);

// Probes, with the view's context current, "GL_EXT_discard_framebuffer" and
// "GL_APPLE_framebuffer_multisample" by name in the extension string (after the first level).
void ProbeSurfaceExtensions(Host::GLSurface& view);
bool HasDiscardFramebufferExtension();
bool HasAppleMultisampleExtension();
// Forgets the probes (a new context).
void ResetSurfaceExtensions();

// Set while the surface is recreated (an orientation turn); presents do nothing meanwhile.
void SetSurfaceRecreating(bool recreating);
bool IsSurfaceRecreating();

// The content scale recorded for the touch layer by the last CreateSurface; 1 without one.
float GetSurfaceContentScale();

// Sizes the surface from the view's layer (scaled by the screen's scale unless targetResolution
// is 1) and builds its buffers. The surface's layer must be the view.
void CreateSurface(Host::GLSurface& view, GlesSurface& surface);
void CreateSurfaceBuffers(GlesSurface& surface);
void DestroySurfaceBuffers(GlesSurface& surface);
void CreateDepthAndMultisampleBuffers(GlesSurface& surface);
void DestroyDepthAndMultisampleBuffers(GlesSurface& surface);
// Lets rendering finish and destroys the buffers, with the shell's context current meanwhile.
void DestroySurface(GlesSurface& surface);
// The end of every frame's presentation.
void PresentSurface(GlesSurface& surface);
// How a screenshot reads the presented frame's pixels (RGBA, bottom row first) when the graphics
// device reads them; null reads through the view.
using SurfacePixelReader = bool (*)(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba);
void SetSurfacePixelReader(SurfacePixelReader reader);

// Copies the multisampled screen into the framebuffer's colour texture (or the surface's colour
// renderbuffer) and depth texture (or depth renderbuffer); false, doing nothing, unless
// CanResolveMultisampleTo.
bool ResolveMultisampleToTarget(GlesSurface& surface, uint32_t framebuffer, uint32_t colorTexture,
                                uint32_t colorRenderbuffer, uint32_t depthTexture, uint32_t depthRenderbuffer);
// Multisampling with the extension, and the framebuffer neither the multisample nor the system one.
bool CanResolveMultisampleTo(const GlesSurface& surface, uint32_t framebuffer);

// Prints "OpenGLES error 0x%04X in %s:%i\n" when the view's GL error flag is set.
void CheckGLError(Host::GLSurface& view, const char* file, int line);
