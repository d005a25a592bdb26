#pragma once
// The window, the GL view with its layer, and the OpenGL ES context of the shell: what the
// handheld's window, GL layer and GL context give the player. Two back ends:
// - headless (the default without a display): EGL on Mesa's surfaceless platform, no EGL surface
//   at all; the layer is an ordinary renderbuffer, and a presented frame stays in it for reading;
// - window: an SDL2 window with an OpenGL ES context; presenting copies the layer's renderbuffer
//   into the window and swaps.
// The shell builds its framebuffers from the GL calls below, which go to OpenGL ES 1.1's OES
// entry points or to ES 2.0's core ones as the context asks. One thread at a time (the main one).

#include <cstdint>
#include <memory>
#include <string>

namespace Host
{
// OpenGL ES values that cross this interface, as the GL headers number them.
constexpr uint32_t kGLRGBA8 = 0x8058;           // GL_RGBA8_OES
constexpr uint32_t kGLRGB565 = 0x8D62;          // GL_RGB565
constexpr uint32_t kGLDepthComponent16 = 0x81A5; // GL_DEPTH_COMPONENT16
constexpr uint32_t kGLFramebufferComplete = 0x8CD5;

enum class GLSurfaceKind
{
    kHeadless,
    kWindow,
};

// A window when the environment names a display ($DISPLAY or $WAYLAND_DISPLAY), else headless.
GLSurfaceKind DefaultGLSurfaceKind();

struct GLSurfaceConfig
{
    GLSurfaceKind kind = GLSurfaceKind::kHeadless;
    // The view's bounds in points: the main screen's bounds when the view is created.
    int width = 320;
    int height = 480;
    std::string windowTitle = "Zentro";
};

enum class GLFramebufferTarget
{
    kFramebuffer, // drawing and reading
    kRead,
    kDraw,
};

enum class GLAttachment
{
    kColor,
    kDepth,
    kStencil,
};

// What was current on the calling thread before the surface's context was made current, for
// RestoreContext. The back end alone reads the fields.
struct GLCurrentContext
{
    void* display = nullptr;
    void* drawSurface = nullptr;
    void* readSurface = nullptr;
    void* context = nullptr;
};

class GLSurfacePlatform;
struct GLSurfaceFunctions;

class GLSurface
{
public:
    // Creates the window (or its headless stand-in) and the view; no context yet. Null, with the
    // reason in error, when the back end cannot start (no display, no EGL, bad bounds).
    static std::unique_ptr<GLSurface> Create(const GLSurfaceConfig& config, std::string& error);
    ~GLSurface();
    GLSurface(const GLSurface&) = delete;
    GLSurface& operator=(const GLSurface&) = delete;

    GLSurfaceKind GetKind() const { return m_Kind; }

    // --- The context ---------------------------------------------------------------------
    // Creates the context of API 1 (OpenGL ES 1.1) or API 2 (OpenGL ES 2.0; this machine hands
    // out a newer compatible version). It is not made current. False, with the reason, when the
    // API is neither, a context exists already or the driver refuses.
    bool CreateContext(int api, std::string& error);
    // Drops the context (released from the calling thread first when current there).
    void DestroyContext();
    // 1 or 2; 0 without a context.
    int GetContextAPI() const { return m_API; }
    bool MakeCurrent();
    bool IsCurrent() const;
    GLCurrentContext GetCurrentContext() const;
    void RestoreContext(const GLCurrentContext& previous);

