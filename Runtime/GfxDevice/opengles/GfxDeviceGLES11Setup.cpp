/*
 * Brings up the ES 1.1 device in three steps that depend on each other: load the function table,
 * fill the capabilities from the current context, then strike out what that context refuses in
 * practice. The capability queries are plain callbacks that call the GL library directly, while
 * the later check goes through the loaded table. Both the format probe and the check find out by
 * trying: they create a tiny object, look at the result and delete it. GL's error flag is shared
 * by all of this, so leftover errors are drained where they could be mistaken for the next step's
 * failure.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES11Setup.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <string>

#include "Runtime/GfxDevice/glescommon/GLESPhysicalMemory.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The probe's own set of framebuffer entry points, fetched by name through EGL, so it does not
// depend on the device's function table.
struct FramebufferFunctions
{
    PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEROESPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;

    // True only when all ten pointers were found; a partial set counts as no framebuffer support.
    bool Load()
    {
        genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
        bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
        deleteFramebuffers =
            reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(eglGetProcAddress("glDeleteFramebuffersOES"));
        genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(eglGetProcAddress("glGenRenderbuffersOES"));
        bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(eglGetProcAddress("glBindRenderbufferOES"));
        deleteRenderbuffers =
            reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(eglGetProcAddress("glDeleteRenderbuffersOES"));
        renderbufferStorage =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(eglGetProcAddress("glRenderbufferStorageOES"));
        framebufferTexture2D =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(eglGetProcAddress("glFramebufferTexture2DOES"));
        framebufferRenderbuffer =
            reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(eglGetProcAddress("glFramebufferRenderbufferOES"));
        checkFramebufferStatus =
            reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(eglGetProcAddress("glCheckFramebufferStatusOES"));
        return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers && bindRenderbuffer &&
               deleteRenderbuffers && renderbufferStorage && framebufferTexture2D && framebufferRenderbuffer &&
               checkFramebufferStatus;
    }
};

// While not empty, replaces GL_RENDERER alone; every other string still comes from the library.
// GetString hands out a pointer into it, which is good only until the string is next changed.
std::string s_RendererOverride;

const char* GetString(void*, uint32_t name)
{
    if (name == GL_RENDERER && !s_RendererOverride.empty())
        return s_RendererOverride.c_str();
    return reinterpret_cast<const char*>(glGetString(static_cast<GLenum>(name)));
}

void GetInteger(void*, uint32_t name, int32_t* value)
{
    // Starts from the caller's value, which therefore serves as the default. The error test below
    // expects no error to be pending on entry, since an older one would also discard the result.
    GLint result = *value;
    glGetIntegerv(static_cast<GLenum>(name), &result);
    // A query the library does not know raises an error and leaves the value: keep the default.
    if (glGetError() == GL_NO_ERROR)
        *value = result;
}

// Tries each format and type pair as the colour attachment of an 8x8 framebuffer and records
// whether GL calls it complete. Without the entry points it returns early and leaves the caller's
// array as it was.
void ProbeRenderTextureFormats(void*, const uint32_t (*formatTypes)[2], int count, bool* complete)
{
    FramebufferFunctions gl;
    if (!gl.Load())
        return;
    // The caller's framebuffer and renderbuffer bindings are put back at the end. The texture
    // binding is not kept: the active unit ends with texture 0 bound and GL_TEXTURE_2D disabled.
    GLint oldFramebuffer = 0;
    GLint oldRenderbuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &oldFramebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &oldRenderbuffer);
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    GLuint texture = 0;
    gl.genFramebuffers(1, &framebuffer);
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    gl.genRenderbuffers(1, &renderbuffer);
    gl.bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
    // One depth buffer serves all formats. Its 8x8 size must match the colour texture, because the
    // extension demands equal dimensions for all attachments.
    gl.renderbufferStorage(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, 8, 8);
    glGenTextures(1, &texture);
    for (int i = 0; i < count; ++i)
    {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minification filter expects mipmaps, and this texture has only level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // ES 1.1 wants the internal format equal to the pixel format, so the first entry of the
        // pair is passed twice; the second is the component type.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(formatTypes[i][0]), 8, 8, 0,
                     static_cast<GLenum>(formatTypes[i][0]), static_cast<GLenum>(formatTypes[i][1]), nullptr);
        gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, texture, 0);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, renderbuffer);
        complete[i] = gl.checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Detach and rebind first, delete afterwards: deleting an object that is still bound would
    // reset its binding to 0.
    gl.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0, 0);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 0);
    gl.bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(oldFramebuffer));
    gl.bindRenderbuffer(GL_RENDERBUFFER_OES, static_cast<GLuint>(oldRenderbuffer));
    gl.deleteFramebuffers(1, &framebuffer);
    gl.deleteRenderbuffers(1, &renderbuffer);
    glDeleteTextures(1, &texture);
    glDisable(GL_TEXTURE_2D);
    // Refused formats leave errors behind, which would make a following GetInteger throw away a
    // good value.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

}

// Some contexts list an extension whose entry points or formats their ES 1.1 part refuses (Mesa
// lists vertex array objects and DXT1 and raises GL_INVALID_OPERATION or GL_INVALID_ENUM on use):
// what the context refuses is taken out of the capabilities, so nothing relies on it later.
void CheckGLES11AdvertisedFeatures(GraphicsCaps& caps)
{
    // Clears older errors so that the checks below see only those of their own calls.
    while (GLES1.GetError() != GL_NO_ERROR)
    {
    }
    if (caps.gles11.hasVertexArrayObject)
    {
        GLuint object = 0;
        bool works = GLES1.GenVertexArraysOES != nullptr && GLES1.BindVertexArrayOES != nullptr &&
                     GLES1.DeleteVertexArraysOES != nullptr;
        if (works)
        {
            // A full round trip of create, bind, unbind and delete. The name starts at 0, so a
            // refused creation shows even apart from the error flag.
            GLES1.GenVertexArraysOES(1, &object);
            GLES1.BindVertexArrayOES(object);
            GLES1.BindVertexArrayOES(0);
            GLES1.DeleteVertexArraysOES(1, &object);
            works = object != 0 && GLES1.GetError() == GL_NO_ERROR;
        }
        if (!works)
            console_printf("OpenGL ES 1.1: GL_OES_vertex_array_object is listed but refused; not used\n");
        caps.gles11.hasVertexArrayObject = works;
        // When an entry point is missing or the name stayed 0, the error flag was not read above;
        // emptying it here keeps the first texture format from being blamed.
        while (GLES1.GetError() != GL_NO_ERROR)
        {
        }
    }
    GLuint texture = 0;
    GLES1.GenTextures(1, &texture);
    GLES1.BindTexture(GL_TEXTURE_2D, texture);
    // GL reads as many bytes as ComputeTextureSize gives for a 4x4 image, so that size must not
    // exceed 64 for any format tried.
    const uint8_t zeros[64] = {};
    for (int32_t format = 0; format < kTextureFormatCount && format < kTexFormatTableSize; ++format)
    {
        // Only formats already claimed are tried, so the loop can withdraw support but never add
        // it.
        if (!caps.supportsTextureFormat[format] || !IsCompressedTextureFormat(format))
            continue;
        const TextureUploadParameters row = GetUploadParameters(format, true);
        // With no GL format to upload as, there is nothing to try and the capability stays
        // unchanged.
        if (row.internalFormat <= 0)
            continue;
        GLES1.CompressedTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(row.internalFormat), 4, 4, 0,
                                   ComputeTextureSize(4, 4, format), zeros);
        // Reading the error also clears it, so each format is judged by its own upload.
        if (GLES1.GetError() != GL_NO_ERROR)
        {
            console_printf("OpenGL ES 1.1: texture format %s is listed but refused; not used\n",
                           GetTextureFormatName(format));
            caps.supportsTextureFormat[format] = false;
        }
    }
    GLES1.BindTexture(GL_TEXTURE_2D, 0);
    GLES1.DeleteTextures(1, &texture);
}

void SetGLES11RendererString(const std::string& renderer)
{
    // Affects only queries made afterwards, so it has to be set before CreateGLES11Device to
    // influence the capabilities.
    s_RendererOverride = renderer;
}

GraphicsCapsQueries GetGLES11CapsQueries()
{
    // The callbacks hold no context of their own; they ask whichever context is current when they
    // are called.
    GraphicsCapsQueries queries;
    queries.getString = &GetString;
    queries.getInteger = &GetInteger;
    queries.probeRenderTextureFormats = &ProbeRenderTextureFormats;
    queries.physicalMemoryMB = &GLESPhysicalMemoryMB;
    return queries;
}

GfxDevice* CreateGLES11Device()
{
    std::string missing;
    // Must come first, as the feature check calls through this table. On failure nothing has been
    // written to the capabilities.
    if (!GLES1.Load(missing))
    {
        ErrorString("OpenGL ES 1.1: the context lacks " + missing);
        return nullptr;
    }
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.InitializeGLES11(GetGLES11CapsQueries());
    // Runs after the capabilities are filled, because it reads the claimed flags and clears the
    // refused ones, and before the device exists to rely on them.
    CheckGLES11AdvertisedFeatures(caps);
    return new GfxDeviceGLES();
}
