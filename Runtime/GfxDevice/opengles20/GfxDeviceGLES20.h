#pragma once
// The OpenGL ES 2.0 device. ES 2.0 has no fixed-function pipeline, so the device keeps the whole
// fixed-function state (material, lights, fog, texture stages, texture generation, alpha test,
// constant colour) as plain values, and caches the GL state that exists (blend, depth, stencil,
// culling, polygon offset, scissor, colour mask, texture bindings, active unit, program) so that
// a call that changes nothing issues no GL call. Every GL call goes through the function table.
//
// GLSL programs and the generated fixed-function programs live beside it (GpuProgramsGLES20,
// ShaderGeneratorGLES20), the vertex buffers in VBOGLES20, the render surfaces in
// RenderTextureGLES20 and texture upload in TexturesGLES20. Every draw runs BeforeDrawCall, which
// picks the GLSL program (the pass's own or the generated fixed-function one) and sends the
// built-in matrices. What the ES 1.1 device does alike (the state objects, viewport, scissor,
// transforms' storage) lives in GfxDeviceGLESBase.

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxProgramParameterBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/glescommon/GfxDeviceGLESBase.h"
#include "Runtime/Math/Matrix4x4f.h"

class DynamicGLES2VBO;
class UniformCacheGLES20;
struct RenderSurfaceGLES;

enum : int32_t
{
    kGLES20MaxTextureUnits = 8,
    kGLES20MaxLights = 8,
};

struct TextureUnitStateGLES20
{
    int32_t texID;
    int32_t texDim;
    int32_t combColor;
    int32_t combAlpha;
    float color[4];
    int32_t texGen;
    Matrix4x4f textureMatrix;
    bool identityMatrix;
    bool needsPosition;
    bool needsNormal;
    float bias;

    void Invalidate();
};

struct DeviceStateGLES20
{
    uint32_t offscreenFramebuffer;
    int32_t depthFunc;
    int32_t depthWrite;
    int32_t blending;
    int32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    int32_t blendOp, blendOpAlpha;
    int32_t alphaTest;
    float alphaValue;
    int32_t culling;
    int32_t normalization;
    bool appBackfaceMode;
    bool userBackfaceMode;
    int32_t scissor;
    bool lighting;
    bool separateSpecular;
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
    float ambient[4];
    float matShininess;
    int32_t colorMaterial;
    float offsetFactor, offsetUnits;
    int32_t colorWriteMask;
    float color[4];
    TextureUnitStateGLES20 textures[kGLES20MaxTextureUnits];
    int32_t textureCount;
    int32_t activeTextureUnit;
    uint32_t positionTexGen;
    uint32_t normalTexGen;
    int32_t vertexLightCount;
    int32_t lightType[kGLES20MaxLights];
    int32_t activeProgram;
    bool vertexDataHasColors;

    // The reset values: everything the GL might hold is unknown.
    void Invalidate();
};

// One vertex of immediate-mode drawing, as the draw reads it from client memory.
struct ImmediateVertexGLES20
{
    float vertex[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[kGLES20MaxTextureUnits][3];
};
static_assert(sizeof(ImmediateVertexGLES20) == 124, "immediate vertices are read with a stride of 124");

struct ImmediateModeGLES20
{
    int32_t mode = kPrimitiveTriangles;
    std::vector<ImmediateVertexGLES20> vertices;
    ImmediateVertexGLES20 current{};
    // 2048 quads of two triangles each; the first 1024 go to the GL buffer on the first quad draw.
    std::vector<uint16_t> quadIndices;
    uint32_t quadIndexBuffer = 0;
};

// The player shell's multisampling test for a framebuffer (whether the multisampled back buffer
// can be resolved into it); installed by the shell, false while unset. The colour-mask quirk
// reads it.
using GLES20MultisampleQuery = bool (*)(uint32_t framebuffer);
void SetGLES20MultisampleQuery(GLES20MultisampleQuery query);
bool IsGLES20FramebufferMultisampled(uint32_t framebuffer);
// The shell's present of the GL surface, which PresentFrame hands over to; nothing while unset.
using GLES20PresentHook = void (*)();
void SetGLES20PresentHook(GLES20PresentHook hook);

struct GLES20Functions;
// The ES 2.0 device's state record and function table for the shared device steps.
struct GfxDeviceGLES20Traits
{
    using State = DeviceStateGLES20;
    using Functions = GLES20Functions;
    static Functions& GL();
};
extern template class GfxDeviceGLESBase<GfxDeviceGLES20Traits>;

class GfxDeviceGLES20 : public GfxDeviceGLESBase<GfxDeviceGLES20Traits>
{
public:
    // Made by CreateGLES20Device once the function table and the capabilities are filled.
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    void InvalidateState() override;
    // The generated programs are keyed by the combiner state itself: nothing to forget here.
    void InvalidateTextureCombinerCache() override {}
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil) override;

    DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetNormalizationBackface(int32_t mode, bool backface) override;

    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetMatrix(float outMatrix[16]) const override;
    const float* GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }

    void SetFFLighting(bool on, bool separateSpecular, int32_t colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                     const float emissive[4], float shininess) override;
    void SetColor(const float color[4]) override;

    void SetTexture(int32_t unit, int32_t textureID, int32_t dimension) override;
    void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisoLevel,
                          bool hasMipMap, int32_t colorSpace) override;
    void SetTextureBias(int32_t unit, float bias) override;
    void SetTextureTransform(int32_t unit, int32_t dimension, int32_t texGen, bool identity,
                             const float matrix[16]) override;
    bool IsPositionRequiredForTexGen(int32_t unit) const override;
    bool IsNormalRequiredForTexGen(int32_t unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;

    void DisableLights(int32_t startLight) override;
    void SetLight(int32_t light, const VertexLightInfo& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    TextureCombinersHandle* CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                   const ShaderLang::PropertySheet* sheet, bool hasVertexColorOrLighting,
                                                   bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle*& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet) override;
    void SetProgramParameterBuffers(const GfxProgramParameterBuffer* buffers) override;
    void SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram* fragment,
                    const ShaderLang::PropertySheet* sheet) override;
    bool IsShaderActive(int32_t) const override { return m_VertexProgram != nullptr; }
    // A sub-program that goes stops being the current one.
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;
    void BeforeDrawCall(bool immediateMode) override;
    // The draw preparation of BeforeDrawCall; false when the draw must be skipped: its program
    // has no GL program (a link that failed, reported once when it failed), which ES 2.0 leaves
    // undefined to draw with.
    bool PrepareDraw();

    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveType) override;
    void ImmediateEnd() override;

    RenderSurfaceHandle CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height,
                                                 int32_t depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    bool SetRenderTargets(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t cubeFace,
                          int32_t unused) override;
    RenderSurfaceHandle GetActiveRenderColorSurface() override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    void DeleteTexture(int32_t textureID) override;
    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) override;
    // Reads a rectangle of the current framebuffer into the image at (destX, destY) through
    // ReadbackIntoMemory; false for an empty image, a rectangle outside it or another format.
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                       int32_t destX, int32_t destY) override;

    void UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t skipMipLevels,
                         int32_t usageMode, int32_t colorSpace) override;
    void UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace) override;
    void UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                           int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                           int32_t colorSpace) override;
    // Reads a rectangle of the current framebuffer into image memory of a texture format (Alpha8,
    // RGB24, RGBA32 or ARGB32) at (destX, destY); false for any other format.
    bool ReadbackIntoMemory(int32_t imageFormat, uint8_t* pixels, int32_t rowBytes, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t destX, int32_t destY);

    void UploadTexture3D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
                         int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;

    bool SupportsShadersFlag() const override { return true; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    void ReleaseAndInvalidate() override;
    int32_t GetDefaultRTFormat() const override;
    int32_t GetDefaultHDRRTFormat() const override { return GetDefaultRTFormat(); }

    // Makes a GL program current through the current-program cache.
    void UseProgram(uint32_t program);
    // A program about to be deleted is forgotten by the cache (GL may hand its name out again).
    void ForgetProgram(uint32_t program);

    // Set by every draw from its channel assignment: whether the colour target is fed by vertex
    // colours (the generated program uses the constant colour otherwise).
    void SetVertexDataHasColors(bool hasColors) { m_State.vertexDataHasColors = hasColors; }
    // The sub-program SetShaders made current; null in fixed-function mode.
    ShaderLang::SubProgram* GetVertexProgram() const { return m_VertexProgram; }
    const ImmediateModeGLES20& GetImmediate() const { return m_Immediate; }
    const GfxProgramParameterBuffer& GetParameterBuffer() const { return m_ParameterBuffer; }

    // Read back by tests and by the draw preparation.
    const Matrix4x4f& GetModelViewMatrix() const;
    uint32_t GetMatrixDirtyBits() const { return m_MatrixDirty; }

private:
    void ActivateTextureUnit(int32_t unit);
    void RefreshTexGenMasks(int32_t unit);
    // Whether the bound colour surface has a depth format (depth-only targets write no colour).
    bool IsActiveColorSurfaceDepth() const;
    // Binds the pair (both null: the screen) as the render-target change does; false when the
    // pair and face are the active ones already.
    bool BindRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int32_t face);
    uint32_t GetOffscreenFramebuffer();
    // A unit the 8-unit arrays can hold; one error names the operation and the unit otherwise.
    bool IsValidUnit(int32_t unit, const char* operation) const;
    // The built-in matrices of the slots the draw's program uses (texture matrices by unit), each
    // sent when the program does not hold it already.
    void SendBuiltinMatrices(UniformCacheGLES20& cache);
    void ApplyParameterBuffer(int variant, UniformCacheGLES20& cache);

    Matrix4x4f m_DeviceProjectionMatrix = Matrix4x4f::identity;
    mutable Matrix4x4f m_ModelViewMatrix = Matrix4x4f::identity;
    mutable uint32_t m_MatrixDirty = 7;
    ShaderLang::SubProgram* m_VertexProgram = nullptr;
    const ShaderLang::PropertySheet* m_CurrentSheet = nullptr;
    GfxProgramParameterBuffer m_ParameterBuffer;
    std::unique_ptr<DynamicGLES2VBO> m_DynamicVBO;
    ImmediateModeGLES20 m_Immediate;
};
