/*
 * Creates an OpenGL ES 1.1 or 2.0 context without a window system, on Mesa's surfaceless EGL
 * platform, with a pbuffer if a size is given. The constructor goes from display to config,
 * context and surface, then makes the context current. A step that fails stores a message and
 * returns early, and the destructor releases whatever was acquired by then. All contexts share one
 * display, whose users are counted under a mutex.
 */
#include "support/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
const char* EglErrorName(EGLint error)
{
    switch (error)
    {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
        case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
        default: return "unknown EGL error";
    }
}

// eglGetError returns the calling thread's last error and resets it, so this must run before any
// other EGL call. A result reads "eglCreateContext failed: EGL_BAD_MATCH (0x3009)".
std::string EglFailure(const char* call)
{
    EGLint error = eglGetError();
    char code[16];
    std::snprintf(code, sizeof(code), "0x%04X", static_cast<unsigned>(error));
    return std::string(call) + " failed: " + EglErrorName(error) + " (" + code + ")";
}

// Looks for the name as a whole word in the space-separated list. A null list, which EGL returns
// when the query fails, counts as having no extensions.
bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        // strstr also finds a name inside a longer one: EGL_KHR_image would match within
        // EGL_KHR_image_base, where the next character is '_' and not a space or the end. The
        // search then goes on one character later. Testing at == list first keeps at[-1] inside
        // the string.
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// eglGetPlatformDisplayEXT hands every caller the same display, and eglTerminate ends it for all
// of them: the display is initialised by the first living context and terminated by the last.
std::mutex g_DisplayMutex;
int g_DisplayUsers = 0;

const char* ApiText(EglApi api)
{
    return api == EglApi::kGLES1 ? "ES 1.1" : "ES 2.0";
}
} // namespace

EglContext::EglContext(EglApi api, const EglContextOptions& options) : m_Api(api)
{
    // Without a display, EGL lists the client extensions, which must be known before a platform
    // display can be requested.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_EXT_platform_base") ||
        !HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        Fail(std::string("EGL lacks EGL_EXT_platform_base or EGL_MESA_platform_surfaceless (client extensions: ") +
             (clientExtensions && *clientExtensions ? clientExtensions : "none") + "); is Mesa's libegl-mesa0 installed?");
        return;
    }
    // An extension function need not be exported by the EGL library, so its address is asked for
    // at run time.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        Fail("eglGetProcAddress(\"eglGetPlatformDisplayEXT\") returned null");
        return;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
    {
        Fail(EglFailure("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)"));
        return;
    }
    m_Display = display;
    {
        // One lock covers both the initialisation and the count, so no other thread can terminate
        // the display between them.
        std::lock_guard<std::mutex> lock(g_DisplayMutex);
        EGLint major = 0, minor = 0;
        if (g_DisplayUsers == 0 && !eglInitialize(display, &major, &minor))
        {
            Fail(EglFailure("eglInitialize on the surfaceless platform"));
            return;
        }
        ++g_DisplayUsers;
        // Set only once this context is counted, so that a constructor that failed earlier does
        // not make the destructor lower the count.
        m_HoldsDisplay = true;
    }

    // Both sizes must be positive; 64 by 0 means no surface, and the context then depends on the
    // surfaceless extension.
    const bool withSurface = options.width > 0 && options.height > 0;
    if (!withSurface && !HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
    {
        Fail("a context without a surface needs EGL_KHR_surfaceless_context, which this display lacks");
        return;
    }
    // The bound API is state of the calling thread, and eglCreateContext creates its context for
    // it.
    if (!eglBindAPI(EGL_OPENGL_ES_API))
    {
        Fail(EglFailure("eglBindAPI(EGL_OPENGL_ES_API)"));
        return;
    }

    const EGLint renderable = api == EglApi::kGLES1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT;
    // A surface type of 0 asks for no kind of surface. Leaving the attribute out would apply EGL's
    // default, window support, which a headless display need not offer.
    const EGLint filter[] = {
        EGL_RENDERABLE_TYPE, renderable,
        EGL_SURFACE_TYPE, withSurface ? EGL_PBUFFER_BIT : 0,
        EGL_RED_SIZE, options.redSize,
        EGL_GREEN_SIZE, options.greenSize,
        EGL_BLUE_SIZE, options.blueSize,
        EGL_ALPHA_SIZE, options.alphaSize,
        EGL_DEPTH_SIZE, options.depthSize,
        EGL_STENCIL_SIZE, options.stencilSize,
        EGL_NONE,
    };
    EGLint count = 0;
    // With a null array this call only reports how many configs match; the second call fills a
    // vector of that size.
    if (!eglChooseConfig(display, filter, nullptr, 0, &count))
    {
        Fail(EglFailure("eglChooseConfig"));
        return;
    }
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (count > 0 && !eglChooseConfig(display, filter, configs.data(), count, &count))
    {
        Fail(EglFailure("eglChooseConfig"));
        return;
    }
    // The second call may return fewer configs than the first one counted, so the unused tail is
    // dropped.
    configs.resize(static_cast<size_t>(count));
    // eglChooseConfig matches sizes as minimums and sorts deeper colour first; keep exact sizes.
    for (EGLConfig config : configs)
    {
        auto attribute = [&](EGLint name) {
            // A failed query leaves -1, which equals no valid requested size.
            EGLint value = -1;
            eglGetConfigAttrib(display, config, name, &value);
            return value;
        };
        // For a request of 5, 6, 5 and alpha 0, EGL may list an 8, 8, 8, 8 config first, as its
        // sizes are large enough; it fails this test. The first exact match in EGL's order is
        // taken.
        if (attribute(EGL_RED_SIZE) == options.redSize && attribute(EGL_GREEN_SIZE) == options.greenSize &&
            attribute(EGL_BLUE_SIZE) == options.blueSize && attribute(EGL_ALPHA_SIZE) == options.alphaSize &&
            attribute(EGL_DEPTH_SIZE) == options.depthSize && attribute(EGL_STENCIL_SIZE) == options.stencilSize)
        {
            m_Config = config;
            break;
        }
    }
    if (m_Config == nullptr)
    {
        char wanted[160];
        std::snprintf(wanted, sizeof(wanted), "R%d G%d B%d A%d depth %d stencil %d", options.redSize,
                      options.greenSize, options.blueSize, options.alphaSize, options.depthSize,
                      options.stencilSize);
        Fail(std::string("no EGL config for ") + ApiText(api) + (withSurface ? " with pbuffers" : "") +
             " has exactly " + wanted + " (" + std::to_string(count) + " configs had at least those sizes)");
        return;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, api == EglApi::kGLES1 ? 1 : 2, EGL_NONE};
    m_Context = eglCreateContext(display, m_Config, EGL_NO_CONTEXT, contextAttributes);
    if (m_Context == EGL_NO_CONTEXT)
    {
        // Failure is kept as nullptr, the one value that MakeCurrent and the destructor test for.
        // The same goes for m_Surface below.
        m_Context = nullptr;
        Fail(EglFailure((std::string("eglCreateContext (") + ApiText(api) + ")").c_str()));
        return;
    }
    if (withSurface)
    {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, options.width, EGL_HEIGHT, options.height, EGL_NONE};
        m_Surface = eglCreatePbufferSurface(display, m_Config, surfaceAttributes);
        if (m_Surface == EGL_NO_SURFACE)
        {
            m_Surface = nullptr;
            Fail(EglFailure(("eglCreatePbufferSurface " + std::to_string(options.width) + "x" +
                             std::to_string(options.height)).c_str()));
            return;
        }
    }
    // A failure here is seen only through m_Error; the context and surface stay until the
    // destructor.
    MakeCurrent();
}

