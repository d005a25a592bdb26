#pragma once
// A headless OpenGL ES context for tests: Mesa's surfaceless EGL platform, an ES 1.1 or ES 2.0
// context and a small pbuffer (or no surface at all), made current on the creating thread.
// EGL's own headers stay in the .cpp, so tests include only the GL headers they draw with.
//
//   EglContext egl(EglApi::kGLES2);
//   ASSERT_TRUE(egl.IsValid()) << egl.GetError();

#include <string>

enum class EglApi
{
    kGLES1, // "OpenGL ES-CM 1.1"
    kGLES2, // ES 2.0; Mesa hands out its newest compatible ES version (3.2)
};

struct EglContextOptions
{
    // Pbuffer size; 0 x 0 creates no surface (the context is made current without one and
    // draws only into framebuffer objects).
    int width = 16;
    int height = 16;
    // The config must have exactly these sizes: Mesa lists 10-bit colour configs first, and
    // pixel read-backs assume 8 bits a channel.
    int redSize = 8;
    int greenSize = 8;
    int blueSize = 8;
    int alphaSize = 8;
    int depthSize = 24;
    int stencilSize = 8;
};

class EglContext
{
public:
    explicit EglContext(EglApi api, const EglContextOptions& options = EglContextOptions());
    ~EglContext();
    EglContext(const EglContext&) = delete;
    EglContext& operator=(const EglContext&) = delete;

    // True when the display, config, context (and surface) exist and were made current.
    bool IsValid() const { return m_Error.empty(); }
    // What failed and the EGL error code, e.g. "eglCreateContext (ES 2.0) failed: EGL_BAD_MATCH
    // (0x3009)"; empty when valid.
    const std::string& GetError() const { return m_Error; }

    // Makes the context current again on the calling thread; false (and GetError) on failure.
    bool MakeCurrent();
    // The client version EGL reports for the context (1 for ES 1.1, 2 or 3 for ES 2.0).
    int GetClientVersion() const;
    EglApi GetApi() const { return m_Api; }

private:
    void Fail(const std::string& what);

    EglApi m_Api;
    void* m_Display = nullptr;
    void* m_Config = nullptr;
    void* m_Context = nullptr;
    void* m_Surface = nullptr;
    bool m_HoldsDisplay = false;
    std::string m_Error;
};
