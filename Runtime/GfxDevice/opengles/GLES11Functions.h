#pragma once
// The OpenGL ES 1.1 entry points the device uses, loaded once per context into one table. Every
// GL call of this back end goes through the table, so a call log can stand between the device
// and the library: it counts each entry point and records the order of the calls. The OpenGL ES
// 2.0 device keeps its own table; the two are not shared.

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>
#include <string>
#include <vector>

// X(member, pointer type, library name): entry points a context must have.
#define ZENTRO_GLES11_REQUIRED_FUNCTIONS(X) \
    X(ActiveTexture, decltype(&::glActiveTexture), "glActiveTexture")                        \
    X(AlphaFunc, decltype(&::glAlphaFunc), "glAlphaFunc")                                    \
    X(BindBuffer, decltype(&::glBindBuffer), "glBindBuffer")                                 \
    X(BindTexture, decltype(&::glBindTexture), "glBindTexture")                              \
    X(BlendFunc, decltype(&::glBlendFunc), "glBlendFunc")                                    \
    X(BufferData, decltype(&::glBufferData), "glBufferData")                                 \
    X(BufferSubData, decltype(&::glBufferSubData), "glBufferSubData")                        \
    X(Clear, decltype(&::glClear), "glClear")                                                \
    X(ClearColor, decltype(&::glClearColor), "glClearColor")                                 \
    X(ClearDepthf, decltype(&::glClearDepthf), "glClearDepthf")                              \
    X(ClearStencil, decltype(&::glClearStencil), "glClearStencil")                           \
    X(ClientActiveTexture, decltype(&::glClientActiveTexture), "glClientActiveTexture")      \
    X(Color4f, decltype(&::glColor4f), "glColor4f")                                          \
    X(ColorMask, decltype(&::glColorMask), "glColorMask")                                    \
    X(ColorPointer, decltype(&::glColorPointer), "glColorPointer")                           \
    X(CompressedTexImage2D, decltype(&::glCompressedTexImage2D), "glCompressedTexImage2D")   \
    X(CopyTexSubImage2D, decltype(&::glCopyTexSubImage2D), "glCopyTexSubImage2D")            \
    X(CullFace, decltype(&::glCullFace), "glCullFace")                                       \
    X(DeleteBuffers, decltype(&::glDeleteBuffers), "glDeleteBuffers")                        \
    X(DeleteTextures, decltype(&::glDeleteTextures), "glDeleteTextures")                     \
    X(DepthFunc, decltype(&::glDepthFunc), "glDepthFunc")                                    \
    X(DepthMask, decltype(&::glDepthMask), "glDepthMask")                                    \
    X(Disable, decltype(&::glDisable), "glDisable")                                          \
    X(DisableClientState, decltype(&::glDisableClientState), "glDisableClientState")         \
    X(DrawArrays, decltype(&::glDrawArrays), "glDrawArrays")                                 \
    X(DrawElements, decltype(&::glDrawElements), "glDrawElements")                           \
    X(Enable, decltype(&::glEnable), "glEnable")                                             \
    X(EnableClientState, decltype(&::glEnableClientState), "glEnableClientState")            \
    X(Finish, decltype(&::glFinish), "glFinish")                                             \
    X(Flush, decltype(&::glFlush), "glFlush")                                                \
    X(Fogf, decltype(&::glFogf), "glFogf")                                                   \
    X(Fogfv, decltype(&::glFogfv), "glFogfv")                                                \
    X(Fogx, decltype(&::glFogx), "glFogx")                                                   \
    X(FrontFace, decltype(&::glFrontFace), "glFrontFace")                                    \
    X(GenBuffers, decltype(&::glGenBuffers), "glGenBuffers")                                 \
    X(GenTextures, decltype(&::glGenTextures), "glGenTextures")                              \
    X(GetError, decltype(&::glGetError), "glGetError")                                       \
    X(GetFloatv, decltype(&::glGetFloatv), "glGetFloatv")                                    \
    X(GetIntegerv, decltype(&::glGetIntegerv), "glGetIntegerv")                              \
    X(GetString, decltype(&::glGetString), "glGetString")                                    \
    X(Hint, decltype(&::glHint), "glHint")                                                   \
    X(LightModelf, decltype(&::glLightModelf), "glLightModelf")                              \
    X(LightModelfv, decltype(&::glLightModelfv), "glLightModelfv")                           \
    X(Lightf, decltype(&::glLightf), "glLightf")                                             \
    X(Lightfv, decltype(&::glLightfv), "glLightfv")                                          \
    X(LoadIdentity, decltype(&::glLoadIdentity), "glLoadIdentity")                           \
    X(LoadMatrixf, decltype(&::glLoadMatrixf), "glLoadMatrixf")                              \
    X(Materialf, decltype(&::glMaterialf), "glMaterialf")                                    \
    X(Materialfv, decltype(&::glMaterialfv), "glMaterialfv")                                 \
    X(MatrixMode, decltype(&::glMatrixMode), "glMatrixMode")                                 \
    X(NormalPointer, decltype(&::glNormalPointer), "glNormalPointer")                        \
    X(PixelStorei, decltype(&::glPixelStorei), "glPixelStorei")                              \
    X(PolygonOffset, decltype(&::glPolygonOffset), "glPolygonOffset")                        \
    X(ReadPixels, decltype(&::glReadPixels), "glReadPixels")                                 \
    X(Scissor, decltype(&::glScissor), "glScissor")                                          \
    X(StencilFunc, decltype(&::glStencilFunc), "glStencilFunc")                              \
    X(StencilMask, decltype(&::glStencilMask), "glStencilMask")                              \
    X(StencilOp, decltype(&::glStencilOp), "glStencilOp")                                    \
    X(TexCoordPointer, decltype(&::glTexCoordPointer), "glTexCoordPointer")                  \
    X(TexEnvf, decltype(&::glTexEnvf), "glTexEnvf")                                          \
    X(TexEnvfv, decltype(&::glTexEnvfv), "glTexEnvfv")                                       \
    X(TexEnvi, decltype(&::glTexEnvi), "glTexEnvi")                                          \
    X(TexImage2D, decltype(&::glTexImage2D), "glTexImage2D")                                 \
    X(TexParameterf, decltype(&::glTexParameterf), "glTexParameterf")                        \
    X(TexParameteri, decltype(&::glTexParameteri), "glTexParameteri")                        \
    X(TexSubImage2D, decltype(&::glTexSubImage2D), "glTexSubImage2D")                        \
    X(VertexPointer, decltype(&::glVertexPointer), "glVertexPointer")                        \
    X(Viewport, decltype(&::glViewport), "glViewport")                                      

