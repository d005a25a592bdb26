// The OpenGL ES 2.0 device's state cache and render state on a real context: redundant state
// issues no GL call (counted through the function table), the GL state that reaches the
// library, and pixels of a 64 x 64 render target read back with glReadPixels.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLES20Context.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ConsoleCapture.h"
#include "support/GLES20PixelTarget.h"
#include "support/GLTestSupport.h"

namespace
{
using GLES20PixelTest::Near;
using GLES20PixelTest::Pixel;
constexpr int kSize = GLES20PixelTest::kTargetSize;

// A 64 x 64 RGBA8 colour and 24/8 depth-stencil target, and a program that draws a flat quad
// at a depth with a colour, for the device's state to act on.
class RenderTarget
{
public:
    // Everything here goes straight through the GLES2 table, so the device's cache knows nothing
    // of it. A shader that fails to compile is not asked about by itself: it makes the link fail,
    // and that ends up in m_Complete.
    RenderTarget()
    {
        m_Complete = m_Framebuffer.IsComplete();

        const char* vertex = "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
        const char* fragment = "precision mediump float;\nuniform vec4 color;\nvoid main() { gl_FragColor = color; }\n";
        m_Program = GLES2.CreateProgram();
        for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}})
        {
            const GLuint shader = GLES2.CreateShader(type);
            GLES2.ShaderSource(shader, 1, &text, nullptr);
            GLES2.CompileShader(shader);
            GLES2.AttachShader(m_Program, shader);
            // The shader is still attached, so GL only marks it for deletion and frees it together
            // with the program.
            GLES2.DeleteShader(shader);
        }
        // An attribute location takes effect at the next link, so this has to come before
        // LinkProgram. DrawQuad relies on index 0.
        GLES2.BindAttribLocation(m_Program, 0, "position");
        GLES2.LinkProgram(m_Program);
        GLint linked = 0;
        GLES2.GetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        m_Complete = m_Complete && linked != 0;
        m_ColorLocation = GLES2.GetUniformLocation(m_Program, "color");
    }
    ~RenderTarget()
    {
        // GL keeps a deleted program alive while it is current. Unbinding it first lets
        // DeleteProgram free it at once.
        GLES2.UseProgram(0);
        GLES2.DeleteProgram(m_Program);
    }
    bool IsComplete() const { return m_Complete; }

    // A quad over the whole target (or the triangles' winding reversed) at NDC depth z.
    void DrawQuad(float z, float r, float g, float b, float a, bool clockwise = false)
    {
        // Four vertices of x, y, z, w for a strip, whose first triangle fixes the winding:
        // (-1,-1), (1,-1), (-1,1) runs counterclockwise, and swapping the two middle vertices
        // turns it clockwise. With w at 1, z reaches the depth test as it is given: -0.5 becomes
        // window depth 0.25 under the default depth range.
        const float ccw[] = {-1, -1, z, 1, 1, -1, z, 1, -1, 1, z, 1, 1, 1, z, 1};
        const float cw[] = {-1, -1, z, 1, -1, 1, z, 1, 1, -1, z, 1, 1, 1, z, 1};
        GLES2.UseProgram(m_Program);
        // The temporary vector lives until the end of the statement, and GL copies the four floats
        // during the call.
        GLES2.Uniform4fv(m_ColorLocation, 1, std::vector<float>{r, g, b, a}.data());
        GLES2.EnableVertexAttribArray(0);
        // This is a client-side array: GL reads it at DrawArrays, not here, so the array must
        // still exist then. No buffer may be bound to GL_ARRAY_BUFFER, or the pointer would be
        // taken as an offset into it.
        GLES2.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, clockwise ? cw : ccw);
        GLES2.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The arrays die with this call, so attribute 0 must not stay enabled with a pointer to
        // them.
        GLES2.DisableVertexAttribArray(0);
    }

    // Without arguments this reads pixel (32, 32), which DrawQuad covers.
    Pixel Read(int x = kSize / 2, int y = kSize / 2) { return GLES20PixelTest::Read(x, y); }

private:
    GLES20PixelTest::PixelTarget m_Framebuffer;
    GLuint m_Program = 0;
    // Location -1 is the one that glUniform calls ignore without an error, so a colour that was
    // not found would show in the pixels and not as a GL error.
    GLint m_ColorLocation = -1;
    bool m_Complete = false;
};


using GLTestSupport::Reports;

