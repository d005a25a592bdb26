/*
 * Carries out the state calls common to both devices: a setter records the object it is given,
 * then passes the GL table and the shadow state on to GLESStateCache. A null state object is
 * recorded but sends nothing on. The viewport and scissor getters answer from the member arrays
 * without asking GL, so they hold true only while those changes come through this class.
 */
#pragma once
// The member definitions of GfxDeviceGLESBase, for the one source of each device that instantiates
// it. Include after the device's own GL header (GLES/gl.h or GLES2/gl2.h).

#include <cstring>

#include "Runtime/GfxDevice/glescommon/GLESStateCache.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/glescommon/GfxDeviceGLESBase.h"

template <class Traits>
DeviceRasterState* GfxDeviceGLESBase<Traits>::CreateRasterState(const RasterStateDesc& state)
{
    DeviceRasterState resolved;
    resolved.sourceState = state;
    return FindOrInsertRasterState(state, resolved);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::SetRasterState(const DeviceRasterState* state)
{
    // Unlike the depth and stencil setters, this one does not skip an unchanged pointer: each
    // non-null call reaches the cache again.
    m_CurrRasterState = state;
    if (state == nullptr)
        return;
    GLESStateCache::ApplyRasterState(Traits::GL(), m_State, state->sourceState);
}

// A resolved depth function of 0 switches the test off (each device resolves "ZTest Off" so).
template <class Traits>
void GfxDeviceGLESBase<Traits>::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrDepthState)
        return;
    // Recorded before the null test, so that after a null the earlier state no longer compares
    // equal and is applied afresh.
    m_CurrDepthState = state;
    if (state == nullptr)
        return;
    GLESStateCache::ApplyDepthState(Traits::GL(), m_State, *state);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (state == m_CurrStencilState && stencilRef == m_StencilRef)
        return;
    m_CurrStencilState = state;
    if (state == nullptr)
        return;
    GLESStateCache::ApplyStencilState(Traits::GL(), *state, stencilRef);
    // Recorded only when a state was passed on; a call with null leaves the last applied reference
    // in place.
    m_StencilRef = stencilRef;
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::ApplyFrontFace()
{
    GLESStateCache::ApplyFrontFace(Traits::GL(), m_State);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::SetUserBackfaceMode(bool enable)
{
    GLESStateCache::SetUserBackfaceMode(Traits::GL(), m_State, enable);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GLESStateCache::SetViewport(Traits::GL(), m_Viewport, x, y, width, height);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::GetViewport(int32_t* values) const
{
    // The caller's array must have room for four ints.
    std::memcpy(values, m_Viewport, sizeof(m_Viewport));
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GLESStateCache::SetScissorRect(Traits::GL(), m_State, m_ScissorRect, x, y, width, height);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::DisableScissor()
{
    GLESStateCache::DisableScissor(Traits::GL(), m_State);
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::GetScissorRect(int32_t values[4]) const
{
    std::memcpy(values, m_ScissorRect, sizeof(m_ScissorRect));
}

template <class Traits>
void GfxDeviceGLESBase<Traits>::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // The node is reached through the VBO, so it has to leave its list while the object still
    // exists.
    vbo->GetListNode().Unlink();
    delete vbo;
}
