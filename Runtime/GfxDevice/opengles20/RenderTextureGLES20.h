#pragma once
// Render surfaces of the OpenGL ES 2.0 device: a colour surface is a GL texture (a GL_RGBA4
// renderbuffer for depth-only render textures), a depth surface a depth texture or renderbuffer.
// Binding a pair attaches both to the device's own off-screen framebuffer; binding none returns
// to the shell's main framebuffer. The render-target state is one per process.

#include <cstdint>

#include "Runtime/GfxDevice/glescommon/RenderSurfaceGLES.h"

// The framebuffer the shell presents from (the screen); -1 until set by the shell or read from
// the binding on the first render-target change.
void SetGLES20MainFramebuffer(int32_t framebuffer);
int32_t GetGLES20MainFramebuffer();

// What the shell offers for copying a multisampled screen: its resolve into a framebuffer's
// colour texture or renderbuffer and depth texture or renderbuffer, and the screen size.
// Without them the screen is treated as single-sampled.
using GLES20ResolveHook = bool (*)(uint32_t framebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer,
                                   uint32_t depthTexture, uint32_t depthRenderbuffer);
void SetGLES20ResolveHook(GLES20ResolveHook hook);
using GLES20ScreenSizeQuery = void (*)(int32_t& width, int32_t& height);
void SetGLES20ScreenSizeQuery(GLES20ScreenSizeQuery query);

// The active pair (null for the screen) and the face of the last binding.
RenderSurfaceGLES* GetActiveColorSurfaceGLES20();
RenderSurfaceGLES* GetActiveDepthSurfaceGLES20();
// Forgets the active pair without GL calls (a new context, or a device that goes).
void ResetRenderTargetStateGLES20();
