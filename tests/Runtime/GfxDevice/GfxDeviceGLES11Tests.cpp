// The OpenGL ES 1.1 device on a real ES-CM 1.1 context (Mesa, headless EGL): the state cache
// counted through the function table, lights, combiners, immediate mode, buffers, render
// surfaces and texture upload; and the same fixed-function states drawn by this device and by
// the OpenGL ES 2.0 device's generated programs (a second context in the same program),
// compared pixel by pixel on 64 x 64 targets.

#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/TextureStage.h"
#include "Platform/Host/GLSurface.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/glescommon/TextureUploadGLES.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES11Setup.h"
#include "Runtime/GfxDevice/opengles/RenderTextureGLES.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "support/ConsoleCapture.h"
#include "support/GLTestSupport.h"

namespace
{
constexpr int kSize = 64;

// What the tests share for the whole program. The surfaces are owned here, while the devices are
// plain pointers that Environment::TearDown deletes with their own context current. A non-empty
// error means that start-up stopped part way and some pointers may be null, so the fixture's SetUp
// checks it before it uses them.
struct Contexts
{
    std::unique_ptr<Host::GLSurface> es1;
    std::unique_ptr<Host::GLSurface> es2;
    GfxDeviceGLES* device1 = nullptr;
    GfxDeviceGLES20* device2 = nullptr;
    std::string error;
};
Contexts s_Contexts;

// Makes the ES 1.1 context current with its device and capabilities.
void UseES1()
{
    // The order matters: the capability queries read whichever context is current, and
    // GetGraphicsCaps is one object for both devices, so each switch fills it again. The device is
    // made the current one last, when its context and capabilities are in place.
    s_Contexts.es1->MakeCurrent();
    ConsoleCapture quiet;
    GetGraphicsCaps().InitializeGLES11(GetGLES11CapsQueries());
    CheckGLES11AdvertisedFeatures(GetGraphicsCaps());
    SetGfxDevice(s_Contexts.device1);
}

// The ES 2.0 counterpart of UseES1. A test that calls it has to go back with UseES1 before it
// ends, because the fixture's TearDown asks GLES1 for errors and deletes the ES 1.1 target.
void UseES2()
{
    s_Contexts.es2->MakeCurrent();
    ConsoleCapture quiet;
    GetGraphicsCaps().InitializeGLES20(GetGLES20CapsQueries());
    SetGfxDevice(s_Contexts.device2);
}

// Opens each context and makes its device straight after, ES 2.0 first, and stops at the first
// context that does not open, with the reason in s_Contexts.error. It reports nothing itself: a
// failure shows up in the SetUp of each GLES11Device test.
class Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ConsoleCapture quiet;
        const ::testing::AssertionResult es2 = GLTestSupport::OpenHeadlessContext(2, "2.0", s_Contexts.es2);
        if (!es2)
        {
            s_Contexts.error = es2.message();
            return;
        }
        s_Contexts.device2 = CreateGLES20Device();
        const ::testing::AssertionResult es1 = GLTestSupport::OpenHeadlessContext(1, "1.1", s_Contexts.es1);
        if (!es1)
        {
            s_Contexts.error = es1.message();
            return;
        }
        s_Contexts.device1 = static_cast<GfxDeviceGLES*>(CreateGLES11Device());
        if (s_Contexts.device1 == nullptr || s_Contexts.device2 == nullptr)
            s_Contexts.error = "a device could not be made";
    }
    void TearDown() override
    {
        // The current device is cleared first so that nothing can reach a deleted one. Each
        // context is then made current before its device goes, because GL calls from a destructor
        // act on the current context; deleting a null device does nothing.
        SetGfxDevice(nullptr);
        if (s_Contexts.es1 != nullptr)
        {
            s_Contexts.es1->MakeCurrent();
            delete s_Contexts.device1;
            s_Contexts.es1->DestroyContext();
        }
        if (s_Contexts.es2 != nullptr)
        {
            s_Contexts.es2->MakeCurrent();
            delete s_Contexts.device2;
            s_Contexts.es2->DestroyContext();
        }
    }
};
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new Environment);

// A 64 x 64 RGBA8 colour and 16-bit depth framebuffer object of the ES 1.1 context, bound while it
// lives (the extension's entry points through the table).
class TargetES1
{
public:
    // A renderbuffer gets its storage while it is bound, and completeness is asked only after both
    // attachments are in place. The context is headless, so this object takes the place of a
    // window to draw into.
    TargetES1()
    {
        GLES1.GenFramebuffersOES(1, &m_Framebuffer);
        GLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
        GLES1.GenRenderbuffersOES(2, m_Renderbuffers);
        GLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_Renderbuffers[0]);
        GLES1.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kSize, kSize);
        GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                         m_Renderbuffers[0]);
        GLES1.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_Renderbuffers[1]);
        GLES1.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, kSize, kSize);
        GLES1.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                         m_Renderbuffers[1]);
        m_Complete = GLES1.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
        // Names this framebuffer as the main one, which stands for the screen when a test goes
        // back from a render texture.
        SetGLESMainFramebuffer(static_cast<int32_t>(m_Framebuffer));
    }
    ~TargetES1()
    {
        GLES1.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        GLES1.DeleteRenderbuffersOES(2, m_Renderbuffers);
        GLES1.DeleteFramebuffersOES(1, &m_Framebuffer);
    }
    bool IsComplete() const { return m_Complete; }

private:
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {};
    bool m_Complete = false;
};

// The same target for the ES 2.0 context, through the core entry points. Size and formats match
// TargetES1, so a difference between two images comes from the drawing and not from the target.
class TargetES2
{
public:
    TargetES2()
    {
        GLES2.GenFramebuffers(1, &m_Framebuffer);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        GLES2.GenRenderbuffers(2, m_Renderbuffers);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
        m_Complete = GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        SetGLES20MainFramebuffer(static_cast<int32_t>(m_Framebuffer));
    }
    ~TargetES2()
    {
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLES2.DeleteRenderbuffers(2, m_Renderbuffers);
        GLES2.DeleteFramebuffers(1, &m_Framebuffer);
    }
    bool IsComplete() const { return m_Complete; }

private:
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {};
    bool m_Complete = false;
};

