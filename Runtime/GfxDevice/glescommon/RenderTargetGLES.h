#pragma once
// What both OpenGL ES devices do alike for render targets: the pixel layout of a colour render
// texture and the allocation of its 2-D level, and the format of the framebuffer they draw to when
// no render texture is bound (a 16-bit renderbuffer format or the default framebuffer's channel
// bits as the engine's render-texture format, kept only when the GPU can render to it). GL is
// reached through the device's function table (GLES1 or GLES2); both have these calls.
//
// Include after the device's own GL header (GLES/gl.h or GLES2/gl2.h with its extension header).

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsCaps.h"

#if !defined(GL_RGBA4_OES)
#error "RenderTargetGLES.h needs the device's GL headers included first"
#endif

namespace GLESRenderTarget
{
// Render-texture formats of the 16-bit colour layouts.
constexpr int32_t kFormatRGB565 = 4;
constexpr int32_t kFormatARGB4444 = 5;
constexpr int32_t kFormatARGB1555 = 6;

// The pixel format and type of a colour render texture of the engine's format 0 (ARGB32) or one of
// the three 16-bit layouts; false for any other.
inline bool GetColorPixelFormat(int32_t format, GLenum& glFormat, GLenum& glType)
{
    switch (format)
    {
        case 0:
            glFormat = GL_RGBA, glType = GL_UNSIGNED_BYTE;
            return true;
        case kFormatRGB565:
            glFormat = GL_RGB, glType = GL_UNSIGNED_SHORT_5_6_5;
            return true;
        case kFormatARGB4444:
            glFormat = GL_RGBA, glType = GL_UNSIGNED_SHORT_4_4_4_4;
            return true;
        case kFormatARGB1555:
            glFormat = GL_RGBA, glType = GL_UNSIGNED_SHORT_5_5_5_1;
            return true;
        default:
            return false;
    }
}

// The level of the 2-D texture bound to GL_TEXTURE_2D, allocated without data, point-sampled and
// clamped as render textures are.
template <class GL>
void AllocateColorTexture2D(GL& gl, int32_t width, int32_t height, GLenum glFormat, GLenum glType)
{
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), width, height, 0, glFormat, glType, nullptr);
}

// The format of a renderbuffer's internal format; 0 (ARGB32) for any but the three 16-bit ones.
inline int32_t FormatOfRenderbuffer(GLint internal)
{
    switch (internal)
    {
        case GL_RGBA4_OES:
            return kFormatARGB4444;
        case GL_RGB5_A1_OES:
            return kFormatARGB1555;
        case GL_RGB565_OES:
            return kFormatRGB565;
        default:
            return 0;
    }
}

// The format of the bound framebuffer's channel bits; 0 (ARGB32) for any but the three 16-bit ones.
template <class GL>
int32_t FormatOfColorBits(GL& gl)
{
    GLint r = 0, g = 0, b = 0, a = 0;
    gl.GetIntegerv(GL_RED_BITS, &r);
    gl.GetIntegerv(GL_GREEN_BITS, &g);
    gl.GetIntegerv(GL_BLUE_BITS, &b);
    gl.GetIntegerv(GL_ALPHA_BITS, &a);
    if (r == 4 && g == 4 && b == 4 && a == 4)
        return kFormatARGB4444;
    if (r == 5 && g == 5 && b == 5 && a == 1)
        return kFormatARGB1555;
    if (r == 5 && g == 6 && b == 5 && a == 0)
        return kFormatRGB565;
    return 0;
}

// The format where the GPU can render to it; 0 (ARGB32) otherwise.
inline int32_t SupportedOrDefault(int32_t format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return format >= 0 && format < kRTFormatTableSize && caps.supportsRenderTextureFormat[format] ? format : 0;
}
}
