#pragma once
// The render surface record both OpenGL ES devices hand out as a render-surface handle: a colour
// surface is a GL texture or a renderbuffer, a depth surface a depth texture or renderbuffer. What
// each device allocates for a format is its own (RenderTextureGLES, RenderTextureGLES20).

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
    uint32_t flags = 0; // colour: kRenderSurfaceCube, kRenderSurfaceMipmaps
};

enum : uint32_t
{
    kRenderSurfaceCube = 1,
    kRenderSurfaceMipmaps = 2,
};

// The handle the device interface passes around is the surface record itself.
inline RenderSurfaceGLES* ToSurfaceGLES(RenderSurfaceHandle handle)
{
    return reinterpret_cast<RenderSurfaceGLES*>(handle);
}
inline RenderSurfaceHandle ToSurfaceHandle(RenderSurfaceGLES* surface)
{
    return reinterpret_cast<RenderSurfaceHandle>(surface);
}

// Depth (1) and shadow-map (3) render textures write no colour.
inline bool IsDepthRenderTextureFormatGLES(int32_t format)
{
    return format == 1 || format == 3;
}
