#pragma once
// The small types that every graphics device and its callers share: enumerations, the
// render-state descriptors and the device state objects made from them, the fog parameters, the
// vertex light record and the opaque handles a device hands out.

#include <cstdint>
#include <cstring>

enum GfxClearFlags : int32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum CompareFunction : int32_t
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum BlendMode : int32_t
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendCount
};

enum BlendOp : int32_t
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
    kBlendOpCount
};

enum StencilOp : int32_t
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
    kStencilOpCount
};

enum CullMode : int32_t
{
    kCullOff = 0,
    kCullFront,
    kCullBack,
};

enum ColorWriteMask : int32_t
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15,
};

enum FogMode : int32_t
{
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2,
};

// Texture dimensions as shaders and devices pass them; the texts of ShaderLang's messages follow
// the same numbers.
enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDim1D,
    kTexDim2D,
    kTexDim3D,
    kTexDimCUBE,
    kTexDimAny,
    kTexDimCount
};

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear,
    kTexFilterTrilinear,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp,
};

enum TexGenMode : int32_t
{
    kTexGenDisabled = 0,
    kTexGenSphereMap,
    kTexGenObject,
    kTexGenEyeLinear,
    kTexGenCubeReflect,
    kTexGenCubeNormal,
};

// Argument of SetNormalizationBackface: 0 none, 2 rescale, any other non-zero value normalize.
enum NormalizationMode : int32_t
{
    kNormalizationDisabled = 0,
    kNormalizationScale = 2,
    kNormalizationFull = 4,
};

// Flags of the transform type handed with a world matrix.
enum GfxTransformType : int32_t
{
    kGfxNoScaleTransform = 1,
    kGfxUniformScaleTransform = 2,
    kGfxNonUniformScaleTransform = 4,
    kGfxOddNegativeScaleTransform = 8,
};

enum ColorMaterialMode : int32_t
{
    kColorMatDisabled = 0,
    kColorMatEmission,
    kColorMatAmbientAndDiffuse,
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStripDeprecated,
    kPrimitiveQuads,
    kPrimitiveLines,
};

// How a DynamicVBO chunk is drawn.
enum DynamicVBORenderMode : int32_t
{
    kDrawIndexedTriangles = 0,
    kDrawTriangleStrip,
    kDrawQuads,
    kDrawIndexedTriangleStrip,
};

// Renderer kinds: which GPU program texts a device runs.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererAny = 4,
    kGfxRendererOpenGLES = 7,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES20Any = 10,
};

// The descriptors are compared byte by byte, so every byte (padding included) is defined: the
// constructors clear the whole record before setting the defaults.
struct BlendStateDesc
{
    int32_t srcBlend;
    int32_t dstBlend;
    int32_t srcBlendAlpha;
    int32_t dstBlendAlpha;
    int32_t blendOp;
    int32_t blendOpAlpha;
    uint32_t renderTargetWriteMask;
    int32_t alphaTest;
    uint8_t alphaToMask;

    BlendStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        srcBlend = kBlendOne;
        dstBlend = kBlendZero;
        srcBlendAlpha = kBlendOne;
        dstBlendAlpha = kBlendZero;
        blendOp = kBlendOpAdd;
        blendOpAlpha = kBlendOpAdd;
        renderTargetWriteMask = kColorWriteAll;
        alphaTest = kFuncDisabled;
    }
};

struct DepthStateDesc
{
    uint8_t depthWrite;
    int32_t depthFunc;

    DepthStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        depthWrite = 1;
        depthFunc = kFuncLess;
    }
};

struct StencilStateDesc
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    int32_t stencilFuncFront;
    int32_t stencilFailOpFront;
    int32_t depthFailOpFront;
    int32_t stencilPassOpFront;
    int32_t stencilFuncBack;
    int32_t stencilFailOpBack;
    int32_t depthFailOpBack;
    int32_t stencilPassOpBack;

    StencilStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        readMask = 255;
        writeMask = 255;
        stencilFuncFront = kFuncAlways;
        stencilFuncBack = kFuncAlways;
    }
};

struct RasterStateDesc
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;

    RasterStateDesc()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        cullMode = kCullBack;
    }
};

// A device state object: the descriptor followed by the graphics-library values resolved from it.
// Devices without a graphics library leave the resolved values 0.
struct DeviceBlendState
{
    BlendStateDesc sourceState;
    uint32_t alphaFunc = 0;
};

struct DeviceDepthState
{
    DepthStateDesc sourceState;
    uint32_t depthFunc = 0;
};

struct DeviceStencilState
{
    StencilStateDesc sourceState;
    uint32_t stencilFuncFront = 0;
    uint32_t stencilFailOpFront = 0;
    uint32_t depthFailOpFront = 0;
    uint32_t depthPassOpFront = 0;
    uint32_t stencilFuncBack = 0;
    uint32_t stencilFailOpBack = 0;
    uint32_t depthFailOpBack = 0;
    uint32_t depthPassOpBack = 0;
};

struct DeviceRasterState
{
    RasterStateDesc sourceState;
};

struct GfxFogParams
{
    int32_t mode = kFogDisabled;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};

enum VertexLightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional,
    kLightPoint,
};

struct VertexLightInfo
{
    float position[4];
    float spotDirection[4];
    float color[4];
    float range;
    float quadAtten;
    float spotAngle;
    int32_t type;
};

namespace ShaderLang
{
struct TextureStage;
}

// Made by CreateTextureCombiners from a pass's texture stages; freed by the device that made it.
struct TextureCombinersHandle
{
    int32_t texEnvCount = 0;
    const ShaderLang::TextureStage* texEnvs = nullptr;
};

// While set, the OpenGL ES 1.1 device may skip re-applying the same combiners with the same sheet.
extern uint8_t TextureCombinerReuse;

// Render surfaces are owned by the device that made them; callers hold them through these handles.
struct RenderSurfaceBase;
struct RenderColorSurface;
struct RenderDepthSurface;
using RenderSurfaceHandle = RenderSurfaceBase*;