// One device serves the whole suite, while each test gets a new target. Since the device outlives
// a test, SetUp makes it forget its cached state, and tests that turn on stencil, culling or a
// capability flag put it back before they end.
class GLES20State : public ::testing::Test
{
protected:
    // Without an open context no device is made and s_Device stays null. SetUp therefore looks at
    // the context before it asserts on the device.
    static void SetUpTestSuite()
    {
        if (!GLES20Test::IsOpen())
            return;
        ConsoleCapture quiet;
        s_Device = CreateGLES20Device();
    }
    static void TearDownTestSuite()
    {
        delete s_Device;
        s_Device = nullptr;
    }
    void SetUp() override
    {
        // Must come first: with no context the device is null and the next assertion would report
        // a failure.
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        ASSERT_NE(nullptr, s_Device);
        m_Target = std::make_unique<RenderTarget>();
        ASSERT_TRUE(m_Target->IsComplete());
        // The target was just built with direct GL calls, and the previous test left its own state
        // in the cache. Forgetting both means the first state a test sets is really sent, which
        // the exact call counts below depend on.
        s_Device->InvalidateState();
        s_Device->SetViewport(0, 0, kSize, kSize);
    }
    void TearDown() override
    {
        // The target goes before the error check, so errors raised while deleting its objects
        // count against this test as well. After a SetUp that ended early the pointer is null and
        // reset does nothing.
        m_Target.reset();
        if (GLES20Test::IsOpen())
        {
            // GL holds an error until it is asked for, so this one query at the end also catches
            // an error from early in the test. It says which test failed, not which call.
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        }
    }

    GfxDeviceGLES20& Device() { return *s_Device; }

    // A negative alpha factor means "same as the colour factor", and one operation serves both
    // colour and alpha. Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha) thus uses that pair for all
    // four channels. The write mask and alpha test keep the descriptor's defaults.
    const DeviceBlendState* Blend(int src, int dst, int op = kBlendOpAdd, int srcAlpha = -1, int dstAlpha = -1)
    {
        BlendStateDesc desc;
        desc.srcBlend = src;
        desc.dstBlend = dst;
        desc.srcBlendAlpha = srcAlpha < 0 ? src : srcAlpha;
        desc.dstBlendAlpha = dstAlpha < 0 ? dst : dstAlpha;
        desc.blendOp = op;
        desc.blendOpAlpha = op;
        return Device().CreateBlendState(desc);
    }
    // Passing false for write leaves the stored depth alone, so several quads can be tested
    // against the same cleared value.
    const DeviceDepthState* Depth(int func, bool write = true)
    {
        DepthStateDesc desc;
        desc.depthFunc = func;
        desc.depthWrite = write ? 1 : 0;
        return Device().CreateDepthState(desc);
    }

    static GfxDeviceGLES20* s_Device;
    std::unique_ptr<RenderTarget> m_Target;
};
GfxDeviceGLES20* GLES20State::s_Device = nullptr;

TEST_F(GLES20State, ClearsColourDepthAndStencil)
{
    // The expected bytes are the colour times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153 and
    // 0.8 gives 204. The two corner reads show that the clear reaches the edges of the target.
    Device().Clear(kGfxClearAll, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 0.5f, 3);
    EXPECT_TRUE(Near({51, 102, 153, 204}, m_Target->Read()));
    EXPECT_TRUE(Near({51, 102, 153, 204}, m_Target->Read(0, 0)));
    EXPECT_TRUE(Near({51, 102, 153, 204}, m_Target->Read(kSize - 1, kSize - 1)));

    // Depth 0.5 is NDC z 0: with Less a quad at -0.5 passes, one at +0.5 does not.
    Device().SetDepthState(Depth(kFuncLess, false));
    // Window depth is 0.75, which is not less than 0.5, so the clear colour stays.
    m_Target->DrawQuad(0.5f, 1, 0, 0, 1);
    EXPECT_TRUE(Near({51, 102, 153, 204}, m_Target->Read()));
    // Window depth is 0.25, so this one passes. Depth writes are off, and the buffer still holds
    // 0.5 afterwards.
    m_Target->DrawQuad(-0.5f, 0, 1, 0, 1);
    EXPECT_TRUE(Near({0, 255, 0, 255}, m_Target->Read()));

    // Stencil 3: a test for equal 3 passes, for equal 2 does not.
    Device().SetDepthState(Depth(kFuncAlways, false));
    StencilStateDesc stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = 0xFF;
    // Both faces get the same function, so the winding of the quads below has no influence on the
    // result.
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
    const DeviceStencilState* equal = Device().CreateStencilState(stencil);
    // The reference is given here and is not part of the descriptor, so one state object can test
    // for 2 and then for 3.
    Device().SetStencilState(equal, 2);
    m_Target->DrawQuad(0, 0, 0, 1, 1);
    // Still the green of the depth check above: the blue quad was rejected because 2 does not
    // equal the stored 3.
    EXPECT_TRUE(Near({0, 255, 0, 255}, m_Target->Read()));
    Device().SetStencilState(equal, 3);
    m_Target->DrawQuad(0, 0, 0, 1, 1);
    EXPECT_TRUE(Near({0, 0, 255, 255}, m_Target->Read()));
    // The device is shared with later tests, which would otherwise draw through this stencil test.
    stencil.stencilEnable = 0;
    Device().SetStencilState(Device().CreateStencilState(stencil), 0);
}

