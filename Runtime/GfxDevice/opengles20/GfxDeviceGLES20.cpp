/*
 * Implements a rendering device on OpenGL ES 2.0 that records most fixed-function settings and
 * turns them into GL calls or shader uniforms at draw time. Setters write m_State, the matrices
 * and the built-in vectors; blend, texture and program changes compare against cached values
 * first, so repeated settings cost no GL call. PrepareDraw then picks the current vertex program
 * or a program generated from m_State, and sends matrices and per-draw parameters to it. Immediate
 * mode gathers vertices on the CPU and draws them through that same step. After outside GL changes
 * InvalidateState must run, and after a context change ReleaseAndInvalidate.
 */
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/glescommon/GLESStateCache.h"
#include "Runtime/GfxDevice/glescommon/GfxDeviceGLESBaseImpl.h"
#include "Runtime/GfxDevice/glescommon/QuadIndicesGLES.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/TextureStage.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Both hooks are optional. With no query installed, every framebuffer counts as not multisampled;
// with no present hook, PresentFrame does nothing.
GLES20MultisampleQuery s_MultisampleQuery = nullptr;
GLES20PresentHook s_PresentHook = nullptr;

// Built-in vectors the device writes (the order of the built-in vector table).
enum : int
{
    // The four per-light groups hold four slots each, one per light, so light 2 has its colour at
    // 2, its position at 6, its spot direction at 10 and its attenuation at 14.
    kVecLightColor0 = 0,
    kVecLightPosition0 = 4,
    kVecSpotDirection0 = 8,
    kVecLightAtten0 = 12,
    kVecLightModelAmbient = 16,
    kVecFFColor = 79,
    kVecTextureEnvColor0 = 80,
    kVecMaterialEmission = 88,
    kVecMaterialAmbient = 89,
    kVecMaterialDiffuse = 90,
    kVecMaterialSpecular = 91,
    kVecMaterialShininess = 92,
    kVecAlphaTestReference = 93,
    kVecFogColor = 94,
    kVecFogParams = 95,
};

// These tables are indexed directly by the values in the state descriptions, so the entry order
// must follow the engine enumerations and a new enumerator needs an entry at the same place.
const GLenum kBlendFactors[kBlendCount] = {
    GL_ZERO,      GL_ONE,       GL_DST_COLOR,           GL_SRC_COLOR,           GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
    GL_ONE_MINUS_SRC_ALPHA,
};
const GLenum kBlendOps[kBlendOpCount] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT,
                                         GL_MAX_EXT};
// The resolved depth function of "ZTest Off": not a GL compare function, the test is disabled.
constexpr GLenum kDepthTestOff = 0;
// The first two entries both give GL_NEVER. CreateDepthState handles kFuncDisabled before it looks
// here, because a disabled depth test is not a comparison that fails.
const GLenum kCompareFunctions[kFuncCount] = {GL_NEVER,   GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOps[kStencilOpCount] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

using GLESStateCache::Lookup;

// 2 -> 2-D, 4 -> cube map; 0 (none) and 5 (any) bind nothing; 1-D and 3-D have no ES target.
GLenum TextureTarget(int32_t dimension)
{
    switch (dimension)
    {
        case kTexDim2D:
            return GL_TEXTURE_2D;
        case kTexDimCUBE:
            return GL_TEXTURE_CUBE_MAP;
        default:
            return 0;
    }
}

void SetFour(float* out, float value)
{
    out[0] = out[1] = out[2] = out[3] = value;
}
}

// The shared depth step reads a resolved depth function of 0 as the test switched off.
static_assert(kDepthTestOff == 0, "\"ZTest Off\" must resolve to 0");

// The shared base template reaches the GL entry points through this accessor, so its code needs no
// knowledge of the ES 2.0 function table.
GLES20Functions& GfxDeviceGLES20Traits::GL()
{
    return GLES2;
}

// Explicit instantiation emits the base template's members for these traits in this translation
// unit.
template class GfxDeviceGLESBase<GfxDeviceGLES20Traits>;

void SetGLES20MultisampleQuery(GLES20MultisampleQuery query)
{
    s_MultisampleQuery = query;
}

bool IsGLES20FramebufferMultisampled(uint32_t framebuffer)
{
    return s_MultisampleQuery != nullptr && s_MultisampleQuery(framebuffer);
}

void SetGLES20PresentHook(GLES20PresentHook hook)
{
    s_PresentHook = hook;
}

// Resets the cached view of one unit without touching GL. A texGen of -1 means not set yet:
// SetTexture turns it into kTexGenDisabled, and SendBuiltinMatrices reads a negative value the
// same way.
void TextureUnitStateGLES20::Invalidate()
{
    texID = -1;
    texDim = kTexDimNone;
    combColor = -1;
    combAlpha = -1;
    SetFour(color, -1.0f);
    texGen = -1;
    textureMatrix = Matrix4x4f::identity;
    identityMatrix = true;
    needsPosition = false;
    needsNormal = false;
    bias = 1000000.0f;
}

// Fills the cache with values that stand for unknown, mostly -1, so that the next comparison
// against a real setting differs and the GL call goes out. It makes no GL call itself.
void DeviceStateGLES20::Invalidate()
{
    depthFunc = -1;
    depthWrite = -1;
    blending = -1;
    srcBlend = destBlend = -1;
    // The alpha factors keep their values: unknown colour factors alone send the next blend function.
    blendOp = blendOpAlpha = -1;
    alphaTest = -1;
    alphaValue = -1.0f;
    culling = -1;
    normalization = -1;
    appBackfaceMode = false;
    userBackfaceMode = false;
    scissor = -1;
    lighting = false;
    separateSpecular = false;
    SetFour(matDiffuse, -1.0f);
    SetFour(matAmbient, -1.0f);
    SetFour(matSpecular, -1.0f);
    SetFour(matEmissive, -1.0f);
    SetFour(ambient, -1.0f);
    matShininess = -1.0f;
    colorMaterial = -1;
    offsetFactor = offsetUnits = -1000.0f;
    colorWriteMask = -1;
    SetFour(color, -1.0f);
    for (TextureUnitStateGLES20& unit : textures)
        unit.Invalidate();
    // With a count of 0 SetTexture trusts no cached texture id, since it skips a bind only for
    // units below the count.
    textureCount = 0;
    activeTextureUnit = -1;
    // The two masks mirror needsPosition and needsNormal of the units, which were all just reset
    // to false.
    positionTexGen = 0;
    normalTexGen = 0;
    vertexLightCount = 0;
    for (int32_t& type : lightType)
        type = kLightDirectional;
    activeProgram = -1;
    vertexDataHasColors = true;
}

GfxDeviceGLES20::GfxDeviceGLES20()
{
    // Zeroing comes first because InvalidateState carries offscreenFramebuffer over from the old
    // state, so that field must already hold 0. The cast to void pointer is there because the
    // struct has members that are not plain data.
    std::memset(static_cast<void*>(&m_State), 0, sizeof(m_State));
    // Invalidate leaves the alpha blend factors alone, so they get their unknown value here, once.
    m_State.srcBlendAlpha = m_State.destBlendAlpha = -1;
    console_printf("Creating OpenGLES2.0 graphics device\n");
    ResetBase();
    InvalidateState();
    m_Renderer = kGfxRendererOpenGLES20;
    m_TextureOriginAtBottom = 1;
    m_HalfTexelOffset = 0;
    m_CurrBlendState = nullptr;
    m_CurrDepthState = nullptr;
    m_CurrStencilState = nullptr;
    m_CurrRasterState = nullptr;
}

