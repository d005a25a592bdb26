#pragma once
// The render-state caching both OpenGL ES devices share: the clear, depth test and write, the
// stencil test, culling, polygon offset, front face, blending on/off and the blend-factor shadow,
// the viewport and the scissor rectangle, the texture unit checks and the active texture unit, and
// the sampling parameters of a texture. Each caching step compares against the device's shadow copy and sends a GL call only when the value
// changes. The steps are templates over the device's GL function table (GLES1 or GLES2) and its
// shadow state, whose fields carry the same names in both devices; the GL calls they make exist
// with the same signatures in ES 1.1 and ES 2.0.
//
// Include after the device's own GL header (GLES/gl.h or GLES2/gl2.h): the two cannot share one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

#if !defined(GL_DEPTH_TEST)
#error "GLESStateCache.h needs the device's GL header included first"
#endif

namespace GLESStateCache
{
// A descriptor value outside its table reads as the table's first entry, never past it.
template <size_t N>
GLenum Lookup(const GLenum (&table)[N], int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : table[0];
}

// The GL functions and operations of a stencil description for both faces, through the device's
// compare function (its tables differ in what a compare of 0 means) and its operation table.
template <class Compare, size_t N>
void ResolveStencilState(DeviceStencilState& resolved, const StencilStateDesc& state, Compare&& compare,
                         const GLenum (&ops)[N])
{
    resolved.stencilFuncFront = compare(state.stencilFuncFront);
    resolved.stencilFailOpFront = Lookup(ops, state.stencilFailOpFront);
    resolved.depthFailOpFront = Lookup(ops, state.depthFailOpFront);
    resolved.depthPassOpFront = Lookup(ops, state.stencilPassOpFront);
    resolved.stencilFuncBack = compare(state.stencilFuncBack);
    resolved.stencilFailOpBack = Lookup(ops, state.stencilFailOpBack);
    resolved.depthFailOpBack = Lookup(ops, state.depthFailOpBack);
    resolved.depthPassOpBack = Lookup(ops, state.stencilPassOpBack);
}

// What a clear changed behind the device's state objects: the colour mask (set to all channels)
// and the depth write (switched on).
struct ClearedState
{
    bool color = false;
    bool colorMask = false;
    bool depth = false;
};

// Clears the buffers kGfxClear* names; the colour only where the target has colour.
template <class GL, class State>
ClearedState Clear(GL& gl, State& shadow, uint32_t clearFlags, bool hasColor, const ColorRGBAf& color, float depth,
                   int32_t stencil)
{
    ClearedState cleared;
    GLbitfield bits = 0;
    if ((clearFlags & kGfxClearColor) != 0 && hasColor)
    {
        if (shadow.colorWriteMask != kColorWriteAll)
        {
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            shadow.colorWriteMask = kColorWriteAll;
            cleared.colorMask = true;
        }
        gl.ClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
        cleared.color = true;
    }
    if ((clearFlags & kGfxClearDepth) != 0)
    {
        gl.DepthMask(GL_TRUE);
        shadow.depthWrite = GL_TRUE;
        gl.ClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
        cleared.depth = true;
    }
    if ((clearFlags & kGfxClearStencil) != 0)
    {
        gl.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits != 0)
        gl.Clear(bits);
    return cleared;
}
// A resolved depth state whose compare function is 0 switches the test off, so everything is
// drawn; "Never" keeps it on with GL_NEVER, so nothing passes.
template <class GL, class State>
void ApplyDepthState(GL& gl, State& shadow, const DeviceDepthState& state)
{
    if (static_cast<int32_t>(state.depthFunc) != shadow.depthFunc)
    {
        if (state.depthFunc == 0)
            gl.Disable(GL_DEPTH_TEST);
        else
        {
            gl.DepthFunc(state.depthFunc);
            gl.Enable(GL_DEPTH_TEST);
        }
        shadow.depthFunc = static_cast<int32_t>(state.depthFunc);
    }
    const int32_t write = state.sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE;
    if (write != shadow.depthWrite)
    {
        gl.DepthMask(static_cast<GLboolean>(write));
        shadow.depthWrite = write;
    }
}

// The stencil test, its functions and operations, and the write mask. Front and back faces get
// their own where the GL has the separate calls (ES 2.0) and the GPU two-sided stencil; otherwise
// the front face's serve both.
template <class GL>
void ApplyStencilState(GL& gl, const DeviceStencilState& state, int32_t stencilRef)
{
    const StencilStateDesc& desc = state.sourceState;
    if (desc.stencilEnable != 0)
        gl.Enable(GL_STENCIL_TEST);
    else
        gl.Disable(GL_STENCIL_TEST);
    bool twoSided = false;
    if constexpr (requires { gl.StencilFuncSeparate; })
    {
        twoSided = GetGraphicsCaps().hasTwoSidedStencil;
        if (twoSided)
        {
            gl.StencilFuncSeparate(GL_FRONT, state.stencilFuncFront, stencilRef, desc.readMask);
            gl.StencilOpSeparate(GL_FRONT, state.stencilFailOpFront, state.depthFailOpFront, state.depthPassOpFront);
            gl.StencilFuncSeparate(GL_BACK, state.stencilFuncBack, stencilRef, desc.readMask);
            gl.StencilOpSeparate(GL_BACK, state.stencilFailOpBack, state.depthFailOpBack, state.depthPassOpBack);
        }
    }
    if (!twoSided)
    {
        gl.StencilFunc(state.stencilFuncFront, stencilRef, desc.readMask);
        gl.StencilOp(state.stencilFailOpFront, state.depthFailOpFront, state.depthPassOpFront);
    }
    gl.StencilMask(desc.writeMask);
}

// Culling (front, back or none) and the polygon offset, which is on while either value is not 0.
template <class GL, class State>
void ApplyRasterState(GL& gl, State& shadow, const RasterStateDesc& desc)
{
    if (desc.cullMode != shadow.culling)
    {
        if (desc.cullMode == kCullFront || desc.cullMode == kCullBack)
        {
            gl.CullFace(desc.cullMode == kCullFront ? GL_FRONT : GL_BACK);
            gl.Enable(GL_CULL_FACE);
        }
        else
            gl.Disable(GL_CULL_FACE);
        shadow.culling = desc.cullMode;
    }
    const float factor = desc.slopeScaledDepthBias;
    const float units = static_cast<float>(desc.depthBias);
    if (factor != shadow.offsetFactor || units != shadow.offsetUnits)
    {
        gl.PolygonOffset(factor, units);
        if (factor != 0.0f || units != 0.0f)
            gl.Enable(GL_POLYGON_OFFSET_FILL);
        else
            gl.Disable(GL_POLYGON_OFFSET_FILL);
        shadow.offsetFactor = factor;
        shadow.offsetUnits = units;
    }
}

// The application's and the user's backface flags flip the winding when exactly one is set.
template <class GL, class State>
void ApplyFrontFace(GL& gl, const State& shadow)
{
    gl.FrontFace(shadow.appBackfaceMode != shadow.userBackfaceMode ? GL_CCW : GL_CW);
}

template <class GL, class State>
void SetUserBackfaceMode(GL& gl, State& shadow, bool enable)
{
    if (shadow.userBackfaceMode == enable)
        return;
    shadow.userBackfaceMode = enable;
    ApplyFrontFace(gl, shadow);
}

// The colour write mask, a kColorWrite bit per channel.
template <class GL, class State>
void ApplyColorMask(GL& gl, State& shadow, int32_t mask)
{
    if (mask == shadow.colorWriteMask)
        return;
    gl.ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0,
                 (mask & kColorWriteA) != 0);
    shadow.colorWriteMask = mask;
}