EglContext::~EglContext()
{
    EGLDisplay display = m_Display;
    // The context is unbound only if it is current on this thread, so another context in use stays
    // bound. EGL puts off destroying a current context until it is released, hence this comes
    // first.
    if (display != EGL_NO_DISPLAY && m_Context != nullptr && eglGetCurrentContext() == m_Context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_Surface != nullptr)
        eglDestroySurface(display, m_Surface);
    if (m_Context != nullptr)
        eglDestroyContext(display, m_Context);
    // Surface and context go before the display, since the last user terminates it.
    if (m_HoldsDisplay)
    {
        std::lock_guard<std::mutex> lock(g_DisplayMutex);
        if (--g_DisplayUsers == 0)
        {
            eglTerminate(display);
            // Frees EGL's per-thread state, for the thread that runs this destructor only.
            eglReleaseThread();
        }
    }
}

bool EglContext::MakeCurrent()
{
    if (m_Context == nullptr)
    {
        // After a failed constructor the stored message names the real cause, so it is not
        // overwritten with this general one.
        if (m_Error.empty())
            Fail("MakeCurrent: there is no context");
        return false;
    }
    // The same surface serves for drawing and reading; without a pbuffer both are EGL_NO_SURFACE.
    EGLSurface surface = m_Surface != nullptr ? m_Surface : EGL_NO_SURFACE;
    if (!eglMakeCurrent(m_Display, surface, surface, m_Context))
    {
        Fail(EglFailure((std::string("eglMakeCurrent (") + ApiText(m_Api) + ")").c_str()));
        return false;
    }
    return true;
}

// Asks EGL for the version instead of repeating the requested one; 0 means there is no context or
// the query failed.
int EglContext::GetClientVersion() const
{
    EGLint version = 0;
    if (m_Context == nullptr || !eglQueryContext(m_Display, m_Context, EGL_CONTEXT_CLIENT_VERSION, &version))
        return 0;
    return version;
}

// Keeps a single message, so a later failure replaces an earlier one.
void EglContext::Fail(const std::string& what)
{
    m_Error = "EGL headless context: " + what;
}