GfxDeviceGLES20::~GfxDeviceGLES20()
{
    // The GL deletions below run only when the function table was loaded; without it the entry
    // points could not be called.
    ResetRenderTargetStateGLES20();
    if (GLES2.IsLoaded())
    {
        if (m_State.offscreenFramebuffer != 0)
            GLES2.DeleteFramebuffers(1, &m_State.offscreenFramebuffer);
        if (m_Immediate.quadIndexBuffer != 0)
            GLES2.DeleteBuffers(1, &m_Immediate.quadIndexBuffer);
    }
}

void GfxDeviceGLES20::InvalidateState()
{
    InvalidateFogCache();
    // The framebuffer name is an object the device owns and deletes in its destructor, not a
    // cached GL setting, so it must survive the reset of the state.
    const uint32_t framebuffer = m_State.offscreenFramebuffer;
    m_State.Invalidate();
    m_State.offscreenFramebuffer = framebuffer;
    // Whatever changed the GL behind the device's back may have sent uniforms or bound a vertex
    // array object: the attribute arrays below are those of the default one.
    InvalidateUniformCachesGLES20();
    ForgetVertexArrayBindingGLES20();
    UnbindVertexArrayGLES20();
    // Clockwise front faces match the two backface flags that Invalidate has just set to false.
    GLES2.FrontFace(GL_CW);
    const GLint attributes = GetGraphicsCaps().gles20.maxAttributes;
    // Every attribute array is switched off one by one, whatever the mask says, because the mask
    // may no longer agree with GL. The mask is reset afterwards so that both agree again.
    for (GLint i = 0; i < attributes; ++i)
        GLES2.DisableVertexAttribArray(static_cast<GLuint>(i));
    ResetEnabledAttributeMaskGLES20();
    // ImmediateEnd creates this buffer again the next time it draws quads, since it tests the name
    // for 0.
    if (m_Immediate.quadIndexBuffer != 0)
    {
        GLES2.DeleteBuffers(1, &m_Immediate.quadIndexBuffer);
        m_Immediate.quadIndexBuffer = 0;
    }
    m_VertexProgram = nullptr;
    m_CurrentSheet = nullptr;

    m_WorldMatrix = Matrix4x4f::identity;
    m_ViewMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    m_DeviceProjectionMatrix = Matrix4x4f::identity;
    m_ModelViewMatrix = Matrix4x4f::identity;
    // Bit 1 stands for the world matrix, 2 for the view and 4 for the projection, so 7 marks all
    // three as changed.
    m_MatrixDirty = 7;

    // The current state objects are forgotten too, unlike on the ES 1.1 device, which keeps them:
    // here the next setting of any state object reaches GL, even the object set last.
    m_CurrBlendState = nullptr;
    m_CurrDepthState = nullptr;
    m_CurrStencilState = nullptr;
    m_CurrRasterState = nullptr;
    m_CurrAlphaRef = -1.0f;
    m_StencilRef = -1;

    // The built-in vectors get defined starting values here, because PrepareDraw writes the
    // material vectors only with lighting on and the fog vectors only with fog on.
    const Vector4f ones(1.0f, 1.0f, 1.0f, 1.0f);
    const Vector4f zeros(0.0f, 0.0f, 0.0f, 0.0f);
    for (int index : {kVecMaterialEmission, kVecMaterialAmbient, kVecMaterialDiffuse, kVecMaterialSpecular,
                      kVecMaterialShininess, kVecFFColor})
        m_BuiltinParamValues.SetVectorParam(index, ones);
    for (int index : {kVecAlphaTestReference, kVecFogColor, kVecFogParams})
        m_BuiltinParamValues.SetVectorParam(index, zeros);
    for (int i = 0; i < kGLES20MaxTextureUnits; ++i)
        m_BuiltinParamValues.SetVectorParam(kVecTextureEnvColor0 + i, zeros);
}

// Clears the current target through the shared helper, then forgets the state objects whose write
// masks the clear may have overridden.
void GfxDeviceGLES20::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    ColorRGBAf clearColor = color;
    // On drivers flagged for faulty alpha clears the requested alpha is replaced by 1.
    if (GetGraphicsCaps().gles20.buggyClearAlphaWriting)
        clearColor.a = 1.0f;
    const GLESStateCache::ClearedState cleared =
        GLESStateCache::Clear(GLES2, m_State, clearFlags, !IsActiveColorSurfaceDepth(), clearColor, depth, stencil);
    // With the current object forgotten, the next SetBlendState gets past its early return even
    // for the same object and applies its colour mask again. The depth object below is treated the
    // same way.
    if (cleared.color)
        m_CurrBlendState = nullptr;
    if (cleared.depth)
        m_CurrDepthState = nullptr;
}

// Resolves the description once and stores the result in a cache keyed by it. The setters compare
// state objects by pointer, so callers should hold on to the returned object and not copy it.
DeviceBlendState* GfxDeviceGLES20::CreateBlendState(const BlendStateDesc& state)
{
    DeviceBlendState resolved;
    resolved.sourceState = state;
    resolved.alphaFunc = Lookup(kCompareFunctions, state.alphaTest);
    return FindOrInsertBlendState(state, resolved);
}

DeviceDepthState* GfxDeviceGLES20::CreateDepthState(const DepthStateDesc& state)
{
    DeviceDepthState resolved;
    resolved.sourceState = state;
    // "Off" switches the test off (no GL compare function); every other value is a GL function.
    resolved.depthFunc = state.depthFunc == kFuncDisabled ? kDepthTestOff : Lookup(kCompareFunctions, state.depthFunc);
    return FindOrInsertDepthState(state, resolved);
}

DeviceStencilState* GfxDeviceGLES20::CreateStencilState(const StencilStateDesc& state)
{
    DeviceStencilState resolved;
    resolved.sourceState = state;
    // The shared resolver takes the comparison as a callable and the stencil operations as a
    // table; this adapts the compare table to the first form.
    auto compare = [](int32_t value) { return Lookup(kCompareFunctions, value); };
    GLESStateCache::ResolveStencilState(resolved, state, compare, kStencilOps);
    return FindOrInsertStencilState(state, resolved);
}

