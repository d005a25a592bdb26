#pragma once
// The OpenGL ES 1.1 device: the device interface on the fixed-function pipeline. It keeps a
// shadow copy of every piece of GL state it sets and sends a call only when the value changes;
// every GL call goes through the ES 1.1 function table (GLES11Functions), so tests count them.
//
// Texture stages run on GL_COMBINE texture environments, texture-coordinate generation (which ES
// 1.1 lacks) feeds positions or normals as coordinates through a texture matrix loaded before
// each draw; immediate mode gathers vertices in client memory. Vertex buffers live in GLESVBO,
// render surfaces in RenderTextureGLES and texture upload in TexturesGLES. GPU programs, cube
// maps and 3-D textures are refused with an error. What the ES 2.0 device does alike (the state
// objects, viewport, scissor, transforms' storage) lives in GfxDeviceGLESBase.

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/glescommon/GfxDeviceGLESBase.h"
#include "Runtime/Math/Matrix4x4f.h"

class DynamicGLESVBO;
struct RenderSurfaceGLES;

enum : int32_t
{
    kGLESMaxTextureUnits = 8,
    kGLESMaxLights = 8,
    // Immediate mode flushes at 252 vertices; 256 quads fit its quad index list.
    kGLESImmediateFlushVertices = 252,
    kGLESImmediateQuads = 256,
};

struct TextureUnitStateGLES
{
    int32_t texID;
    int32_t combColor;
    int32_t combAlpha;
    int32_t texGen;
    Matrix4x4f textureMatrix;
    float bias;
    bool identityMatrix;
    bool identityLoaded;
    bool enabled;
    bool needsPosition;
    bool needsNormal;

    void Invalidate();
};

struct LightStateGLES
{
    int32_t enabled;
    float quadAtten;
    float spotAngle;
};

struct DeviceStateGLES
{
    uint32_t framebuffer;
    int32_t depthFunc;
    int32_t depthWrite;
    int32_t blending;
    int32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha;
    int32_t alphaFunc;
    float alphaValue;
    int32_t culling;
    bool appBackfaceMode;
    bool userBackfaceMode;
    int32_t normalization;
    int32_t scissor;
    int32_t lighting;
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4];
    float ambient[4];
    float matShininess;
    int32_t colorMaterial;
    float offsetFactor, offsetUnits;
    int32_t colorWriteMask;
    float color[4];
    TextureUnitStateGLES textures[kGLESMaxTextureUnits];
    int32_t activeTextureUnit;
    uint32_t positionTexGen;
    uint32_t normalTexGen;
    LightStateGLES lights[kGLESMaxLights];

    // The reset values: everything the GL might hold is unknown.
    void Invalidate();
};

// One vertex of immediate-mode drawing; the client arrays read it with a stride of 92.
struct ImmediateVertexGLES
{
    float vertex[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[kGLESMaxTextureUnits][2];
};
static_assert(sizeof(ImmediateVertexGLES) == 92, "immediate vertices are read with a stride of 92");

struct ImmediateModeGLES
{
    int32_t mode = kPrimitiveTriangles;
    std::vector<ImmediateVertexGLES> vertices;
    ImmediateVertexGLES current{};
    // 256 quads of two triangles each.
    std::vector<uint16_t> quadIndices;
};

// The shell's present step, which PresentFrame hands over to; nothing while unset.
using GLESPresentHook = void (*)();
void SetGLESPresentHook(GLESPresentHook hook);

struct GLES11Functions;
// The ES 1.1 device's state record and function table for the shared device steps.
struct GfxDeviceGLESTraits
{
    using State = DeviceStateGLES;
    using Functions = GLES11Functions;
    static Functions& GL();
};
extern template class GfxDeviceGLESBase<GfxDeviceGLESTraits>;

class GfxDeviceGLES : public GfxDeviceGLESBase<GfxDeviceGLESTraits>
{
public:
    // Made by CreateGLES11Device once the function table and the capabilities are filled.
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    void InvalidateState() override;
    void InvalidateTextureCombinerCache() override;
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
    const float* GetDeviceProjectionMatrix() const override { return m_ProjectionMatrix.GetPtr(); }