TEST_F(GLES20State, BlendFactorsAndOperations)
{
    // The quads lie at z 0 and have to pass whatever depth the target holds.
    Device().SetDepthState(Depth(kFuncAlways, false));
    // Destination (0.2, 0.4, 0.6, 0.8); source (0.6, 0.2, 0.8, 0.25); 8-bit values are the
    // rounded products of the quantised inputs.
    struct Row
    {
        const char* name;
        int src, dst, op;
        Pixel expected;
    };
    // The inputs as the target stores them, in steps of 1/255. The source alpha of 0.25 is 63.75
    // steps and is rounded to 64, which makes it about 0.251.
    const double d[] = {51 / 255.0, 102 / 255.0, 153 / 255.0, 204 / 255.0};
    const double s[] = {153 / 255.0, 51 / 255.0, 204 / 255.0, 64 / 255.0};
    // Clamps to 0..1 before rounding, as the blend result is clamped for an 8-bit target: blue
    // under One One is 0.6 + 0.8 = 1.4 and ends as 255.
    auto byte = [](double v) { return static_cast<int>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0)); };
    auto mix = [&](auto f) { return Pixel{byte(f(0)), byte(f(1)), byte(f(2)), byte(f(3))}; };
    // Red under SrcAlpha OneMinusSrcAlpha: 153 * 64/255 + 51 * 191/255 = 38.4 + 38.2 = 76.6, so 77
    // is expected. GL ignores the factors for min and max, which is why those two rows compare the
    // plain source and destination.
    const Row rows[] = {
        {"SrcAlpha OneMinusSrcAlpha", kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd,
         mix([&](int i) { return s[i] * s[3] + d[i] * (1 - s[3]); })},
        {"One One", kBlendOne, kBlendOne, kBlendOpAdd, mix([&](int i) { return s[i] + d[i]; })},
        {"DstColor Zero", kBlendDstColor, kBlendZero, kBlendOpAdd, mix([&](int i) { return s[i] * d[i]; })},
        {"Min", kBlendOne, kBlendOne, kBlendOpMin, mix([&](int i) { return std::min(s[i], d[i]); })},
        {"Max", kBlendOne, kBlendOne, kBlendOpMax, mix([&](int i) { return std::max(s[i], d[i]); })},
    };
    for (const Row& row : rows)
    {
        // Each row needs the destination colour back, because the row before has drawn over it.
        Device().Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
        Device().SetBlendState(Blend(row.src, row.dst, row.op), 0.0f);
        m_Target->DrawQuad(0, 0.6f, 0.2f, 0.8f, 0.25f);
        EXPECT_TRUE(Near(row.expected, m_Target->Read())) << row.name;
    }
    // One Zero is no blending: GL_BLEND goes off instead of factors being set.
    GLES20CallLog log;
    // The last row of the loop left blending on, so exactly one glDisable is due here.
    Device().SetBlendState(Blend(kBlendOne, kBlendZero), 0.0f);
    EXPECT_EQ(0, log.Count(kGLES20FnBlendFuncSeparate));
    EXPECT_EQ(1, log.Count(kGLES20FnDisable));
    GLint enabled = 1;
    // Starting from 1 means that a query which writes nothing fails the check instead of passing
    // it.
    GLES2.GetIntegerv(GL_BLEND, &enabled);
    EXPECT_EQ(0, enabled);
}

TEST_F(GLES20State, DepthFunctionsAgainstADepthOfHalf)
{
    // Cleared depth 0.5 (NDC 0); quads at NDC -0.5 (nearer), 0 (equal) and 0.5 (farther).
    struct Row
    {
        const char* name;
        int func;
        bool nearer, equal, farther;
    };
    const Row rows[] = {
        {"Less", kFuncLess, true, false, false},       {"LEqual", kFuncLEqual, true, true, false},
        {"Greater", kFuncGreater, false, false, true}, {"Equal", kFuncEqual, false, true, false},
        {"Always", kFuncAlways, true, true, true},     {"Never", kFuncNever, false, false, false},
        {"Off", kFuncDisabled, true, true, true},
    };
    // The three quads land at window depths 0.25, 0.5 and 0.75 against the cleared 0.5. Under
    // LEqual the first two turn the pixel white and the third leaves it black. Equal works only if
    // the clear and the quad at z 0 arrive at the same stored value.
    for (const Row& row : rows)
    {
        const float depths[] = {-0.5f, 0.0f, 0.5f};
        const bool passes[] = {row.nearer, row.equal, row.farther};
        for (int i = 0; i < 3; ++i)
        {
            // Colour and depth are both renewed for each quad, so a white pixel can only come from
            // the quad just drawn.
            Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 0.5f, 0);
            Device().SetDepthState(Depth(row.func, false));
            m_Target->DrawQuad(depths[i], 1, 1, 1, 1);
            // Alpha is 255 either way, as the clear colour and the quad both have alpha 1.
            const Pixel expected = passes[i] ? Pixel{255, 255, 255, 255} : Pixel{0, 0, 0, 255};
            EXPECT_TRUE(Near(expected, m_Target->Read())) << row.name << " at z " << depths[i];
        }
    }
    // Off (the last row) switched the test off; Never keeps it on with GL_NEVER.
    GLint test = 1, func = 0;
    GLES2.GetIntegerv(GL_DEPTH_TEST, &test);
    EXPECT_EQ(0, test);
    Device().SetDepthState(Depth(kFuncNever, false));
    GLES2.GetIntegerv(GL_DEPTH_TEST, &test);
    // func starts at 0, which differs from GL_NEVER, so the check below cannot pass on the
    // starting value.
    GLES2.GetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(1, test);
    EXPECT_EQ(GL_NEVER, func);
}