// Applies colour mask, blending and alpha test. The alpha reference is part of the early-out test,
// because the same object can be set again with another reference. A null state is remembered but
// leaves GL and m_State as they are.
void GfxDeviceGLES20::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == m_CurrBlendState && alphaRef == m_CurrAlphaRef)
        return;
    m_CurrBlendState = state;
    m_CurrAlphaRef = alphaRef;
    if (state == nullptr)
        return;
    const BlendStateDesc& desc = state->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum srcColor = Lookup(kBlendFactors, desc.srcBlend);
    const GLenum dstColor = Lookup(kBlendFactors, desc.dstBlend);
    const GLenum srcAlpha = Lookup(kBlendFactors, desc.srcBlendAlpha);
    const GLenum dstAlpha = Lookup(kBlendFactors, desc.dstBlendAlpha);
    const GLenum opColor = Lookup(kBlendOps, desc.blendOp);
    const GLenum opAlpha = Lookup(kBlendOps, desc.blendOpAlpha);
    // One and Zero for both colour and alpha count as blending off, whatever the blend operations
    // are. Factors and equation are then not sent, and their cached values stay as they were.
    const bool blendingOff = srcColor == GL_ONE && dstColor == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO;

    // While the active colour surface is a depth surface there is no colour to write, so the mask
    // becomes 0.
    int32_t mask = IsActiveColorSurfaceDepth() ? 0 : static_cast<int32_t>(desc.renderTargetWriteMask);
    // Works around drivers that mishandle a partial colour mask together with blending on a
    // multisampled target: the mask is widened to all channels. An empty mask, a full mask and a
    // pass without blending are left alone.
    if (caps.gles20.buggyColorMaskBlendMSAA && mask != 0 && mask != kColorWriteAll && !blendingOff &&
        s_MultisampleQuery != nullptr && s_MultisampleQuery(m_State.offscreenFramebuffer))
        mask = kColorWriteAll;
    GLESStateCache::ApplyColorMask(GLES2, m_State, mask);

    if (blendingOff)
    {
        GLESStateCache::SetBlending(GLES2, m_State, false);
    }
    else
    {
        // The helper compares the four factors with the cached ones and reports whether they have
        // to be sent.
        if (GLESStateCache::TakeBlendFactors(m_State, srcColor, dstColor, srcAlpha, dstAlpha))
            GLES2.BlendFuncSeparate(srcColor, dstColor, srcAlpha, dstAlpha);
        // The cached operations are -1 after an invalidation, which equals no GL enumerant, so the
        // first blended state sends the equation. Without blend operation support the equation is
        // left untouched.
        if (caps.hasBlendOps && (static_cast<int32_t>(opColor) != m_State.blendOp ||
                                 static_cast<int32_t>(opAlpha) != m_State.blendOpAlpha))
        {
            GLES2.BlendEquationSeparate(opColor, opAlpha);
            m_State.blendOp = static_cast<int32_t>(opColor);
            m_State.blendOpAlpha = static_cast<int32_t>(opAlpha);
        }
        GLESStateCache::SetBlending(GLES2, m_State, true);
    }

    int32_t alphaTest = desc.alphaTest;
    // On these GPUs a "greater" test with a tiny reference is dropped. The comparison is made in
    // double, where the float 0.01f is about 0.0099999998, so a reference of 0.01f is still
    // dropped while 0.02f keeps its test.
    if (caps.gles20.isPowerVROrAdreno && alphaTest == kFuncGreater && static_cast<double>(alphaRef) <= 0.01)
        alphaTest = kFuncDisabled;
    // ES 2.0 has no alpha test in the pipeline, so the function is only recorded for the generated
    // program, and PrepareDraw passes the reference on as a built-in vector.
    m_State.alphaTest = alphaTest;
    m_State.alphaValue = alphaRef;
}

// The normalization mode is just stored, for SendBuiltinMatrices to read at draw time; the winding
// goes to GL at once, but only when the flag changes.
void GfxDeviceGLES20::SetNormalizationBackface(int32_t mode, bool backface)
{
    m_State.normalization = mode;
    if (m_State.appBackfaceMode == backface)
        return;
    m_State.appBackfaceMode = backface;
    ApplyFrontFace();
}

// Copies the matrix and marks the world bit; the product with the view is left to
// GetModelViewMatrix.
void GfxDeviceGLES20::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_WorldMatrix.GetPtr(), matrix, sizeof(float) * 16);
    m_MatrixDirty |= 1;
}

void GfxDeviceGLES20::SetViewMatrix(const float matrix[16])
{
    std::memcpy(m_ViewMatrix.GetPtr(), matrix, sizeof(float) * 16);
    m_MatrixDirty |= 2;
    // A new view resets the world matrix to identity, so callers must set the view first and the
    // world matrix after it.
    SetWorldMatrix(Matrix4x4f::identity.GetPtr());
}

// The device projection is an exact copy of the given matrix here. SendBuiltinMatrices uses the
// device copy for the uniforms.
void GfxDeviceGLES20::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_DeviceProjectionMatrix = matrix;
    m_MatrixDirty |= 4;
}

// Computes view times world on demand and caches it. The result refers to a member, so it changes
// with the first call after a later matrix change; copy it to keep the old value.
const Matrix4x4f& GfxDeviceGLES20::GetModelViewMatrix() const
{
    if ((m_MatrixDirty & 3) != 0)
    {
        MultiplyMatrices4x4(&m_ViewMatrix, &m_WorldMatrix, &m_ModelViewMatrix);
        // Clears the world and view bits and keeps the projection bit: 7 becomes 4.
        m_MatrixDirty &= ~3u;
    }
    return m_ModelViewMatrix;
}

void GfxDeviceGLES20::GetMatrix(float outMatrix[16]) const
{
    std::memcpy(outMatrix, GetModelViewMatrix().GetPtr(), sizeof(float) * 16);
}

// Lighting settings reach no GL call here; they take part in choosing the generated program at the
// next draw.
void GfxDeviceGLES20::SetFFLighting(bool on, bool separateSpecular, int32_t colorMaterial)
{
    m_State.lighting = on;
    m_State.separateSpecular = separateSpecular;
    m_State.colorMaterial = colorMaterial;
}

void GfxDeviceGLES20::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                  const float emissive[4], float shininess)
{
    std::memcpy(m_State.matDiffuse, diffuse, sizeof(float) * 4);
    // Only the diffuse colour keeps the caller's alpha. The other three take red, green and blue
    // and get an alpha of 1.
    for (int i = 0; i < 3; ++i)
    {
        m_State.matAmbient[i] = ambient[i];
        m_State.matSpecular[i] = specular[i];
        m_State.matEmissive[i] = emissive[i];
    }
    m_State.matAmbient[3] = m_State.matSpecular[3] = m_State.matEmissive[3] = 1.0f;
    // Shininess arrives as 0 to 1 and is stored as an exponent from 0 to 128: 0.5 becomes 64, and
    // 1.5 is first clamped to 1 and becomes 128.
    const float clamped = shininess < 0.0f ? 0.0f : shininess > 1.0f ? 1.0f : shininess;
    m_State.matShininess = clamped * 128.0f;
}

void GfxDeviceGLES20::SetColor(const float color[4])
{
    // The colour goes to two places: the state feeds kVecFFColor for generated programs, while the
    // immediate colour is stored with each vertex gathered from now on.
    std::memcpy(m_State.color, color, sizeof(float) * 4);
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

bool GfxDeviceGLES20::IsValidUnit(int32_t unit, const char* operation) const
{
    return GLESStateCache::IsValidTextureUnit(unit, kGLES20MaxTextureUnits, operation);
}

void GfxDeviceGLES20::ActivateTextureUnit(int32_t unit)
{
    GLESStateCache::ActivateTextureUnit(GLES2, m_State, unit);
}

// Copies the unit's two need flags into one bit per unit, so that the "any unit" queries are a
// single test against 0. Unit 2 owns bit value 4.
void GfxDeviceGLES20::RefreshTexGenMasks(int32_t unit)
{
    const uint32_t bit = 1u << unit;
    const TextureUnitStateGLES20& state = m_State.textures[unit];
    m_State.positionTexGen = state.needsPosition ? (m_State.positionTexGen | bit) : (m_State.positionTexGen & ~bit);
    m_State.normalTexGen = state.needsNormal ? (m_State.normalTexGen | bit) : (m_State.normalTexGen & ~bit);
}

// Binds a texture to a unit unless it is already there, and records it. Units at or above
// textureCount are bound again even when the id matches.
void GfxDeviceGLES20::SetTexture(int32_t unit, int32_t textureID, int32_t dimension)
{
    if (!IsValidUnit(unit, "SetTexture"))
        return;
    TextureUnitStateGLES20& state = m_State.textures[unit];
    // The unit is made active before the early return because SetTextureParams relies on it: its
    // sampler parameters go to the texture bound on the active unit.
    ActivateTextureUnit(unit);
    if (unit < m_State.textureCount && state.texID == textureID)
        return;
    // A dimension without a GL target binds nothing, yet the id and dimension are still recorded
    // below.
    const GLenum target = TextureTarget(dimension);
    if (target != 0)
        GLES2.BindTexture(target, static_cast<GLuint>(textureID));
    // The count covers the highest unit in use, so binding unit 3 with a count of 1 raises it to
    // 4.
    if (m_State.textureCount < unit + 1)
        m_State.textureCount = unit + 1;
    state.texID = textureID;
    state.texDim = dimension;
    if (state.texGen == -1)
        state.texGen = kTexGenDisabled;
    RefreshTexGenMasks(unit);
}

void GfxDeviceGLES20::SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap,
                                       int32_t anisoLevel, bool hasMipMap, int32_t)
{
    // GL sets sampler parameters on the bound texture, so the texture is bound to unit 0 first. It
    // stays bound there afterwards, and the cache knows about it.
    SetTexture(0, textureID, dimension);
    const GLenum target = TextureTarget(dimension);
    if (target == 0)
        return;
    GLESStateCache::ApplySamplerParams(GLES2, target, filter, wrap, anisoLevel, hasMipMap);
}