// The device's starting state for a draw: no fog, lighting, blending, depth test or culling.
void ResetDevice(GfxDevice& device)
{
    // Comes first: GL state may have changed behind the value cache, for example with a new
    // target, and a stale cache would swallow some of the settings below.
    device.InvalidateState();
    device.SetViewport(0, 0, kSize, kSize);
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    device.DisableFog();
    device.SetFFLighting(false, false, 0);
    DepthStateDesc depth;
    depth.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(BlendStateDesc()), 0.0f);
    RasterStateDesc raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    device.SetNormalizationBackface(1, false);
    device.SetTextureCombiners(nullptr, nullptr);
    device.DisableLights(0);
    // The clear is last because GL applies the current write masks to it. Zero in all colour
    // channels lets Agree tell drawn bytes from untouched ones.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
}

// Gives each test the ES 1.1 context, a fresh bound target and a reset device. The device itself
// lives for the whole program, so state that ResetDevice does not set, such as the stencil state,
// passes on to the next test unless the test puts it back.
class GLES11Device : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ("", s_Contexts.error);
        UseES1();
        m_Target = std::make_unique<TargetES1>();
        ASSERT_TRUE(m_Target->IsComplete());
        ConsoleCapture quiet;
        ResetDevice(Device());
    }
    void TearDown() override
    {
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES1.GetError());
        m_Target.reset();
    }
    GfxDeviceGLES& Device() { return *s_Contexts.device1; }
    // Uses one pair of factors for colour and alpha, as glBlendFunc takes a single pair. The alpha
    // test function is part of this object, but its reference value is passed to SetBlendState.
    const DeviceBlendState* Blend(int src, int dst, int alphaTest = kFuncDisabled)
    {
        BlendStateDesc desc;
        desc.srcBlend = desc.srcBlendAlpha = src;
        desc.dstBlend = desc.dstBlendAlpha = dst;
        desc.alphaTest = alphaTest;
        return Device().CreateBlendState(desc);
    }

    std::unique_ptr<TargetES1> m_Target;
};

// Takes the direction the light travels, which SetLight turns round: (0, -1, 0) reaches GL as (0,
// 1, 0). The value-initialized struct leaves position[3] at 0, as GL wants for a directional
// light; the point and spot cases start from this and then set position[3] to 1 and their own
// type.
VertexLightInfo DirectionalLight(float x, float y, float z, float r = 1, float g = 1, float b = 1)
{
    VertexLightInfo light{};
    light.position[0] = x;
    light.position[1] = y;
    light.position[2] = z;
    light.color[0] = r;
    light.color[1] = g;
    light.color[2] = b;
    light.color[3] = 1;
    light.spotAngle = -1.0f;
    light.type = kLightDirectional;
    return light;
}

// --- State cache ---------------------------------------------------------------------------

TEST_F(GLES11Device, RepeatedStateSendsNothingAndChangesSendOnlyWhatChanged)
{
    GLES11CallLog log;
    Device().SetTexture(0, 5, kTexDim2D);
    EXPECT_EQ(1, log.Count(kGLES11FnBindTexture));
    log.Reset();
    Device().SetTexture(0, 5, kTexDim2D);
    EXPECT_EQ(0, log.Total()) << log.Describe();
    // Deleting the texture forgets the unit: the next bind enables and binds again.
    Device().DeleteTexture(5);
    log.Reset();
    Device().SetTexture(0, 5, kTexDim2D);
    EXPECT_EQ("glEnable glBindTexture", log.Describe());

    // Additive blending, then back to (one, zero): disabled without another glBlendFunc.
    log.Reset();
    Device().SetBlendState(Blend(kBlendOne, kBlendOne), 0.0f);
    EXPECT_EQ("glBlendFunc glEnable", log.Describe());
    log.Reset();
    Device().SetBlendState(Blend(kBlendOne, kBlendOne), 0.0f);
    EXPECT_EQ(0, log.Total());
    Device().SetBlendState(Blend(kBlendOne, kBlendZero), 0.0f);
    EXPECT_EQ("glDisable", log.Describe());

    // Fog: the same parameters twice send nothing the second time; after DisableFog they apply.
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 1.0f;
    fog.end = 10.0f;
    fog.color[0] = 0.5f;
    Device().EnableFog(fog);
    log.Reset();
    Device().EnableFog(fog);
    EXPECT_EQ(0, log.Total()) << log.Describe();
    Device().DisableFog();
    log.Reset();
    Device().EnableFog(fog);
    EXPECT_EQ(1, log.Count(kGLES11FnFogx));
    EXPECT_EQ(1, log.Count(kGLES11FnEnable));

    // A unit with an identity matrix and no generation loads identity once.
    Device().SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, nullptr);
    // The log is cleared after SetTextureTransform, so the glLoadIdentity counted below comes from
    // BeforeDrawCall: the matrix reaches GL with the draw that needs it, and the second draw finds
    // it loaded.
    log.Reset();
    Device().BeforeDrawCall(false);
    EXPECT_EQ(1, log.Count(kGLES11FnLoadIdentity));
    log.Reset();
    Device().BeforeDrawCall(false);
    EXPECT_EQ(0, log.Total()) << log.Describe();
}