TEST_F(GLES20State, TwoSidedStencilReplaceThenEqual)
{
    // The test needs separate operations for front and back faces, so it stops here when the
    // capability is absent.
    ASSERT_TRUE(GetGraphicsCaps().hasTwoSidedStencil);
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Device().SetDepthState(Depth(kFuncAlways, false));
    // Front faces replace with the reference 5; back faces zero what they cover. Front-face
    // operations alone would leave 5 after both quads.
    StencilStateDesc write;
    write.stencilEnable = 1;
    write.readMask = 0xFF;
    write.writeMask = 0xFF;
    write.stencilFuncFront = kFuncAlways;
    write.stencilPassOpFront = kStencilOpReplace;
    write.stencilFuncBack = kFuncAlways;
    write.stencilPassOpBack = kStencilOpZero;
    // The reference 5 is what the front face's replace operation writes into the stencil buffer.
    Device().SetStencilState(Device().CreateStencilState(write), 5);
    // The default winding is clockwise: a clockwise quad faces the front.
    m_Target->DrawQuad(0, 1, 0, 0, 1, true);
    // Counterclockwise, so this is a back face: it takes the 5 the first quad wrote down to 0.
    m_Target->DrawQuad(0, 1, 0, 0, 1, false);
    StencilStateDesc test;
    test.stencilEnable = 1;
    test.readMask = 0xFF;
    // The quads that only test must not change the values they look at.
    test.writeMask = 0;
    test.stencilFuncFront = kFuncEqual;
    test.stencilFuncBack = kFuncEqual;
    const DeviceStencilState* equal = Device().CreateStencilState(test);
    // Clears colour alone: the red of the two writing quads goes, and the stencil values stay for
    // the checks below.
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    Device().SetStencilState(equal, 5);
    // Clockwise, so the front function decides: reference 5 against the stored 0 fails and the
    // pixel stays black.
    m_Target->DrawQuad(0, 0, 0, 1, 1, true);
    EXPECT_TRUE(Near({0, 0, 0, 255}, m_Target->Read())) << "the back face zeroed the front face's 5";
    // A reference of 0 shows that the stored value is exactly 0 and not merely different from 5.
    // The quad below is counterclockwise, so this also goes through the back function.
    Device().SetStencilState(equal, 0);
    m_Target->DrawQuad(0, 0, 1, 0, 1, false);
    EXPECT_TRUE(Near({0, 255, 0, 255}, m_Target->Read()));

    // Front-face replace then equal.
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The same write descriptor with another reference: 7 is stored this time, since the reference
    // comes with the call.
    Device().SetStencilState(Device().CreateStencilState(write), 7);
    m_Target->DrawQuad(0, 1, 0, 0, 1, true);
    Device().SetStencilState(equal, 7);
    m_Target->DrawQuad(0, 0, 0, 1, 1, true);
    EXPECT_TRUE(Near({0, 0, 255, 255}, m_Target->Read()));
    test.stencilEnable = 0;
    Device().SetStencilState(Device().CreateStencilState(test), 0);
}