void GfxDeviceGLES20::SetTextureBias(int32_t unit, float bias)
{
    if (!IsValidUnit(unit, "SetTextureBias"))
        return;
    m_State.textures[unit].bias = bias;
}

// Records the coordinate generation and matrix of a unit; the matrix is sent by
// SendBuiltinMatrices. A null matrix is stored as identity.
void GfxDeviceGLES20::SetTextureTransform(int32_t unit, int32_t, int32_t texGen, bool identity,
                                          const float matrix[16])
{
    if (!IsValidUnit(unit, "SetTextureTransform"))
        return;
    TextureUnitStateGLES20& state = m_State.textures[unit];
    state.texGen = texGen;
    state.identityMatrix = identity;
    if (identity || matrix == nullptr)
        state.textureMatrix = Matrix4x4f::identity;
    else
        std::memcpy(state.textureMatrix.GetPtr(), matrix, sizeof(float) * 16);
    // Object and eye-linear generation derive coordinates from the vertex position; sphere map and
    // the two cube modes need the normal. The four queries below follow the same split.
    state.needsPosition = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.needsNormal = texGen == kTexGenSphereMap || texGen == kTexGenCubeReflect || texGen == kTexGenCubeNormal;
    RefreshTexGenMasks(unit);
}

// A real vertex program computes its own coordinates, so the answer is false while one is set. It
// is also false for units outside the range in use.
bool GfxDeviceGLES20::IsPositionRequiredForTexGen(int32_t unit) const
{
    if (m_VertexProgram != nullptr)
        return false;
    if (unit < 0 || unit >= m_State.textureCount || unit >= kGLES20MaxTextureUnits)
        return false;
    const int32_t mode = m_State.textures[unit].texGen;
    return mode == kTexGenObject || mode == kTexGenEyeLinear;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGen(int32_t unit) const
{
    if (m_VertexProgram != nullptr)
        return false;
    if (unit < 0 || unit >= m_State.textureCount || unit >= kGLES20MaxTextureUnits)
        return false;
    const int32_t mode = m_State.textures[unit].texGen;
    return mode == kTexGenSphereMap || mode == kTexGenCubeReflect || mode == kTexGenCubeNormal;
}

// Reads the mask instead of walking the units, which is why SetTextureCombiners must clear the
// bits of units that its pass does not use.
bool GfxDeviceGLES20::IsPositionRequiredForTexGenAny() const
{
    return m_VertexProgram == nullptr && m_State.positionTexGen != 0;
}

bool GfxDeviceGLES20::IsNormalRequiredForTexGenAny() const
{
    return m_VertexProgram == nullptr && m_State.normalTexGen != 0;
}

// Limits the light count to what the device supports and blacks out the built-in slots from
// startLight on. With startLight 2, lights 2 and 3 get a zero colour and the direction (0, 0, 1),
// while 0 and 1 keep their values.
void GfxDeviceGLES20::DisableLights(int32_t startLight)
{
    const int32_t maxLights = GetGraphicsCaps().maxLights;
    m_State.vertexLightCount = startLight < maxLights ? startLight : maxLights;
    for (int32_t i = startLight < 0 ? 0 : startLight; i < 4; ++i)
    {
        m_BuiltinParamValues.SetVectorParam(kVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        m_BuiltinParamValues.SetVectorParam(kVecLightPosition0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
}

// Converts one light to view space and writes its four built-in vectors. The view matrix is read
// now and not at draw time, so it must be set before the lights; a later view change does not move
// them. Indices outside 0 to 3 are ignored.
void GfxDeviceGLES20::SetLight(int32_t light, const VertexLightInfo& data)
{
    if (light < 0 || light > 3)
        return;
    const Matrix4x4f& view = m_ViewMatrix;
    m_State.lightType[light] = data.type;
    m_BuiltinParamValues.SetVectorParam(kVecLightColor0 + light, Vector4f(data.color));
    const Vector3f position(data.position[0], data.position[1], data.position[2]);
    // For a directional light the position field holds the direction the light travels. It is
    // rotated and negated to point towards the light, and w = 0 marks it as a direction; other
    // lights get w = 1.
    if (data.type == kLightDirectional)
    {
        const Vector3f direction = view.MultiplyVector3(position);
        m_BuiltinParamValues.SetVectorParam(kVecLightPosition0 + light,
                                            Vector4f(-direction.x, -direction.y, -direction.z, 0.0f));
    }
    else
    {
        const Vector3f point = view.MultiplyPoint3(position);
        m_BuiltinParamValues.SetVectorParam(kVecLightPosition0 + light, Vector4f(point.x, point.y, point.z, 1.0f));
    }
    if (data.spotAngle > 0.0f)
    {
        const Vector3f spot =
            view.MultiplyVector3(Vector3f(data.spotDirection[0], data.spotDirection[1], data.spotDirection[2]));
        m_BuiltinParamValues.SetVectorParam(kVecSpotDirection0 + light, Vector4f(-spot.x, -spot.y, -spot.z, 0.0f));
    }
    else
    {
        m_BuiltinParamValues.SetVectorParam(kVecSpotDirection0 + light, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    // Without a spot angle x and y stay at -1 and 1. No cosine lies below -1, so this cutoff
    // excludes no direction.
    Vector4f atten(-1.0f, 1.0f, data.quadAtten, 0.0f);
    if (data.spotAngle > 0.0f)
    {
        // The spot angle is the full cone in degrees. For 60 degrees, x is cos 30 = 0.866, the
        // difference is cos 15 - cos 30 = 0.0999, and y is about 10.01. If the cone is so narrow
        // that both cosines come out equal, y is 1 and the division is avoided.
        const double angle = static_cast<double>(data.spotAngle) / 360.0 * 2.0 * M_PI;
        const double cosHalf = std::cos(angle / 2.0);
        const double difference = std::cos(angle / 4.0) - cosHalf;
        atten.x = static_cast<float>(cosHalf);
        atten.y = difference != 0.0 ? static_cast<float>(1.0 / difference) : 1.0f;
    }
    m_BuiltinParamValues.SetVectorParam(kVecLightAtten0 + light, atten);
}

void GfxDeviceGLES20::SetAmbient(const float ambient[4])
{
    std::memcpy(m_State.ambient, ambient, sizeof(float) * 4);
    m_BuiltinParamValues.SetVectorParam(kVecLightModelAmbient, Vector4f(ambient));
}

// Fog is only stored here; PrepareDraw uses the mode to choose the generated program and to decide
// whether to write the fog vectors.
void GfxDeviceGLES20::EnableFog(const GfxFogParams& fog)
{
    m_FogParams = fog;
}

// Colour, start and end keep their values; only the mode and the density are reset.
void GfxDeviceGLES20::DisableFog()
{
    if (m_FogParams.mode != kFogDisabled)
    {
        m_FogParams.mode = kFogDisabled;
        m_FogParams.density = 0.0f;
    }
}

void GfxDeviceGLES20::UseProgram(uint32_t program)
{
    if (m_State.activeProgram == static_cast<int32_t>(program))
        return;
    GLES2.UseProgram(program);
    m_State.activeProgram = static_cast<int32_t>(program);
}

// To be called when a program is deleted. GL may hand out the same name again, and a stale cached
// name would make UseProgram skip the call for the new program.
void GfxDeviceGLES20::ForgetProgram(uint32_t program)
{
    if (m_State.activeProgram == static_cast<int32_t>(program))
        m_State.activeProgram = -1;
}

void GfxDeviceGLES20::DeleteTexture(int32_t textureID)
{
    const GLuint name = static_cast<GLuint>(textureID);
    GLES2.DeleteTextures(1, &name);
    // GL may reuse the deleted name for a new texture. Units that still recorded it would then
    // skip the bind in SetTexture, so their cached state is reset.
    const int32_t units = GetGraphicsCaps().maxTexUnits;
    for (int32_t unit = 0; unit < units && unit < kGLES20MaxTextureUnits; ++unit)
        if (m_State.textures[unit].texID == textureID)
            m_State.textures[unit].Invalidate();
}

bool GfxDeviceGLES20::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba)
{
    // Reads four bytes per pixel, so the buffer needs at least width * height * 4 bytes. The
    // result is true without checking the GL error state.
    GLES2.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return true;
}

void GfxDeviceGLES20::UploadTexture3D(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      int32_t, uint32_t)
{
    ErrorString("3D textures are not supported by OpenGLES!");
}

void GfxDeviceGLES20::PresentFrame()
{
    if (s_PresentHook != nullptr)
        s_PresentHook();
}

void GfxDeviceGLES20::FinishRendering()
{
    GLES2.Finish();
}

// Run when the GL context was replaced. Resources are created again first, then everything that
// still names objects of the old context is dropped, and last the new context is brought to the
// default state.
void GfxDeviceGLES20::ReleaseAndInvalidate()
{
    // Names bound in the old context mean nothing in the new one.
    ForgetVertexArrayBindingGLES20();
    InvalidateUniformCachesGLES20();
    RecreateResources();
    // The context is new: the cached generated programs and the old framebuffer name mean
    // nothing there.
    ClearFixedFunctionCachesGLES20();
    // Both names must be 0 before InvalidateState runs: it carries the framebuffer name over, and
    // it would delete a nonzero quad buffer name, which in the new context could belong to another
    // object.
    m_State.offscreenFramebuffer = 0;
    m_Immediate.quadIndexBuffer = 0;
    ResetRenderTargetStateGLES20();
    InvalidateState();
}


// --- Draw preparation ----------------------------------------------------------------------

TextureCombinersHandle* GfxDeviceGLES20::CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                                const ShaderLang::PropertySheet*, bool, bool)
{
    // Each stage reads a texture-coordinate attribute from location 3 on.
    if (count + 3 >= GetGraphicsCaps().gles20.maxAttributes)
        return nullptr;
    // Here count + 3 is below the attribute limit. With 8 attributes, 4 stages pass, while 5
    // stages return null and the caller has to do without this combiner set.
    TextureCombinersHandle* handle = new TextureCombinersHandle;
    handle->texEnvCount = count;
    // Only the pointer is stored, so the stage array must outlive the handle.
    // DeleteTextureCombiners frees the handle and leaves the stages alone.
    handle->texEnvs = stages;
    return handle;
}

void GfxDeviceGLES20::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    delete combiners;
    combiners = nullptr;
}

// Makes the given stages the current fixed-function setup: it binds their textures and records
// colours and combiners for the generated program. A null handle means zero stages. Stages beyond
// the unit limit are dropped.
void GfxDeviceGLES20::SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet)
{
    const int32_t stageCount = combiners != nullptr ? combiners->texEnvCount : 0;
    int32_t count = stageCount < GetGraphicsCaps().maxTexUnits ? stageCount : GetGraphicsCaps().maxTexUnits;
    if (count > kGLES20MaxTextureUnits)
        count = kGLES20MaxTextureUnits;
    // The count is set before the loop so that SetTexture accepts the cached ids of these units
    // and skips binds that would repeat them.
    m_State.textureCount = count;
    for (int32_t unit = 0; unit < count; ++unit)
    {
        const ShaderLang::TextureStage& stage = combiners->texEnvs[unit];
        ShaderLang::TexEnv* env = ShaderLang::ResolveTexEnv(sheet, stage.textureID, kTexDimAny);
        // When no texture environment resolves, the unit keeps its earlier binding, but the
        // stage's colour and combiners are still recorded.
        if (env != nullptr)
        {
            if (stage.matrixID != -1)
                env->SetMatrixProperty(stage.matrixID);
            ShaderLang::TexEnv::ApplyToDevice(unit, env->PrepareBinding(stage.textureID, sheet));
        }
        TextureUnitStateGLES20& state = m_State.textures[unit];
        const Vector4f color = stage.constantColor.Get(sheet);
        state.color[0] = color.x;
        state.color[1] = color.y;
        state.color[2] = color.z;
        state.color[3] = color.w;
        state.combColor = static_cast<int32_t>(stage.colorCombiner);
        state.combAlpha = static_cast<int32_t>(stage.alphaCombiner);
    }
    // Binding a texture may raise the count; the pass's stages are what the program combines.
    m_State.textureCount = count;
    // Units past the last stage may still carry generation flags from an earlier pass; left set,
    // they would make the "any unit" queries ask for positions or normals that nothing reads.
    for (int32_t unit = count; unit < kGLES20MaxTextureUnits; ++unit)
    {
        m_State.positionTexGen &= ~(1u << unit);
        m_State.normalTexGen &= ~(1u << unit);
    }
    // Choosing combiners selects the fixed-function path, so a vertex program set earlier is
    // dropped. A pass that wants its own program has to call SetShaders after this.
    m_VertexProgram = nullptr;
    ActivateTextureUnit(0);
}

// Copies the records and values, so the caller's buffer may change afterwards. They last until the
// next PrepareDraw, which clears them; null clears them at once.
void GfxDeviceGLES20::SetProgramParameterBuffers(const GfxProgramParameterBuffer* buffers)
{
    if (buffers == nullptr)
    {
        m_ParameterBuffer.Clear();
        return;
    }
    m_ParameterBuffer.records = buffers->records;
    m_ParameterBuffer.values = buffers->values;
}

void GfxDeviceGLES20::SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram*,
                                 const ShaderLang::PropertySheet* sheet)
{
    const GpuProgram* program = vertex != nullptr ? vertex->GetGpuProgram() : nullptr;
    // PrepareDraw casts the program to GlslGpuProgramGLES20 without a further test, so this check
    // on the implementation is what makes that cast valid. Anything else leaves the pointer null,
    // and the draw uses a generated program.
    m_VertexProgram = program != nullptr && program->GetImplementation() == 2 ? vertex : nullptr;
    m_CurrentSheet = sheet;
}

void GfxDeviceGLES20::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    // The pointer is cleared before the deletion, otherwise the next PrepareDraw would read a
    // freed object.
    if (subProgram == m_VertexProgram)
        m_VertexProgram = nullptr;
    delete subProgram;
}

