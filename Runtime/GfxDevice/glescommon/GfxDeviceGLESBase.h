#pragma once
// What both OpenGL ES devices keep and do alike as devices: the shadow of the GL state (each
// device's own record type), the transforms, the viewport and scissor rectangle, the current state
// objects and the device calls that only hand these to the shared state cache (GLESStateCache).
// Traits name the device's state record and its GL function table:
//
//   struct Traits { using State = ...; using Functions = ...; static Functions& GL(); };
//
// The member definitions (GfxDeviceGLESBaseImpl.h) need the device's GL header; each device
// instantiates the base once in its own source and declares that instantiation after its traits.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4f.h"

template <class Traits>
class GfxDeviceGLESBase : public GfxDevice
{
public:
    using State = typename Traits::State;

    DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;

    const float* GetWorldMatrix() const override { return m_WorldMatrix.GetPtr(); }
    const float* GetViewMatrix() const override { return m_ViewMatrix.GetPtr(); }
    const float* GetProjectionMatrix() const override { return m_ProjectionMatrix.GetPtr(); }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetViewport(int32_t* values) const override;
    void SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissor == 1; }
    void GetScissorRect(int32_t values[4]) const override;

    void DeleteVBO(VBO* vbo) override;

    // Read back by tests, the buffers and the draw preparation.
    const State& GetState() const { return m_State; }

protected:
    // The winding the application's and the user's backface flags ask for.
    void ApplyFrontFace();

    State m_State;
    Matrix4x4f m_WorldMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ViewMatrix = Matrix4x4f::identity;
    Matrix4x4f m_ProjectionMatrix = Matrix4x4f::identity;
    int32_t m_Viewport[4] = {0, 0, 0, 0};
    int32_t m_ScissorRect[4] = {0, 0, 0, 0};
    // The current state objects: the ES 2.0 device forgets them in InvalidateState, the ES 1.1
    // device keeps them (each device's InvalidateState says so).
    const DeviceBlendState* m_CurrBlendState = nullptr;
    const DeviceDepthState* m_CurrDepthState = nullptr;
    const DeviceStencilState* m_CurrStencilState = nullptr;
    const DeviceRasterState* m_CurrRasterState = nullptr;
    float m_CurrAlphaRef = -1.0f;
    int32_t m_StencilRef = -1;
};
