/*
 * Declares a table of function pointers, an index for each entry and a log that records calls, all
 * generated from the same macro lists. Adding a line to a list therefore adds the table member,
 * its index, its library name, its loading step and its logging wrapper together. Load fills the
 * table, code calls through the GLES2 macro, and a GLES20CallLog may replace the table's entries
 * for as long as it lives. The order is fixed: a current context first, then Load, then a log.
 */
#pragma once
// The OpenGL ES 2.0 entry points the device uses, loaded once per context into one table. Every
// GL call of this back end goes through the table, so a call log can stand between the device
// and the library: it counts each entry point and records the order of the calls.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <string>
#include <vector>

// X(member, pointer type, library name): entry points a context must have.
#define ZENTRO_GLES20_REQUIRED_FUNCTIONS(X)                                                             \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC, "glActiveTexture")                                       \
    X(AttachShader, PFNGLATTACHSHADERPROC, "glAttachShader")                                          \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC, "glBindAttribLocation")                        \
    X(BindBuffer, PFNGLBINDBUFFERPROC, "glBindBuffer")                                                \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC, "glBindFramebuffer")                                 \
    X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC, "glBindRenderbuffer")                              \
    X(BindTexture, PFNGLBINDTEXTUREPROC, "glBindTexture")                                             \
    X(BlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC, "glBlendEquationSeparate")               \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC, "glBlendFuncSeparate")                           \
    X(BufferData, PFNGLBUFFERDATAPROC, "glBufferData")                                                \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC, "glBufferSubData")                                       \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, "glCheckFramebufferStatus")            \
    X(Clear, PFNGLCLEARPROC, "glClear")                                                               \
    X(ClearColor, PFNGLCLEARCOLORPROC, "glClearColor")                                                \
    X(ClearDepthf, PFNGLCLEARDEPTHFPROC, "glClearDepthf")                                             \
    X(ClearStencil, PFNGLCLEARSTENCILPROC, "glClearStencil")                                          \
    X(ColorMask, PFNGLCOLORMASKPROC, "glColorMask")                                                   \
    X(CompileShader, PFNGLCOMPILESHADERPROC, "glCompileShader")                                       \
    X(CompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, "glCompressedTexImage2D")                  \
    X(CopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC, "glCopyTexSubImage2D")                           \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC, "glCreateProgram")                                       \
    X(CreateShader, PFNGLCREATESHADERPROC, "glCreateShader")                                          \
    X(CullFace, PFNGLCULLFACEPROC, "glCullFace")                                                      \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC, "glDeleteBuffers")                                       \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC, "glDeleteFramebuffers")                        \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC, "glDeleteProgram")                                       \
    X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC, "glDeleteRenderbuffers")                     \
    X(DeleteShader, PFNGLDELETESHADERPROC, "glDeleteShader")                                          \
    X(DeleteTextures, PFNGLDELETETEXTURESPROC, "glDeleteTextures")                                    \
    X(DepthFunc, PFNGLDEPTHFUNCPROC, "glDepthFunc")                                                   \
    X(DepthMask, PFNGLDEPTHMASKPROC, "glDepthMask")                                                   \
    X(Disable, PFNGLDISABLEPROC, "glDisable")                                                         \
    X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC, "glDisableVertexAttribArray")      \
    X(DrawArrays, PFNGLDRAWARRAYSPROC, "glDrawArrays")                                                \
    X(DrawElements, PFNGLDRAWELEMENTSPROC, "glDrawElements")                                          \
    X(Enable, PFNGLENABLEPROC, "glEnable")                                                            \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, "glEnableVertexAttribArray")         \
    X(Finish, PFNGLFINISHPROC, "glFinish")                                                            \
    X(Flush, PFNGLFLUSHPROC, "glFlush")                                                               \
    X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC, "glFramebufferRenderbuffer")         \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC, "glFramebufferTexture2D")                  \
    X(FrontFace, PFNGLFRONTFACEPROC, "glFrontFace")                                                   \
    X(GenBuffers, PFNGLGENBUFFERSPROC, "glGenBuffers")                                                \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC, "glGenFramebuffers")                                 \
    X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC, "glGenRenderbuffers")                              \
    X(GenTextures, PFNGLGENTEXTURESPROC, "glGenTextures")                                             \
    X(GenerateMipmap, PFNGLGENERATEMIPMAPPROC, "glGenerateMipmap")                                    \
    X(GetActiveAttrib, PFNGLGETACTIVEATTRIBPROC, "glGetActiveAttrib")                                 \
    X(GetActiveUniform, PFNGLGETACTIVEUNIFORMPROC, "glGetActiveUniform")                              \
    X(GetAttribLocation, PFNGLGETATTRIBLOCATIONPROC, "glGetAttribLocation")                           \
    X(GetError, PFNGLGETERRORPROC, "glGetError")                                                      \
    X(GetIntegerv, PFNGLGETINTEGERVPROC, "glGetIntegerv")                                             \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC, "glGetProgramInfoLog")                           \
    X(GetRenderbufferParameteriv, PFNGLGETRENDERBUFFERPARAMETERIVPROC, "glGetRenderbufferParameteriv")  \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC, "glGetProgramiv")                                          \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC, "glGetShaderInfoLog")                              \
    X(GetShaderiv, PFNGLGETSHADERIVPROC, "glGetShaderiv")                                             \
    X(GetString, PFNGLGETSTRINGPROC, "glGetString")                                                   \
    X(GetTexParameteriv, PFNGLGETTEXPARAMETERIVPROC, "glGetTexParameteriv")                           \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC, "glGetUniformLocation")                        \
    X(GetUniformfv, PFNGLGETUNIFORMFVPROC, "glGetUniformfv")                                          \
    X(GetUniformiv, PFNGLGETUNIFORMIVPROC, "glGetUniformiv")                                          \
    X(LinkProgram, PFNGLLINKPROGRAMPROC, "glLinkProgram")                                             \
    X(PixelStorei, PFNGLPIXELSTOREIPROC, "glPixelStorei")                                             \
    X(PolygonOffset, PFNGLPOLYGONOFFSETPROC, "glPolygonOffset")                                       \
    X(ReadPixels, PFNGLREADPIXELSPROC, "glReadPixels")                                                \
    X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC, "glRenderbufferStorage")                     \
    X(Scissor, PFNGLSCISSORPROC, "glScissor")                                                         \
    X(ShaderSource, PFNGLSHADERSOURCEPROC, "glShaderSource")                                          \
    X(StencilFunc, PFNGLSTENCILFUNCPROC, "glStencilFunc")                                             \
    X(StencilFuncSeparate, PFNGLSTENCILFUNCSEPARATEPROC, "glStencilFuncSeparate")                     \
    X(StencilMask, PFNGLSTENCILMASKPROC, "glStencilMask")                                             \
    X(StencilOp, PFNGLSTENCILOPPROC, "glStencilOp")                                                   \
    X(StencilOpSeparate, PFNGLSTENCILOPSEPARATEPROC, "glStencilOpSeparate")                           \
    X(TexImage2D, PFNGLTEXIMAGE2DPROC, "glTexImage2D")                                                \
    X(TexParameterf, PFNGLTEXPARAMETERFPROC, "glTexParameterf")                                       \
    X(TexParameteri, PFNGLTEXPARAMETERIPROC, "glTexParameteri")                                       \
    X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC, "glTexSubImage2D")                                       \
    X(Uniform1i, PFNGLUNIFORM1IPROC, "glUniform1i")                                                   \
    X(Uniform1fv, PFNGLUNIFORM1FVPROC, "glUniform1fv")                                                \
    X(Uniform2fv, PFNGLUNIFORM2FVPROC, "glUniform2fv")                                                \
    X(Uniform3fv, PFNGLUNIFORM3FVPROC, "glUniform3fv")                                                \
    X(Uniform4fv, PFNGLUNIFORM4FVPROC, "glUniform4fv")                                                \
    X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC, "glUniformMatrix3fv")                              \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC, "glUniformMatrix4fv")                              \
    X(UseProgram, PFNGLUSEPROGRAMPROC, "glUseProgram")                                                \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, "glVertexAttribPointer")                     \
    X(Viewport, PFNGLVIEWPORTPROC, "glViewport")