    // --- The view and its layer ----------------------------------------------------------
    int GetViewWidth() const { return m_ViewWidth; }
    int GetViewHeight() const { return m_ViewHeight; }
    // New bounds for the view (an orientation turn): the window takes the new size. Bounds below
    // 1 point are refused (false).
    bool SetViewBounds(int width, int height);
    // Pixels per point of the layer's storage; 1 at first.
    float GetContentScale() const { return m_ContentScale; }
    void SetContentScale(float scale);
    // The layer's drawable properties: the colour format (kGLRGBA8 or kGLRGB565) its next storage has.
    void SetDrawableColorFormat(uint32_t format);
    uint32_t GetDrawableColorFormat() const { return m_DrawableFormat; }
    // The layer's pixel size: the view's bounds times the content scale, rounded.
    int GetLayerPixelWidth() const;
    int GetLayerPixelHeight() const;
    // Makes the window key and visible (nothing headless).
    void ShowWindow();
    // Gives the bound renderbuffer the layer's storage: the drawable's colour format at the
    // layer's pixel size; that renderbuffer becomes the one the layer presents. False when no
    // context is current or the storage cannot be had (an empty layer, a size the driver refuses);
    // the GL error of the attempt is consumed.
    bool RenderbufferStorageFromLayer();
    // The layer forgets the renderbuffer that had its storage.
    void DetachRenderbufferStorageFromLayer();
    // Presents the bound renderbuffer, which must be the one holding the layer's storage. In a
    // window its pixels are copied into the window and the window is swapped; headless the frame
    // stays in the renderbuffer. False when the bound renderbuffer is not the layer's or the
    // copy fails.
    bool PresentRenderbuffer();

    // --- GL calls on the current context -------------------------------------------------
    uint32_t GenRenderbuffer();
    void DeleteRenderbuffer(uint32_t renderbuffer);
    void BindRenderbuffer(uint32_t renderbuffer);
    uint32_t GetRenderbufferBinding();
    void RenderbufferStorage(uint32_t format, int width, int height);
    void RenderbufferStorageMultisample(int samples, uint32_t format, int width, int height);
    uint32_t GenFramebuffer();
    void DeleteFramebuffer(uint32_t framebuffer);
    void BindFramebuffer(GLFramebufferTarget target, uint32_t framebuffer);
    uint32_t GetFramebufferBinding(GLFramebufferTarget target);
    void FramebufferRenderbuffer(GLFramebufferTarget target, GLAttachment attachment, uint32_t renderbuffer);
    void FramebufferTexture2D(GLFramebufferTarget target, GLAttachment attachment, uint32_t texture);
    uint32_t CheckFramebufferStatus(GLFramebufferTarget target);
    // Resolves the multisampled read framebuffer into the draw framebuffer (width x height from
    // the origin); the scissor test does not clip it.
    void ResolveMultisampleFramebuffer(int width, int height);
    // Tells the driver that these attachments of the target need not be kept.
    void DiscardFramebuffer(GLFramebufferTarget target, const GLAttachment* attachments, int count);
    void Viewport(int x, int y, int width, int height);
    // Clears the colour (to the colour given) and the depth of the bound draw framebuffer.
    void Clear(float red, float green, float blue, float alpha);
    // Reads a rectangle of the bound read framebuffer as RGBA bytes, bottom row first. False when
    // the rectangle is empty or reading raised a GL error.
    bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba);
    void Finish();
    // The GL error flag (0 when clear); each call clears the flag it returns.
    uint32_t GetError();
    // Whether the GL extension string names the extension. The window and EAGL stand-in also
    // answers for "GL_APPLE_framebuffer_multisample" where OpenGL ES 3.0's multisampled
    // renderbuffers and framebuffer blits do that work.
    bool HasExtension(const char* name);
    // The GL_VERSION text of the current context ("OpenGL ES-CM 1.1 Mesa ..."); empty without one.
    std::string GetVersionString();

private:
    GLSurface(GLSurfaceKind kind, std::unique_ptr<GLSurfacePlatform> platform, int width, int height);
    bool HasFunctions() const { return m_Functions != nullptr; }

    GLSurfaceKind m_Kind;
    std::unique_ptr<GLSurfacePlatform> m_Platform;
    std::unique_ptr<GLSurfaceFunctions> m_Functions;
    int m_API = 0;
    int m_ViewWidth = 0;
    int m_ViewHeight = 0;
    float m_ContentScale = 1.0f;
    uint32_t m_DrawableFormat = kGLRGB565;
    uint32_t m_LayerRenderbuffer = 0;
};
}