void GfxDeviceGLES20::BeforeDrawCall(bool)
{
    PrepareDraw();
}

namespace
{
// The material and fog vectors of PrepareDraw live apart from it: most draws have neither lighting
// nor fog, and every draw fetches PrepareDraw's code anew after the driver's draw call has run
// through the instruction cache.
__attribute__((noinline)) void SetMaterialParams(BuiltinShaderParamValues& values, const DeviceStateGLES20& state)
{
    values.SetVectorParam(kVecMaterialEmission, Vector4f(state.matEmissive));
    values.SetVectorParam(kVecMaterialAmbient, Vector4f(state.matAmbient));
    values.SetVectorParam(kVecMaterialDiffuse, Vector4f(state.matDiffuse));
    values.SetVectorParam(kVecMaterialSpecular, Vector4f(state.matSpecular));
    const float shininess = state.matShininess;
    values.SetVectorParam(kVecMaterialShininess, Vector4f(shininess, shininess, shininess, shininess));
}

// Packs the fog settings into one colour and one parameter vector. The density terms in x and y
// are computed for every mode, while z and w stay 0 unless the fog is linear.
__attribute__((noinline)) void SetFogParams(BuiltinShaderParamValues& values, const GfxFogParams& fog)
{
    values.SetVectorParam(kVecFogColor, Vector4f(fog.color));
    float z = 0.0f, w = 0.0f;
    const float range = fog.end - fog.start;
    // With z and w the linear factor is distance * z + w, 1 at the start and 0 at the end. For
    // start 10 and end 60, z is -0.02 and w is 1.2, so a distance of 35 gives 0.5. A range close
    // to zero would divide by almost nothing, so z and w stay 0.
    if (fog.mode == kFogLinear && std::fabs(range) > 0.0001f)
    {
        z = -1.0f / range;
        w = fog.end / range;
    }
    values.SetVectorParam(kVecFogParams, Vector4f(fog.density * 1.2011224f, fog.density * 1.442695f, z, w));
}
}