TEST_F(GLES20State, MatricesMaterialLightsAndBuiltinValues)
{
    Matrix4x4f view = Matrix4x4f::identity;
    view[12] = 3.0f; // translate x by 3
    Matrix4x4f world = Matrix4x4f::identity;
    // Elements 12 to 14 hold the translation, so this moves y by 2. The view moves x and the world
    // moves y, which lets the product show both parts separately.
    world[13] = 2.0f;
    Device().SetWorldMatrix(world.GetPtr());
    Device().SetViewMatrix(view.GetPtr());
    EXPECT_EQ(0.0f, Device().GetWorldMatrix()[13]) << "setting the view resets the world";
    float modelView[16];
    // With the world back at identity, the model-view matrix must equal the view in all 16
    // elements.
    Device().GetMatrix(modelView);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view[i], modelView[i]) << i;
    // The world has to be set after the view, because setting the view discards it. The product
    // then carries x 3 from the view and y 2 from the world.
    Device().SetWorldMatrix(world.GetPtr());
    Device().GetMatrix(modelView);
    EXPECT_EQ(3.0f, modelView[12]);
    EXPECT_EQ(2.0f, modelView[13]);
    // GetMatrix has brought the product up to date, so the two low dirty bits are clear. After
    // InvalidateState, further down, three bits are set again.
    EXPECT_EQ(0u, Device().GetMatrixDirtyBits() & 3u);

    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    // A shininess of 2 is stored as 128 and one of -1 as 0, the two ends the stored value is held
    // to. The alpha of 0.4 passed in for ambient is replaced by 1, while diffuse keeps its 0.8.
    Device().SetMaterial(ambient, diffuse, ambient, ambient, 2.0f);
    EXPECT_EQ(128.0f, Device().GetState().matShininess);
    EXPECT_EQ(1.0f, Device().GetState().matAmbient[3]) << "alpha of ambient, specular, emission is 1";
    EXPECT_EQ(0.8f, Device().GetState().matDiffuse[3]);
    Device().SetMaterial(ambient, diffuse, ambient, ambient, -1.0f);
    EXPECT_EQ(0.0f, Device().GetState().matShininess);

    // A 60 degree spot light at (0, 0, 5) seen through the view above.
    VertexLightInfo spot = {};
    spot.position[2] = 5.0f;
    spot.spotDirection[2] = 1.0f;
    spot.color[0] = 1.0f;
    spot.quadAtten = 0.25f;
    spot.spotAngle = 60.0f;
    spot.type = kLightSpot;
    // The built-in vectors lie in groups of four, one entry per light. Light 1 has its colour at
    // 1, position at 5, spot direction at 9 and attenuation at 13, and light 0 has the entry
    // before each of these.
    Device().SetLight(1, spot);
    // Held by reference, so the checks further down see what later SetLight and DisableLights
    // calls write.
    const BuiltinShaderParamValues& values = Device().GetBuiltinParamValues();
    const Vector4f atten = values.GetVectorParam(13);
    // x is the cosine of half the spot angle, cos 30 = 0.866025.
    EXPECT_NEAR(0.866025, atten.x, 1e-5);
    // y is 1 / (cos 15 - cos 30) = 1 / (0.965926 - 0.866025), about 10.01: the falloff runs from a
    // quarter of the spot angle to half of it.
    EXPECT_NEAR(1.0 / (std::cos(M_PI / 12) - std::cos(M_PI / 6)), atten.y, 1e-3);
    EXPECT_EQ(0.25f, atten.z);
    const Vector4f position = values.GetVectorParam(5);
    // The position is stored in view space: the view's x translation turns (0, 0, 5) into (3, 0,
    // 5), and w is 1.
    EXPECT_EQ(3.0f, position.x);
    EXPECT_EQ(5.0f, position.z);
    EXPECT_EQ(1.0f, position.w);
    EXPECT_EQ(-1.0f, values.GetVectorParam(9).z) << "spot direction negated";
    VertexLightInfo sun = {};
    sun.position[1] = 1.0f;
    sun.type = kLightDirectional;
    Device().SetLight(0, sun);
    // A directional light is stored negated and with w 0. As a direction it does not pick up the
    // view's translation.
    EXPECT_EQ(-1.0f, values.GetVectorParam(4).y);
    EXPECT_EQ(0.0f, values.GetVectorParam(4).w);
    EXPECT_EQ(-1.0f, values.GetVectorParam(12).x) << "no spot: x -1";
    Device().SetLight(4, sun); // ignored
    // The argument is the first light to switch off and becomes the light count. Light 1 gets a
    // black colour and a z of 1 in its position, and light 0 below the limit is untouched.
    Device().DisableLights(1);
    EXPECT_EQ(1, Device().GetState().vertexLightCount);
    EXPECT_EQ(0.0f, values.GetVectorParam(1).x);
    EXPECT_EQ(1.0f, values.GetVectorParam(5).z);
    EXPECT_EQ(-1.0f, values.GetVectorParam(4).y) << "light 0 stays";
    Device().DisableLights(9);
    EXPECT_EQ(4, Device().GetState().vertexLightCount) << "at most the capabilities' lights";

    Device().SetAmbient(ambient);
    EXPECT_EQ(0.3f, values.GetVectorParam(16).z) << GetBuiltinVectorName(16);
    // Puts the cached values back to their start: vector 79 is 1 again, the fog mode is -1, which
    // stands for unknown, and the matrices are dirty.
    Device().InvalidateState();
    EXPECT_STREQ("_glesFFColor", GetBuiltinVectorName(79));
    EXPECT_STREQ("_glesFogParams", GetBuiltinVectorName(95));
    EXPECT_EQ(1.0f, values.GetVectorParam(79).x);
    EXPECT_EQ(1.0f, values.GetVectorParam(92).x) << GetBuiltinVectorName(92);
    EXPECT_EQ(0.0f, values.GetVectorParam(87).x) << GetBuiltinVectorName(87);
    EXPECT_EQ(-1, Device().GetFogParams().mode);
    EXPECT_EQ(7u, Device().GetMatrixDirtyBits());

    Reports reports;
    Device().UploadTexture3D(1, nullptr, 0, 4, 4, 4, 4, 1, 0);
    ASSERT_EQ(1u, Reports::List().size());
    EXPECT_EQ("3D textures are not supported by OpenGLES!", Reports::List()[0]);
}