// InvalidateState forgets every cached GL value on both devices, but only the ES 2.0 device
// forgets its current blend, depth and stencil state objects: setting the same object again right
// after sends its GL state there and nothing on the ES 1.1 device, which still holds it as current.
// (A raster state object is applied through the value cache on both, so it is sent again on both.)
TEST_F(GLES11Device, OnlyTheES20DeviceForgetsItsCurrentStateObjectsInInvalidateState)
{
    struct Kind
    {
        const char* name;
        std::function<void(GfxDevice&)> set;
        bool es11SendsAgain;
    };
    BlendStateDesc additive;
    additive.srcBlend = additive.srcBlendAlpha = kBlendOne;
    additive.dstBlend = additive.dstBlendAlpha = kBlendOne;
    DepthStateDesc lessEqual;
    lessEqual.depthFunc = kFuncLEqual;
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    RasterStateDesc culled;
    culled.cullMode = kCullFront;
    const Kind kinds[] = {
        {"blend", [&](GfxDevice& device) { device.SetBlendState(device.CreateBlendState(additive), 0.0f); }, false},
        {"depth", [&](GfxDevice& device) { device.SetDepthState(device.CreateDepthState(lessEqual)); }, false},
        {"stencil", [&](GfxDevice& device) { device.SetStencilState(device.CreateStencilState(stencil), 1); }, false},
        {"raster", [&](GfxDevice& device) { device.SetRasterState(device.CreateRasterState(culled)); }, true},
    };
    for (const Kind& kind : kinds)
    {
        kind.set(Device());
        Device().InvalidateState();
        GLES11CallLog es11;
        kind.set(Device());
        EXPECT_EQ(kind.es11SendsAgain, es11.Total() > 0) << kind.name << " on ES 1.1: " << es11.Describe();
    }
    // ResetDevice leaves the stencil state alone, so the default goes back by hand; otherwise the
    // equal test would reach later tests.
    Device().SetStencilState(Device().CreateStencilState(StencilStateDesc()), 0);

    UseES2();
    {
        // The inner block destroys the target while the ES 2.0 context is still current; UseES1
        // follows only after it.
        TargetES2 target;
        ASSERT_TRUE(target.IsComplete());
        GfxDeviceGLES20& device = *s_Contexts.device2;
        ResetDevice(device);
        for (const Kind& kind : kinds)
        {
            kind.set(device);
            device.InvalidateState();
            GLES20CallLog es20;
            kind.set(device);
            EXPECT_LT(0, es20.Total()) << kind.name << " on ES 2.0: sent again";
        }
        device.SetStencilState(device.CreateStencilState(StencilStateDesc()), 0);
        ResetDevice(device);
        // The fixture's TearDown asks the ES 1.1 context only, so the errors of this one are
        // checked here.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
    }
    UseES1();
}

TEST_F(GLES11Device, DepthFunctionZeroDisablesTheTestAndOneKeepsItWithNever)
{
    GLES11CallLog log;
    DepthStateDesc off, never;
    off.depthFunc = kFuncDisabled;
    never.depthFunc = kFuncNever;
    Device().SetDepthState(Device().CreateDepthState(off));
    // With the test off the comparison function has no effect, so none is sent: one glDisable is
    // enough.
    EXPECT_EQ(0, log.Count(kGLES11FnDepthFunc));
    EXPECT_EQ(1, log.Count(kGLES11FnDisable));
    log.Reset();
    Device().SetDepthState(Device().CreateDepthState(never));
    EXPECT_EQ(1, log.Count(kGLES11FnDepthFunc));
    // Direct gl calls go past the function table and are not logged. kFuncNever must not be taken
    // for off: the test stays enabled and refuses every fragment.
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(GL_NEVER, func);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(GLES11Device, RefusedBlendFactorsReportAndTurnBlendingOff)
{
    struct Case
    {
        int src, dst;
        const char* message;
    };
    // ES 1.1 takes the source colour only as a destination factor and the destination colour only
    // as a source factor, so each case has one factor that glBlendFunc would refuse.
    for (const Case& c : {Case{kBlendSrcColor, kBlendOne, "Check source factor"},
                          Case{kBlendOne, kBlendDstColor, "Check destination factor"}})
    {
        Device().SetBlendState(Blend(kBlendOne, kBlendOne), 0.0f);
        ConsoleCapture capture;
        Device().SetBlendState(Blend(c.src, c.dst), 0.0f);
        EXPECT_NE(std::string::npos, capture.Take().find(c.message)) << c.message;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.message;
    }
}

TEST_F(GLES11Device, DirectionalAndSpotLightsReachTheLibrary)
{
    Device().SetLight(0, DirectionalLight(0, -1, 0));
    float position[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_FLOAT_EQ(0.0f, position[0]);
    EXPECT_FLOAT_EQ(1.0f, position[1]);
    EXPECT_FLOAT_EQ(0.0f, position[2]);
    EXPECT_FLOAT_EQ(0.0f, position[3]);

    VertexLightInfo spot = DirectionalLight(0, 0, 5);
    spot.position[3] = 1.0f;
    spot.spotDirection[2] = -1.0f;
    spot.spotAngle = 30.0f;
    spot.type = kLightSpot;
    Device().SetLight(1, spot);
    float cutoff = 0.0f, exponent = 0.0f;
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, &exponent);
    // GL measures the cutoff from the axis to the edge of the cone, so the full angle of 30
    // degrees becomes 15.
    EXPECT_FLOAT_EQ(15.0f, cutoff);
    EXPECT_FLOAT_EQ(15.0f, exponent);

    // The first four lights' colours are built-in values too, as on the ES 2.0 device: a
    // fixed-function pass names them ("constantColor [zentro_LightColor0]").
    Device().SetLight(0, DirectionalLight(0, -1, 0, 0.25f, 0.5f, 0.75f));
    const Vector4f& colour0 = Device().GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0);
    EXPECT_FLOAT_EQ(0.25f, colour0.x);
    EXPECT_FLOAT_EQ(0.5f, colour0.y);
    EXPECT_FLOAT_EQ(0.75f, colour0.z);

    // Lights from the first one asked up to the device's maximum go off, and their colours are 0.
    Device().DisableLights(1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
    EXPECT_FLOAT_EQ(0.5f, Device().GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0).y);
    EXPECT_FLOAT_EQ(0.0f, Device().GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0 + 1).x);

    // A light past the device's maximum (the loops hand lights most important first) is left out:
    // nothing reaches the library for it.
    const int32_t maxLights = GetGraphicsCaps().maxLights;
    ASSERT_GT(maxLights, 0);
    // glGetError gives one recorded error per call, so the loop empties the record; what the next
    // check finds can then only come from the lights set in between.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Goes one past the end on purpose. With eight lights the indices run from 0 to 8, and sending
    // number 8 to GL would raise GL_INVALID_ENUM.
    for (int32_t i = 0; i <= maxLights; ++i)
        Device().SetLight(i, DirectionalLight(0, -1, 0));
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    for (int32_t i = 0; i < maxLights; ++i)
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(i))) << i;
    Device().DisableLights(0);
    for (int32_t i = 0; i < maxLights; ++i)
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(i))) << i;
}