// Makes the program for the next draw current and sends its uniforms. It returns false when no
// usable program exists; the caller must then skip its draw call.
bool GfxDeviceGLES20::PrepareDraw()
{
    GetModelViewMatrix();
    if (m_State.lighting)
        SetMaterialParams(m_BuiltinParamValues, m_State);
    const GfxFogParams& fog = m_FogParams;
    if (fog.mode >= kFogLinear)
        SetFogParams(m_BuiltinParamValues, fog);
    const float reference = m_State.alphaValue;
    m_BuiltinParamValues.SetVectorParam(kVecAlphaTestReference, Vector4f(reference, reference, reference, reference));

    bool drawable = true;
    int variant = 0;
    UniformCacheGLES20* uniforms = nullptr;
    // No vertex program means fixed function: the program is looked up by a key built from m_State
    // and the fog mode, so the state must be complete before this call.
    if (m_VertexProgram == nullptr)
    {
        m_BuiltinParamValues.SetVectorParam(kVecFFColor, Vector4f(m_State.color));
        for (int32_t i = 0; i < m_State.textureCount && i < kGLES20MaxTextureUnits; ++i)
            m_BuiltinParamValues.SetVectorParam(kVecTextureEnvColor0 + i, Vector4f(m_State.textures[i].color));
        FixedFunctionProgramGLES20& record =
            GetFixedFunctionProgramGLES20(BuildFixedFunctionState(m_State, fog.mode), *this);
        // Without a sheet from SetShaders the properties come from the global sheet.
        const ShaderLang::PropertySheet* sheet =
            m_CurrentSheet != nullptr ? m_CurrentSheet : ShaderLang::GetGlobalProperties();
        drawable = record.program != 0;
        if (drawable)
            ApplyFixedFunctionProgram(record, sheet, *this);
        // Selects the matrix slots of this program. SendBuiltinMatrices reads its uniform
        // locations from them, so this must come first.
        SetBuiltinMatrixParams(record.params.GetBuiltinParams());
        uniforms = &record.uniforms;
    }
    else
    {
        GlslGpuProgramGLES20* program = static_cast<GlslGpuProgramGLES20*>(m_VertexProgram->GetGpuProgram());
        drawable = program->IsSupported() && program->GetGLProgram(0) != 0;
        // Applying the program may select a variant. Each variant has its own parameters and
        // uniform cache, so both are fetched with the returned index.
        if (drawable)
            variant = program->ApplyGpuProgram(m_CurrentSheet, *this);
        SetBuiltinMatrixParams(m_VertexProgram->GetParams(variant).GetBuiltinParams());
        uniforms = &program->GetUniformCache(variant);
    }
    if (drawable)
    {
        // Uniforms go to the program in use, so this has to follow the step that applied it.
        SendBuiltinMatrices(*uniforms);
        if (m_VertexProgram != nullptr)
            ApplyParameterBuffer(variant, *uniforms);
    }
    // A parameter buffer serves one draw only.
    m_ParameterBuffer.Clear();
    return drawable;
}

namespace
{
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}

Matrix4x4f Transposed(const Matrix4x4f& m)
{
    Matrix4x4f out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = m.Get(c, r);
    return out;
}

// Clears the translation column, leaving a matrix that treats points like directions.
void ZeroTranslation(Matrix4x4f& m)
{
    m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.0f;
}

void ScaleUpper3x3(Matrix4x4f& m, float scale)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.Get(r, c) *= scale;
}

// The length of an axis column in the upper 3x3 is the scale the matrix applies along that axis.
float ColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}

}

