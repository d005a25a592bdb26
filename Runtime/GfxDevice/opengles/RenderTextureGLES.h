#pragma once
// Render surfaces of the OpenGL ES 1.1 device: a colour surface is a GL texture (none for
// depth-only render textures), a depth surface a depth renderbuffer. Binding a pair attaches both
// to the device's one framebuffer object (GL_OES_framebuffer_object); binding none returns to the
// screen's framebuffer. The render-target state is one per process.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct RenderSurfaceGLES
{
    int32_t textureID = 0; // GL texture name; 0 for a surface without texture
    int32_t width = 0;
    int32_t height = 0;
    bool isColor = false;
    uint32_t renderbuffer = 0;
    // Colour: render-texture format (0 ARGB32, 1 depth, 3 shadow map, 4 RGB565, 5 ARGB4444,
    // 6 ARGB1555). Depth: 0 none, 1 16-bit, 2 24-bit.
    int32_t format = 0;
    uint32_t flags = 0; // colour: bit 0 cube map, bit 1 mipmaps
};

inline RenderSurfaceGLES* ToSurfaceGLES(RenderSurfaceHandle handle)
{
    return reinterpret_cast<RenderSurfaceGLES*>(handle);
}
inline RenderSurfaceHandle ToSurfaceHandle(RenderSurfaceGLES* surface)
{
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

// The framebuffer of the screen; -1 until set by the shell or read from the binding on the
// first render-target change.
void SetGLESMainFramebuffer(int32_t framebuffer);
int32_t GetGLESMainFramebuffer();

// The depth format of a depth buffer's bit count: 0 for none, 1 up to 16 bits, 2 above.
int32_t GetDepthFormatFromBits(int32_t bits);

RenderSurfaceGLES* GetActiveColorSurfaceGLES();
RenderSurfaceGLES* GetActiveDepthSurfaceGLES();
// Forgets the active pair without GL calls (a new context, or a device that goes).
void ResetRenderTargetStateGLES();
