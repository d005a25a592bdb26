// The headless back end: an OpenGL ES context on Mesa's surfaceless EGL platform, current
// without any EGL surface. Everything is drawn into framebuffer objects; a presented frame stays
// in the layer's renderbuffer, where screenshots and tests read it.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/Host/GLSurfaceFunctions.h"
#include "Platform/Host/GLSurfacePlatform.h"

namespace Host
{
namespace
{
const char* EglErrorName(EGLint error)
{
    // The names serve error messages alone; a code not listed here still reaches the message as a
    // number, because EglFailure prints the hex value beside the name.
    switch (error)
    {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: return "an unknown EGL error";
    }
}

// Call this straight after the EGL call that failed: eglGetError reports the thread's most recent
// EGL call and resets the code to EGL_SUCCESS, so another EGL call in between would hide the
// cause. A failed eglInitialize with code 0x3003 ends in "failed: EGL_BAD_ALLOC (0x3003)".
std::string EglFailure(const std::string& call)
{
    const EGLint error = eglGetError();
    char code[16];
    std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(error));
    return call + " failed: " + EglErrorName(error) + " (" + code + ")";
}

// Extension lists are words separated by spaces, so a bare strstr would also accept a longer name
// that contains the wanted one. Each hit must start the list or follow a space, and must end at a
// space or the terminator. Looking for "EGL_A" in "EGL_AB EGL_A", the first hit is followed by 'B'
// and skipped, and the search goes on to the second. A null list names nothing.
bool ListNamesWord(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// Every eglGetPlatformDisplayEXT call with the same arguments returns the same display, and
// eglTerminate ends it for every user: the first surface initialises it, the last terminates it.
std::mutex s_DisplayMutex;
// Guarded by s_DisplayMutex together with s_Display: above zero, s_Display is the initialised
// display; at zero it is EGL_NO_DISPLAY.
int s_DisplayUsers = 0;
EGLDisplay s_Display = EGL_NO_DISPLAY;

// Each successful call takes one user's share of the display and must be matched by one
// ReleaseDisplay. A failure leaves the count at zero and fills error, so the next caller goes
// through the whole setup again.
EGLDisplay AcquireDisplay(std::string& error)
{
    std::lock_guard<std::mutex> lock(s_DisplayMutex);
    if (s_DisplayUsers > 0)
    {
        ++s_DisplayUsers;
        return s_Display;
    }
    // Client extensions belong to EGL itself and are asked for without a display. An EGL that
    // cannot answer this returns null, which ListNamesWord treats as an empty list and the message
    // shows as "none".
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!ListNamesWord(clientExtensions, "EGL_EXT_platform_base") ||
        !ListNamesWord(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        error = std::string("headless GL needs EGL's surfaceless platform (EGL_MESA_platform_surfaceless); the "
                            "client extensions are: ") +
                (clientExtensions != nullptr && *clientExtensions != '\0' ? clientExtensions : "none");
        return EGL_NO_DISPLAY;
    }
    // This is an extension entry point, so it is looked up at run time rather than linked.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        error = EglFailure("eglGetPlatformDisplayEXT (surfaceless platform)");
        return EGL_NO_DISPLAY;
    }
    if (!eglInitialize(display, nullptr, nullptr))
    {
        error = EglFailure("eglInitialize (surfaceless platform)");
        return EGL_NO_DISPLAY;
    }
    // MakeCurrent binds the context with no surface at all, which EGL permits only with this
    // extension. It is a display extension, so it can be read only after eglInitialize.
    if (!ListNamesWord(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
    {
        // No user has been counted yet, so no ReleaseDisplay would follow to end the display just
        // initialised.
        eglTerminate(display);
        error = "the surfaceless EGL display lacks EGL_KHR_surfaceless_context";
        return EGL_NO_DISPLAY;
    }
    s_Display = display;
    s_DisplayUsers = 1;
    return display;
}

void ReleaseDisplay()
{
    std::lock_guard<std::mutex> lock(s_DisplayMutex);
    // With three users the count drops to two and the display stays; with one it drops to zero and
    // the code below ends it. The test for zero comes first so that a surplus call cannot take the
    // count negative.
    if (s_DisplayUsers == 0 || --s_DisplayUsers > 0)
        return;
    eglTerminate(s_Display);
    eglReleaseThread();
    s_Display = EGL_NO_DISPLAY;
}

class HeadlessPlatform final : public GLSurfacePlatform
{
public:
    explicit HeadlessPlatform(EGLDisplay display) : m_Display(display) {}
    ~HeadlessPlatform() override
    {
        // The context belongs to the display, so it goes first, while this object's share still
        // keeps the display initialised.
        DestroyContext();
        ReleaseDisplay();
    }

    bool CreateContext(int api, std::string& error) override
    {
        // eglCreateContext makes a context for the API bound on the calling thread, so OpenGL ES
        // is bound before it.
        if (!eglBindAPI(EGL_OPENGL_ES_API))
        {
            error = EglFailure("eglBindAPI (OpenGL ES)");
            return false;
        }
        const char* apiName = api == 1 ? "OpenGL ES 1.1" : "OpenGL ES 2.0";
        EGLConfig config = nullptr;
        if (!ChooseConfig(api, config, error))
            return false;
        // The API number doubles as the client version: 1 or 2.
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, api, EGL_NONE};
        EGLContext context = eglCreateContext(m_Display, config, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT)
        {
            error = EglFailure(std::string("eglCreateContext (") + apiName + ")");
            return false;
        }
        // Stored only on success, so after a failure HasContext goes on answering as before.
        m_Context = context;
        return true;
    }

    void DestroyContext() override
    {
        if (m_Context == EGL_NO_CONTEXT)
            return;
        // EGL only marks a context for deletion while it is current, so it is released first. The
        // check covers the calling thread alone.
        if (eglGetCurrentContext() == m_Context)
            eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_Display, m_Context);
        m_Context = EGL_NO_CONTEXT;
    }

    bool HasContext() const override { return m_Context != EGL_NO_CONTEXT; }

    bool MakeCurrent() override
    {
        return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context) == EGL_TRUE;
    }

