#pragma once
// The render-state caching both OpenGL ES devices share: depth test and write, culling, polygon
// offset, front face, blending on/off and the blend-factor shadow, the scissor rectangle and the
// active texture unit, and the sampling parameters of a texture. Each caching step compares against the device's shadow copy and sends a GL call only when the value
// changes. The steps are templates over the device's GL function table (GLES1 or GLES2) and its
// shadow state, whose fields carry the same names in both devices; the GL calls they make exist
// with the same signatures in ES 1.1 and ES 2.0.
//
// Include after the device's own GL header (GLES/gl.h or GLES2/gl2.h): the two cannot share one.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#if !defined(GL_DEPTH_TEST)
#error "GLESStateCache.h needs the device's GL header included first"
#endif

namespace GLESStateCache
{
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