    void SetFFLighting(bool on, bool separateSpecular, int32_t colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                     const float emissive[4], float shininess) override;
    void SetColor(const float color[4]) override;

    TextureCombinersHandle* CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                   const ShaderLang::PropertySheet* sheet, bool hasVertexColorOrLighting,
                                                   bool usesAddSpecular) override;
    void DeleteTextureCombiners(TextureCombinersHandle*& combiners) override;
    void SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet) override;
    void SetTexture(int32_t unit, int32_t textureID, int32_t dimension) override;
    void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisoLevel,
                          bool hasMipMap, int32_t colorSpace) override;
    void SetTextureBias(int32_t unit, float bias) override;
    void SetTextureTransform(int32_t unit, int32_t dimension, int32_t texGen, bool identity,
                             const float matrix[16]) override;
    void SetProgramParameterBuffers(const GfxProgramParameterBuffer*) override {}
    void SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram* fragment,
                    const ShaderLang::PropertySheet* sheet) override;
    bool IsShaderActive(int32_t) const override { return false; }
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;

    void DisableLights(int32_t startLight) override;
    void SetLight(int32_t light, const VertexLightInfo& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override;

    RenderSurfaceHandle CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height,
                                                 int32_t depthFormat, uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    bool SetRenderTargets(int32_t count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t cubeFace,
                          int32_t unused) override;
    RenderSurfaceHandle GetActiveRenderColorSurface() override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;

    // Refuses (one error) a data block shorter than the level chain and a compressed format the
    // GPU lacks that cannot be decoded here (only PVRTC decodes).
    void UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t skipMipLevels,
                         int32_t usageMode, int32_t colorSpace) override;
    void UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace) override;
    void UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                           int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                           int32_t colorSpace) override;
    void UploadTexture3D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
                         int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(int32_t textureID) override;

    bool SupportsShadersFlag() const override { return false; }
    void PresentFrame() override;
    void FinishRendering() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(int32_t primitiveType) override;
    void ImmediateEnd() override;

    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) override;
    // False for an image without data, a rectangle outside it or a format other than Alpha8,
    // RGB24, RGBA32 and ARGB32.
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                       int32_t destX, int32_t destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int32_t x, int32_t y,
                               int32_t width, int32_t height) override;
    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexGen(int32_t unit) const override;
    bool IsNormalRequiredForTexGen(int32_t unit) const override;
    bool IsPositionRequiredForTexGenAny() const override { return m_State.positionTexGen != 0; }
    bool IsNormalRequiredForTexGenAny() const override { return m_State.normalTexGen != 0; }

    void ReleaseAndInvalidate() override;
    int32_t GetDefaultRTFormat() const override;
    int32_t GetDefaultHDRRTFormat() const override { return GetDefaultRTFormat(); }

    // Read back by tests and by the buffers.
    const ImmediateModeGLES& GetImmediate() const { return m_Immediate; }
    // The texture-generation masks the client-array binding reads (bit per unit).
    uint32_t GetPositionTexGenMask() const { return m_State.positionTexGen; }
    uint32_t GetNormalTexGenMask() const { return m_State.normalTexGen; }
    void ActivateTextureUnit(int32_t unit);

private:
    void RefreshTexGenMasks(int32_t unit);
    void SendCombiners(int32_t unit, uint32_t colorWord, uint32_t alphaWord);
    void LoadModelView();
    bool IsActiveColorSurfaceDepth() const;
    uint32_t GetFramebuffer();
    bool IsValidUnit(int32_t unit, const char* operation) const;

    const TextureCombinersHandle* m_LastCombiners = nullptr;
    const ShaderLang::PropertySheet* m_LastSheet = nullptr;
    std::unique_ptr<DynamicGLESVBO> m_DynamicVBO;
    ImmediateModeGLES m_Immediate;
};