TEST_F(GLES20State, RedundantBlendStateIssuesNoCallUntilClearOrInvalidate)
{
    const DeviceBlendState* alpha = Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    // The device returns the same pointer for an equal descriptor, so a caller may build the
    // descriptor anew each time and still hit the cache.
    EXPECT_EQ(alpha, Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha)) << "one object per descriptor";
    GLES20CallLog log;
    Device().SetBlendState(alpha, 0.5f);
    EXPECT_EQ(1, log.Count(kGLES20FnBlendFuncSeparate)) << log.Describe();
    EXPECT_EQ(1, log.Count(kGLES20FnEnable));
    log.Reset();
    // Same object and same reference, so the call ends without touching GL.
    Device().SetBlendState(alpha, 0.5f);
    EXPECT_EQ(0, log.Total()) << log.Describe();

    Device().Clear(kGfxClearColor, ColorRGBAf(), 1.0f, 0);
    log.Reset();
    Device().SetBlendState(alpha, 0.5f);
    // The factors are still cached: the clear forgot only the object and the colour mask.
    EXPECT_EQ(0, log.Count(kGLES20FnBlendFuncSeparate)) << log.Describe();

    Device().InvalidateState();
    log.Reset();
    // After InvalidateState the device can assume nothing about the context, so factors, colour
    // mask and enable are each sent once more.
    Device().SetBlendState(alpha, 0.5f);
    EXPECT_EQ(1, log.Count(kGLES20FnBlendFuncSeparate)) << log.Describe();
    EXPECT_EQ(1, log.Count(kGLES20FnColorMask));
    EXPECT_EQ(1, log.Count(kGLES20FnEnable));

    // A different reference alone stores it without GL calls.
    log.Reset();
    // OpenGL ES 2.0 has no fixed-function alpha test, so the reference is a value the device keeps
    // and not GL state.
    Device().SetBlendState(alpha, 0.25f);
    EXPECT_EQ(0, log.Total()) << log.Describe();
    EXPECT_FLOAT_EQ(0.25f, Device().GetState().alphaValue);
}

TEST_F(GLES20State, ClearReappliesTheColourMaskThroughTheNextBlendState)
{
    BlendStateDesc desc;
    desc.renderTargetWriteMask = kColorWriteR | kColorWriteA;
    const DeviceBlendState* redOnly = Device().CreateBlendState(desc);
    Device().SetBlendState(redOnly, 0.0f);
    // glClear obeys the colour mask, so the device has to open the mask for the clear to reach
    // green and blue.
    Device().Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
    EXPECT_TRUE(Near({51, 102, 153, 204}, m_Target->Read())) << "the clear wrote every channel";
    GLES20CallLog log;
    // This is the object that was set before the clear. If it counted as still current, the mask
    // would stay open and the quad below would write all four channels.
    Device().SetBlendState(redOnly, 0.0f);
    EXPECT_EQ(1, log.Count(kGLES20FnColorMask)) << log.Describe();
    Device().SetDepthState(Depth(kFuncAlways, false));
    m_Target->DrawQuad(0, 1, 1, 1, 1);
    // Red and alpha come from the white quad, while green 102 and blue 153 are what the clear
    // left.
    EXPECT_TRUE(Near({255, 102, 153, 255}, m_Target->Read()));
}

TEST_F(GLES20State, AlphaTestQuirkOfPowerVRAndAdreno)
{
    BlendStateDesc desc;
    desc.alphaTest = kFuncGreater;
    const DeviceBlendState* greater = Device().CreateBlendState(desc);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.gles20.isPowerVROrAdreno;
    struct Row
    {
        bool quirk;
        float reference;
        int stored;
    };
    // With the quirk on, Greater is stored as disabled for the small references 0.005 and 0.01 and
    // kept for 0.5. With it off, even 0.005 keeps the test. The reference itself is stored
    // unchanged in each case.
    const Row rows[] = {{true, 0.005f, kFuncDisabled}, {true, 0.01f, kFuncDisabled}, {true, 0.5f, kFuncGreater},
                        {false, 0.005f, kFuncGreater}};
    for (const Row& row : rows)
    {
        caps.gles20.isPowerVROrAdreno = row.quirk;
        // The same state object is set in each row, so the cache has to be emptied for the changed
        // capability to be looked at.
        Device().InvalidateState();
        Device().SetBlendState(greater, row.reference);
        EXPECT_EQ(row.stored, Device().GetState().alphaTest) << row.quirk << " " << row.reference;
        EXPECT_FLOAT_EQ(row.reference, Device().GetState().alphaValue);
    }
    // The capabilities are global, so the real value goes back for the tests that follow.
    caps.gles20.isPowerVROrAdreno = saved;
}