// Sends the built-in matrices the selected program uses, computing the derived ones on the way.
// The cache passed in must belong to the program in use.
void GfxDeviceGLES20::SendBuiltinMatrices(UniformCacheGLES20& cache)
{
    auto SendMatrix4 = [&cache](const BuiltinMatrixParam& slot, const Matrix4x4f& m) {
        SendUniformMatrix4GLES20(&cache, slot.location, m.GetPtr());
    };
    const BuiltinMatrixParam* slots = GetBuiltinMatrixParams();
    if (slots == nullptr)
        return;
    const Matrix4x4f& modelView = GetModelViewMatrix();
    const bool uniformScale = m_State.normalization == kNormalizationScale;
    const float scale = m_BuiltinParamValues.GetVectorParam(kShaderVecScale).w;
    // A location of -1 means the program has no such uniform, so products and inverses nobody
    // reads are not computed.
    auto used = [&](int slot) { return slots[slot].location != -1; };

    if (used(kShaderInstanceMatMVP))
        SendMatrix4(slots[kShaderInstanceMatMVP], Multiply(m_DeviceProjectionMatrix, modelView));
    if (used(kShaderInstanceMatMV))
        SendMatrix4(slots[kShaderInstanceMatMV], modelView);
    if (used(kShaderInstanceMatP))
        SendMatrix4(slots[kShaderInstanceMatP], m_DeviceProjectionMatrix);
    if (used(kShaderInstanceMatTransMV))
        SendMatrix4(slots[kShaderInstanceMatTransMV], Transposed(modelView));
    if (used(kShaderInstanceMatInvTransMV))
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertFull(modelView, inverse);
        SendMatrix4(slots[kShaderInstanceMatInvTransMV], Transposed(inverse));
    }
    if (used(kShaderInstanceMatM))
        SendMatrix4(slots[kShaderInstanceMatM], m_WorldMatrix);
    if (used(kShaderInstanceMatInvM))
    {
        // Works on a copy, because the normalization scale belongs in this uniform only and must
        // not reach m_WorldMatrix.
        Matrix4x4f world = m_WorldMatrix;
        if (uniformScale)
            ScaleUpper3x3(world, scale);
        Matrix4x4f inverse;
        Matrix4x4f::InvertFull(world, inverse);
        SendMatrix4(slots[kShaderInstanceMatInvM], inverse);
    }
    if (used(kShaderInstanceMatNormalMatrix))
    {
        // The normal matrix is the rotation and scale part of the model-view matrix itself, not an
        // inverse transpose. In the scale normalization mode it is multiplied by the w component
        // of kShaderVecScale to correct the length of the normals.
        Matrix4x4f normal = modelView;
        ZeroTranslation(normal);
        if (uniformScale)
            ScaleUpper3x3(normal, scale);
        // Takes the first three elements of each of the first three columns and skips elements 3,
        // 7 and 11.
        const GLfloat upper[9] = {normal[0], normal[1], normal[2], normal[4], normal[5],
                                  normal[6], normal[8], normal[9], normal[10]};
        SendUniformMatrix3GLES20(&cache, slots[kShaderInstanceMatNormalMatrix].location, upper);
    }
    for (int unit = 0; unit < kGLES20MaxTextureUnits; ++unit)
    {
        const BuiltinMatrixParam& slot = slots[kShaderInstanceMatTexture0 + unit];
        if (slot.location == -1)
            continue;
        // A program may declare texture matrices for units the pass does not use; they get
        // identity so that no matrix from an earlier draw remains in them.
        if (unit >= m_State.textureCount)
        {
            SendMatrix4(slot, Matrix4x4f::identity);
            continue;
        }
        const TextureUnitStateGLES20& state = m_State.textures[unit];
        switch (state.texGen < 0 ? kTexGenDisabled : state.texGen)
        {
            case kTexGenDisabled:
            case kTexGenObject:
                SendMatrix4(slot, state.identityMatrix ? Matrix4x4f::identity : state.textureMatrix);
                break;
            case kTexGenSphereMap:
            {
                const float length = ColumnLength(modelView, 0);
                // Maps view-space normals from -1..1 to texture coordinates 0..1. Dividing by the
                // length of the first column cancels the object's scale, taken as equal on all
                // axes: for a scale of 2, s is 0.25, so a rotated component of 2 gives 0.5 + 0.5 =
                // 1 and -2 gives 0. A zero-length column gives 0 and no division.
                const float s = length != 0.0f ? 0.5f / length : 0.0f;
                Matrix4x4f bias = Matrix4x4f::identity;
                bias.Get(0, 0) = s;
                bias.Get(1, 1) = s;
                bias.Get(2, 2) = 0.0f;
                bias.Get(0, 3) = 0.5f;
                bias.Get(1, 3) = 0.5f;
                Matrix4x4f rotation = modelView;
                ZeroTranslation(rotation);
                SendMatrix4(slot, Multiply(state.textureMatrix, Multiply(bias, rotation)));
                break;
            }
            case kTexGenEyeLinear:
                // The model-view matrix takes object positions to eye space before the texture
                // matrix is applied.
                SendMatrix4(slot, Multiply(state.textureMatrix, modelView));
                break;
            case kTexGenCubeReflect:
            case kTexGenCubeNormal:
            {
                // The cube modes need directions without the object's scale, so the first three
                // columns are divided by the length of the world matrix's first column; a scale of
                // 4 gives a factor of 0.25. The unit's texture matrix takes no part here.
                const float length = ColumnLength(m_WorldMatrix, 0);
                const float f = length != 0.0f ? 1.0f / length : 0.0f;
                Matrix4x4f m = modelView;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 3; ++c)
                        m.Get(r, c) *= f;
                ZeroTranslation(m);
                SendMatrix4(slot, m);
                break;
            }
            default:
                ErrorString("Unknown TexGen mode " + std::to_string(state.texGen));
                SendMatrix4(slot, Matrix4x4f::identity);
                break;
        }
    }
}

// Sends the per-draw overrides after the program's ordinary parameters, so they replace those
// values for this draw. Names the variant does not have are skipped without a message.
void GfxDeviceGLES20::ApplyParameterBuffer(int variant, UniformCacheGLES20& cache)
{
    GpuProgramParameters& params = m_VertexProgram->GetParams(variant);
    const std::vector<float>& values = m_ParameterBuffer.values;
    for (const GfxProgramParameterBuffer::Record& record : m_ParameterBuffer.records)
    {
        const size_t needed = record.kind == GfxProgramParameterBuffer::kMatrix ? 16 : 4;
        // Drops records that would read outside the value array. With 18 values, a matrix at
        // offset 4 would need 20 and is skipped. A vector must have four values behind it even
        // when the uniform has fewer columns.
        if (record.offset < 0 || static_cast<size_t>(record.offset) + needed > values.size())
            continue;
        const float* data = values.data() + record.offset;
        if (record.kind == GfxProgramParameterBuffer::kMatrix)
        {
            if (const GpuProgramParameters::ValueParameter* param = params.FindMatrixParam(record.nameID))
                SendUniformMatrix4GLES20(&cache, param->index, data);
            continue;
        }
        if (const GpuProgramParameters::ValueParameter* param = params.FindValueParam(record.nameID))
            SendUniformVectorGLES20(&cache, param->index, param->cols, data);
    }
}

// --- Vertex buffers ------------------------------------------------------------------------

VBO* GfxDeviceGLES20::CreateVBO()
{
    GLES2VBO* vbo = new GLES2VBO;
    // The new buffer is linked into the device's list through a node inside the buffer itself.
    m_VBOList->PushBack(vbo->GetListNode());
    return vbo;
}

DynamicVBO& GfxDeviceGLES20::GetDynamicVBO()
{
    // Created on first use as a DynamicGLES2VBO, the type ImmediateEnd casts the result back to.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = std::make_unique<DynamicGLES2VBO>();
    return *m_DynamicVBO;
}

// --- Immediate mode ------------------------------------------------------------------------

namespace
{
// Gathered vertices above this count are drawn at the next primitive boundary.
constexpr size_t kImmediateFlushCount = 2043;
constexpr uint32_t kImmediateQuadCount = 2048;
// Enough indices for 4096 vertices. ImmediateVertex cuts a run of quads at 2044 vertices, or 511
// quads, so a draw stays within the uploaded part.
constexpr int kImmediateUploadedQuads = 1024;

// Truncated, not rounded, as the immediate colour always was; a NaN channel (a script's or a
// material's colour) becomes 0.
uint8_t ColorByte(float value) { return static_cast<uint8_t>(Clamp01(value) * 255.0f); }
}

// Drops vertices that were gathered but not drawn. The current normal, colour and texture
// coordinates persist into the new run.
void GfxDeviceGLES20::ImmediateBegin(int32_t primitiveType)
{
    m_Immediate.mode = primitiveType;
    m_Immediate.vertices.clear();
}

