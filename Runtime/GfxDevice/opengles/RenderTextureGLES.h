#pragma once
// Render surfaces of the OpenGL ES 1.1 device: a colour surface is a GL texture (none for
// depth-only render textures), a depth surface a depth renderbuffer. Binding a pair attaches both
// to the device's one framebuffer object (GL_OES_framebuffer_object); binding none returns to the
// screen's framebuffer. The render-target state is one per process.

#include <cstdint>

#include "Runtime/GfxDevice/glescommon/RenderSurfaceGLES.h"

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
