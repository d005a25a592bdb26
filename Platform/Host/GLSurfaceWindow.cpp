// The window back end: an SDL2 window with an OpenGL ES context. The engine draws into
// framebuffer objects as it does headless; presenting copies the layer's renderbuffer into the
// window and swaps. A context with framebuffer blits (OpenGL ES 3.0 and later) blits it; an
// OpenGL ES 1.1 context (or a bare 2.0 one) reads its pixels back, and a small OpenGL ES 2.0
// presenter context of our own draws them into the window, so that the engine context's state
// is never touched.

#include <SDL.h>

#include <vector>

#include "Platform/Host/AlertView.h"
#include "Platform/Host/GLSurfaceFunctions.h"
#include "Platform/Host/GLSurfacePlatform.h"
#include "Platform/Host/WindowPresenter.h"

namespace Host
{
namespace
{
// What keeps SDL from opening a window: no display named, or the named ones not reachable.
std::string MissingDisplay()
{
    // Collects the variables that hold a value, for example "DISPLAY=:0,
    // WAYLAND_DISPLAY=wayland-0". A variable set to an empty string counts as not set.
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* value = SDL_getenv(variable);
        if (value != nullptr && *value != '\0')
            named += std::string(named.empty() ? "" : ", ") + variable + "=" + value;
    }
    const std::string reason = named.empty()
                                   ? "none is set: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) names one"
                                   : "the display that " + named + " names cannot be opened";
    return "a window needs a display, and " + reason +
           "; run headless (without --window) or under a virtual display (xvfb-run)";
}


// Open must succeed before the other methods are used, since they work on m_Window. The destructor
// undoes only the steps that were reached, so an object whose Open failed halfway can simply be
// destroyed.
class WindowPlatform final : public GLSurfacePlatform
{
public:
    WindowPlatform() = default;
    ~WindowPlatform() override
    {
        // The order matters: the alert reader calls into this object, so it is withdrawn first;
        // the contexts go before the window they draw into, and the window before the video
        // subsystem.
        ForgetPresentedFrame();
        DestroyContext();
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        if (m_VideoStarted)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open(const GLSurfaceConfig& config, std::string& error)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            error = SdlFailure("SDL_InitSubSystem (video)") + "; a window needs a display ($DISPLAY)";
            return false;
        }
        // Set at once, so that the destructor balances the SDL_InitSubSystem call even when a
        // later step of Open fails.
        m_VideoStarted = true;
        // Without a display SDL falls back to its offscreen driver, which draws nowhere: a window
        // asked for there is an error, unless SDL_VIDEODRIVER asks for that driver itself.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        // With the driver "offscreen" and SDL_VIDEODRIVER unset, this is an error; with
        // SDL_VIDEODRIVER=offscreen, in any letter case, the window is allowed.
        if (driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
            (asked == nullptr || SDL_strcasecmp(asked, driver) != 0))
        {
            error = MissingDisplay();
            return false;
        }
        // The window's own framebuffer only receives finished frames: colour, no depth.
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        // SDL chooses the window's pixel format when it creates the window, so these attributes
        // have to be set before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SetContextAttributes(2, 0);
        // The window starts hidden and appears only with ShowWindow.
        m_Window = SDL_CreateWindow(config.windowTitle.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    config.width, config.height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_Window == nullptr)
        {
            error = SdlFailure("SDL_CreateWindow");
            return false;
        }
        return true;
    }

    bool CreateContext(int api, std::string& error) override
    {
        // Asks for version 1.1 for API 1 and 2.0 for API 2. SDL keeps these attributes globally
        // and reads them at the next context creation, so they are set anew each time.
        SetContextAttributes(api == 1 ? 1 : 2, api == 1 ? 1 : 0);
        // Noted before the creation, because SDL_GL_CreateContext replaces what is current.
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
        m_Context = SDL_GL_CreateContext(m_Window);
        if (m_Context == nullptr)
        {
            error = SdlFailure(api == 1 ? "SDL_GL_CreateContext (OpenGL ES 1.1)" : "SDL_GL_CreateContext (OpenGL ES 2.0)");
            return false;
        }
        // SDL makes a new context current; the caller decides when it is.
        SDL_GL_MakeCurrent(previousWindow, previousContext);
        return true;
    }

    // Safe to call without a context: the presenting state is still reset, and the rest is
    // skipped.
    void DestroyContext() override
    {
        ForgetPresentedFrame();
        m_Presenter.reset();
        // A later context may try the presenter again.
        m_PresenterFailed = false;
        // The framebuffer object goes with its context, so only the name is forgotten. The next
        // context's first Present generates its own; a kept name would mean nothing there.
        m_PresentFramebuffer = 0;
        if (m_Context == nullptr)
            return;
        if (SDL_GL_GetCurrentContext() == m_Context)
            SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_DeleteContext(m_Context);
        m_Context = nullptr;
    }

