/*
 * Declares a device with its two buffer classes, where drawing, texture and immediate-mode calls
 * have empty bodies and queries without stored state give fixed answers. Setters that matter to
 * callers write to members, and the matching getters read those members directly. The device
 * creates static buffers for its callers to delete through it, but owns its single dynamic buffer
 * itself. Render surfaces are null handles, so code using this device must accept null and false
 * as ordinary results.
 */
#pragma once
// The device that draws nothing: every operation runs its base body or returns without effect,
// keeping only what callers read back (matrices, viewport, scissor, state objects, buffer data).
// Always compiled: it stands in where no graphics library is present and under the tests.

#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

// A static mesh buffer in ordinary memory. Updates replace its contents, MapVertexStream exposes
// the interleaved bytes for direct writing, and the draw calls ignore their arguments, so bindings
// and ranges are not checked here.
class NullVBO : public VBO
{
public:
    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelBindings&, uint32_t, uint32_t, bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void DrawCustomIndexed(const ChannelBindings&, const uint16_t*, uint32_t, bool, uint32_t, uint32_t, uint32_t,
                           uint32_t, uint32_t) override {}
    bool MapVertexStream(VertexBufferLayout& outLayout) override;
    // Writes through the mapped layout land straight in m_Vertices, so there is nothing to copy
    // back and only the mark is cleared.
    void UnmapVertexStream() override { m_IsMapped = 0; }
    // The bytes live in a vector that no context change can discard, so callers are not asked to
    // refill it.
    bool IsVertexBufferLost() const override { return false; }
    // Counts the interleaved vertex bytes only, without indices; 0 after Cleanup.
    int32_t GetVertexBufferSize() const override { return static_cast<int32_t>(m_Vertices.size()); }
    void Cleanup() override;

    // Refers to the live storage, so the next UpdateVertexData or Cleanup changes what the
    // reference shows.
    const std::vector<uint8_t>& GetVertexData() const { return m_Vertices; }
    const IndexBufferData& GetIndexData() const { return m_Indices; }

private:
    // Description from the last UpdateVertexData. Cleanup leaves it in place, which does no harm
    // because MapVertexStream tests m_Vertices first.
    VertexBufferData m_Layout;
    std::vector<uint8_t> m_Vertices;
    IndexBufferData m_Indices;
};

