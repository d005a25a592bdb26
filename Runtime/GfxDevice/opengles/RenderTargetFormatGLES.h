#pragma once
// How both OpenGL ES devices name the format of the framebuffer they draw to when no render
// texture is bound: a 16-bit renderbuffer format or the default framebuffer's channel bits as the
// engine's render-texture format, kept only when the GPU can render to it. The channel bits are
// read through the device's GL function table (GLES1 or GLES2); both have the same query.
//
// Include after the device's own GL header (GLES/gl.h or GLES2/gl2.h with its extension header).

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsCaps.h"

#if !defined(GL_RGBA4_OES)
#error "RenderTargetFormatGLES.h needs the device's GL headers included first"
#endif

namespace GLESRenderTarget
{
// Render-texture formats of the 16-bit colour layouts.
constexpr int32_t kFormatRGB565 = 4;
constexpr int32_t kFormatARGB4444 = 5;
constexpr int32_t kFormatARGB1555 = 6;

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