template <class GL, class State>
void SetBlending(GL& gl, State& shadow, bool on)
{
    const int32_t value = on ? 1 : 0;
    if (shadow.blending == value)
        return;
    if (on)
        gl.Enable(GL_BLEND);
    else
        gl.Disable(GL_BLEND);
    shadow.blending = value;
}

// True when the four factors differ from the shadow, which then takes them: the caller sends them
// in the form its GL has (one pair in ES 1.1, separate colour and alpha pairs in ES 2.0).
template <class State>
bool TakeBlendFactors(State& shadow, GLenum srcColor, GLenum dstColor, GLenum srcAlpha, GLenum dstAlpha)
{
    if (static_cast<int32_t>(srcColor) == shadow.srcBlend && static_cast<int32_t>(dstColor) == shadow.destBlend &&
        static_cast<int32_t>(srcAlpha) == shadow.srcBlendAlpha && static_cast<int32_t>(dstAlpha) == shadow.destBlendAlpha)
        return false;
    shadow.srcBlend = static_cast<int32_t>(srcColor);
    shadow.destBlend = static_cast<int32_t>(dstColor);
    shadow.srcBlendAlpha = static_cast<int32_t>(srcAlpha);
    shadow.destBlendAlpha = static_cast<int32_t>(dstAlpha);
    return true;
}