// Extension entry points (framebuffer objects, mipmap generation, vertex array objects): null when
// the context lacks them (the capabilities say which to use).
#define ZENTRO_GLES11_OPTIONAL_FUNCTIONS(X) \
    X(BindFramebufferOES, PFNGLBINDFRAMEBUFFEROESPROC, "glBindFramebufferOES")                                                               \
    X(BindRenderbufferOES, PFNGLBINDRENDERBUFFEROESPROC, "glBindRenderbufferOES")                                                            \
    X(CheckFramebufferStatusOES, PFNGLCHECKFRAMEBUFFERSTATUSOESPROC, "glCheckFramebufferStatusOES")                                          \
    X(DeleteFramebuffersOES, PFNGLDELETEFRAMEBUFFERSOESPROC, "glDeleteFramebuffersOES")                                                      \
    X(DeleteRenderbuffersOES, PFNGLDELETERENDERBUFFERSOESPROC, "glDeleteRenderbuffersOES")                                                   \
    X(FramebufferRenderbufferOES, PFNGLFRAMEBUFFERRENDERBUFFEROESPROC, "glFramebufferRenderbufferOES")                                       \
    X(FramebufferTexture2DOES, PFNGLFRAMEBUFFERTEXTURE2DOESPROC, "glFramebufferTexture2DOES")                                                \
    X(GenFramebuffersOES, PFNGLGENFRAMEBUFFERSOESPROC, "glGenFramebuffersOES")                                                               \
    X(GenRenderbuffersOES, PFNGLGENRENDERBUFFERSOESPROC, "glGenRenderbuffersOES")                                                            \
    X(GetFramebufferAttachmentParameterivOES, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVOESPROC, "glGetFramebufferAttachmentParameterivOES")   \
    X(GetRenderbufferParameterivOES, PFNGLGETRENDERBUFFERPARAMETERIVOESPROC, "glGetRenderbufferParameterivOES")                              \
    X(RenderbufferStorageOES, PFNGLRENDERBUFFERSTORAGEOESPROC, "glRenderbufferStorageOES")                                                   \
    X(GenerateMipmapOES, PFNGLGENERATEMIPMAPOESPROC, "glGenerateMipmapOES")                                                                  \
    X(BindVertexArrayOES, PFNGLBINDVERTEXARRAYOESPROC, "glBindVertexArrayOES")                                                               \
    X(DeleteVertexArraysOES, PFNGLDELETEVERTEXARRAYSOESPROC, "glDeleteVertexArraysOES")                                                      \
    X(GenVertexArraysOES, PFNGLGENVERTEXARRAYSOESPROC, "glGenVertexArraysOES")                                                              