TEST_F(GLES11Device, CombinersFitTheUnitsAndScaleModulateByTwo)
{
    // Three stages on a two-unit context: no combiners.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t units = caps.maxTexUnits;
    caps.maxTexUnits = 2;
    ShaderLang::TextureStage stages[3];
    EXPECT_EQ(nullptr, Device().CreateTextureCombiners(3, stages, nullptr, false, false));
    caps.maxTexUnits = units;

    // Modulate texture by primary colour, doubled: GL_RGB_SCALE 2.
    stages[0].colorCombiner = ShaderLang::MakeCombinerWord(2, 1, 1, 3);
    // The word's arguments are scale, first source, operation and second source, here 2, texture,
    // modulate and primary colour.
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, stages, nullptr, false, false);
    ASSERT_NE(nullptr, combiners);
    Device().SetTextureCombiners(combiners, nullptr);
    float scale = 0.0f;
    GLint operation = 0;
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, &scale);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB, &operation);
    EXPECT_FLOAT_EQ(2.0f, scale);
    EXPECT_EQ(GL_MODULATE, operation);
    // A dot product into RGB sends the colour environment and leaves the alpha one.
    stages[1].colorCombiner = ShaderLang::MakeCombinerWord(1, 1, 6, 3);
    // Asks for an alpha scale of 4, which must not arrive: with the dot product in the colour word
    // this alpha word is not applied, so the scale read below is still 1.
    stages[1].alphaCombiner = ShaderLang::MakeCombinerWord(4, 1, 2, 3);
    TextureCombinersHandle* dot = Device().CreateTextureCombiners(2, stages, nullptr, false, false);
    Device().SetTextureCombiners(dot, nullptr);
    // Texture environment values belong to the active unit, so unit 1 has to be active before its
    // scale is read.
    Device().ActivateTextureUnit(1);
    float alphaScale = 0.0f;
    glGetTexEnvfv(GL_TEXTURE_ENV, GL_ALPHA_SCALE, &alphaScale);
    EXPECT_FLOAT_EQ(1.0f, alphaScale);
    Device().DeleteTextureCombiners(dot);
    Device().DeleteTextureCombiners(combiners);
}

TEST_F(GLES11Device, PowerVRTreatsAlmostZeroGreaterAlphaTestsAsNone)
{
    // The capabilities are read while this string is in place, since isPowerVR is settled at that
    // moment.
    SetGLES11RendererString("PowerVR SGX 535");
    {
        ConsoleCapture quiet;
        GetGraphicsCaps().InitializeGLES11(GetGLES11CapsQueries());
        CheckGLES11AdvertisedFeatures(GetGraphicsCaps());
    }
    SetGLES11RendererString("");
    ASSERT_TRUE(GetGraphicsCaps().gles11.isPowerVR);
    GLES11CallLog log;
    // Nearly all alphas pass "greater 0.005": of the 8-bit values just 0 and 1 (about 0.0039)
    // fail. Such a test is left off on PowerVR, while a reference of 0.5 is sent as usual.
    Device().SetBlendState(Blend(kBlendOne, kBlendZero, kFuncGreater), 0.005f);
    EXPECT_EQ(0, log.Count(kGLES11FnAlphaFunc));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    Device().SetBlendState(Blend(kBlendOne, kBlendZero, kFuncGreater), 0.5f);
    EXPECT_EQ(1, log.Count(kGLES11FnAlphaFunc));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    UseES1();
}

// --- Immediate mode and buffers -----------------------------------------------------------------

TEST_F(GLES11Device, ImmediateModeFlushesLongPrimitivesWithoutLosingTriangles)
{
    struct Case
    {
        int32_t mode;
        int vertices;
        // A long primitive is drawn in batches of 252 vertices. For triangles that is 84 whole
        // ones, and the other 48 vertices make 16: 100 in all. A strip begins its next batch with
        // the last two vertices again, so the 48 left become 50, and 250 + 48 triangles make 298,
        // the same as 300 - 2 unbroken. Eight quad vertices make 4 triangles, and the third line
        // vertex has no partner.
        std::vector<int> batches; // vertices per draw
        uint32_t triangles;
    };
    for (const Case& c : {Case{kPrimitiveTriangles, 300, {252, 48}, 100},
                          Case{kPrimitiveTriangleStripDeprecated, 300, {252, 50}, 298},
                          Case{kPrimitiveQuads, 8, {8}, 4}, Case{kPrimitiveLines, 3, {3}, 1}})
    {
        Device().GetFrameStats().ResetFrame();
        GLES11CallLog log;
        Device().ImmediateBegin(c.mode);
        for (int i = 0; i < c.vertices; ++i)
            Device().ImmediateVertex(static_cast<float>(i % 7) * 0.1f, static_cast<float>(i % 5) * 0.1f, 0.0f);
        Device().ImmediateEnd();
        const int draws = log.Count(kGLES11FnDrawArrays) + log.Count(kGLES11FnDrawElements);
        EXPECT_EQ(static_cast<int>(c.batches.size()), draws) << c.mode;
        EXPECT_EQ(c.triangles, Device().GetFrameStats().primitives) << c.mode;
        int total = 0;
        for (int n : c.batches)
            total += n;
        EXPECT_EQ(static_cast<uint32_t>(total), Device().GetFrameStats().vertices) << c.mode;
    }
    Device().ImmediateColor(1.5f, -0.2f, 0.5f, 1.0f);
    const uint8_t* color = Device().GetImmediate().current.color;
    // Channels are clamped to 0..1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so
    // 127.
    EXPECT_EQ((std::vector<int>{255, 0, 127, 255}), (std::vector<int>{color[0], color[1], color[2], color[3]}));
    // A NaN channel (a script's material colour, through SetColor) becomes 0, as on ES 2.0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nanColour[4] = {nan, 0.5f, nan, 1.0f};
    // Converting a NaN to an integer is undefined in C++, so it has to be caught before the bytes
    // are made.
    Device().SetColor(nanColour);
    EXPECT_EQ((std::vector<int>{0, 127, 0, 255}), (std::vector<int>{color[0], color[1], color[2], color[3]}));
    GLES11CallLog log;
    Device().ImmediateBegin(kPrimitiveTriangles);
    Device().ImmediateEnd();
    EXPECT_EQ(0, log.Total());
}