TEST_F(GLES20State, ColourMaskQuirkWritesAllChannelsWhenTheFramebufferIsMultisampled)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles20.buggyColorMaskBlendMSAA = true;
    BlendStateDesc desc;
    desc.srcBlend = kBlendSrcAlpha;
    desc.dstBlend = kBlendOneMinusSrcAlpha;
    desc.renderTargetWriteMask = kColorWriteR;
    const DeviceBlendState* partial = Device().CreateBlendState(desc);
    for (bool multisampled : {false, true})
    {
        // The query stands in for the framebuffer's sample count, so no multisampled target is
        // needed. Answering false keeps the red-only mask, and answering true widens it to all
        // channels.
        SetGLES20MultisampleQuery(multisampled ? [](uint32_t) { return true; } : [](uint32_t) { return false; });
        Device().InvalidateState();
        Device().SetBlendState(partial, 0.0f);
        EXPECT_EQ(multisampled ? kColorWriteAll : kColorWriteR, Device().GetState().colorWriteMask);
    }
    SetGLES20MultisampleQuery(nullptr);
    caps.gles20.buggyColorMaskBlendMSAA = false;
}

TEST_F(GLES20State, RasterStateCullsAndOffsetsAndTheFrontFaceFollowsBothFlags)
{
    RasterStateDesc desc;
    desc.cullMode = kCullBack;
    desc.depthBias = 2;
    desc.slopeScaledDepthBias = 1.5f;
    const DeviceRasterState* state = Device().CreateRasterState(desc);
    GLES20CallLog log;
    Device().SetRasterState(state);
    // The exact order counts here: the cull face and the offset are each set before the switch
    // that makes them take effect.
    EXPECT_EQ("glCullFace glEnable glPolygonOffset glEnable", log.Describe());
    log.Reset();
    Device().SetRasterState(state);
    EXPECT_EQ(0, log.Total()) << "values unchanged";
    GLint cullFace = 0;
    GLES2.GetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    EXPECT_EQ(GL_BACK, cullFace);

    // The back face is culled with clockwise fronts: a clockwise quad draws, the other does not.
    Device().SetDepthState(Depth(kFuncAlways, false));
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    m_Target->DrawQuad(0, 1, 0, 0, 1, false);
    EXPECT_TRUE(Near({0, 0, 0, 255}, m_Target->Read()));
    m_Target->DrawQuad(0, 1, 0, 0, 1, true);
    EXPECT_TRUE(Near({255, 0, 0, 255}, m_Target->Read()));

    struct Row
    {
        bool mirrored, user;
        GLint face;
    };
    // The front face is counterclockwise when exactly one of the two flags is set. With both set
    // they cancel out and clockwise, the default, returns.
    for (const Row& row : {Row{true, false, GL_CCW}, Row{true, true, GL_CW}, Row{false, true, GL_CCW},
                           Row{false, false, GL_CW}})
    {
        Device().SetNormalizationBackface(kNormalizationDisabled, row.mirrored);
        Device().SetUserBackfaceMode(row.user);
        GLint face = 0;
        GLES2.GetIntegerv(GL_FRONT_FACE, &face);
        EXPECT_EQ(row.face, face) << row.mirrored << " " << row.user;
    }
    // Turns culling and offset off again, as later tests on this device draw quads of either
    // winding.
    desc.cullMode = kCullOff;
    desc.depthBias = 0;
    desc.slopeScaledDepthBias = 0;
    Device().SetRasterState(Device().CreateRasterState(desc));
}

TEST_F(GLES20State, TexturesBindOncePerUnitUntilInvalidated)
{
    GLuint textures[2] = {0, 0};
    GLES2.GenTextures(2, textures);
    GLES20CallLog log;
    Device().SetTexture(1, static_cast<int32_t>(textures[0]), kTexDim2D);
    // glBindTexture acts on the active unit, so the unit has to be selected first.
    EXPECT_EQ("glActiveTexture glBindTexture", log.Describe());
    log.Reset();
    Device().SetTexture(1, static_cast<int32_t>(textures[0]), kTexDim2D);
    EXPECT_EQ(0, log.Total()) << log.Describe();
    // The count is the highest unit in use plus one, so unit 1 alone gives 2.
    EXPECT_EQ(2, Device().GetState().textureCount);
    // Unit 1 is still active, so only the bind is sent. The cube map needs its own texture name,
    // because GL ties a name to the target it is first bound to.
    Device().SetTexture(1, static_cast<int32_t>(textures[1]), kTexDimCUBE);
    EXPECT_EQ("glBindTexture", log.Describe());
    Device().InvalidateState();
    log.Reset();
    Device().SetTexture(1, static_cast<int32_t>(textures[1]), kTexDimCUBE);
    EXPECT_EQ(1, log.Count(kGLES20FnBindTexture)) << log.Describe();
    GLint bound = 0;
    // The query answers for the active unit, which is still 1.
    GLES2.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(static_cast<GLint>(textures[1]), bound);

    // Units beyond the eight are refused with one error and touch nothing.
    Reports reports;
    log.Reset();
    // Valid units are 0 to 7. The three calls try 8, 9 and -1, on both sides of that range, and
    // each one reports one error.
    Device().SetTexture(8, static_cast<int32_t>(textures[0]), kTexDim2D);
    Device().SetTextureBias(9, 1.0f);
    Device().SetTextureTransform(-1, kTexDim2D, kTexGenObject, true, nullptr);
    EXPECT_EQ(0, log.Total());
    ASSERT_EQ(3u, Reports::List().size());
    EXPECT_EQ("SetTexture: texture unit 8 is outside the device's 8 units; ignored", Reports::List()[0]);
    EXPECT_FALSE(Device().IsPositionRequiredForTexGen(8));

    // Leaves unit 0 active for whatever makes direct GL calls next. The device's own record is
    // dropped by the next SetUp.
    GLES2.ActiveTexture(GL_TEXTURE0);
    GLES2.DeleteTextures(2, textures);
}

