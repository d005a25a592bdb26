#pragma once
// The OpenGL ES entry points a GLSurface calls on its context, looked up once when the context
// is made: OpenGL ES 1.1 reaches framebuffer objects through the OES extension, ES 2.0 through
// its core calls, and ES 3.0 adds multisampled renderbuffers and framebuffer blits. Only the
// surface's own source files include this header.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

namespace Host
{
// Targets and queries of OpenGL ES 3.0 that the ES 2.0 headers name only with vendor suffixes.
constexpr GLenum kGLReadFramebuffer = 0x8CA8;
constexpr GLenum kGLDrawFramebuffer = 0x8CA9;
constexpr GLenum kGLReadFramebufferBinding = 0x8CAA;

struct GLSurfaceFunctions
{
    int api = 0;          // 1 or 2
    int majorVersion = 0; // from GL_VERSION: 1, 2, 3
    std::string extensions;

    PFNGLGETERRORPROC getError = nullptr;
    PFNGLGETSTRINGPROC getString = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    PFNGLISENABLEDPROC isEnabled = nullptr;
    PFNGLENABLEPROC enable = nullptr;
    PFNGLDISABLEPROC disable = nullptr;
    PFNGLVIEWPORTPROC viewport = nullptr;
    PFNGLCLEARCOLORPROC clearColor = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLREADPIXELSPROC readPixels = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    PFNGLFINISHPROC finish = nullptr;
    PFNGLFLUSHPROC flush = nullptr;

    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;

    // Optional: null when the context lacks them.
    PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC renderbufferStorageMultisampleApple = nullptr;
    PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC resolveMultisampleFramebufferApple = nullptr;
    // OpenGL ES 3.0 core (same signatures as the ANGLE extension's).
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEANGLEPROC renderbufferStorageMultisample = nullptr;
    PFNGLBLITFRAMEBUFFERANGLEPROC blitFramebuffer = nullptr;

    // Separate read and draw framebuffer bindings (OpenGL ES 3.0 here).
    bool HasReadDrawTargets() const { return blitFramebuffer != nullptr; }
    // Multisampled renderbuffers with a resolve: the Apple extension, or ES 3.0's blits.
    bool HasMultisample() const
    {
        return (renderbufferStorageMultisampleApple != nullptr && resolveMultisampleFramebufferApple != nullptr) ||
               (renderbufferStorageMultisample != nullptr && blitFramebuffer != nullptr);
    }
    GLenum Target(int which) const; // 0 framebuffer, 1 read, 2 draw
};
}