ChannelBindings Direct(std::initializer_list<int> channels)
{
    ChannelBindings bindings;
    for (int channel : channels)
        bindings.Bind(channel, ChannelBindings::NaturalTarget(channel));
    return bindings;
}

TEST_F(GLES11Device, MeshBuffersDrawFromTheirGLBufferAndRefuseIndicesPastTheirData)
{
    // The corners of clip space in x and y. The matrices are identity after ResetDevice, so the
    // two triangles fill the target and the centre pixel read below must be covered.
    std::vector<float> positions = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    std::vector<uint16_t> indices = {0, 1, 2, 2, 1, 3};
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = positions.data();
    data.vertexCount = 4;
    IndexBufferData index;
    index.indices = indices.data();
    index.count = 6;
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(data);
    vbo->UpdateIndexData(index);
    EXPECT_FALSE(vbo->IsVertexBufferLost());
    const float white[4] = {1, 1, 1, 1};
    Device().SetColor(white);
    vbo->DrawVBO(Direct({kShaderChannelVertex}), 0, 6, false, 2, 0, 4, 0);
    unsigned char pixel[4] = {};
    GLES1.ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(255, pixel[0]);
    {
        GLES11CallLog log;
        ConsoleCapture capture;
        // The mesh has 6 indices of 2 bytes, 12 bytes in all. Six more from a start of 6 end past
        // them, and GL need not catch a read beyond the buffer, so the draw is refused before it
        // gets there.
        vbo->DrawVBO(Direct({kShaderChannelVertex}), 6, 6, false, 2, 0, 4, 0);
        EXPECT_EQ(0, log.Count(kGLES11FnDrawElements));
        EXPECT_NE(std::string::npos, capture.Take().find("run past the mesh's 12 bytes of index data"));
    }
    // Mapping the buffer (stream mode 0) gives its kept data, the position channel included (the
    // first channel, at offset 0 of the GL buffer); writing through it and unmapping redraws it.
    ASSERT_EQ(kStreamModeNoAccess, vbo->GetStreamMode());
    VertexBufferLayout mapped;
    ASSERT_TRUE(vbo->MapVertexStream(mapped));
    ASSERT_NE(nullptr, mapped.channels[kShaderChannelVertex]);
    EXPECT_EQ(nullptr, mapped.channels[kShaderChannelNormal]);
    float* mappedPositions = reinterpret_cast<float*>(mapped.channels[kShaderChannelVertex]);
    EXPECT_FLOAT_EQ(1.0f, mappedPositions[3]);
    // Moves x from -1..1 to 9..11, outside the clip range, so the cleared centre pixel stays 0
    // only if the next draw uses the changed data.
    for (int i = 0; i < 4; ++i)
        mappedPositions[i * 3] += 10.0f; // off the screen
    vbo->UnmapVertexStream();
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    vbo->DrawVBO(Direct({kShaderChannelVertex}), 0, 6, false, 2, 0, 4, 0);
    GLES1.ReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(0, pixel[0]);
    Device().DeleteVBO(vbo);
    // Enabled client arrays belong to the context and outlive the VBO; left on, a later draw could
    // fetch from a buffer that is gone.
    DisableAllClientArraysGLES();
}

TEST_F(GLES11Device, ChunksDrawByModeAndRefuseMoreQuadsThanTheIndexList)
{
    DynamicVBO& chunk = Device().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t positions = 1u << kShaderChannelVertex;
    ASSERT_TRUE(chunk.GetChunk(positions, 0, 0, 1, &vertices, &indices));
    EXPECT_EQ(32768u, static_cast<DynamicGLESVBO&>(chunk).GetVertexCapacity());
    chunk.ReleaseChunk(0, 0);
    struct Case
    {
        int32_t mode;
        uint32_t indexCount;
        int draws;
    };
    // Mode 0 without indices has nothing to draw, modes 1 and 2 draw the four vertices with an
    // index count of 0, and mode 3 draws from the four strip indices.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 0, 1}, Case{3, 4, 1}})
    {
        ASSERT_TRUE(chunk.GetChunk(positions, 4, 6, c.mode, &vertices, &indices));
        float* v = static_cast<float*>(vertices);
        const float quad[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        std::copy(quad, quad + 12, v);
        // The index pointer may be null for a mode that needs no indices. The corners go round the
        // quad, so a strip takes them as 0, 1, 3, 2 to make two adjoining triangles.
        if (indices != nullptr)
        {
            const uint16_t strip[4] = {0, 1, 3, 2};
            std::copy(strip, strip + 4, static_cast<uint16_t*>(indices));
        }
        chunk.ReleaseChunk(4, c.indexCount);
        GLES11CallLog log;
        chunk.DrawChunk(Direct({kShaderChannelVertex}), 2);
        EXPECT_EQ(c.draws, log.Count(kGLES11FnDrawArrays) + log.Count(kGLES11FnDrawElements)) << c.mode;
    }
    ConsoleCapture capture;
    EXPECT_FALSE(chunk.GetChunk(positions, (kGLESMaxChunkQuads + 1) * 4, 0, 2, &vertices, &indices));
    EXPECT_NE(std::string::npos, capture.Take().find("16380 quads"));
    EXPECT_TRUE(chunk.GetChunk(positions, kGLESMaxChunkQuads * 4, 0, 2, &vertices, &indices));
    chunk.ReleaseChunk(0, 0);
    DisableAllClientArraysGLES();
}

// --- Render surfaces and textures -------------------------------------------------------------

TEST_F(GLES11Device, RenderTexturesBindOnceRegenerateMipmapsAndReadBack)
{
    const int32_t texture = Device().CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 16, 16, 0, 2);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 16, 16, 1, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    // The result says whether the targets changed: true for the first call and false for the
    // repeat.
    EXPECT_TRUE(Device().SetRenderTargets(1, &color, depth, 0, 0));
    EXPECT_FALSE(Device().SetRenderTargets(1, &color, depth, 0, 0));
    Device().SetViewport(0, 0, 16, 16);
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    unsigned char pixel[4] = {};
    Device().ReadPixels(8, 8, 1, 1, pixel);
    EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), (std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}));
    // Back to the screen: the mipmaps follow what was drawn.
    GLES11CallLog log;
    // Mipmaps are made when the surface stops being the target, since by then the drawing into it
    // is finished. The log starts just before, so the one call counted belongs to this switch.
    EXPECT_TRUE(Device().SetRenderTargets(1, nullptr, nullptr, 0, 0));
    EXPECT_EQ(1, log.Count(kGLES11FnGenerateMipmapOES));
    // Destroying the bound surface falls back to the screen.
    Device().SetRenderTargets(1, &color, depth, 0, 0);
    {
        ConsoleCapture capture;
        Device().DestroyRenderSurface(color);
        EXPECT_NE(std::string::npos, capture.Take().find("Destroying active render texture"));
    }
    // DestroyRenderSurface clears the caller's handle. The false on the next line shows that the
    // screen was already bound again by then.
    EXPECT_EQ(nullptr, color);
    EXPECT_FALSE(Device().SetRenderTargets(1, nullptr, nullptr, 0, 0));
    Device().DestroyRenderSurface(depth);
}