    bool HasContext() const override { return m_Context != nullptr; }
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(m_Window, m_Context) == 0; }
    bool IsCurrent() const override { return m_Context != nullptr && SDL_GL_GetCurrentContext() == m_Context; }

    GLCurrentContext GetCurrentContext() const override
    {
        // SDL tracks one window and one context, so the window travels in drawSurface, where
        // RestoreContext looks for it; display and readSurface stay null.
        GLCurrentContext current;
        current.drawSurface = SDL_GL_GetCurrentWindow();
        current.context = SDL_GL_GetCurrentContext();
        return current;
    }

    void RestoreContext(const GLCurrentContext& previous) override
    {
        // When nothing was current before, both values are null and SDL releases the present
        // context.
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(previous.drawSurface), previous.context);
    }

    void* GetProcAddress(const char* name) override { return SDL_GL_GetProcAddress(name); }

    bool SetViewBounds(int width, int height) override
    {
        // Only the window changes here. A renderbuffer still at the old size is stretched by
        // PresentByBlit to the window's new drawable size.
        SDL_SetWindowSize(m_Window, width, height);
        return true;
    }

    void ShowWindow() override
    {
        SDL_ShowWindow(m_Window);
        SDL_RaiseWindow(m_Window);
    }

    bool Present(const GLSurfaceFunctions& gl, uint32_t renderbuffer, int width, int height) override
    {
        // Generated at the first present, when the context is sure to be current, and reused for
        // each later frame until DestroyContext. ReadRenderbuffer and PresentByBlit both attach
        // the renderbuffer to it, which leaves the engine's own framebuffers alone.
        if (m_PresentFramebuffer == 0)
            gl.genFramebuffers(1, &m_PresentFramebuffer);
        RememberPresentedFrame(gl, renderbuffer, width, height);
        return gl.blitFramebuffer != nullptr ? PresentByBlit(gl, renderbuffer, width, height)
                                             : PresentThroughPresenter(gl, renderbuffer, width, height);
    }