// Lends its two vectors as chunk memory. Pointers from GetChunk hold until the next GetChunk,
// whose resize may move the storage; ReleaseChunk only records the counts used and frees nothing.
class NullDynamicVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int32_t renderMode,
                  void** outVertices, void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelBindings&, uint32_t) override {}

    // The last chunk's storage, for readers that check what was written.
    const std::vector<uint8_t>& GetChunkVertices() const { return m_Vertices; }
    // Sized by the maxIndices asked for, not by what was written; the count given to ReleaseChunk
    // tells how many entries are meaningful.
    const std::vector<uint16_t>& GetChunkIndices() const { return m_Indices; }

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class GfxDeviceNull : public GfxDevice
{
public:
    // Within this class the renderer value affects only SupportsShadersFlag, so the default
    // argument gives a device that reports no shader support.
    explicit GfxDeviceNull(int32_t renderer = kGfxRendererOpenGLES);
    ~GfxDeviceNull() override;

    void InvalidateState() override;
    void InvalidateTextureCombinerCache() override {}
    void Clear(uint32_t, const ColorRGBAf&, float, int32_t) override {}

    DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    // The four state setters store a borrowed pointer without comparing or applying it. The extra
    // float here, and the integer of SetStencilState, are dropped.
    void SetBlendState(const DeviceBlendState* state, float) override { m_CurrentBlendState = state; }
    void SetRasterState(const DeviceRasterState* state) override { m_CurrentRasterState = state; }
    void SetDepthState(const DeviceDepthState* state) override { m_CurrentDepthState = state; }
    void SetStencilState(const DeviceStencilState* state, int32_t) override { m_CurrentStencilState = state; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackface = enable; }

    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { m_Projection = matrix; }
    void GetMatrix(float outMatrix[16]) const override;
    // Points at the member itself, so a later SetWorldMatrix shows through a pointer obtained
    // earlier. Copy the 16 floats to keep an old value.
    const float* GetWorldMatrix() const override { return m_World.GetPtr(); }
    const float* GetViewMatrix() const override { return m_View.GetPtr(); }
    const float* GetProjectionMatrix() const override { return m_Projection.GetPtr(); }
    // The same matrix as GetProjectionMatrix, since no conversion to a device's clip space takes
    // place.
    const float* GetDeviceProjectionMatrix() const override { return m_Projection.GetPtr(); }
    void SetNormalizationBackface(int32_t mode, bool backface) override;

    void SetFFLighting(bool, bool, int32_t) override {}
    void SetMaterial(const float*, const float*, const float*, const float*, float) override {}
    void SetColor(const float*) override {}
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void GetViewport(int32_t* values) const override;
    void SetScissorRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // Leaves the rectangle alone, so GetScissorRect still returns the last one set.
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(int32_t values[4]) const override;

    TextureCombinersHandle* CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                   const ShaderLang::PropertySheet*, bool, bool) override;
    void DeleteTextureCombiners(TextureCombinersHandle*& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle*, const ShaderLang::PropertySheet*) override {}
    void SetTexture(int32_t, int32_t, int32_t) override {}
    void SetTextureParams(int32_t, int32_t, int32_t, int32_t, int32_t, bool, int32_t) override {}
    void SetTextureBias(int32_t, float) override {}
    void SetTextureTransform(int32_t, int32_t, int32_t, bool, const float*) override {}
    void SetProgramParameterBuffers(const GfxProgramParameterBuffer*) override {}
    void SetShaders(ShaderLang::SubProgram*, ShaderLang::SubProgram*, const ShaderLang::PropertySheet*) override {}
    bool IsShaderActive(int32_t) const override { return false; }
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;

    void DisableLights(int32_t) override {}
    void SetLight(int32_t, const VertexLightInfo&) override {}
    void SetAmbient(const float*) override {}
    // Stores the parameters whole, even when their mode means no fog.
    void EnableFog(const GfxFogParams& fog) override { m_FogParams = fog; }
    void DisableFog() override;

    VBO* CreateVBO() override;
    // The pointer comes by value, so the caller's copy dangles afterwards and must not be used
    // again.
    void DeleteVBO(VBO* vbo) override { delete vbo; }
    DynamicVBO& GetDynamicVBO() override;

    RenderSurfaceHandle CreateRenderColorSurface(int32_t, int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    RenderSurfaceHandle CreateRenderDepthSurface(int32_t, int32_t, int32_t, int32_t, uint32_t) override { return nullptr; }
    // Creation gives out null handles, so there is nothing to free; clearing the caller's handle
    // keeps the usual contract.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override { surface = nullptr; }
    // Reports that no targets were switched, in line with the active surface getters, which return
    // null throughout.
    bool SetRenderTargets(int32_t, RenderSurfaceHandle*, RenderSurfaceHandle, int32_t, int32_t) override { return false; }
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return nullptr; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return nullptr; }

    void UploadTexture2D(int32_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                         int32_t, int32_t, int32_t) override {}
    void UploadTextureSubData2D(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t, int32_t) override {}
    void UploadTextureCube(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                           int32_t) override {}
    void UploadTexture3D(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         uint32_t) override {}
    void DeleteTexture(int32_t) override {}

    // Answers from the constructor's renderer value alone. Even when true, SetShaders does nothing
    // and IsShaderActive stays false.
    bool SupportsShadersFlag() const override { return m_Renderer == kGfxRendererOpenGLES20; }
    void PresentFrame() override {}
    void FinishRendering() override {}

    void ImmediateVertex(float, float, float) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int32_t, float, float, float) override {}
    void ImmediateBegin(int32_t) override {}
    void ImmediateEnd() override {}

    // The destination buffer is left untouched, so callers must check the result before reading
    // it.
    bool ReadPixels(int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t, int32_t, int32_t, int32_t) override {}
    void BeforeDrawCall(bool) override {}
    bool IsPositionRequiredForTexGen(int32_t) const override { return false; }
    bool IsNormalRequiredForTexGen(int32_t) const override { return false; }
    bool IsPositionRequiredForTexGenAny() const override { return false; }
    bool IsNormalRequiredForTexGenAny() const override { return false; }

    void ReleaseAndInvalidate() override;

    // Read back by tests and by callers that keep state in the device.
    bool GetUserBackface() const { return m_UserBackface; }
    bool GetMirrored() const { return m_Mirrored; }
    int32_t GetNormalization() const { return m_Normalization; }
    // Passes on the base class's count, which lets a reader see whether equal descriptions shared
    // one state object.
    size_t CountCachedStates() const { return GetCachedStateCount(); }

private:
    // All three matrices start as identity, so GetMatrix on a fresh device yields identity as
    // well.
    Matrix4x4f m_World = Matrix4x4f::identity;
    Matrix4x4f m_View = Matrix4x4f::identity;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    // Order is x, y, width, height, here and in m_Scissor; zeros until first set.
    int32_t m_Viewport[4] = {0, 0, 0, 0};
    int32_t m_Scissor[4] = {0, 0, 0, 0};
    bool m_ScissorEnabled = false;
    bool m_UserBackface = false;
    bool m_Mirrored = false;
    int32_t m_Normalization = 0;
    // These four are borrowed, not owned: InvalidateState sets them to null without deleting
    // anything.
    const DeviceBlendState* m_CurrentBlendState = nullptr;
    const DeviceDepthState* m_CurrentDepthState = nullptr;
    const DeviceStencilState* m_CurrentStencilState = nullptr;
    const DeviceRasterState* m_CurrentRasterState = nullptr;
    // Owned. Null until the first GetDynamicVBO, and deleted by the destructor.
    NullDynamicVBO* m_DynamicVBO = nullptr;
};