// Extension entry points: null when the context lacks them (the capabilities say which to use).
#define ZENTRO_GLES20_OPTIONAL_FUNCTIONS(X)                                                             \
    X(BindVertexArrayOES, PFNGLBINDVERTEXARRAYOESPROC, "glBindVertexArrayOES")                         \
    X(DeleteVertexArraysOES, PFNGLDELETEVERTEXARRAYSOESPROC, "glDeleteVertexArraysOES")                \
    X(GenVertexArraysOES, PFNGLGENVERTEXARRAYSOESPROC, "glGenVertexArraysOES")                         \
    X(MapBufferOES, PFNGLMAPBUFFEROESPROC, "glMapBufferOES")                                           \
    X(UnmapBufferOES, PFNGLUNMAPBUFFEROESPROC, "glUnmapBufferOES")                                     \
    X(DiscardFramebufferEXT, PFNGLDISCARDFRAMEBUFFEREXTPROC, "glDiscardFramebufferEXT")

// Required entries come first and optional ones after them. The enum and the name array both
// expand this list, so an index always finds its own name; building either from another list or
// order would break that.
#define ZENTRO_GLES20_FUNCTIONS(X) ZENTRO_GLES20_REQUIRED_FUNCTIONS(X) ZENTRO_GLES20_OPTIONAL_FUNCTIONS(X)

