/*
 * Drives the OpenGL ES 1.1 fixed-function pipeline for the engine, turning render state, matrices,
 * lights, fog, texture stages and immediate geometry into GL calls. Most setters compare their
 * input with records of what the GL last received and send just the differences, so a record must
 * be marked unknown whenever the GL's copy may have changed. Texture matrices and generated
 * coordinates are recorded first and reach the GL in BeforeDrawCall, which has to run ahead of a
 * draw. The matrix mode rests on model-view between calls, and code that switches it switches it
 * back. A new context needs ReleaseAndInvalidate before rendering goes on.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/TextureStage.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/glescommon/GLESStateCache.h"
#include "Runtime/GfxDevice/glescommon/GfxDeviceGLESBaseImpl.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/GfxDevice/opengles/RenderTextureGLES.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Shared by the whole process rather than held per device; while it is null, PresentFrame does
// nothing.
GLESPresentHook s_PresentHook = nullptr;

// 0 in a compare table means "no GL function": the depth or alpha test is switched off.
constexpr GLenum kTestOff = 0;
// Indexed by the engine's compare value: 0 off, 1 never, 2 less ... 8 always.
const GLenum kCompareFunctions[kFuncCount] = {kTestOff,   GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Blend factors as source and as destination; 0 where ES 1.1 has no such factor for that side.
constexpr GLenum kUnsupported = 0xFFFFFFFFu;
// The marker for a missing factor is all ones rather than 0, because GL_ZERO is itself 0 and is a
// valid entry. For example, source value 5 with destination value 10 gives GL_SRC_ALPHA and
// GL_ONE_MINUS_SRC_ALPHA, ordinary transparency, while source value 3 gives the marker.
const GLenum kSourceFactors[kBlendCount] = {
    GL_ZERO,      GL_ONE,       GL_DST_COLOR, kUnsupported,           GL_ONE_MINUS_DST_COLOR,
    GL_SRC_ALPHA, kUnsupported, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
    GL_ONE_MINUS_SRC_ALPHA,
};
const GLenum kDestFactors[kBlendCount] = {
    GL_ZERO,      GL_ONE,       kUnsupported, GL_SRC_COLOR,           kUnsupported,
    GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, kUnsupported,
    GL_ONE_MINUS_SRC_ALPHA,
};
// The engine's values name the factors in the order zero, one, dst colour, src colour, one minus
// dst colour, src alpha, one minus src colour, dst alpha, one minus dst alpha, saturate, one minus
// src alpha; a source may not read the source colour, a destination may not read its own colour.
const GLenum kStencilOps[kStencilOpCount] = {GL_KEEP, GL_ZERO,   GL_REPLACE, GL_INCR,
                                             GL_DECR, GL_INVERT, GL_INCR,    GL_DECR};
const GLenum kCombineSources[4] = {GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR};
// The order matters: the odd entries are the alpha operands, so SendCombiners can set the low bit
// of an index to turn a colour operand into its alpha counterpart (0 to 1, 2 to 3).
const GLenum kCombineOperands[4] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kCombineOperations[8] = {GL_REPLACE,  GL_MODULATE,    GL_ADD,      GL_ADD_SIGNED,
                                      GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};

using GLESStateCache::Lookup;

void SetFour(float* out, float value)
{
    out[0] = out[1] = out[2] = out[3] = value;
}

// Exact comparison, with no tolerance. A NaN differs even from itself, so a record holding one
// compares as changed and the value is sent again.
bool DiffersFrom(const float* a, const float* b)
{
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}

// Bit 15 marks a combiner word that blends between two arguments by a third; bits 8 to 12 then
// describe that third argument instead of an operation.
bool IsInterpolateForm(uint32_t word)
{
    return (word & 0x8000u) != 0;
}
}

// The shared depth step reads a resolved depth function of 0 as the test switched off.
static_assert(kTestOff == 0, "\"ZTest Off\" must resolve to 0");

GLES11Functions& GfxDeviceGLESTraits::GL()
{
    return GLES1;
}

// The shared base class is a template whose bodies come from the Impl header; instantiating it
// here emits them once for the ES 1.1 function table that GL() returns.
template class GfxDeviceGLESBase<GfxDeviceGLESTraits>;

void SetGLESPresentHook(GLESPresentHook hook)
{
    s_PresentHook = hook;
}

// Puts the unit into a state that forces the next bind, combiner and matrix to be sent. The caller
// must refresh the texture generation masks afterwards, as DeleteTexture does, because those live
// in the device state and not in the unit.
void TextureUnitStateGLES::Invalidate()
{
    texID = -1;
    // As a combiner word, -1 is 0xFFFFFFFF. That has the interpolate bit and the multiply-add bits
    // set, a form CreateTextureCombiners refuses, so no accepted stage can match it by accident.
    combColor = -1;
    combAlpha = -1;
    texGen = -1;
    textureMatrix = Matrix4x4f::identity;
    bias = 1000000.0f;
    identityMatrix = true;
    // The GL's texture matrix is unknown here, so even an identity has to be loaded once before
    // BeforeDrawCall may skip it.
    identityLoaded = false;
    enabled = false;
    needsPosition = false;
    needsNormal = false;
}

// Fills the records with values meant to match no real setting, so the next setter gets past its
// comparison and reaches the GL. This only edits the records; InvalidateState makes the GL calls
// that go with it.
void DeviceStateGLES::Invalidate()
{
    framebuffer = 0;
    depthFunc = -1;
    depthWrite = -1;
    blending = -1;
    srcBlend = destBlend = srcBlendAlpha = destBlendAlpha = -1;
    alphaFunc = -1;
    alphaValue = -1.0f;
    culling = -1;
    // The two facing flags are plain false and not "unknown", since InvalidateState sends a front
    // face itself right after this.
    appBackfaceMode = false;
    userBackfaceMode = false;
    normalization = -1;
    scissor = -1;
    lighting = -1;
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
    for (TextureUnitStateGLES& unit : textures)
        unit.Invalidate();
    activeTextureUnit = -1;
    // No unit is enabled after the loop above, so no unit can ask for positions or normals and
    // both masks are empty.
    positionTexGen = 0;
    normalTexGen = 0;
    for (LightStateGLES& light : lights)
        light = {-1, -1.0f, -1000.0f};
}

// Needs a current GL context with its functions loaded, because InvalidateState already issues GL
// calls.
GfxDeviceGLES::GfxDeviceGLES()
{
    // InvalidateState carries the framebuffer name over from the old state, so that field must
    // hold 0 before the first call rather than whatever was in memory.
    std::memset(static_cast<void*>(&m_State), 0, sizeof(m_State));
    // Quad q (vertices 4q..4q+3) as the triangles (4q+1, 4q+2, 4q) and (4q+2, 4q+3, 4q).
    BuildQuadIndicesGLES(m_Immediate.quadIndices, kGLESImmediateQuads);
    console_printf("Creating OpenGLES1.x graphics device\n");
    ResetBase();
    InvalidateState();
    m_Renderer = kGfxRendererOpenGLES;
    m_TextureOriginAtBottom = 1;
    m_HalfTexelOffset = 0;
    // InvalidateState leaves these four pointers alone, so they get their first value here;
    // SetBlendState compares against one of them.
    m_CurrBlendState = nullptr;
    m_CurrDepthState = nullptr;
    m_CurrStencilState = nullptr;
    m_CurrRasterState = nullptr;
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    // The render target state is reset before the framebuffer object is deleted. The entry point
    // belongs to an OES extension and may be null, and name 0 means no object was created.
    ResetRenderTargetStateGLES();
    if (GLES1.IsLoaded() && m_State.framebuffer != 0 && GLES1.DeleteFramebuffersOES != nullptr)
        GLES1.DeleteFramebuffersOES(1, &m_State.framebuffer);
}

// The current blend, depth, stencil and raster state objects (with the alpha and stencil
// references) stay recorded here, unlike on the ES 2.0 device, which forgets them: setting the same
// blend, depth or stencil object again right after sends nothing, only another object reaches GL.
// A raster state object is applied through the value cache, so it is sent again all the same.
void GfxDeviceGLES::InvalidateState()
{
    InvalidateFogCache();
    // The framebuffer object stays the device's; only the values it caches become unknown.
    const uint32_t framebuffer = m_State.framebuffer;
    // This would also wipe the framebuffer name, which would then be lost to the destructor; hence
    // the copy taken above and put back below.
    m_State.Invalidate();
    m_State.framebuffer = framebuffer;
    // Bounded both by what the hardware offers and by the size of the record array; the other
    // loops over units use the same minimum.
    const int32_t units = std::min<int32_t>(GetGraphicsCaps().maxTexUnits, kGLESMaxTextureUnits);
    for (int32_t i = 0; i < units; ++i)
    {
        // Sent directly instead of through ActivateTextureUnit: the recorded active unit has just
        // become unknown, and the record is set to 0 once the loop has put unit 0 back.
        GLES1.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        GLES1.Disable(GL_TEXTURE_2D);
    }
    GLES1.ActiveTexture(GL_TEXTURE0);
    m_State.activeTextureUnit = 0;
    for (int32_t i = 0; i < kGLESMaxLights; ++i)
        GLES1.Disable(GL_LIGHT0 + static_cast<GLenum>(i));
    GLES1.Disable(GL_LIGHTING);
    GLES1.Hint(GL_FOG_HINT, GL_NICEST);
    GLES1.LightModelf(GL_LIGHT_MODEL_TWO_SIDE, 0.0f);
    GLES1.FrontFace(GL_CW);
    // Drops the dynamic buffer; GetDynamicVBO makes a new one on demand, so a reference obtained
    // earlier must not be used after this call.
    m_DynamicVBO.reset();
    m_WorldMatrix = Matrix4x4f::identity;
    m_ViewMatrix = Matrix4x4f::identity;
    m_ProjectionMatrix = Matrix4x4f::identity;
    DisableAllClientArraysGLES();
    GLES1.Fogf(GL_FOG_DENSITY, 0.0f);
    GLES1.Disable(GL_FOG);
    // Fog was just switched off in the GL, so the record can state that as known: DisableFog
    // returns at once, and EnableFog sees a changed mode and switches fog on.
    m_FogParams.mode = kFogDisabled;
    m_FogParams.density = 0.0f;
    m_LastCombiners = nullptr;
    m_LastSheet = nullptr;
}

// The reuse test in SetTextureCombiners compares pointers, so it cannot see that the contents
// behind an unchanged sheet pointer have changed. Forgetting both pointers forces the stages to be
// applied again.
void GfxDeviceGLES::InvalidateTextureCombinerCache()
{
    m_LastCombiners = nullptr;
    m_LastSheet = nullptr;
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    const GLESStateCache::ClearedState cleared =
        GLESStateCache::Clear(GLES1, m_State, clearFlags, !IsActiveColorSurfaceDepth(), color, depth, stencil);
    // A clear may have to change the colour or depth write mask. Forgetting the current object
    // lets the same object be set again without being taken for a repeat and skipped.
    if (cleared.colorMask)
        m_CurrBlendState = nullptr;
    if (cleared.depth)
        m_CurrDepthState = nullptr;
}

// --- Render state -------------------------------------------------------------------------

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& state)
{
    // The alpha compare is translated once here, while blend factors stay as engine values in the
    // stored description and are looked up in SetBlendState.
    DeviceBlendState resolved;
    resolved.sourceState = state;
    resolved.alphaFunc = Lookup(kCompareFunctions, state.alphaTest);
    return FindOrInsertBlendState(state, resolved);
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& state)
{
    DeviceDepthState resolved;
    resolved.sourceState = state;
    // Becomes 0 when the depth test is off; the static_assert near the top ties that 0 to the
    // shared depth step.
    resolved.depthFunc = Lookup(kCompareFunctions, state.depthFunc);
    return FindOrInsertDepthState(state, resolved);
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& state)
{
    DeviceStencilState resolved;
    resolved.sourceState = state;
    // A stencil compare of 0 has no "off" form: it reads as always.
    auto compare = [](int32_t value) { return value == kFuncDisabled ? GLenum(GL_ALWAYS) : Lookup(kCompareFunctions, value); };
    GLESStateCache::ResolveStencilState(resolved, state, compare, kStencilOps);
    return FindOrInsertStencilState(state, resolved);
}

// Sends colour mask, blending and alpha test for a state object. The repeat test covers both the
// object and the alpha reference, since one object may be used with different references. A null
// state is recorded but sends nothing, so the GL keeps its settings until a real object comes.
void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    if (state == m_CurrBlendState && alphaRef == m_CurrAlphaRef)
        return;
    m_CurrBlendState = state;
    m_CurrAlphaRef = alphaRef;
    if (state == nullptr)
        return;
    const BlendStateDesc& desc = state->sourceState;
    // A surface that holds only depth has no colour to write, so the mask is forced to 0 whatever
    // the object asks for.
    const int32_t mask = IsActiveColorSurfaceDepth() ? 0 : static_cast<int32_t>(desc.renderTargetWriteMask);
    GLESStateCache::ApplyColorMask(GLES1, m_State, mask);

    const GLenum srcColor = Lookup(kSourceFactors, desc.srcBlend);
    const GLenum dstColor = Lookup(kDestFactors, desc.dstBlend);
    if (srcColor == kUnsupported || dstColor == kUnsupported)
    {
        ErrorString(dstColor == kUnsupported ? "Blend mode not supported by OpenGLES! Check destination factor"
                                             : "Blend mode not supported by OpenGLES! Check source factor");
        // An inexpressible colour factor turns blending off instead of sending a wrong pair; the
        // mask above and the alpha test below still take effect.
        GLESStateCache::SetBlending(GLES1, m_State, false);
    }
    else
    {
        // ES 1.1 has one factor pair for colour and alpha: the colour pair is sent.
        GLenum srcAlpha = Lookup(kSourceFactors, desc.srcBlendAlpha);
        GLenum dstAlpha = Lookup(kDestFactors, desc.dstBlendAlpha);
        if (srcAlpha == kUnsupported)
            srcAlpha = srcColor;
        if (dstAlpha == kUnsupported)
            dstAlpha = dstColor;
        // One/zero for both pairs just copies the source, so blending can be switched off.
        // Unsupported alpha factors were replaced by the colour ones above, so for one/zero colour
        // they do not keep blending on by themselves.
        const bool off = srcColor == GL_ONE && dstColor == GL_ZERO && srcAlpha == GL_ONE && dstAlpha == GL_ZERO;
        if (off)
        {
            GLESStateCache::SetBlending(GLES1, m_State, false);
        }
        else
        {
            // The factors are sent only when the cache reports a change, and before blending is
            // switched on, so that it starts with the right pair.
            if (GLESStateCache::TakeBlendFactors(m_State, srcColor, dstColor, srcAlpha, dstAlpha))
                GLES1.BlendFunc(srcColor, dstColor);
            GLESStateCache::SetBlending(GLES1, m_State, true);
        }
    }

    // PowerVR GPUs treat "greater than almost nothing" as no test at all, which is faster there.
    int32_t alphaFunc = static_cast<int32_t>(state->alphaFunc);
    // With a "greater" test and a reference of 0.005 the test is dropped on PowerVR, while a
    // reference of 0.5 keeps it.
    if (GetGraphicsCaps().gles11.isPowerVR && desc.alphaTest == kFuncGreater && alphaRef <= 0.01f)
        alphaFunc = static_cast<int32_t>(kTestOff);
    // Function and reference are compared together because glAlphaFunc takes both in one call.
    if (alphaFunc != m_State.alphaFunc || alphaRef != m_State.alphaValue)
    {
        if (alphaFunc != static_cast<int32_t>(kTestOff))
        {
            GLES1.AlphaFunc(static_cast<GLenum>(alphaFunc), alphaRef);
            GLES1.Enable(GL_ALPHA_TEST);
        }
        else
            GLES1.Disable(GL_ALPHA_TEST);
        m_State.alphaFunc = alphaFunc;
        m_State.alphaValue = alphaRef;
    }
}

// Mode 0 leaves normals as they are, 2 rescales them, and other values normalise them fully.
// Rescaling applies one factor from the model-view matrix, so it is right only for unit normals
// under uniform scale; full normalising also copes with non-uniform scale at a higher cost.
void GfxDeviceGLES::SetNormalizationBackface(int32_t mode, bool backface)
{
    if (mode != m_State.normalization)
    {
        if (mode == 0)
        {
            GLES1.Disable(GL_NORMALIZE);
            GLES1.Disable(GL_RESCALE_NORMAL);
        }
        else if (mode == 2)
        {
            GLES1.Disable(GL_NORMALIZE);
            GLES1.Enable(GL_RESCALE_NORMAL);
        }
        else
        {
            GLES1.Enable(GL_NORMALIZE);
            GLES1.Disable(GL_RESCALE_NORMAL);
        }
        m_State.normalization = mode;
    }
    if (m_State.appBackfaceMode == backface)
        return;
    m_State.appBackfaceMode = backface;
    ApplyFrontFace();
}

// --- Transforms ---------------------------------------------------------------------------

void GfxDeviceGLES::LoadModelView()
{
    Matrix4x4f modelView;
    MultiplyMatrices4x4(&m_ViewMatrix, &m_WorldMatrix, &modelView);
    GLES1.LoadMatrixf(modelView.GetPtr());
}

void GfxDeviceGLES::SetWorldMatrix(const float matrix[16])
{
    std::memcpy(m_WorldMatrix.GetPtr(), matrix, sizeof(float) * 16);
    LoadModelView();
}

// Set the view before the world: this resets the world matrix to identity, so a world matrix set
// earlier is lost. With an identity world, the view alone is the whole model-view product and can
// be loaded directly.
void GfxDeviceGLES::SetViewMatrix(const float matrix[16])
{
    GLES1.MatrixMode(GL_MODELVIEW);
    GLES1.LoadMatrixf(matrix);
    m_WorldMatrix = Matrix4x4f::identity;
    std::memcpy(m_ViewMatrix.GetPtr(), matrix, sizeof(float) * 16);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    GLES1.MatrixMode(GL_PROJECTION);
    GLES1.LoadMatrixf(matrix.GetPtr());
    // SetWorldMatrix loads without choosing a mode, so leaving projection selected here would make
    // the next world matrix overwrite the projection.
    GLES1.MatrixMode(GL_MODELVIEW);
}

// Reads the GL's model-view matrix, so the result is view times world and not the world matrix
// alone.
void GfxDeviceGLES::GetMatrix(float outMatrix[16]) const
{
    GLES1.GetFloatv(GL_MODELVIEW_MATRIX, outMatrix);
}

// --- Lighting, material, colour, fog --------------------------------------------------------

void GfxDeviceGLES::SetFFLighting(bool on, bool, int32_t colorMaterial)
{
    const int32_t lighting = on ? 1 : 0;
    if (lighting != m_State.lighting)
    {
        if (on)
            GLES1.Enable(GL_LIGHTING);
        else
            GLES1.Disable(GL_LIGHTING);
        m_State.lighting = lighting;
    }
    if (colorMaterial != m_State.colorMaterial)
    {
        if (colorMaterial != 0 && colorMaterial != 2)
            ErrorString("Unsupported color material mode (only AmbientAndDiffuse is supported by OpenGLES)!");
        if (colorMaterial != 0)
            GLES1.Enable(GL_COLOR_MATERIAL);
        else
        {
            GLES1.Disable(GL_COLOR_MATERIAL);
            // While tracking was on, the GL overwrote its ambient and diffuse material with the
            // current colour, so the old records no longer describe it and the next SetMaterial
            // must send both.
            SetFour(m_State.matAmbient, -1.0f);
            SetFour(m_State.matDiffuse, -1.0f);
        }
        m_State.colorMaterial = colorMaterial;
    }
}

void GfxDeviceGLES::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                const float emissive[4], float shininess)
{
    // Ambient, specular and emission keep alpha 1; diffuse carries the material's alpha.
    auto send = [](float* record, const float* value, GLenum name, bool keepAlpha) {
        // The record holds the value as sent, with alpha already replaced, so a change in an
        // ignored alpha channel does not cause a new call.
        const float wanted[4] = {value[0], value[1], value[2], keepAlpha ? value[3] : 1.0f};
        if (!DiffersFrom(record, wanted))
            return;
        std::memcpy(record, wanted, sizeof(wanted));
        GLES1.Materialfv(GL_FRONT_AND_BACK, name, wanted);
    };
    send(m_State.matAmbient, ambient, GL_AMBIENT, false);
    send(m_State.matDiffuse, diffuse, GL_DIFFUSE, true);
    send(m_State.matSpecular, specular, GL_SPECULAR, false);
    send(m_State.matEmissive, emissive, GL_EMISSION, false);
    if (shininess != m_State.matShininess)
    {
        m_State.matShininess = shininess;
        // The engine's 0 to 1 range is stretched to the GL's exponent range of 0 to 128, so 0.5
        // becomes 64. The record above keeps the unscaled input, which is what the next call is
        // compared with.
        GLES1.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(shininess, 0.0f, 1.0f) * 128.0f);
    }
    // Colour material overwrites the GL's copy of what it tracks: those records are unknown now.
    if (m_State.colorMaterial == 1)
        SetFour(m_State.matEmissive, -1.0f);
    else if (m_State.colorMaterial == 0 || m_State.colorMaterial == 2)
    {
        SetFour(m_State.matAmbient, -1.0f);
        SetFour(m_State.matDiffuse, -1.0f);
    }
}

void GfxDeviceGLES::SetColor(const float color[4])
{
    if (!DiffersFrom(m_State.color, color))
        return;
    GLES1.Color4f(color[0], color[1], color[2], color[3]);
    std::memcpy(m_State.color, color, sizeof(float) * 4);
    // Immediate vertices bring their own colour array, so the current colour is copied into the
    // vertex template too; otherwise they would be drawn with an older colour.
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES::SetAmbient(const float ambient[4])
{
    if (!DiffersFrom(m_State.ambient, ambient))
        return;
    GLES1.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    std::memcpy(m_State.ambient, ambient, sizeof(float) * 4);
}

// Sends one light in world space and switches it on. An index beyond the record array or the
// hardware limit is ignored. Position and colours are sent on each call, while attenuation and
// spot shape go out only when they change.
void GfxDeviceGLES::SetLight(int32_t light, const VertexLightInfo& data)
{
    if (light < 0 || light >= kGLESMaxLights || light >= GetGraphicsCaps().maxLights)
        return;
    LightStateGLES& record = m_State.lights[light];
    const GLenum name = GL_LIGHT0 + static_cast<GLenum>(light);
    // The first four lights' colours are also kept as built-in values, as the ES 2.0 device keeps
    // them, so that a fixed-function pass can name a light's colour ("constantColor
    // [zentro_LightColor0]") and get the same value on both devices.
    if (light < 4)
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightColor0 + light, Vector4f(data.color));
    if (record.enabled != 1)
    {
        GLES1.Enable(name);
        record.enabled = 1;
    }
    // The GL transforms a light's position and direction by the model-view matrix current when
    // they are sent: lights are given in world space, so the view matrix alone is loaded meanwhile.
    GLES1.LoadMatrixf(m_ViewMatrix.GetPtr());
    if (data.position[3] != 0.0f)
        GLES1.Lightfv(name, GL_POSITION, data.position);
    else
    {
        // For a directional light (w of 0) the engine gives the direction the light travels, while
        // the GL expects the direction towards the light. A light shining straight down, (0, -1,
        // 0, 0), is sent as (0, 1, 0, 0).
        const float direction[4] = {-data.position[0], -data.position[1], -data.position[2], 0.0f};
        GLES1.Lightfv(name, GL_POSITION, direction);
    }
    // A spot angle of -1 means the light is not a spot. The direction has to go out while the view
    // matrix is still loaded, because the GL transforms it on arrival.
    if (data.spotAngle != -1.0f)
        GLES1.Lightfv(name, GL_SPOT_DIRECTION, data.spotDirection);
    // Puts the world matrix back into the model-view matrix; without it, geometry drawn next would
    // be placed as if its world matrix were identity.
    LoadModelView();
    GLES1.Lightfv(name, GL_DIFFUSE, data.color);
    GLES1.Lightfv(name, GL_SPECULAR, data.color);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Ambient light reaches the GL through SetAmbient as one scene-wide value, so the single
    // lights add none.
    GLES1.Lightfv(name, GL_AMBIENT, zero);
    if (data.quadAtten != record.quadAtten)
    {
        GLES1.Lightf(name, GL_CONSTANT_ATTENUATION, 1.0f);
        // With a constant term of 1 and the linear term left at its default of 0, brightness at
        // distance d is 1 / (1 + q * d * d). For q = 0.25 and d = 2 that is one half.
        GLES1.Lightf(name, GL_QUADRATIC_ATTENUATION, data.quadAtten);
        record.quadAtten = data.quadAtten;
    }
    if (data.spotAngle != record.spotAngle)
    {
        if (data.spotAngle == -1.0f)
            GLES1.Lightf(name, GL_SPOT_CUTOFF, 180.0f);
        else
        {
            // The GL measures the cutoff from the axis, so the full cone angle is halved. An angle
            // of 60 gives a cutoff of 30 and an exponent of 18 - 6 = 12; wider cones get a smaller
            // exponent and so a softer falloff from the centre.
            GLES1.Lightf(name, GL_SPOT_CUTOFF, data.spotAngle * 0.5f);
            GLES1.Lightf(name, GL_SPOT_EXPONENT, std::clamp(18.0f - data.spotAngle * 0.1f, 0.0f, 128.0f));
        }
        record.spotAngle = data.spotAngle;
    }
}

// Switches off the lights from startLight upwards; a negative start counts as 0.
void GfxDeviceGLES::DisableLights(int32_t startLight)
{
    const int32_t maxLights = std::min<int32_t>(GetGraphicsCaps().maxLights, kGLESMaxLights);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The built-in colours are cleared up to the fourth light even where the hardware has fewer,
    // so a pass that names the colour of an absent light reads black.
    for (int32_t i = std::max(startLight, 0); i < 4; ++i)
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightColor0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    for (int32_t i = std::max(startLight, 0); i < maxLights; ++i)
    {
        LightStateGLES& record = m_State.lights[i];
        // Skips just the lights known to be off. After an invalidation the record is -1, so the
        // light is switched off once more to be sure.
        if (record.enabled == 0)
            continue;
        const GLenum name = GL_LIGHT0 + static_cast<GLenum>(i);
        GLES1.Lightfv(name, GL_DIFFUSE, zero);
        GLES1.Disable(name);
        record.enabled = 0;
    }
}

// Sends the fog values that differ from the record. The mode doubles as the on/off record:
// DisableFog stores kFogDisabled, so a real mode differs from it and passes through the branch
// that enables GL_FOG.
void GfxDeviceGLES::EnableFog(const GfxFogParams& fog)
{
    if (fog.mode != m_FogParams.mode)
    {
        const GLenum mode = fog.mode == kFogExp ? GL_EXP : fog.mode == kFogExp2 ? GL_EXP2 : GL_LINEAR;
        GLES1.Fogx(GL_FOG_MODE, static_cast<GLfixed>(mode));
        GLES1.Enable(GL_FOG);
        m_FogParams.mode = fog.mode;
    }
    if (fog.start != m_FogParams.start)
    {
        GLES1.Fogf(GL_FOG_START, fog.start);
        m_FogParams.start = fog.start;
    }
    if (fog.end != m_FogParams.end)
    {
        GLES1.Fogf(GL_FOG_END, fog.end);
        m_FogParams.end = fog.end;
    }
    if (fog.density != m_FogParams.density)
    {
        GLES1.Fogf(GL_FOG_DENSITY, fog.density);
        m_FogParams.density = fog.density;
    }
    if (DiffersFrom(fog.color, m_FogParams.color))
    {
        GLES1.Fogfv(GL_FOG_COLOR, fog.color);
        std::memcpy(m_FogParams.color, fog.color, sizeof(fog.color));
    }
}

void GfxDeviceGLES::DisableFog()
{
    if (m_FogParams.mode == kFogDisabled)
        return;
    GLES1.Fogf(GL_FOG_DENSITY, 0.0f);
    GLES1.Disable(GL_FOG);
    m_FogParams.mode = kFogDisabled;
    // Matches the zero density sent above, so the next EnableFog sends a non-zero density again.
    // Start, end and colour keep their records because the GL keeps those values while fog is off.
    m_FogParams.density = 0.0f;
}

// --- Viewport, scissor ----------------------------------------------------------------------

// --- Texture units, combiners, texture generation --------------------------------------------

bool GfxDeviceGLES::IsValidUnit(int32_t unit, const char* operation) const
{
    return GLESStateCache::IsValidTextureUnit(unit, kGLESMaxTextureUnits, operation);
}

void GfxDeviceGLES::ActivateTextureUnit(int32_t unit)
{
    GLESStateCache::ActivateTextureUnit(GLES1, m_State, unit);
}

// Keeps one bit per unit telling whether an enabled unit needs vertex positions or normals as
// texture coordinates. With eye-linear generation on unit 2, bit 4 is set in the position mask.
// Call it after changing a unit's enabled flag or its needs, or the masks go stale.
void GfxDeviceGLES::RefreshTexGenMasks(int32_t unit)
{
    const uint32_t bit = 1u << unit;
    const TextureUnitStateGLES& state = m_State.textures[unit];
    const bool position = state.enabled && state.needsPosition;
    const bool normal = state.enabled && state.needsNormal;
    m_State.positionTexGen = position ? (m_State.positionTexGen | bit) : (m_State.positionTexGen & ~bit);
    m_State.normalTexGen = normal ? (m_State.normalTexGen | bit) : (m_State.normalTexGen & ~bit);
}

void GfxDeviceGLES::SetTexture(int32_t unit, int32_t textureID, int32_t)
{
    if (!IsValidUnit(unit, "SetTexture"))
        return;
    // The unit is made active before the early return, so callers may rely on it being the active
    // one even when the texture was already bound.
    ActivateTextureUnit(unit);
    TextureUnitStateGLES& state = m_State.textures[unit];
    if (state.enabled && state.texID == textureID)
        return;
    GLES1.Enable(GL_TEXTURE_2D);
    GLES1.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureID));
    state.enabled = true;
    state.texID = textureID;
    RefreshTexGenMasks(unit);
}

// Sampler settings belong to the texture bound on the active unit, so the texture is first bound
// on unit 0. It stays bound there afterwards.
void GfxDeviceGLES::SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap,
                                     int32_t anisoLevel, bool hasMipMap, int32_t)
{
    SetTexture(0, textureID, dimension);
    GLESStateCache::ApplySamplerParams(GLES1, GL_TEXTURE_2D, filter, wrap, anisoLevel, hasMipMap);
}

void GfxDeviceGLES::SetTextureBias(int32_t unit, float bias)
{
    if (!IsValidUnit(unit, "SetTextureBias"))
        return;
    TextureUnitStateGLES& state = m_State.textures[unit];
    if (state.bias == bias)
        return;
    if (GetGraphicsCaps().hasMipLevelBias)
        GLES1.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    state.bias = bias;
}

// Records the matrix and the generation mode without touching the GL; BeforeDrawCall loads them,
// since some modes also depend on the model-view matrix at draw time. A null matrix counts as
// identity.
void GfxDeviceGLES::SetTextureTransform(int32_t unit, int32_t, int32_t texGen, bool identity, const float matrix[16])
{
    if (!IsValidUnit(unit, "SetTextureTransform"))
        return;
    TextureUnitStateGLES& state = m_State.textures[unit];
    state.needsPosition = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.needsNormal = texGen == kTexGenSphereMap;
    state.texGen = texGen;
    const bool isIdentity = identity || matrix == nullptr;
    if (isIdentity)
        state.textureMatrix = Matrix4x4f::identity;
    else
        std::memcpy(state.textureMatrix.GetPtr(), matrix, sizeof(float) * 16);
    state.identityMatrix = isIdentity;
    RefreshTexGenMasks(unit);
}

bool GfxDeviceGLES::IsPositionRequiredForTexGen(int32_t unit) const
{
    return unit >= 0 && unit < kGLESMaxTextureUnits && m_State.textures[unit].enabled &&
           m_State.textures[unit].needsPosition;
}

bool GfxDeviceGLES::IsNormalRequiredForTexGen(int32_t unit) const
{
    return unit >= 0 && unit < kGLESMaxTextureUnits && m_State.textures[unit].enabled &&
           m_State.textures[unit].needsNormal;
}

void GfxDeviceGLES::DeleteTexture(int32_t textureID)
{
    const GLuint name = static_cast<GLuint>(textureID);
    GLES1.DeleteTextures(1, &name);
    const int32_t units = std::min<int32_t>(GetGraphicsCaps().maxTexUnits, kGLESMaxTextureUnits);
    // The GL may hand the freed name to a new texture. A record still holding that name would make
    // SetTexture take the new texture for the old one and skip the bind.
    for (int32_t unit = 0; unit < units; ++unit)
        if (m_State.textures[unit].texID == textureID)
        {
            // The GL unit stays enabled: the record says "unknown", so the next bind re-enables.
            m_State.textures[unit].Invalidate();
            RefreshTexGenMasks(unit);
        }
}

// Checks that the hardware can run the stages and returns null at the first one it cannot, so the
// caller can pick another route. A texture property that does not resolve is treated as 2D and
// accepted.
TextureCombinersHandle* GfxDeviceGLES::CreateTextureCombiners(int32_t count, const ShaderLang::TextureStage* stages,
                                                              const ShaderLang::PropertySheet* sheet, bool, bool)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (count > caps.maxTexUnits || count > kGLESMaxTextureUnits)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t color = stages[i].colorCombiner;
        // The multiply-add forms (bits 13-14 with the interpolate bit) have no GL_COMBINE form.
        if (IsInterpolateForm(color) && (color & 0x6000u) != 0)
            return nullptr;
        if (IsInterpolateForm(stages[i].alphaCombiner) && (stages[i].alphaCombiner & 0x6000u) != 0)
            return nullptr;
        const ShaderLang::TexEnv* env = ShaderLang::ResolveTexEnv(sheet, stages[i].textureID, kTexDimAny);
        const int32_t dimension = env != nullptr ? env->GetDimension() : kTexDim2D;
        if ((dimension == kTexDim3D && !caps.has3DTextures) || (dimension == kTexDimCUBE && !caps.hasCubeMaps))
            return nullptr;
    }
    TextureCombinersHandle* handle = new TextureCombinersHandle;
    handle->texEnvCount = count;
    // Keeps the caller's pointer and does not copy the stages, so the array must outlive the
    // handle. The handle itself is released with DeleteTextureCombiners.
    handle->texEnvs = stages;
    return handle;
}

void GfxDeviceGLES::DeleteTextureCombiners(TextureCombinersHandle*& combiners)
{
    // A later handle could be allocated at the same address; with the old pointer still recorded,
    // SetTextureCombiners could take it for the one already applied. The caller's pointer is
    // cleared as well, and a null handle is harmless.
    if (combiners == m_LastCombiners)
        m_LastCombiners = nullptr;
    delete combiners;
    combiners = nullptr;
}

// Decodes one stage's packed colour and alpha words into GL_COMBINE settings for the active unit.
// The caller must activate the unit first, since the index given here only selects the record.
void GfxDeviceGLES::SendCombiners(int32_t unit, uint32_t colorWord, uint32_t alphaWord)
{
    TextureUnitStateGLES& state = m_State.textures[unit];
    // Bits 0-7 hold argument 1, bits 8-15 the operation, bits 16-23 argument 0 and bits 24-31 the
    // scale. In an argument the lowest two bits pick the source and the next two the operand. So
    // 0x02010103 reads argument 0 as texture, argument 1 as primary colour, operation 1 as
    // modulate and scale 2: texture times primary colour, doubled.
    auto sendArguments = [](uint32_t word, GLenum combine, const GLenum sources[3], const GLenum operands[3],
                            GLenum scale, bool alpha) {
        // Sources and operands 0 (bits 16-23), 1 (bits 0-7), and 2 for the interpolate form.
        auto operand = [alpha](uint32_t field) { return kCombineOperands[alpha ? ((field & 3u) | 1u) : (field & 3u)]; };
        const uint32_t arg0 = (word >> 16) & 0xFFu;
        const uint32_t arg1 = word & 0xFFu;
        if (IsInterpolateForm(word))
        {
            // Five bits are kept, which leaves out the interpolate bit and the two multiply-add
            // bits above them.
            const uint32_t arg2 = (word >> 8) & 0x1Fu;
            GLES1.TexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
            GLES1.TexEnvi(GL_TEXTURE_ENV, sources[2], static_cast<GLint>(kCombineSources[arg2 & 3u]));
            // The interpolation factor is always read as alpha.
            GLES1.TexEnvi(GL_TEXTURE_ENV, operands[2], static_cast<GLint>(kCombineOperands[((arg2 >> 2) & 3u) | 1u]));
        }
        else
            GLES1.TexEnvi(GL_TEXTURE_ENV, combine, static_cast<GLint>(kCombineOperations[(word >> 8) & 7u]));
        GLES1.TexEnvi(GL_TEXTURE_ENV, sources[0], static_cast<GLint>(kCombineSources[arg0 & 3u]));
        // For the alpha combiner the operand index is forced odd, because the GL accepts only
        // alpha operands there.
        GLES1.TexEnvi(GL_TEXTURE_ENV, operands[0], static_cast<GLint>(operand(arg0 >> 2)));
        GLES1.TexEnvi(GL_TEXTURE_ENV, sources[1], static_cast<GLint>(kCombineSources[arg1 & 3u]));
        GLES1.TexEnvi(GL_TEXTURE_ENV, operands[1], static_cast<GLint>(operand(arg1 >> 2)));
        const uint32_t factor = word >> 24;
        // The GL accepts scales of 1, 2 and 4, so a different factor falls back to 1.
        GLES1.TexEnvf(GL_TEXTURE_ENV, scale, factor == 2 ? 2.0f : factor == 4 ? 4.0f : 1.0f);
    };
    static const GLenum kRGBSources[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
    static const GLenum kRGBOperands[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
    static const GLenum kAlphaSources[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
    static const GLenum kAlphaOperands[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    if (static_cast<int32_t>(colorWord) != state.combColor)
    {
        // The combine mode is sent along with the colour word. After an invalidation the recorded
        // word is unknown, so the first stage sent to the unit comes through here and sets the
        // mode.
        GLES1.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        sendArguments(colorWord, GL_COMBINE_RGB, kRGBSources, kRGBOperands, GL_RGB_SCALE, false);
        state.combColor = static_cast<int32_t>(colorWord);
        const uint32_t operation = (colorWord >> 8) & 0xFFu;
        // A dot product into all channels makes the alpha too: its environment is not read.
        if (!IsInterpolateForm(colorWord) && (operation == 6 || operation == 7))
        {
            state.combAlpha = static_cast<int32_t>(alphaWord);
            return;
        }
    }
    if (static_cast<int32_t>(alphaWord) != state.combAlpha)
    {
        sendArguments(alphaWord, GL_COMBINE_ALPHA, kAlphaSources, kAlphaOperands, GL_ALPHA_SCALE, true);
        state.combAlpha = static_cast<int32_t>(alphaWord);
    }
}

// Applies a set of stages, one per unit, and switches off the units beyond them; a null set
// switches off all units. When reuse is enabled and both pointers match the last call, the stages
// are taken as already in place.
void GfxDeviceGLES::SetTextureCombiners(TextureCombinersHandle* combiners, const ShaderLang::PropertySheet* sheet)
{
    const int32_t units = std::min<int32_t>(GetGraphicsCaps().maxTexUnits, kGLESMaxTextureUnits);
    if (!(TextureCombinerReuse != 0 && combiners == m_LastCombiners && sheet == m_LastSheet))
    {
        m_LastCombiners = combiners;
        m_LastSheet = sheet;
        const int32_t count = combiners != nullptr ? combiners->texEnvCount : 0;
        for (int32_t unit = 0; unit < units; ++unit)
        {
            if (unit >= count)
            {
                // Finishes all remaining units in this inner loop, so the outer loop can stop.
                // Units already recorded as off cost no GL calls.
                for (int32_t rest = unit; rest < units; ++rest)
                {
                    TextureUnitStateGLES& state = m_State.textures[rest];
                    if (!state.enabled)
                        continue;
                    ActivateTextureUnit(rest);
                    GLES1.Disable(GL_TEXTURE_2D);
                    state.enabled = false;
                    RefreshTexGenMasks(rest);
                }
                break;
            }
            const ShaderLang::TextureStage& stage = combiners->texEnvs[unit];
            ShaderLang::TexEnv* env = ShaderLang::ResolveTexEnv(sheet, stage.textureID, kTexDimAny);
            if (env != nullptr)
            {
                // The matrix property is attached before the binding is prepared, so that the
                // prepared binding can take it into account. An ID of -1 means the stage has no
                // matrix.
                if (stage.matrixID != -1)
                    env->SetMatrixProperty(stage.matrixID);
                ShaderLang::TexEnv::ApplyToDevice(unit, env->PrepareBinding(stage.textureID, sheet));
            }
            // The constant colour and combiner calls below act on the active unit. It is chosen
            // here because a stage whose texture did not resolve has bound nothing.
            ActivateTextureUnit(unit);
            if (stage.hasConstantColor)
            {
                const Vector4f color = stage.constantColor.Get(sheet);
                const float values[4] = {color.x, color.y, color.z, color.w};
                GLES1.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, values);
            }
            SendCombiners(unit, stage.colorCombiner, stage.alphaCombiner);
        }
    }
    // Runs on the reuse path too, so unit 0 is the active one on return in either case.
    ActivateTextureUnit(0);
}

// Loads the texture matrices for the enabled units just before a draw. It must follow the last
// matrix change, because the sphere and eye-linear modes build the current view and world matrices
// into theirs.
void GfxDeviceGLES::BeforeDrawCall(bool)
{
    const int32_t units = std::min<int32_t>(GetGraphicsCaps().maxTexUnits, kGLESMaxTextureUnits);
    bool matrixModeChanged = false;
    for (int32_t unit = 0; unit < units; ++unit)
    {
        TextureUnitStateGLES& state = m_State.textures[unit];
        if (!state.enabled)
            continue;
        // A negative mode means no transform has been set since the unit was invalidated; it is
        // handled as ordinary coordinates.
        const int32_t mode = state.texGen < 0 ? kTexGenDisabled : state.texGen;
        // Object-space generation needs no extra matrix: the vertex positions themselves stand in
        // as coordinates, so the texture matrix applies to them as it does to ordinary ones.
        if (mode == kTexGenDisabled || mode == kTexGenObject)
        {
            if (state.identityMatrix && state.identityLoaded)
                continue;
            ActivateTextureUnit(unit);
            GLES1.MatrixMode(GL_TEXTURE);
            matrixModeChanged = true;
            if (state.identityMatrix)
                GLES1.LoadIdentity();
            else
                GLES1.LoadMatrixf(state.textureMatrix.GetPtr());
            state.identityLoaded = state.identityMatrix;
            continue;
        }
        // What gets loaded below may differ from one draw to the next, so the identity shortcut
        // must not apply when the unit returns to plain coordinates.
        state.identityLoaded = false;
        ActivateTextureUnit(unit);
        GLES1.MatrixMode(GL_TEXTURE);
        matrixModeChanged = true;
        Matrix4x4f modelView;
        MultiplyMatrices4x4(&m_ViewMatrix, &m_WorldMatrix, &modelView);
        Matrix4x4f result;
        if (mode == kTexGenSphereMap)
        {
            // Eye-space normals (rotation only, scale divided out) mapped from -1..1 to 0..1.
            modelView.Get(0, 3) = modelView.Get(1, 3) = modelView.Get(2, 3) = 0.0f;
            // The length of the first column is the scale along x. It stands for all three axes,
            // so the result is exact for uniform scale.
            const float length = std::sqrt(modelView.Get(0, 0) * modelView.Get(0, 0) +
                                           modelView.Get(1, 0) * modelView.Get(1, 0) +
                                           modelView.Get(2, 0) * modelView.Get(2, 0));
            // With a uniform scale of 2 the length is 2 and s is 0.25. The normal (1, 0, 0)
            // becomes (2, 0, 0) in eye space without rotation, and 2 * 0.25 + 0.5 gives 1, the
            // edge of the sphere map. A zero length takes 0.5 to avoid dividing by zero.
            const float s = length > 0.0f ? 0.5f / length : 0.5f;
            Matrix4x4f scale = Matrix4x4f::identity;
            scale.Get(0, 0) = s;
            scale.Get(1, 1) = s;
            scale.Get(2, 2) = 0.0f;
            scale.Get(0, 3) = 0.5f;
            scale.Get(1, 3) = 0.5f;
            Matrix4x4f scaled;
            MultiplyMatrices4x4(&scale, &modelView, &scaled);
            MultiplyMatrices4x4(&state.textureMatrix, &scaled, &result);
            GLES1.LoadMatrixf(result.GetPtr());
        }
        else if (mode == kTexGenEyeLinear)
        {
            // The coordinates arrive as object-space positions; the model-view matrix takes them
            // to eye space first and the unit's own matrix is applied after that.
            MultiplyMatrices4x4(&state.textureMatrix, &modelView, &result);
            GLES1.LoadMatrixf(result.GetPtr());
        }
        else
        {
            GLES1.LoadIdentity();
            ErrorString("TexGen cube modes are not supported by OpenGLES!");
        }
    }
    // SetWorldMatrix and SetLight load matrices without choosing a mode, so model-view must be
    // selected again when this returns.
    if (matrixModeChanged)
        GLES1.MatrixMode(GL_MODELVIEW);
}

// --- Programs and unsupported uploads ---------------------------------------------------------

void GfxDeviceGLES::SetShaders(ShaderLang::SubProgram* vertex, ShaderLang::SubProgram* fragment,
                               const ShaderLang::PropertySheet*)
{
    // Two null programs are accepted silently, since that simply asks for fixed-function drawing.
    if (vertex != nullptr || fragment != nullptr)
        ErrorString("Shaders are not supported by OpenGLES!");
}

void GfxDeviceGLES::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    delete subProgram;
}

void GfxDeviceGLES::UploadTextureCube(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                      int32_t)
{
    ErrorString("Cube textures are not supported by OpenGLES!");
}

void GfxDeviceGLES::UploadTexture3D(int32_t, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    uint32_t)
{
    ErrorString("3D textures are not supported by OpenGLES!");
}

// --- Buffers ----------------------------------------------------------------------------------

VBO* GfxDeviceGLES::CreateVBO()
{
    VBO* vbo = new GLESVBO();
    GetVBOList().PushBack(vbo->GetListNode());
    return vbo;
}

// Creates the buffer on first use. InvalidateState destroys it, so fetch it again instead of
// holding the reference across an invalidation.
DynamicVBO& GfxDeviceGLES::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = std::make_unique<DynamicGLESVBO>();
    return *m_DynamicVBO;
}

// --- Immediate mode ---------------------------------------------------------------------------

void GfxDeviceGLES::ImmediateBegin(int32_t primitiveType)
{
    m_Immediate.mode = primitiveType;
    m_Immediate.vertices.clear();
}

// Appends a vertex made of the given position and the latest normal, colour and coordinates, so
// those must be set before it. Long runs are drawn in pieces to bound the vertex list.
void GfxDeviceGLES::ImmediateVertex(float x, float y, float z)
{
    std::vector<ImmediateVertexGLES>& vertices = m_Immediate.vertices;
    const size_t count = vertices.size();
    const size_t group = m_Immediate.mode == kPrimitiveTriangles ? 3 : 4;
    // Breaks only on whole primitives: 3 vertices for triangles, and 4 for the rest, which fits
    // quads and line pairs and keeps a strip's break on an even count so its winding is unchanged.
    // If the limit were 1000, triangles would break at 1002.
    if (count >= kGLESImmediateFlushVertices && count % group == 0)
    {
        // A strip goes on from its last two vertices, so no triangle across the break is lost.
        const bool strip = m_Immediate.mode == kPrimitiveTriangleStripDeprecated;
        ImmediateVertexGLES tail[2];
        if (strip)
        {
            // Copied out first because ImmediateEnd empties the list these vertices live in.
            tail[0] = vertices[count - 2];
            tail[1] = vertices[count - 1];
        }
        const int32_t mode = m_Immediate.mode;
        ImmediateEnd();
        ImmediateBegin(mode);
        if (strip)
        {
            vertices.push_back(tail[0]);
            vertices.push_back(tail[1]);
        }
    }
    m_Immediate.current.vertex[0] = x;
    m_Immediate.current.vertex[1] = y;
    m_Immediate.current.vertex[2] = z;
    vertices.push_back(m_Immediate.current);
}

void GfxDeviceGLES::ImmediateNormal(float x, float y, float z)
{
    m_Immediate.current.normal[0] = x;
    m_Immediate.current.normal[1] = y;
    m_Immediate.current.normal[2] = z;
}

void GfxDeviceGLES::ImmediateColor(float r, float g, float b, float a)
{
    // Truncated, as on the ES 2.0 device; a NaN channel (a script's material colour reaches here
    // through SetColor) becomes 0.
    auto toByte = [](float value) { return static_cast<uint8_t>(Clamp01(value) * 255.0f); };
    // For example, 0.5 becomes 127, and values above 1 are clamped and give 255.
    m_Immediate.current.color[0] = toByte(r);
    m_Immediate.current.color[1] = toByte(g);
    m_Immediate.current.color[2] = toByte(b);
    m_Immediate.current.color[3] = toByte(a);
}

// The third coordinate is dropped, because ImmediateEnd hands the GL two floats per unit.
void GfxDeviceGLES::ImmediateTexCoordAll(float x, float y, float)
{
    for (float* coords : m_Immediate.current.texCoords)
    {
        coords[0] = x;
        coords[1] = y;
    }
}

void GfxDeviceGLES::ImmediateTexCoord(int32_t unit, float x, float y, float)
{
    if (unit < 0 || unit >= kGLESMaxTextureUnits)
    {
        ErrorString("Invalid unit for texcoord");
        return;
    }
    m_Immediate.current.texCoords[unit][0] = x;
    m_Immediate.current.texCoords[unit][1] = y;
}

// Draws the collected vertices straight from client memory and empties the list; an empty list
// returns without touching the GL. The array pointers refer into the vector's storage, so nothing
// may be added to it before the draw.
void GfxDeviceGLES::ImmediateEnd()
{
    std::vector<ImmediateVertexGLES>& vertices = m_Immediate.vertices;
    if (vertices.empty())
        return;
    const GLsizei count = static_cast<GLsizei>(vertices.size());
    const int32_t mode = m_Immediate.mode;
    constexpr GLsizei stride = sizeof(ImmediateVertexGLES);
    const ImmediateVertexGLES* base = vertices.data();
    // With a buffer bound, the GL would read the pointers below as offsets into that buffer
    // instead of as addresses.
    GLES1.BindBuffer(GL_ARRAY_BUFFER, 0);
    GLES1.EnableClientState(GL_VERTEX_ARRAY);
    GLES1.VertexPointer(3, GL_FLOAT, stride, base->vertex);
    GLES1.EnableClientState(GL_NORMAL_ARRAY);
    GLES1.NormalPointer(GL_FLOAT, stride, base->normal);
    GLES1.EnableClientState(GL_COLOR_ARRAY);
    GLES1.ColorPointer(4, GL_UNSIGNED_BYTE, stride, base->color);
    const int32_t units = std::min<int32_t>(GetGraphicsCaps().maxTexUnits, kGLESMaxTextureUnits);
    for (int32_t unit = 0; unit < units; ++unit)
    {
        GLES1.ClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLES1.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        GLES1.TexCoordPointer(2, GL_FLOAT, stride, base->texCoords[unit]);
    }
    BeforeDrawCall(true);
    int32_t primitives = -1;
    switch (mode)
    {
        case kPrimitiveTriangles:
            GLES1.DrawArrays(GL_TRIANGLES, 0, count);
            primitives = count / 3;
            break;
        case kPrimitiveTriangleStripDeprecated:
            GLES1.DrawArrays(GL_TRIANGLE_STRIP, 0, count);
            primitives = std::max(count - 2, 0);
            break;
        case kPrimitiveQuads:
            // Four vertices make a quad of two triangles: 4 / 2 * 3 gives 6 indices, and 8
            // vertices give 12. The index table built in the constructor supplies them.
            GLES1.DrawElements(GL_TRIANGLES, (count / 2) * 3, GL_UNSIGNED_SHORT, m_Immediate.quadIndices.data());
            primitives = count / 2;
            break;
        case kPrimitiveLines:
            GLES1.DrawArrays(GL_LINES, 0, count);
            primitives = count / 2;
            break;
        default:
            // An unknown primitive type draws nothing and leaves the count at -1, which keeps it
            // out of the statistics; the arrays are still disabled and the list emptied.
            break;
    }
    if (primitives >= 0)
        m_Stats.AddDrawCall(static_cast<uint32_t>(primitives), static_cast<uint32_t>(count),
                            static_cast<uint32_t>(primitives), 0);
    DisableAllClientArraysGLES();
    vertices.clear();
}

// --- Frame ------------------------------------------------------------------------------------

void GfxDeviceGLES::PresentFrame()
{
    if (s_PresentHook != nullptr)
        s_PresentHook();
}

void GfxDeviceGLES::FinishRendering()
{
    GLES1.Finish();
}

// Rebuilds the device's state for a new GL context, which must already be current because these
// steps issue GL calls.
void GfxDeviceGLES::ReleaseAndInvalidate()
{
    RecreateResources();
    // A new context: the old framebuffer name and the bound targets mean nothing there.
    m_State.framebuffer = 0;
    ResetRenderTargetStateGLES();
    // Comes after the framebuffer name is zeroed, since InvalidateState preserves whatever name it
    // finds and would carry the old context's one along.
    InvalidateState();
}