    // Without the first test, a platform with no context would count as current on a thread where
    // nothing is current, since both sides would be EGL_NO_CONTEXT.
    bool IsCurrent() const override { return m_Context != EGL_NO_CONTEXT && eglGetCurrentContext() == m_Context; }

    GLCurrentContext GetCurrentContext() const override
    {
        GLCurrentContext current;
        current.display = eglGetCurrentDisplay();
        current.drawSurface = eglGetCurrentSurface(EGL_DRAW);
        current.readSurface = eglGetCurrentSurface(EGL_READ);
        current.context = eglGetCurrentContext();
        return current;
    }

    void RestoreContext(const GLCurrentContext& previous) override
    {
        // Nothing was current before, so whatever is current now is released. eglMakeCurrent needs
        // a valid display even for that, hence the current one; if there is none, nothing is bound
        // and nothing needs doing.
        if (previous.context == EGL_NO_CONTEXT || previous.display == EGL_NO_DISPLAY)
        {
            EGLDisplay display = eglGetCurrentDisplay();
            if (display != EGL_NO_DISPLAY)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            return;
        }
        eglMakeCurrent(previous.display, previous.drawSurface, previous.readSurface, previous.context);
    }

    void* GetProcAddress(const char* name) override { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

    // There is no window to resize, so new bounds are simply accepted.
    bool SetViewBounds(int, int) override { return true; }
    void ShowWindow() override {}

    bool Present(const GLSurfaceFunctions& gl, uint32_t, int, int) override
    {
        // Nothing shows the frame: it stays in the renderbuffer until the next frame draws.
        gl.flush();
        // The flush hands the queued commands to the driver but does not wait for them to finish.
        return true;
    }

private:
    // Mesa lists deeper colour configs first and eglChooseConfig matches sizes as minimums: keep
    // the first config with exactly 8 bits a channel.
    bool ChooseConfig(int api, EGLConfig& chosen, std::string& error)
    {
        // EGL_SURFACE_TYPE defaults to window support, which would filter out configs that cannot
        // draw to a window; 0 lifts that demand, as no surface is ever made here.
        const EGLint filter[] = {
            EGL_RENDERABLE_TYPE, api == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT,
            EGL_SURFACE_TYPE, 0,
            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
            EGL_NONE,
        };
        EGLint count = 0;
        // The first call, without an array, only counts the matches; the second fills an array of
        // that size and may return a smaller count, to which the vector is then cut.
        if (!eglChooseConfig(m_Display, filter, nullptr, 0, &count))
        {
            error = EglFailure("eglChooseConfig");
            return false;
        }
        std::vector<EGLConfig> configs(static_cast<size_t>(count));
        if (count > 0 && !eglChooseConfig(m_Display, filter, configs.data(), count, &count))
        {
            error = EglFailure("eglChooseConfig");
            return false;
        }
        configs.resize(static_cast<size_t>(count));
        for (EGLConfig config : configs)
        {
            EGLint r = 0, g = 0, b = 0, a = 0;
            eglGetConfigAttrib(m_Display, config, EGL_RED_SIZE, &r);
            eglGetConfigAttrib(m_Display, config, EGL_GREEN_SIZE, &g);
            eglGetConfigAttrib(m_Display, config, EGL_BLUE_SIZE, &b);
            eglGetConfigAttrib(m_Display, config, EGL_ALPHA_SIZE, &a);
            // A config with 16 bits in each channel passes the filter's minimums but is skipped
            // here.
            if (r == 8 && g == 8 && b == 8 && a == 8)
            {
                chosen = config;
                return true;
            }
        }
        // Also reached when nothing matched at all; the message then says 0 configs.
        error = std::string("no EGL config for ") + (api == 1 ? "OpenGL ES 1.1" : "OpenGL ES 2.0") +
                " has exactly 8 bits of red, green, blue and alpha (" + std::to_string(count) +
                " configs had at least that)";
        return false;
    }

    EGLDisplay m_Display;
    EGLContext m_Context = EGL_NO_CONTEXT;
};
} // namespace

std::unique_ptr<GLSurfacePlatform> CreateHeadlessGLSurfacePlatform(const GLSurfaceConfig&, std::string& error)
{
    EGLDisplay display = AcquireDisplay(error);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // The new platform takes over the share of the display acquired above, and its destructor
    // gives it back.
    return std::make_unique<HeadlessPlatform>(display);
}
}