template <class GL, class State>
void SetScissorRect(GL& gl, State& shadow, int32_t rect[4], int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (shadow.scissor != 1)
    {
        gl.Enable(GL_SCISSOR_TEST);
        shadow.scissor = 1;
    }
    rect[0] = x;
    rect[1] = y;
    rect[2] = width;
    rect[3] = height;
    gl.Scissor(x, y, width, height);
}

// An unknown state (-1, after an invalidation) may still have the test on in GL: it is sent.
template <class GL, class State>
void DisableScissor(GL& gl, State& shadow)
{
    if (shadow.scissor == 0)
        return;
    gl.Disable(GL_SCISSOR_TEST);
    shadow.scissor = 0;
}

template <class GL>
void SetViewport(GL& gl, int32_t viewport[4], int32_t x, int32_t y, int32_t width, int32_t height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
    gl.Viewport(x, y, width, height);
}

// A unit the device's units arrays can hold; one error names the operation and the unit otherwise.
inline bool IsValidTextureUnit(int32_t unit, int32_t units, const char* operation)
{
    if (unit >= 0 && unit < units)
        return true;
    ErrorString(std::string(operation) + ": texture unit " + std::to_string(unit) + " is outside the device's " +
                std::to_string(units) + " units; ignored");
    return false;
}

template <class GL, class State>
void ActivateTextureUnit(GL& gl, State& shadow, int32_t unit)
{
    if (shadow.activeTextureUnit == unit)
        return;
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    shadow.activeTextureUnit = unit;
}

// The sampling parameters of the texture bound to target: anisotropy (within the GPU's limit, where
// it has the extension), wrap mode, and the filters. Trilinear filtering of a texture without mip
// levels is plain bilinear; the mip-mapped minification filter follows the filter mode (0 point,
// 1 bilinear, 2 trilinear).
template <class GL>
void ApplySamplerParams(GL& gl, GLenum target, int32_t filter, int32_t wrap, int32_t anisoLevel, bool hasMipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter)
        gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                         static_cast<float>(anisoLevel < caps.maxAnisoLevel ? anisoLevel : caps.maxAnisoLevel));
    const GLint wrapMode = wrap == kTexWrapClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gl.TexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    gl.TexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (!hasMipMap && filter == kTexFilterTrilinear)
    {
        gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        return;
    }
    const GLint plain = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
    const GLint mipmapFilters[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    const GLint mipmapFilter = filter >= 0 && filter < 3 ? mipmapFilters[filter] : mipmapFilters[0];
    gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, plain);
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, hasMipMap ? mipmapFilter : plain);
}
}