private:
    // The layer's renderbuffer keeps the presented frame until the engine draws the next one: an
    // alert a script opens meanwhile is drawn over it (AlertView.h).
    void RememberPresentedFrame(const GLSurfaceFunctions& gl, uint32_t renderbuffer, int width, int height)
    {
        // The reader is registered once; it looks up the fields when called, so later presents
        // only have to update them. The function table is borrowed, not copied: it must stay alive
        // until ForgetPresentedFrame.
        const bool first = m_PresentedGL == nullptr;
        m_PresentedGL = &gl;
        m_PresentedRenderbuffer = renderbuffer;
        m_PresentedWidth = width;
        m_PresentedHeight = height;
        if (first)
            SetAlertBackdropReader([this](AlertBackdrop& under) { return ReadPresentedFrame(under); });
    }

    void ForgetPresentedFrame()
    {
        // Withdraws the reader only if this object registered one, so a platform that never
        // presented does not remove somebody else's. Calling this twice is harmless.
        if (m_PresentedGL != nullptr)
            SetAlertBackdropReader(nullptr);
        m_PresentedGL = nullptr;
        m_PresentedRenderbuffer = 0;
    }

    bool ReadPresentedFrame(AlertBackdrop& under)
    {
        // The GL calls go to whichever context is current, and the renderbuffer's name has meaning
        // only in the engine's, so the read is refused when that one is not current.
        if (m_PresentedGL == nullptr || m_PresentedRenderbuffer == 0 || !IsCurrent())
            return false;
        under.width = m_PresentedWidth;
        under.height = m_PresentedHeight;
        return ReadRenderbuffer(*m_PresentedGL, m_PresentedRenderbuffer, m_PresentedWidth, m_PresentedHeight, under.pixels);
    }

    // The renderbuffer's pixels (RGBA, bottom row first) through the present framebuffer; the
    // framebuffer bindings and the pack alignment are put back.
    bool ReadRenderbuffer(const GLSurfaceFunctions& gl, uint32_t renderbuffer, int width, int height,
                          std::vector<uint8_t>& pixels)
    {
        // Where read and draw bindings are separate, GL_FRAMEBUFFER_BINDING names the draw one, so
        // the read binding is saved on its own.
        GLint framebuffer = 0, readFramebuffer = 0;
        gl.getIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        if (gl.blitFramebuffer != nullptr)
            gl.getIntegerv(kGLReadFramebufferBinding, &readFramebuffer);
        GLint alignment = 4;
        gl.getIntegerv(GL_PACK_ALIGNMENT, &alignment);
        // The sizes are widened before multiplying so that the product is not computed in int. A
        // frame of 320 x 480 takes 614400 bytes.
        pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        gl.bindFramebuffer(GL_FRAMEBUFFER, m_PresentFramebuffer);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // Rows must be packed without padding to fit the buffer. With an alignment of 8 left by
        // the engine, a row of 321 pixels (1284 bytes) would be padded to 1288 and the read would
        // run past the end.
        gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // An attachment that cannot be read makes the framebuffer incomplete, and glReadPixels
        // then raises an error, so this one check covers the attachment as well.
        const bool read = gl.getError() == GL_NO_ERROR;
        gl.pixelStorei(GL_PACK_ALIGNMENT, alignment);
        // Binding GL_FRAMEBUFFER sets both the read and the draw binding, so the separate read
        // binding has to be restored after it, not before.
        gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        if (gl.blitFramebuffer != nullptr)
            gl.bindFramebuffer(kGLReadFramebuffer, static_cast<GLuint>(readFramebuffer));
        return read;
    }

    bool PresentByBlit(const GLSurfaceFunctions& gl, uint32_t renderbuffer, int width, int height)
    {
        GLint readFramebuffer = 0, drawFramebuffer = 0;
        gl.getIntegerv(kGLReadFramebufferBinding, &readFramebuffer);
        gl.getIntegerv(GL_FRAMEBUFFER_BINDING, &drawFramebuffer);
        // The scissor test also clips blits: left on, the engine's rectangle would let only part
        // of the frame reach the window.
        const bool scissor = gl.isEnabled(GL_SCISSOR_TEST) == GL_TRUE;

        gl.bindFramebuffer(kGLReadFramebuffer, m_PresentFramebuffer);
        gl.framebufferRenderbuffer(kGLReadFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        // Framebuffer 0 is the window's own.
        gl.bindFramebuffer(kGLDrawFramebuffer, 0);
        if (scissor)
            gl.disable(GL_SCISSOR_TEST);
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(m_Window, &drawableWidth, &drawableHeight);
        // A 320 x 480 frame in a 320 x 480 drawable is copied pixel for pixel; in a 640 x 960
        // drawable it is scaled, with linear filtering to smooth it.
        const GLenum filter = drawableWidth == width && drawableHeight == height ? GL_NEAREST : GL_LINEAR;
        gl.blitFramebuffer(0, 0, width, height, 0, 0, drawableWidth, drawableHeight, GL_COLOR_BUFFER_BIT, filter);
        // Read before the state is put back, so the result speaks for the copy and not for the
        // calls that follow.
        const bool copied = gl.getError() == GL_NO_ERROR;

        if (scissor)
            gl.enable(GL_SCISSOR_TEST);
        gl.bindFramebuffer(kGLReadFramebuffer, static_cast<GLuint>(readFramebuffer));
        gl.bindFramebuffer(kGLDrawFramebuffer, static_cast<GLuint>(drawFramebuffer));
        // After a failed copy the window is not swapped and goes on showing its earlier contents.
        if (copied)
            SDL_GL_SwapWindow(m_Window);
        // The engine's bindings and scissor state are back in place by now, whether the copy
        // worked or not.
        return copied;
    }

    bool PresentThroughPresenter(const GLSurfaceFunctions& gl, uint32_t renderbuffer, int width, int height)
    {
        // The pixels are read while the engine's context is still current; the presenter draws in
        // a context of its own and gets them through memory.
        if (!ReadRenderbuffer(gl, renderbuffer, width, height, m_Pixels))
            return false;

        // Created on first need, so a context that can blit never pays for a second one.
        if (m_Presenter == nullptr && !m_PresenterFailed)
        {
            auto presenter = std::make_unique<Presenter>();
            std::string error;
            if (presenter->Create(m_Window, error))
                m_Presenter = std::move(presenter);
            else
                m_PresenterFailed = true; // tried once: every later present of this context fails
        }
        const bool drawn = m_Presenter != nullptr && m_Presenter->Draw(m_Window, m_Pixels.data(), width, height);
        // Drawing needs the presenter's context, so the engine's is made current again here, on
        // success and failure alike; otherwise its next GL calls would go to the wrong context.
        SDL_GL_MakeCurrent(m_Window, m_Context);
        return drawn;
    }

    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    bool m_VideoStarted = false;
    // A name in the engine's context; 0 until the first Present.
    GLuint m_PresentFramebuffer = 0;
    std::unique_ptr<Presenter> m_Presenter;
    bool m_PresenterFailed = false;
    // Kept between frames so that presenting at an unchanged size does not allocate again.
    std::vector<uint8_t> m_Pixels;
    // Also the mark that the alert reader is registered: not null exactly from the first Present
    // until ForgetPresentedFrame.
    const GLSurfaceFunctions* m_PresentedGL = nullptr;
    uint32_t m_PresentedRenderbuffer = 0;
    int m_PresentedWidth = 0;
    int m_PresentedHeight = 0;
};
} // namespace

std::unique_ptr<GLSurfacePlatform> CreateWindowGLSurfacePlatform(const GLSurfaceConfig& config, std::string& error)
{
    auto platform = std::make_unique<WindowPlatform>();
    // On failure the platform is destroyed on return, which closes whatever Open had already
    // started; the reason stays in error.
    if (!platform->Open(config, error))
        return nullptr;
    return platform;
}
}