TEST_F(GLES11Device, TextureUploadSkipsLevelsAndRefusesWhatCannotBeUploaded)
{
    // 1024 x 1024 with 11 levels and skip 1: ten levels from 512 down to 1 x 1 (level 9).
    const int32_t id = Device().CreateTextureID();
    // Holds the full chain, the skipped level included: the upload has to step over the first 1024
    // * 1024 * 4 = 4194304 bytes to reach the 512 level.
    std::vector<uint8_t> data(static_cast<size_t>(CalculateImageSizeWithMips(1024, 1024, kTexFormatRGBA32)));
    {
        GLES11CallLog log;
        Device().UploadTexture2D(id, kTexDim2D, data.data(), static_cast<int32_t>(data.size()), 1024, 1024,
                                 kTexFormatRGBA32, 11, 0, 1, 0, 0);
        EXPECT_EQ(10, log.Count(kGLES11FnTexImage2D));
    }
    struct Case
    {
        const char* name;
        int32_t format;
        int32_t size;
        const char* message;
    };
    std::vector<uint8_t> block(4096);
    // A 16 x 16 RGBA32 image needs 16 * 16 * 4 = 1024 bytes, so 100 are too few. The DXT3 image
    // takes only 256 bytes, so with 4096 given it is the format and not the size that is refused.
    for (const Case& c : {Case{"short block", kTexFormatRGBA32, 100, "needs 1024 bytes of data but has 100"},
                          Case{"undecodable DXT3", kTexFormatDXT3, 4096, "cannot be decoded here"}})
    {
        GLES11CallLog log;
        ConsoleCapture capture;
        Device().UploadTexture2D(id, kTexDim2D, block.data(), c.size, 16, 16, c.format, 1, 0, 0, 0, 0);
        EXPECT_EQ(0, log.Count(kGLES11FnTexImage2D) + log.Count(kGLES11FnCompressedTexImage2D)) << c.name;
        EXPECT_NE(std::string::npos, capture.Take().find(c.message)) << c.name;
    }
    // PVRTC on a context without the extension: the decoder's RGBA levels, with the warning.
    SetGLESPVRTCDecoder([](int32_t, int32_t, int32_t, const uint8_t*, int32_t w, int32_t h, uint8_t* dest) {
        // A decoder for the test: it fills the w * h * 4 bytes of the RGBA level and returns true
        // for success. It does not read its input, so the block needs no real PVRTC data.
        std::fill(dest, dest + static_cast<size_t>(w) * h * 4, uint8_t{200});
        return true;
    });
    {
        GLES11CallLog log;
        ConsoleCapture capture;
        Device().UploadTexture2D(id, kTexDim2D, block.data(), 4096, 16, 16, kTexFormatPVRTC4_RGBA, 1, 0, 0, 0, 0);
        EXPECT_EQ(1, log.Count(kGLES11FnTexImage2D));
        EXPECT_NE(std::string::npos, capture.Take().find("PVRTC texture format is not supported"));
    }
    SetGLESPVRTCDecoder(nullptr);
    Device().DeleteTexture(id);

    // Read-back into a format without a read form reads nothing.
    std::vector<uint8_t> pixels(16 * 16 * 2);
    ImageReference image(16, 16, 32, kTexFormatRGB565, pixels.data());
    GLES11CallLog log;
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 16, 16, 0, 0));
    EXPECT_EQ(0, log.Count(kGLES11FnReadPixels));
}

// --- The two devices against each other --------------------------------------------------------

struct Pixels
{
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kSize * kSize * 4);
};

// What one case sets on a device before the shared quad is drawn.
using Setup = std::function<void(GfxDevice&)>;


// A 2 x 2 texture with four colours and alpha, point-sampled, under the same ID on both contexts.
void UploadChecker(GfxDevice& device, int32_t id, bool inverse)
{
    // Red, green, blue and yellow with alpha 255, 128, 64 and 0, so each quarter of the texture
    // meets alpha tests and blending differently. The inverse turns opaque red into (0, 255, 255,
    // 0).
    uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 255, 255, 255, 0};
    if (inverse)
        for (uint8_t& t : texels)
            t = static_cast<uint8_t>(255 - t);
    device.UploadTexture2D(id, kTexDim2D, texels, 16, 2, 2, kTexFormatRGBA32, 1, kUploadTextureNewTexture, 0, 0, 0);
    device.SetTextureParams(id, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);
}

// Draws the case on one device: a lit, textured quad across the target, a little slanted so that
// the lighting and fog vary over it, from immediate mode.
// The quad's corners are spread units off the view axis, seen with a field of view of fov degrees.
struct View
{
    // At 60 degrees the view reaches 3 * tan 30 = 1.73 from the axis at depth 3 and 3.46 at depth
    // 6. A spread of 2 therefore runs off the image at the quad's near edge and ends inside it at
    // the far one, where some background stays visible.
    float spread = 2.0f;
    float fov = 60.0f;
};