// Stores a vertex with the current attributes. Before that, a long run is drawn and restarted, but
// only where a primitive is complete, so that no triangle, quad or line is split.
void GfxDeviceGLES20::ImmediateVertex(float x, float y, float z)
{
    const size_t gathered = m_Immediate.vertices.size();
    if (gathered > kImmediateFlushCount)
    {
        const int32_t mode = m_Immediate.mode;
        // Triangles can be cut at multiples of 3: 2043 is not above the limit, so the cut comes at
        // 2046 vertices. The other modes use multiples of 4, which suits quads, lines and strips,
        // and are cut at 2044.
        if (mode == kPrimitiveTriangles && gathered % 3 == 0)
        {
            ImmediateEnd();
            ImmediateBegin(mode);
        }
        else if (mode != kPrimitiveTriangles && gathered % 4 == 0)
        {
            // A strip goes on in the next piece from its last two vertices, so no triangle
            // across the cut is lost.
            ImmediateVertexGLES20 carried[2];
            const bool strip = mode == kPrimitiveTriangleStripDeprecated;
            if (strip)
            {
                // The copies are taken before ImmediateEnd, which empties the vertex array. The
                // next piece starts from an even vertex of the strip, number 2042 on the first
                // cut, so the winding of its triangles does not flip.
                carried[0] = m_Immediate.vertices[gathered - 2];
                carried[1] = m_Immediate.vertices[gathered - 1];
            }
            ImmediateEnd();
            ImmediateBegin(mode);
            if (strip)
                m_Immediate.vertices.assign(carried, carried + 2);
        }
    }
    ImmediateVertexGLES20& current = m_Immediate.current;
    current.vertex[0] = x;
    current.vertex[1] = y;
    current.vertex[2] = z;
    // The whole current vertex is copied, so attributes that are not set again repeat for the
    // vertices that follow.
    m_Immediate.vertices.push_back(current);
}

void GfxDeviceGLES20::ImmediateNormal(float x, float y, float z)
{
    float* normal = m_Immediate.current.normal;
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

void GfxDeviceGLES20::ImmediateColor(float r, float g, float b, float a)
{
    // Channels are clamped to 0..1 and truncated to a byte: 0.5 gives 127.5 and is stored as 127.
    uint8_t* color = m_Immediate.current.color;
    color[0] = ColorByte(r);
    color[1] = ColorByte(g);
    color[2] = ColorByte(b);
    color[3] = ColorByte(a);
}

void GfxDeviceGLES20::ImmediateTexCoordAll(float x, float y, float z)
{
    const int32_t count = GetGraphicsCaps().maxTexCoords;
    for (int32_t unit = 0; unit < count && unit < kGLES20MaxTextureUnits; ++unit)
    {
        float* coords = m_Immediate.current.texCoords[unit];
        coords[0] = x;
        coords[1] = y;
        coords[2] = z;
    }
}

void GfxDeviceGLES20::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    // The bound is the size of the coordinate array and not the device limit, since its purpose is
    // to keep the write inside the array.
    if (unit < 0 || unit >= kGLES20MaxTextureUnits)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    float* coords = m_Immediate.current.texCoords[unit];
    coords[0] = x;
    coords[1] = y;
    coords[2] = z;
}

// Draws the gathered vertices and empties the array. An empty run returns before any GL call, so
// calling it twice does no harm.
void GfxDeviceGLES20::ImmediateEnd()
{
    std::vector<ImmediateVertexGLES20>& vertices = m_Immediate.vertices;
    const size_t count = vertices.size();
    if (count == 0)
        return;
    DisableAllAttributesGLES20();
    DynamicGLES2VBO& dynamic = static_cast<DynamicGLES2VBO&>(GetDynamicVBO());
    const size_t bytes = count * sizeof(ImmediateVertexGLES20);
    uint8_t* memory = static_cast<uint8_t*>(dynamic.GetChunkMemory(GL_ARRAY_BUFFER, bytes));
    std::memcpy(memory, vertices.data(), bytes);

    const int32_t mode = m_Immediate.mode;
    // The quad index buffer is made on first need and again after InvalidateState deleted it. The
    // CPU copy of the indices is kept, so only the upload is repeated.
    if (mode == kPrimitiveQuads && m_Immediate.quadIndexBuffer == 0)
    {
        if (m_Immediate.quadIndices.empty())
            BuildQuadIndicesGLES(m_Immediate.quadIndices, kImmediateQuadCount);
        GLES2.GenBuffers(1, &m_Immediate.quadIndexBuffer);
        GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Immediate.quadIndexBuffer);
        GLES2.BufferData(GL_ELEMENT_ARRAY_BUFFER, kImmediateUploadedQuads * 6 * sizeof(uint16_t),
                         m_Immediate.quadIndices.data(), GL_STATIC_DRAW);
    }
    // GL captures the array buffer binding when a pointer is set. With 0 bound, the addresses
    // below are read as client memory, so this must come before the pointer calls.
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
    GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, mode == kPrimitiveQuads ? m_Immediate.quadIndexBuffer : 0);

    const GLsizei stride = sizeof(ImmediateVertexGLES20);
    // The pointers are set by direct GL calls from here on, so the remembered ones would no longer
    // match GL.
    ForgetAttributePointersGLES20();
    GLES2.EnableVertexAttribArray(0);
    // Attribute 0 is the position, 1 the colour, 2 the normal and 3 onwards the texture
    // coordinates. In the vertex the normal starts at byte 12, the colour at 24 and the
    // coordinates of a unit at 28 + 12 * unit, so unit 2 is at 52. The struct layout must keep
    // these offsets.
    GLES2.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, memory);
    GLES2.EnableVertexAttribArray(2);
    GLES2.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, memory + 12);
    GLES2.EnableVertexAttribArray(1);
    GLES2.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, memory + 24);
    const GraphicsCaps& caps = GetGraphicsCaps();
    for (int unit = 0; unit < caps.maxTexUnits && unit < kGLES20MaxTextureUnits; ++unit)
    {
        // Stops at the attribute limit: with 8 attributes, units 0 to 4 use locations 3 to 7.
        if (3 + unit >= caps.gles20.maxAttributes)
            break;
        GLES2.EnableVertexAttribArray(static_cast<GLuint>(3 + unit));
        GLES2.VertexAttribPointer(static_cast<GLuint>(3 + unit), 3, GL_FLOAT, GL_FALSE, stride,
                                  memory + 28 + 12 * unit);
    }
    // Immediate geometry always carries colours.
    m_State.vertexDataHasColors = true;
    // When no program can be used only the draw is skipped; the cleanup below still runs.
    if (PrepareDraw())
    {
        const GLsizei n = static_cast<GLsizei>(count);
        const uint32_t verts = static_cast<uint32_t>(count);
        switch (mode)
        {
            case kPrimitiveTriangles:
                GLES2.DrawArrays(GL_TRIANGLES, 0, n);
                m_Stats.AddDrawCall(verts / 3, verts, verts / 3, 0);
                break;
            case kPrimitiveTriangleStripDeprecated:
                GLES2.DrawArrays(GL_TRIANGLE_STRIP, 0, n);
                // A strip of n vertices has n - 2 triangles. The test keeps the unsigned
                // subtraction from wrapping for a single vertex.
                m_Stats.AddDrawCall(verts >= 2 ? verts - 2 : 0, verts, verts >= 2 ? verts - 2 : 0, 0);
                break;
            case kPrimitiveQuads:
                // Each quad turns 4 vertices into 6 indices, so 8 vertices give 8 / 2 * 3 = 12.
                // The null pointer is offset 0 in the bound index buffer.
                GLES2.DrawElements(GL_TRIANGLES, n / 2 * 3, GL_UNSIGNED_SHORT, nullptr);
                m_Stats.AddDrawCall(verts / 2, verts, verts / 2, 0);
                break;
            case kPrimitiveLines:
                GLES2.DrawArrays(GL_LINES, 0, n);
                m_Stats.AddDrawCall(0, verts, verts / 2, 0);
                break;
            default:
                break;
        }
    }
    // Leaves no buffer bound and no array enabled, so later draws do not read the client memory
    // used here.
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);
    GLES2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    DisableAllAttributesGLES20();
    vertices.clear();
}