TEST_F(GLES20State, TextureParamsChooseFiltersAndWrap)
{
    GLuint texture = 0;
    GLES2.GenTextures(1, &texture);
    struct Row
    {
        int filter;
        bool mipmaps;
        int wrap;
        GLint mag, min, wrapMode;
    };
    // Only the minifying filter can use mipmaps in GL, so mag is plain nearest or linear. Bilinear
    // picks the nearest mip level and trilinear blends two, and without mipmaps trilinear falls
    // back to plain linear.
    const Row rows[] = {
        {kTexFilterNearest, false, kTexWrapRepeat, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {kTexFilterBilinear, true, kTexWrapClamp, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE},
        {kTexFilterTrilinear, true, kTexWrapRepeat, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT},
        {kTexFilterTrilinear, false, kTexWrapClamp, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {kTexFilterNearest, true, kTexWrapRepeat, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_REPEAT},
    };
    for (const Row& row : rows)
    {
        // One texture goes through all the rows, so each row has to overwrite the filters and wrap
        // modes of the row before.
        Device().SetTextureParams(static_cast<int32_t>(texture), kTexDim2D, row.filter, row.wrap, 4, row.mipmaps, 0);
        GLint mag = 0, min = 0, s = 0, t = 0;
        // mag briefly holds the bound texture's name here, and the loop below replaces it with the
        // filter. The binding matters because glGetTexParameteriv reads from the bound texture.
        GLES2.GetIntegerv(GL_TEXTURE_BINDING_2D, &mag);
        EXPECT_EQ(static_cast<GLint>(texture), mag) << "bound on unit 0";
        for (auto [parameter, out] : {std::pair{GL_TEXTURE_MAG_FILTER, &mag}, std::pair{GL_TEXTURE_MIN_FILTER, &min},
                                      std::pair{GL_TEXTURE_WRAP_S, &s}, std::pair{GL_TEXTURE_WRAP_T, &t}})
            GLES2.GetTexParameteriv(GL_TEXTURE_2D, parameter, out);
        EXPECT_EQ(row.mag, mag) << row.filter << " " << row.mipmaps;
        EXPECT_EQ(row.min, min) << row.filter << " " << row.mipmaps;
        EXPECT_EQ(row.wrapMode, s);
        EXPECT_EQ(row.wrapMode, t);
    }
    GLES2.DeleteTextures(1, &texture);
}

TEST_F(GLES20State, ScissorAndViewport)
{
    GLES20CallLog log;
    Device().SetScissorRect(1, 2, 3, 4);
    Device().SetScissorRect(5, 6, 7, 8);
    // The first rectangle switches the test on, and the second only sends its new values.
    EXPECT_EQ("glEnable glScissor glScissor", log.Describe());
    int32_t rect[4];
    Device().GetScissorRect(rect);
    EXPECT_EQ(5, rect[0]);
    EXPECT_EQ(8, rect[3]);
    EXPECT_TRUE(Device().IsScissorEnabled());
    log.Reset();
    Device().DisableScissor();
    Device().DisableScissor();
    // The second DisableScissor finds the test already off and sends nothing.
    EXPECT_EQ("glDisable", log.Describe());
    EXPECT_FALSE(Device().IsScissorEnabled());
    // A test left on behind the device's back is switched off once its state is forgotten.
    GLES2.Enable(GL_SCISSOR_TEST);
    Device().InvalidateState();
    log.Reset();
    Device().DisableScissor();
    EXPECT_EQ("glDisable", log.Describe());
    GLint scissorTest = 1;
    GLES2.GetIntegerv(GL_SCISSOR_TEST, &scissorTest);
    EXPECT_EQ(0, scissorTest);
    log.Reset();
    // The same rectangle twice gives two calls, so the viewport can be set without regard to what
    // was sent before.
    Device().SetViewport(0, 0, kSize, kSize);
    Device().SetViewport(0, 0, kSize, kSize);
    EXPECT_EQ(2, log.Count(kGLES20FnViewport)) << "the viewport is always sent";
}
}