Pixels Draw(GfxDevice& device, const Setup& setup, const View& view)
{
    ResetDevice(device);
    Matrix4x4f projection;
    projection.SetPerspective(view.fov, 1.0f, 0.5f, 50.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    // The case's setup runs after the reset and the matrices, so it may clear again or replace
    // state set before it. All of it has to be in place before the vertices are sent.
    setup(device);
    device.ImmediateBegin(kPrimitiveQuads);
    const float d = view.spread;
    const float corners[4][3] = {{-d, -d, -3}, {d, -d, -3}, {d, d, -6}, {-d, d, -6}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
    {
        // Normal, colour and texture coordinates are current values that ImmediateVertex takes up,
        // so they go before it. The normal has unit length: 0.36 + 0.64 = 1.
        device.ImmediateNormal(0.0f, 0.6f, 0.8f);
        device.ImmediateColor(0.9f, 0.7f, 0.5f, 0.75f);
        device.ImmediateTexCoordAll(uvs[i][0], uvs[i][1], 0.0f);
        device.ImmediateVertex(corners[i][0], corners[i][1], corners[i][2]);
    }
    device.ImmediateEnd();
    Pixels pixels;
    device.ReadPixels(0, 0, kSize, kSize, pixels.rgba.data());
    return pixels;
}

::testing::AssertionResult Agree(const Pixels& es1, const Pixels& es2, int tolerance)
{
    int worst = 0, at = 0, drawn = 0;
    for (size_t i = 0; i < es1.rgba.size(); ++i)
    {
        const int difference = std::abs(es1.rgba[i] - es2.rgba[i]);
        if (difference > worst)
            worst = difference, at = static_cast<int>(i);
        // Counts the bytes that are not zero in the ES 2.0 image, so two empty images cannot pass
        // as equal. A background cleared to a colour counts as well.
        drawn += es2.rgba[i] != 0 ? 1 : 0;
    }
    if (drawn == 0)
        return ::testing::AssertionFailure() << "nothing drawn";
    // The place of the byte gives channel and pixel: 8454 is channel 2 of pixel 2113, which is x =
    // 1, y = 33.
    if (worst > tolerance)
        return ::testing::AssertionFailure()
               << "channel " << at % 4 << " of pixel (" << (at / 4) % kSize << ", " << (at / 4) / kSize
               << ") differs by " << worst << ": ES 1.1 " << int(es1.rgba[at]) << ", ES 2.0 " << int(es2.rgba[at]);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult BothDevicesAgree(const Setup& setup, const View& view = View(), int tolerance = 3)
{
    UseES1();
    Pixels es1;
    {
        // The target lives only in this block, so it is destroyed before the switch to the other
        // context. Each context gets its own upload of the textures under the same IDs, 40 for
        // unit 0 and 41 for unit 1.
        TargetES1 target;
        UploadChecker(*s_Contexts.device1, 40, false);
        UploadChecker(*s_Contexts.device1, 41, true);
        es1 = Draw(*s_Contexts.device1, setup, view);
        s_Contexts.device1->SetTextureCombiners(nullptr, nullptr);
    }
    UseES2();
    Pixels es2;
    {
        TargetES2 target;
        UploadChecker(*s_Contexts.device2, 40, false);
        UploadChecker(*s_Contexts.device2, 41, true);
        es2 = Draw(*s_Contexts.device2, setup, view);
    }
    UseES1();
    return Agree(es1, es2, tolerance);
}

// Turns on lighting with a material whose specular colour is black, so the shininess has no
// effect. By GL's lighting equation a surface that no light reaches still shows emission plus
// ambient: red 0.05 + 0.2 * 0.3 = 0.11.
void Material(GfxDevice& device)
{
    const float ambient[4] = {0.3f, 0.3f, 0.3f, 1};
    const float diffuse[4] = {0.8f, 0.6f, 0.4f, 0.9f};
    const float specular[4] = {0, 0, 0, 1};
    const float emissive[4] = {0.05f, 0.05f, 0.1f, 1};
    device.SetFFLighting(true, false, 0);
    device.SetMaterial(ambient, diffuse, specular, emissive, 0.5f);
    const float global[4] = {0.2f, 0.25f, 0.3f, 1};
    device.SetAmbient(global);
}

// One stage combining the texture with the previous stage (or the vertex colour) by a word.
void Stages(GfxDevice& device, std::vector<ShaderLang::TextureStage>& stages)
{
    TextureCombinersHandle* combiners =
        device.CreateTextureCombiners(static_cast<int32_t>(stages.size()), stages.data(), nullptr, true, false);
    // A failed ASSERT leaves only this function, so the caller goes on to draw without these
    // combiners; the test is still marked as failed.
    ASSERT_NE(nullptr, combiners);
    device.SetTextureCombiners(combiners, nullptr);
    // Unit i takes texture 40 + i. BothDevicesAgree uploads 40 and 41, which limits a case to two
    // stages.
    for (size_t unit = 0; unit < stages.size(); ++unit)
        device.SetTexture(static_cast<int32_t>(unit), 40 + static_cast<int32_t>(unit), kTexDim2D);
    // The handle may go now: the combiners are applied (the stages outlive the draw).
    static std::vector<TextureCombinersHandle*> keep;
    keep.push_back(combiners);
}

TEST_F(GLES11Device, LightingAgreesWithTheGeneratedPrograms)
{
    struct Case
    {
        const char* name;
        std::vector<VertexLightInfo> lights;
    };
    VertexLightInfo point = DirectionalLight(1.0f, 1.5f, -2.0f, 1.0f, 0.8f, 0.6f);
    point.position[3] = 1.0f;
    point.quadAtten = 0.2f;
    point.type = kLightPoint;
    point.range = 10.0f;
    const std::vector<Case> cases = {
        {"one directional light", {DirectionalLight(0.3f, -0.5f, -0.8f, 0.9f, 0.9f, 0.7f)}},
        {"a point light", {point}},
        {"directional and point", {DirectionalLight(-0.6f, -0.2f, -0.7f, 0.3f, 0.5f, 0.9f), point}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(BothDevicesAgree([&](GfxDevice& device) {
            Material(device);
            for (size_t i = 0; i < c.lights.size(); ++i)
                device.SetLight(static_cast<int32_t>(i), c.lights[i]);
            device.DisableLights(static_cast<int32_t>(c.lights.size()));
        })) << c.name;
}

// GL's fixed-function fog reads the eye-space depth, the generated programs the distance to the
// eye: the two agree along the view axis, so a narrow quad along it is seen through a narrow view.
TEST_F(GLES11Device, FogModesAgreeWithTheGeneratedPrograms)
{
    // The quad runs from depth 3 to 6, where linear fog from 2 to 8 keeps (8 - 3) / 6 = 0.83 of
    // the colour near and 0.33 far. In the default view a far corner lies 6.63 from the eye at
    // depth 6, so depth and distance would give different fog; at a spread of 0.05 they are almost
    // equal.
    for (int mode : {kFogLinear, kFogExp, kFogExp2})
        EXPECT_TRUE(BothDevicesAgree([&](GfxDevice& device) {
            GfxFogParams fog;
            fog.mode = mode;
            fog.start = 2.0f;
            fog.end = 8.0f;
            fog.density = 0.15f;
            fog.color[0] = 0.2f;
            fog.color[1] = 0.4f;
            fog.color[2] = 0.9f;
            fog.color[3] = 1.0f;
            device.EnableFog(fog);
        }, View{0.05f, 1.6f})) << "fog mode " << mode;
}

TEST_F(GLES11Device, CombinersAlphaTestAndBlendingAgreeWithTheGeneratedPrograms)
{
    using ShaderLang::MakeCombinerWord;
    struct Case
    {
        const char* name;
        // In the words below operation 0 passes the first source, 1 multiplies, 2 adds, 4
        // subtracts, and 128 plus a source interpolates by that source. In the x2 case, stage 0
        // adds the red texel and the vertex colour to (1, 0.7, 0.5) after clamping; stage 1
        // multiplies by the inverse texel (0, 1, 1) and doubles, which gives (0, 1, 1).
        std::vector<std::pair<uint32_t, uint32_t>> words; // colour, alpha per stage
        int src, dst, alphaTest;
        // With "greater 0.3" the red (alpha 1.0) and green (0.5) texels pass, while the blue
        // (0.25) and yellow (0) ones leave the background.
        float alphaRef;
    };
    // Sources: 0 previous, 1 texture, 2 constant, 3 primary; +4 alpha, +8 one minus.
    const std::vector<Case> cases = {
        {"texture times primary", {{MakeCombinerWord(1, 1, 1, 3), MakeCombinerWord(1, 5, 1, 7)}}, kBlendOne,
         kBlendZero, kFuncDisabled, 0},
        {"two stages: add, then modulate x2",
         {{MakeCombinerWord(1, 1, 2, 3), MakeCombinerWord(1, 5, 0, 4)},
          {MakeCombinerWord(2, 1, 1, 0), MakeCombinerWord(1, 5, 1, 4)}},
         kBlendOne, kBlendZero, kFuncDisabled, 0},
        {"interpolate by the texture's alpha, subtract",
         {{MakeCombinerWord(1, 1, 128 + 5, 3), MakeCombinerWord(1, 5, 0, 4)},
          {MakeCombinerWord(1, 0, 4, 1), MakeCombinerWord(1, 4, 0, 4)}},
         kBlendOne, kBlendZero, kFuncDisabled, 0},
        {"alpha test greater 0.3", {{MakeCombinerWord(1, 1, 0, 0), MakeCombinerWord(1, 5, 0, 4)}}, kBlendOne,
         kBlendZero, kFuncGreater, 0.3f},
        {"alpha blending", {{MakeCombinerWord(1, 1, 1, 3), MakeCombinerWord(1, 5, 1, 7)}}, kBlendSrcAlpha,
         kBlendOneMinusSrcAlpha, kFuncDisabled, 0},
        {"additive", {{MakeCombinerWord(1, 1, 0, 0), MakeCombinerWord(1, 5, 0, 4)}}, kBlendOne, kBlendOne,
         kFuncDisabled, 0},
    };
    for (const Case& c : cases)
    {
        // Lives until both devices have drawn: the setup below uses it by reference, once for each
        // device.
        std::vector<ShaderLang::TextureStage> stages(c.words.size());
        for (size_t i = 0; i < stages.size(); ++i)
        {
            stages[i].colorCombiner = c.words[i].first;
            stages[i].alphaCombiner = c.words[i].second;
        }
        EXPECT_TRUE(BothDevicesAgree([&](GfxDevice& device) {
            BlendStateDesc blend;
            blend.srcBlend = blend.srcBlendAlpha = c.src;
            blend.dstBlend = blend.dstBlendAlpha = c.dst;
            blend.alphaTest = c.alphaTest;
            // Blending over a grey background shows what the factors do.
            device.Clear(kGfxClearColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 0.5f), 1.0f, 0);
            // Alpha blending on the red texel: colour 0.9 and alpha 0.75 over a background red of
            // 0.25 give 0.9 * 0.75 + 0.25 * 0.25 = 0.74. In the additive case 1 + 0.25 is held at
            // 1.
            device.SetBlendState(device.CreateBlendState(blend), c.alphaRef);
            Stages(device, stages);
        })) << c.name;
    }
}

TEST_F(GLES11Device, DepthFunctionsAgreeWithTheGeneratedPrograms)
{
    // With kFuncNever nothing of the quad is drawn; the grey clear then keeps Agree from reporting
    // an empty image.
    for (int func : {kFuncDisabled, kFuncNever, kFuncLess, kFuncGreater, kFuncLEqual, kFuncAlways})
        EXPECT_TRUE(BothDevicesAgree([&](GfxDevice& device) {
            // A depth buffer cleared to the middle: the slanted quad crosses it.
            device.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f), 0.93f, 0);
            DepthStateDesc depth;
            depth.depthFunc = func;
            device.SetDepthState(device.CreateDepthState(depth));
        })) << "depth function " << func;
}
}