// Values count up from 0 in list order: ActiveTexture is 0, AttachShader 1, BindAttribLocation 2,
// BindBuffer 3. Inserting an entry shifts the ones behind it, so the numbers should not be stored
// outside the program.
enum GLES20FunctionIndex : int
{
// Pastes the member name onto the prefix: BindBuffer becomes kGLES20FnBindBuffer. The logging
// wrapper builds the same name to tie a member to its index.
#define ZENTRO_GLES20_INDEX(member, type, name) kGLES20Fn##member,
    // The expansion ends with a comma, so the count can follow directly as the last enumerator and
    // equals the number of entries.
    ZENTRO_GLES20_FUNCTIONS(ZENTRO_GLES20_INDEX)
#undef ZENTRO_GLES20_INDEX
        kGLES20FunctionCount
};

// Holds plain pointers only, so copying it takes a snapshot of all entries. The call log relies on
// this to save the table and put it back, and Load to empty it by assigning a fresh one.
struct GLES20Functions
{
// Clear, for example, expands to PFNGLCLEARPROC Clear = nullptr. The null default makes a newly
// constructed table the same as one whose loading failed.
#define ZENTRO_GLES20_MEMBER(member, type, name) type member = nullptr;
    // Covers both lists, so optional entries are members too and have to be tested for null before
    // a call.
    ZENTRO_GLES20_FUNCTIONS(ZENTRO_GLES20_MEMBER)
#undef ZENTRO_GLES20_MEMBER

    // Fills every entry from the current context. False, naming the missing required entry
    // points in missing, when the context lacks one; optional ones stay null without a word.
    bool Load(std::string& missing);
    // One required entry can stand for all: Load either finds every required function or resets
    // the whole table, so Viewport is never set while another required one is missing. It says
    // nothing about the optional entries.
    bool IsLoaded() const { return Viewport != nullptr; }
};

// The table of the current OpenGL ES 2.0 context, which the device loads when it is created.
GLES20Functions& GetGLES20Functions();
// Used as GLES2.Clear(mask). The table is looked up at each use, so calls switch to the logging
// functions as soon as a log starts. A pointer copied out of the table beforehand goes straight to
// the library and is not recorded.
#define GLES2 (GetGLES20Functions())

// Library name of an entry ("glBlendFuncSeparate"); "?" for an index out of range.
const char* GetGLES20FunctionName(int index);

// Stands between the table and the library while it exists: each call through the table is
// counted and appended to the call list, then goes to the library. One log at a time; the table
// gets its library entries back when the log is destroyed. Load the table before starting a log.
class GLES20CallLog
{
public:
    // Saves the current table, registers this object as the active log and replaces each non-null
    // entry by its forwarding function. Entries that are null at this moment are not wrapped.
    GLES20CallLog();
    // Puts the whole saved table back, not just the wrapped entries. Loading the table while a log
    // exists would overwrite the forwarding functions, ending the recording, and the newly loaded
    // entries would be lost here.
    ~GLES20CallLog();
    // The forwarding functions reach the log through one registered address. A copy would not be
    // registered, yet its destructor would restore the table and end the recording of the
    // original.
    GLES20CallLog(const GLES20CallLog&) = delete;
    // Assignment would also replace the saved library table that the destructor has to put back.
    GLES20CallLog& operator=(const GLES20CallLog&) = delete;

    // The index is not range checked and must be below kGLES20FunctionCount. After two clears and
    // one draw, Count(kGLES20FnClear) gives 2.
    int Count(GLES20FunctionIndex function) const { return m_Counts[function]; }
    // Calls of every entry point together.
    int Total() const { return static_cast<int>(m_Calls.size()); }
    // Refers to the live list, oldest call first: later GL calls append to it and Reset empties
    // it. Copy it to compare two moments, and do not make GL calls while iterating, as growth can
    // invalidate the iterators.
    const std::vector<GLES20FunctionIndex>& Calls() const { return m_Calls; }
    // The calls as library names joined by blanks ("glEnable glBlendFuncSeparate").
    std::string Describe() const;
    // Clears the counts and the list together, so Total stays the sum of all counts. The
    // forwarding functions remain in place and recording goes on from zero, which lets one log
    // measure several stretches in turn.
    void Reset();

    // Public because the forwarding functions, which are not members of this class, call it before
    // they enter the library. Calling it directly records an entry without any GL call being made.
    void Note(GLES20FunctionIndex function);

private:
    // One counter per enumerator, indexed by its value and starting at zero.
    int m_Counts[kGLES20FunctionCount] = {};
    // Grows by one element for each GL call until Reset or destruction, so a log kept over many
    // frames keeps taking more memory.
    std::vector<GLES20FunctionIndex> m_Calls;
    // The table as it was before wrapping, null optional entries included; the destructor restores
    // from this copy.
    GLES20Functions m_Library;
};