#define ZENTRO_GLES11_FUNCTIONS(X) ZENTRO_GLES11_REQUIRED_FUNCTIONS(X) ZENTRO_GLES11_OPTIONAL_FUNCTIONS(X)

enum GLES11FunctionIndex : int
{
#define ZENTRO_GLES11_INDEX(member, type, name) kGLES11Fn##member,
    ZENTRO_GLES11_FUNCTIONS(ZENTRO_GLES11_INDEX)
#undef ZENTRO_GLES11_INDEX
        kGLES11FunctionCount
};

struct GLES11Functions
{
#define ZENTRO_GLES11_MEMBER(member, type, name) type member = nullptr;
    ZENTRO_GLES11_FUNCTIONS(ZENTRO_GLES11_MEMBER)
#undef ZENTRO_GLES11_MEMBER

    // Fills every entry from the current context. False, naming the missing required entry
    // points in missing, when the context lacks one; optional ones stay null without a word.
    bool Load(std::string& missing);
    bool IsLoaded() const { return Viewport != nullptr; }
};

// The table of the current OpenGL ES 1.1 context, which the device loads when it is created.
GLES11Functions& GetGLES11Functions();
#define GLES1 (GetGLES11Functions())

// Library name of an entry ("glBlendFunc"); "?" for an index out of range.
const char* GetGLES11FunctionName(int index);

// Stands between the table and the library while it exists: each call through the table is
// counted and appended to the call list, then goes to the library. One log at a time; the table
// gets its library entries back when the log is destroyed. Load the table before starting a log.
class GLES11CallLog
{
public:
    GLES11CallLog();
    ~GLES11CallLog();
    GLES11CallLog(const GLES11CallLog&) = delete;
    GLES11CallLog& operator=(const GLES11CallLog&) = delete;

    int Count(GLES11FunctionIndex function) const { return m_Counts[function]; }
    // Calls of every entry point together.
    int Total() const { return static_cast<int>(m_Calls.size()); }
    const std::vector<GLES11FunctionIndex>& Calls() const { return m_Calls; }
    // The calls as library names joined by blanks ("glEnable glBlendFunc").
    std::string Describe() const;
    void Reset();

    void Note(GLES11FunctionIndex function);

private:
    int m_Counts[kGLES11FunctionCount] = {};
    std::vector<GLES11FunctionIndex> m_Calls;
    GLES11Functions m_Library;
};
