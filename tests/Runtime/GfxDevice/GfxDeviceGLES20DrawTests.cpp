// Drawing through the OpenGL ES 2.0 device on a real context: draw preparation (program choice,
// built-in values and matrices, parameter buffers), mesh buffers, dynamic chunks and immediate
// mode, with pixels of a 64 x 64 target read back with glReadPixels and GL calls counted through
// the function table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/TextureStage.h"
#include "External/shaderlang/Library/properties.h"
#include "GLES20Context.h"
#include "Runtime/GfxDevice/GfxProgramParameterBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ConsoleCapture.h"
#include "support/GLES20PixelTarget.h"
#include "support/GLTestSupport.h"

namespace
{
using GLES20PixelTest::Near;
using GLES20PixelTest::Pixel;
using GLES20PixelTest::Read;
using Target = GLES20PixelTest::PixelTarget;
// Edge length in pixels of the square target. The tests read with the origin at the bottom left,
// so clip-space x = -1..0 covers columns 0..31 and a read at kSize / 4 lies in the left half, 3 *
// kSize / 4 in the right half.
constexpr int kSize = GLES20PixelTest::kTargetSize;


// Builds what the tests below call a direct assignment: each listed channel goes to its own
// natural target. This is the kind of assignment that a mesh buffer may keep in a vertex array
// object. Binding a channel to another target, as the tests do with their `swapped` bindings,
// rules that out.
ChannelBindings Direct(std::initializer_list<int> channels)
{
    ChannelBindings bindings;
    for (int channel : channels)
        bindings.Bind(channel, ChannelBindings::NaturalTarget(channel));
    return bindings;
}

// A quad over [x0, x1] x [y0, y1] in clip space at depth z, as four vertices and six indices,
// with texture coordinates 0..1 and a colour per vertex.
struct QuadMesh
{
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<uint8_t> colors;
    // Vertices are laid out bottom left, bottom right, top left, top right, so these two triangles
    // share the edge 1-2 and wind the same way. Six 16-bit indices make 12 bytes, the figure that
    // the range and size tests count with.
    std::vector<uint16_t> indices{0, 1, 2, 2, 1, 3};

    QuadMesh(float x0, float y0, float x1, float y1, float z = 0.0f, Pixel color = {255, 255, 255, 255})
    {
        // The order of the corners must stay in step with `indices` and `uvs`: vertex 3 is (x1,
        // y1) with coordinates (1, 1). Three floats per vertex give the 12-byte position that the
        // size tests rely on.
        positions = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z};
        uvs = {0, 0, 1, 0, 0, 1, 1, 1};
        for (int i = 0; i < 4; ++i)
            colors.insert(colors.end(), {static_cast<uint8_t>(color.r), static_cast<uint8_t>(color.g),
                                         static_cast<uint8_t>(color.b), static_cast<uint8_t>(color.a)});
    }
    // Describes the mesh without copying it: the channel pointers lead into this object's vectors,
    // so the mesh must outlive the upload and its vectors must not be resized in between. Without
    // the flags just the positions are described, which also changes the vertex size that the
    // buffer sees.
    VertexBufferData Data(bool withUV = false, bool withColor = false)
    {
        VertexBufferData data;
        data.channels[kShaderChannelVertex] = positions.data();
        if (withUV)
            data.channels[kShaderChannelTexCoord0] = uvs.data();
        if (withColor)
            data.channels[kShaderChannelColor] = colors.data();
        data.vertexCount = 4;
        return data;
    }
    // Points into `indices` in the same way as Data(), and takes the count from the vector, so a
    // test may replace the index list before uploading, as the one with the degenerate mesh does.
    IndexBufferData Indices()
    {
        IndexBufferData data;
        data.indices = indices.data();
        data.count = static_cast<int32_t>(indices.size());
        return data;
    }
};

// Draws a quad over the whole target showing unit 0's texture as it is (colour and alpha).
void DrawTextured(GfxDeviceGLES20& device, int32_t texture, int32_t dimension = kTexDim2D)
{
    // A default stage with no property sheet shows the texture unchanged. With no sheet to supply
    // a texture, the caller's texture is bound to unit 0 by hand after the combiners are set.
    ShaderLang::TextureStage stage;
    TextureCombinersHandle* combiners = device.CreateTextureCombiners(1, &stage, nullptr, false, false);
    device.SetTextureCombiners(combiners, nullptr);
    device.SetTexture(0, texture, dimension);
    QuadMesh quad(-1, -1, 1, 1);
    VBO* vbo = device.CreateVBO();
    // Data(true) adds the texture coordinates that the channel list in the draw below binds. The
    // two have to agree, or the stage would have no coordinates of this mesh to sample with.
    vbo->UpdateVertexData(quad.Data(true));
    vbo->UpdateIndexData(quad.Indices());
    vbo->DrawVBO(Direct({kShaderChannelVertex, kShaderChannelTexCoord0}), 0, 6, false, 2, 0, 4, 0);
    device.DeleteVBO(vbo);
    device.DeleteTextureCombiners(combiners);
}

// Runs the tests on one device made for the whole suite and gives each test a fresh pixel target
// that plays the screen. Because the device keeps its state from test to test, SetUp puts every
// state that the pixel checks depend on into a known position, and TearDown fails a test that
// leaves a GL error behind.
class GLES20Draw : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without a context no device is made and `s_Device` stays null. SetUp and TearDown both
        // allow for that.
        if (!GLES20Test::IsOpen())
            return;
        ConsoleCapture quiet;
        s_Device = CreateGLES20Device();
        SetGfxDevice(s_Device);
    }
    static void TearDownTestSuite()
    {
        // The global device pointer is cleared before the object goes, so nothing can reach a
        // deleted device through it.
        SetGfxDevice(nullptr);
        delete s_Device;
        s_Device = nullptr;
    }
    void SetUp() override
    {
        // Has to come before the assertion on `s_Device`: the device is null when there is no
        // context, and that case belongs to this check and not to a failed assertion.
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        ASSERT_NE(nullptr, s_Device);
        SetGfxDevice(s_Device);
        m_Target = std::make_unique<Target>();
        ASSERT_TRUE(m_Target->IsComplete());
        // The test's framebuffer stands for the screen.
        SetGLES20MainFramebuffer(static_cast<int32_t>(m_Target->Framebuffer()));
        // Forgets the cached state before the settings below are made. Otherwise a setting equal
        // to the one cached from the previous test could be left out as unchanged, though GL's
        // real state may have moved on in the meantime.
        Device().InvalidateState();
        Device().DisableFog();
        Device().SetFFLighting(false, false, 0);
        Device().SetViewport(0, 0, kSize, kSize);
        // Depth testing passes everything and writes nothing, so quads at any depth land on the
        // target in the order in which they are drawn.
        Device().SetDepthState(Depth(kFuncAlways, false));
        // One and zero as factors replace the target's pixel, alpha included. A read therefore
        // gives the drawn colour itself, and drawing a transparent black quad overwrites what was
        // there.
        Device().SetBlendState(Blend(kBlendOne, kBlendZero), 0.0f);
        RasterStateDesc raster;
        // With culling off, the corner order of a mesh cannot make it disappear. The tests use
        // both strip-like and round-the-edge orders.
        raster.cullMode = kCullOff;
        Device().SetRasterState(Device().CreateRasterState(raster));
        Device().SetNormalizationBackface(kNormalizationDisabled, false);
        // No texture stages: the generated program draws the constant or vertex colour.
        Device().SetTextureCombiners(nullptr, nullptr);
        // Undrawn pixels read as (0, 0, 0, 0). The zero alpha sets them apart from pixels on which
        // something drew opaque black.
        Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so both the context and the device are
        // checked before GL is touched.
        if (GLES20Test::IsOpen() && s_Device != nullptr)
        {
            // Turns off the attribute arrays that the last draw left enabled, so the next test
            // does not begin with arrays pointing at buffers or client memory that are gone.
            DisableAllAttributesGLES20();
            // Any GL error raised during the test and not fetched by it surfaces here. A test that
            // provokes an error on purpose has to fetch it itself, as the one with the failed link
            // does.
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        }
        m_Target.reset();
    }

    GfxDeviceGLES20& Device() { return *s_Device; }
    // Uses the same factors for colour and alpha and leaves the alpha test off unless a function
    // is given. The reference value is not part of this description: it is the second argument of
    // SetBlendState.
    const DeviceBlendState* Blend(int src, int dst, int alphaTest = kFuncDisabled)
    {
        BlendStateDesc desc;
        desc.srcBlend = desc.srcBlendAlpha = src;
        desc.dstBlend = desc.dstBlendAlpha = dst;
        desc.alphaTest = alphaTest;
        return Device().CreateBlendState(desc);
    }
    const DeviceDepthState* Depth(int func, bool write)
    {
        DepthStateDesc desc;
        desc.depthFunc = func;
        desc.depthWrite = write ? 1 : 0;
        return Device().CreateDepthState(desc);
    }
    void SetColor(float r, float g, float b, float a)
    {
        const float color[4] = {r, g, b, a};
        Device().SetColor(color);
    }
    // Wraps the two stages into one text, each inside its own #ifdef block, and builds a
    // sub-program from it. Both strings must end with a line break, because #endif is appended
    // directly and has to start a line. The errors object is local, so a caller learns of a failed
    // build from the program itself, for example through IsSupported().
    std::unique_ptr<ShaderLang::SubProgram> Program(const std::string& vertex, const std::string& fragment)
    {
        ShaderErrors errors;
        const std::string text =
            "!!GLES\n#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n";
        return std::make_unique<ShaderLang::SubProgram>(text.c_str(), errors);
    }
    // Draws a mesh through a device VBO with a direct assignment of the given channels.
    void DrawMesh(QuadMesh& mesh, std::initializer_list<int> channels, bool withUV = false, bool withColor = false)
    {
        // Makes a buffer for this one draw and deletes it afterwards. `withUV` and `withColor`
        // decide what is uploaded, `channels` what is bound; neither follows from the other, so a
        // caller that wants vertex colours has to pass both.
        VBO* vbo = Device().CreateVBO();
        vbo->UpdateVertexData(mesh.Data(withUV, withColor));
        vbo->UpdateIndexData(mesh.Indices());
        // The arguments after the channels are the first index byte (0), the index count (6), no
        // strip, and 2 triangles; the 4 is the number of vertices.
        vbo->DrawVBO(Direct(channels), 0, 6, false, 2, 0, 4, 0);
        Device().DeleteVBO(vbo);
    }

    static GfxDeviceGLES20* s_Device;
    std::unique_ptr<Target> m_Target;
};
GfxDeviceGLES20* GLES20Draw::s_Device = nullptr;

// --- Draw preparation ----------------------------------------------------------------------

TEST_F(GLES20Draw, FixedFunctionDrawsTheConstantColourOrTheVertexColours)
{
    QuadMesh plain(-1, -1, 1, 1);
    // The components come back as 0.2 x 255 = 51, 0.4 x 255 = 102 and 0.6 x 255 = 153.
    SetColor(0.2f, 0.4f, 0.6f, 1.0f);
    DrawMesh(plain, {kShaderChannelVertex});
    EXPECT_TRUE(Near({51, 102, 153, 255}, Read()));

    // Vertex colours bound to the colour target take the place of the constant colour.
    QuadMesh colored(-1, -1, 1, 1, 0.0f, {10, 200, 30, 255});
    // The constant colour is still (51, 102, 153) from above, so reading (10, 200, 30) shows that
    // the vertex colours replaced it and were not multiplied with it.
    DrawMesh(colored, {kShaderChannelVertex, kShaderChannelColor}, false, true);
    EXPECT_TRUE(Near({10, 200, 30, 255}, Read()));
}

TEST_F(GLES20Draw, TexturedQuadFromA2x2TextureWithPointFiltering)
{
    // Four RGBA texels, bottom row first: red and green, then blue and a white with alpha 128.
    // Four different texels make a flipped or swapped axis visible.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    GLuint name = 0;
    GLES2.GenTextures(1, &name);
    const int32_t texture = static_cast<int32_t>(name);
    // Binding through the device, not with a raw GL call, keeps its record of the bound texture
    // true while the upload below goes directly to GL.
    Device().SetTexture(0, texture, kTexDim2D);
    GLES2.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Nearest filtering without mip levels is needed here: GL's default minifying filter reads mip
    // levels, and a texture with level 0 alone would be incomplete under it.
    Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);

    // One stage that takes the texture as it is; its texture is bound by hand (no property sheet).
    ShaderLang::TextureStage stage;
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, &stage, nullptr, false, false);
    ASSERT_NE(nullptr, combiners);
    Device().SetTextureCombiners(combiners, nullptr);
    Device().SetTexture(0, texture, kTexDim2D);
    QuadMesh quad(-1, -1, 1, 1);
    DrawMesh(quad, {kShaderChannelVertex, kShaderChannelTexCoord0}, true);
    // Column 8 samples at 8.5 / 64 = 0.13, inside the first texel, and column 56 at 56.5 / 64 =
    // 0.88, inside the second. All four reads stay well away from the texel borders at 0.5.
    EXPECT_TRUE(Near({255, 0, 0, 255}, Read(8, 8)));
    EXPECT_TRUE(Near({0, 255, 0, 255}, Read(56, 8)));
    EXPECT_TRUE(Near({0, 0, 255, 255}, Read(8, 56)));
    EXPECT_TRUE(Near({255, 255, 255, 128}, Read(56, 56)));
    Device().DeleteTextureCombiners(combiners);
    // The delete call takes the handle by reference and sets it to null, so the variable cannot be
    // used again by mistake.
    EXPECT_EQ(nullptr, combiners);
    GLES2.DeleteTextures(1, &name);
}

TEST_F(GLES20Draw, CombinersNeedATextureCoordinateAttributePerStage)
{
    // Stages read attributes from location 3 on: 13 stages fit 16 attributes, 13 + 3 does not.
    std::vector<ShaderLang::TextureStage> stages(13);
    const int32_t attributes = GetGraphicsCaps().gles20.maxAttributes;
    ASSERT_EQ(16, attributes);
    // 3 + 13 reaches the limit of 16 and is refused with a null handle, while 3 + 12 = 15 below is
    // accepted. Both sides of the border are tested, so a change to the comparison shows up.
    EXPECT_EQ(nullptr, Device().CreateTextureCombiners(13, stages.data(), nullptr, false, false));
    TextureCombinersHandle* fits = Device().CreateTextureCombiners(12, stages.data(), nullptr, false, false);
    EXPECT_NE(nullptr, fits);
    Device().DeleteTextureCombiners(fits);
}

TEST_F(GLES20Draw, AlphaTestGreaterHalfAndNeverDiscardEverything)
{
    // Left half alpha 0.4, right half 0.6, both green; the target was cleared to black.
    QuadMesh left(-1, -1, 0, 1, 0.0f, {0, 255, 0, 102});
    QuadMesh right(0, -1, 1, 1, 0.0f, {0, 255, 0, 153});
    // The reference is 0.5: alpha 102 / 255 = 0.4 fails "greater" and is discarded, 153 / 255 =
    // 0.6 passes. The left half therefore keeps the clear value and the right half receives the
    // quad with its own alpha.
    Device().SetBlendState(Blend(kBlendOne, kBlendZero, kFuncGreater), 0.5f);
    DrawMesh(left, {kShaderChannelVertex, kShaderChannelColor}, false, true);
    DrawMesh(right, {kShaderChannelVertex, kShaderChannelColor}, false, true);
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(16, 32)));
    EXPECT_TRUE(Near({0, 255, 0, 153}, Read(48, 32)));

    // "Never" passes nothing (it is not the same as no test at all).
    Device().SetBlendState(Blend(kBlendOne, kBlendZero, kFuncNever), 0.5f);
    // An opaque red quad over both halves. If "never" were handled as a disabled test, both reads
    // below would turn red; instead they still show the result of the previous two draws.
    QuadMesh red(-1, -1, 1, 1, 0.0f, {255, 0, 0, 255});
    DrawMesh(red, {kShaderChannelVertex, kShaderChannelColor}, false, true);
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(16, 32)));
    EXPECT_TRUE(Near({0, 255, 0, 153}, Read(48, 32)));
}

TEST_F(GLES20Draw, LinearFogFromTenToOneHundredTen)
{
    // A quad 60 units in front of the eye, orthographic: fog factor (110 - 60) / 100 = 0.5.
    Matrix4x4f projection;
    // The eye looks along negative z, so the quad's z = -60 is a distance of 60 and lies between
    // the planes at 0.1 and 200. A quad outside them would be clipped and leave nothing to read.
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 200.0f);
    Device().SetProjectionMatrix(projection);
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 10.0f;
    fog.end = 110.0f;
    fog.density = 0.5f;
    fog.color[0] = 1.0f;
    fog.color[1] = fog.color[2] = 0.0f;
    fog.color[3] = 1.0f;
    Device().EnableFog(fog);
    SetColor(0.0f, 0.0f, 1.0f, 1.0f);
    QuadMesh quad(-1, -1, 1, 1, -60.0f);
    DrawMesh(quad, {kShaderChannelVertex});
    // Half of the blue quad and half of the red fog give 0.5 x 255 = 127.5 in both channels, read
    // as 128 within Near's tolerance.
    EXPECT_TRUE(Near({128, 0, 128, 255}, Read()));

    const Vector4f params = Device().GetBuiltinParamValues().GetVectorParam(kShaderVecFogParams);
    // The vector carries the values for every fog mode at once: x is density / sqrt(ln 2), y is
    // density / ln 2, z is -1 / (end - start) = -1 / 100 and w is end / (end - start) = 110 / 100.
    // The linear factor is then 60 x -0.01 + 1.1 = 0.5.
    EXPECT_FLOAT_EQ(0.5f * 1.2011224f, params.x);
    EXPECT_FLOAT_EQ(0.5f * 1.442695f, params.y);
    EXPECT_FLOAT_EQ(-0.01f, params.z);
    EXPECT_FLOAT_EQ(1.1f, params.w);

    // With fog off the built-ins keep the values of the last fogged draw; the quad is unfogged.
    Device().DisableFog();
    DrawMesh(quad, {kShaderChannelVertex});
    EXPECT_TRUE(Near({0, 0, 255, 255}, Read()));
    EXPECT_FLOAT_EQ(-0.01f, Device().GetBuiltinParamValues().GetVectorParam(kShaderVecFogParams).z);
}

TEST_F(GLES20Draw, BuiltinMatricesOfTexGenAndUniformScale)
{
    // The vertex stage uses both matrices in gl_PointSize, which has no effect on triangles. That
    // use is what keeps them in the linked program: a uniform that contributes to no output may be
    // dropped, and its location would then be -1.
    auto sub = Program("attribute vec4 _glesVertex;\n"
                       "uniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_texture0;\n"
                       "uniform mat4 _World2Object;\n"
                       "void main() { gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                       "  gl_PointSize = (glstate_matrix_texture0 * _glesVertex).x + (_World2Object * _glesVertex).y; }\n",
                       "void main() { gl_FragColor = vec4(1.0); }\n");
    auto* program = static_cast<GlslGpuProgramGLES20*>(sub->GetGpuProgram());
    ASSERT_NE(nullptr, program);
    const GLuint name = program->GetGLProgram(0);
    ASSERT_NE(0u, name);

    // World: scale 2, then translation (1, 2, 3); view: translation (0, 0, -5).
    Matrix4x4f world;
    // Row and column indexing puts the translation into the fourth column, after the scale has
    // filled the upper left 3 x 3 part.
    world.SetScale(Vector3f(2, 2, 2));
    world.Get(0, 3) = 1;
    world.Get(1, 3) = 2;
    world.Get(2, 3) = 3;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    Device().SetViewMatrix(view.GetPtr());
    Device().SetWorldMatrix(world.GetPtr());
    Device().SetNormalizationBackface(kNormalizationScale, false);
    // The w component is the inverse of the uniform scale: 2 x 0.5 = 1. It is set by hand here
    // because the test sets just the matrices, and the expected inverse below depends on it.
    Device().GetBuiltinParamValues().SetVectorParam(kShaderVecScale, Vector4f(1, 1, 1, 0.5f));
    // Eye-linear generation on unit 0 with an identity texture matrix.
    Device().SetTexture(0, 0, kTexDim2D);
    Device().SetTextureTransform(0, kTexDim2D, kTexGenEyeLinear, true, nullptr);
    // One sub-program holds both stages, so it is passed for the vertex as well as the fragment
    // side. The null third argument means that no property sheet supplies values.
    Device().SetShaders(sub.get(), sub.get(), nullptr);
    ASSERT_TRUE(Device().IsShaderActive(0));

    QuadMesh quad(-1, -1, 1, 1);
    DrawMesh(quad, {kShaderChannelVertex});

    float texture[16], inverse[16];
    const GLint textureLocation = GLES2.GetUniformLocation(name, "glstate_matrix_texture0");
    const GLint inverseLocation = GLES2.GetUniformLocation(name, "_World2Object");
    ASSERT_NE(-1, textureLocation);
    ASSERT_NE(-1, inverseLocation);
    // The values are read back from the GL program itself, so the check covers what was really
    // sent and not just what the device computed.
    GLES2.GetUniformfv(name, textureLocation, texture);
    GLES2.GetUniformfv(name, inverseLocation, inverse);
    // Eye-linear generation with an identity matrix leaves the model-view matrix as the texture
    // matrix: scale 2 with translation (1, 2, 3 - 5) = (1, 2, -2).
    const Matrix4x4f& modelView = Device().GetModelViewMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(modelView[i], texture[i]) << "texture matrix element " << i;
    // The world's rotation-scale part halved is the identity: the inverse only undoes (1, 2, 3).
    Matrix4x4f expected;
    // With the scale taken out, what remains of the world matrix is the translation (1, 2, 3), so
    // its inverse is an identity with (-1, -2, -3) and not the halved translation that inverting
    // the unscaled matrix would give.
    expected.SetTranslate(Vector3f(-1, -2, -3));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], inverse[i], 1e-6f) << "_World2Object element " << i;
    // Takes the device off the program before `sub` goes out of scope and deletes it. The check
    // below confirms that unit stage 0 no longer has a shader.
    Device().SetTextureCombiners(nullptr, nullptr);
    EXPECT_FALSE(Device().IsShaderActive(0));
}

TEST_F(GLES20Draw, ParameterBufferServesOneDrawAndSkipsNamesTheProgramLacks)
{
    auto sub = Program("attribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\n"
                       "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n",
                       "uniform vec4 _Tint;\nvoid main() { gl_FragColor = _Tint; }\n");
    ASSERT_NE(nullptr, sub->GetGpuProgram());
    // No property sheet is given, so `_Tint` has no value apart from the one in the parameter
    // buffer. That makes the second draw's result plain to see.
    Device().SetShaders(sub.get(), sub.get(), nullptr);
    GfxProgramParameterBuffer buffer;
    // The unknown name is put in first on purpose: skipping its record must still leave the reader
    // at the start of the next one, or `_Tint` would receive wrong data.
    buffer.AddVector(FastPropertyName::Init("_NotInTheProgram"), Vector4f(1, 1, 1, 1));
    buffer.AddVector(FastPropertyName::Init("_Tint"), Vector4f(0.0f, 0.6f, 0.2f, 1.0f));
    Device().SetProgramParameterBuffers(&buffer);
    QuadMesh quad(-1, -1, 1, 1);
    DrawMesh(quad, {kShaderChannelVertex});
    // 0.6 x 255 = 153 and 0.2 x 255 = 51.
    EXPECT_TRUE(Near({0, 153, 51, 255}, Read()));
    // The draw uses the records up, so a caller has to hand over its buffer again before each draw
    // that needs it.
    EXPECT_TRUE(Device().GetParameterBuffer().records.empty());

    // The next draw takes the property's own value again (none set: zero).
    DrawMesh(quad, {kShaderChannelVertex});
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read()));
}

TEST_F(GLES20Draw, AProgramWithoutAGLProgramIsNotDrawn)
{
    std::unique_ptr<ShaderLang::SubProgram> sub;
    {
        ConsoleCapture quiet;
        // The stages disagree on the varying's type: the link fails.
        sub = Program("attribute vec4 _glesVertex;\nvarying vec4 v;\n"
                      "void main() { v = _glesVertex; gl_Position = _glesVertex; }\n",
                      "varying vec3 v;\nvoid main() { gl_FragColor = vec4(v, 1.0); }\n");
        // What the failed build left in the error state is the program's business, not the draw's.
        GLES2.GetError();
    }
    auto* program = static_cast<GlslGpuProgramGLES20*>(sub->GetGpuProgram());
    // The program object exists even though its link failed, so the draw cannot rely on a null
    // pointer; it has to notice that there is no GL program behind the object.
    ASSERT_NE(nullptr, program);
    ASSERT_FALSE(program->IsSupported());
    Device().SetShaders(sub.get(), sub.get(), nullptr);
    // Started after the failed build, so the count covers the draw alone.
    GLES20CallLog log;
    QuadMesh quad(-1, -1, 1, 1);
    DrawMesh(quad, {kShaderChannelVertex});
    EXPECT_EQ(0, log.Count(kGLES20FnDrawElements));
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read()));
}

// --- Mesh buffers ------------------------------------------------------------------------------

TEST_F(GLES20Draw, TwoDrawsOfOneBufferShareOneVertexArrayObject)
{
    // Vertex array objects are an extension in OpenGL ES 2.0. The counts below hold just where the
    // device has found it.
    ASSERT_TRUE(GetGraphicsCaps().gles20.hasVertexArrayObject);
    QuadMesh quad(-1, -1, 1, 1);
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(quad.Data());
    vbo->UpdateIndexData(quad.Indices());
    SetColor(1, 1, 0, 1);
    const ChannelBindings channels = Direct({kShaderChannelVertex});
    // The log starts after the uploads and before the first draw. That draw makes the object and
    // points the attribute, and the second one needs neither: one generated object, one pointer
    // call, two draws.
    GLES20CallLog log;
    vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    EXPECT_EQ(1, log.Count(kGLES20FnGenVertexArraysOES));
    EXPECT_EQ(1, log.Count(kGLES20FnVertexAttribPointer)) << log.Describe();
    EXPECT_EQ(2, log.Count(kGLES20FnDrawElements));
    EXPECT_EQ(1u, static_cast<GLES2VBO*>(vbo)->GetVertexArrayObjectCount());
    EXPECT_TRUE(Near({255, 255, 0, 255}, Read()));
    // An assignment that is not direct never goes into a vertex array object.
    ChannelBindings swapped;
    // One channel feeds two targets here, its own and texture coordinate 1, so the assignment is
    // not the natural one. The draw still happens, but the number of generated objects stays at 1.
    swapped.Bind(kShaderChannelVertex, kVertexCompVertex);
    swapped.Bind(kShaderChannelVertex, kVertexCompTexCoord0 + 1);
    vbo->DrawVBO(swapped, 0, 6, false, 2, 0, 4, 0);
    EXPECT_EQ(1, log.Count(kGLES20FnGenVertexArraysOES));
    Device().DeleteVBO(vbo);
}

// A mesh drawn with two direct assignments in turn keeps one object for each; new vertex data
// retires them, and the next draw makes a fresh object that draws the new vertices (the object
// the mesh used last is not bound again after its deletion).
TEST_F(GLES20Draw, AssignmentsInTurnKeepTheirObjectsAndNewVerticesRetireThem)
{
    ASSERT_TRUE(GetGraphicsCaps().gles20.hasVertexArrayObject);
    QuadMesh left(-1, -1, 0, 1);
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(left.Data());
    vbo->UpdateIndexData(left.Indices());
    SetColor(1, 1, 1, 1);
    const ChannelBindings positions = Direct({kShaderChannelVertex});
    const ChannelBindings withUVs = Direct({kShaderChannelVertex, kShaderChannelTexCoord0});
    // Three draws with two assignments: the first and second each make an object, and the third
    // finds the first one again. This gives two generated objects for three draws.
    GLES20CallLog log;
    for (const ChannelBindings* channels : {&positions, &withUVs, &positions})
        vbo->DrawVBO(*channels, 0, 6, false, 2, 0, 4, 0);
    EXPECT_EQ(2, log.Count(kGLES20FnGenVertexArraysOES));
    EXPECT_EQ(2u, static_cast<GLES2VBO*>(vbo)->GetVertexArrayObjectCount());
    EXPECT_EQ(3, log.Count(kGLES20FnDrawElements));

    QuadMesh right(0, -1, 1, 1);
    // The upload retires both objects. The log keeps counting from before, so the next draw raises
    // the total to 3 while the mesh holds just 1.
    vbo->UpdateVertexData(right.Data());
    // Removes the left half drawn earlier. Without this clear, the read at the left could not tell
    // old pixels from a draw that still used the old vertices.
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    vbo->DrawVBO(positions, 0, 6, false, 2, 0, 4, 0);
    EXPECT_EQ(3, log.Count(kGLES20FnGenVertexArraysOES));
    EXPECT_EQ(1u, static_cast<GLES2VBO*>(vbo)->GetVertexArrayObjectCount());
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(kSize / 4, kSize / 2)));
    EXPECT_TRUE(Near({255, 255, 255, 255}, Read(3 * kSize / 4, kSize / 2)));
    Device().DeleteVBO(vbo);
}

// A range of indices past the buffer's own, from its GL index buffer or from the mesh's memory,
// is refused with a report and draws nothing.
TEST_F(GLES20Draw, IndexRangesPastTheBuffersIndicesAreRefused)
{
    QuadMesh quad(-1, -1, 1, 1);
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(quad.Data());
    vbo->UpdateIndexData(quad.Indices());
    SetColor(1, 1, 0, 1);
    const ChannelBindings channels = Direct({kShaderChannelVertex});
    const struct
    {
        uint32_t firstIndexByte;
        uint32_t indexCount;
    } ranges[] = {{6, 6}, {0, 7}, {12, 1}, {0xFFFFFFFEu, 3}};
    for (const auto& range : ranges)
    {
        SCOPED_TRACE(testing::Message() << range.indexCount << " from byte " << range.firstIndexByte);
        GLES20CallLog log;
        // Holds the console text, because the refusal is reported there. A new capture for each
        // range makes sure that each one brings its own report.
        ConsoleCapture capture;
        vbo->DrawVBO(channels, range.firstIndexByte, range.indexCount, false, 2, 0, 4, 0);
        EXPECT_EQ(0, log.Count(kGLES20FnDrawElements));
        EXPECT_NE(std::string::npos, capture.Take().find("run past the mesh's 12 bytes of index data; nothing drawn"));
    }
    GLES20CallLog log;
    // Byte 6 is the fourth index, and 6 + 3 x 2 = 12 ends exactly at the buffer's end, which is
    // allowed. One triangle goes with the three indices.
    vbo->DrawVBO(channels, 6, 6 - 3, false, 1, 0, 4, 0);
    EXPECT_EQ(1, log.Count(kGLES20FnDrawElements)) << "the last triangle is inside";
    Device().DeleteVBO(vbo);
}

TEST_F(GLES20Draw, ABufferWithoutVertexDataDrawsNothing)
{
    VBO* vbo = Device().CreateVBO();
    // A buffer counts as lost from its creation until vertices are uploaded. Both ways of drawing,
    // with its own indices and with the caller's, have to cope with that state.
    EXPECT_TRUE(vbo->IsVertexBufferLost());
    GLES20CallLog log;
    vbo->DrawVBO(Direct({kShaderChannelVertex}), 0, 6, false, 2, 0, 4, 0);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // The caller's indices are valid, so the missing vertices are the one reason left for not
    // drawing.
    vbo->DrawCustomIndexed(Direct({kShaderChannelVertex}), indices, 6, false, 2, 0, 3, 4, 0);
    EXPECT_EQ(0, log.Count(kGLES20FnDrawElements));
    Device().DeleteVBO(vbo);
}

TEST_F(GLES20Draw, VertexUpdatesRespecifyOnlyWhenTheSizeChanges)
{
    QuadMesh quad(-1, -1, 1, 1);
    VBO* vbo = Device().CreateVBO();
    GLES20CallLog log;
    // The first upload creates the storage with glBufferData. The second has the same size and
    // goes into the same storage with glBufferSubData, so no new storage is specified.
    vbo->UpdateVertexData(quad.Data());
    EXPECT_EQ(1, log.Count(kGLES20FnBufferData));
    vbo->UpdateVertexData(quad.Data());
    EXPECT_EQ(1, log.Count(kGLES20FnBufferData));
    EXPECT_EQ(1, log.Count(kGLES20FnBufferSubData));
    // Adding the coordinates raises the vertex from 12 to 20 bytes. The old storage no longer
    // fits, and glBufferData is called a second time.
    vbo->UpdateVertexData(quad.Data(true));
    EXPECT_EQ(2, log.Count(kGLES20FnBufferData));
    // 4 vertices of position and coordinates (20 bytes) after the 32 leading bytes.
    EXPECT_EQ(32 + 80, vbo->GetVertexBufferSize());
    vbo->UpdateIndexData(quad.Indices());
    // The reported size includes the index data: 32 + 80 + 6 x 2 = 124.
    EXPECT_EQ(32 + 80 + 12, vbo->GetVertexBufferSize());
    Device().DeleteVBO(vbo);
}

TEST_F(GLES20Draw, StreamingBuffersCycleThreeBuffersAndOthersRefuseMapping)
{
    QuadMesh quad(-1, -1, 1, 1);
    // Left in the default mode, this buffer refuses to be mapped. The refusal must have no side
    // effects: the buffer is neither mapped nor lost afterwards.
    VBO* still = Device().CreateVBO();
    still->UpdateVertexData(quad.Data());
    VertexBufferLayout layout;
    EXPECT_FALSE(still->MapVertexStream(layout));
    EXPECT_FALSE(still->IsMapped());
    EXPECT_FALSE(still->IsVertexBufferLost());

    VBO* vbo = Device().CreateVBO();
    // The mode is set before the first upload, so the buffer is a streaming one by the time its
    // data arrives.
    vbo->SetVertexStreamMode(kStreamModeWritePersist);
    vbo->UpdateVertexData(quad.Data());
    vbo->UpdateIndexData(quad.Indices());
    auto* gles = static_cast<GLES2VBO*>(vbo);
    // Collects the GL name in use before the first mapping and after each of the three, so that
    // names[i] belongs to mapping i.
    std::vector<GLuint> names{gles->GetCurrentBufferName()};
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE(vbo->MapVertexStream(layout));
        // Move the quad into the right half, written through the mapping.
        float* positions = reinterpret_cast<float*>(layout.channels[kShaderChannelVertex]);
        ASSERT_NE(nullptr, positions);
        // The same corner order as QuadMesh, since the index data uploaded above is still used,
        // with x running from 0 to 1 in place of -1 to 1.
        const float moved[] = {0, -1, 0, 1, -1, 0, 0, 1, 0, 1, 1, 0};
        for (int v = 0; v < 4; ++v)
            std::memcpy(reinterpret_cast<uint8_t*>(positions) + v * layout.stride, moved + v * 3, 12);
        vbo->UnmapVertexStream();
        // Each round of mapping and unmapping moves on to the next of three buffers: the index
        // runs 1, 2, 0, and the third round is back at the name it began with. The contents are
        // written anew each time, because the next buffer does not hold what went into the
        // previous one.
        EXPECT_EQ(i % 3, gles->GetCurrentBufferIndex());
        names.push_back(gles->GetCurrentBufferName());
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    EXPECT_EQ(names[0], names[3]);
    // A vertex array object records the buffer that its attributes point into. With the buffer
    // changing at every mapping, a streaming mesh does without such objects.
    EXPECT_FALSE(gles->UsesVertexArrayObjects());

    SetColor(0, 1, 1, 1);
    vbo->DrawVBO(Direct({kShaderChannelVertex}), 0, 6, false, 2, 0, 4, 0);
    // The vertices first uploaded covered the whole target. An empty left half therefore shows
    // that the draw used the mapped data.
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(16, 32)));
    EXPECT_TRUE(Near({0, 255, 255, 255}, Read(48, 32)));
    EXPECT_EQ(0u, gles->GetVertexArrayObjectCount());
    Device().DeleteVBO(vbo);
    Device().DeleteVBO(still);
}

TEST_F(GLES20Draw, NormalsFeedTheUnitsThatGenerateCoordinatesFromThem)
{
    std::vector<float> positions{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    // The normals are all zero. This test looks at which arrays are bound and not at the picture,
    // so their values do not matter.
    std::vector<float> normals(12, 0.0f);
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = positions.data();
    data.channels[kShaderChannelNormal] = normals.data();
    data.vertexCount = 4;
    std::vector<uint16_t> indices{0, 1, 2, 2, 1, 3};
    IndexBufferData index;
    index.indices = indices.data();
    index.count = 6;
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(data);
    vbo->UpdateIndexData(index);
    Device().SetTexture(1, 0, kTexDim2D);
    // Cube reflection on unit 1 computes its coordinates from the normal, so the device has to
    // feed normals into that unit's coordinate attribute.
    Device().SetTextureTransform(1, kTexDim2D, kTexGenCubeReflect, true, nullptr);
    ASSERT_TRUE(Device().IsNormalRequiredForTexGenAny());
    GLES20CallLog log;
    vbo->DrawVBO(Direct({kShaderChannelVertex, kShaderChannelNormal}), 0, 6, false, 2, 0, 4, 0);
    // Attribute 3 + 1 is pointed at the normals; no vertex array object while generation needs feeds.
    EXPECT_NE(0u, GetEnabledAttributeMaskGLES20() & (1u << (kVertexCompTexCoord0 + 1)));
    EXPECT_EQ(0, log.Count(kGLES20FnGenVertexArraysOES));
    // Three pointers: the position, the normal in its own attribute, and the normal once more for
    // unit 1's coordinates.
    EXPECT_EQ(3, log.Count(kGLES20FnVertexAttribPointer));
    Device().DeleteVBO(vbo);
}

// --- Dynamic chunks ----------------------------------------------------------------------------

TEST_F(GLES20Draw, ChunksReserveWholeKilobytesAndDrawQuadsThroughTheSharedIndices)
{
    // The cast reaches the accessors for the last chunk's size and stride, which the tests need
    // and the general interface is not used for.
    auto& dynamic = static_cast<DynamicGLES2VBO&>(Device().GetDynamicVBO());
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t positionOnly = 1u << kShaderChannelVertex;
    // 0 vertices reserve 8 (8 x 12 = 96 -> 1024 bytes); 100 x 12 = 1200 -> 2048.
    ASSERT_TRUE(dynamic.GetChunk(positionOnly, 0, 0, 0, &vertices, &indices));
    EXPECT_EQ(1024u, dynamic.GetLastChunkVertexBytes());
    // A chunk stays locked from GetChunk until ReleaseChunk. Releasing it with no vertices and no
    // indices gives it back unused, which lets the next GetChunk go ahead.
    dynamic.ReleaseChunk(0, 0);
    ASSERT_TRUE(dynamic.GetChunk(positionOnly, 100, 0, 0, &vertices, &indices));
    EXPECT_EQ(2048u, dynamic.GetLastChunkVertexBytes());
    EXPECT_EQ(12u, dynamic.GetLastChunkStride());
    dynamic.ReleaseChunk(0, 0);

    // Mode 0 with 4 vertices and no indices draws nothing; mode 2 draws the quad.
    const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    SetColor(1, 0, 1, 1);
    GLES20CallLog log;
    // Six indices are reserved, but the release below states that none were written. What is drawn
    // follows the counts given to ReleaseChunk, not the reservation, so mode 0 has nothing to
    // draw.
    ASSERT_TRUE(dynamic.GetChunk(positionOnly, 4, 6, 0, &vertices, &indices));
    std::memcpy(vertices, quad, sizeof(quad));
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(Direct({kShaderChannelVertex}), 2);
    EXPECT_EQ(0, log.Count(kGLES20FnDrawElements));
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read()));

    // Mode 2 needs no indices from the caller, and the returned pointer is null. The draw takes
    // them from a quad index buffer that the chunks share, and its GL name must be non-zero
    // afterwards.
    ASSERT_TRUE(dynamic.GetChunk(positionOnly, 4, 0, 2, &vertices, &indices));
    EXPECT_EQ(nullptr, indices);
    std::memcpy(vertices, quad, sizeof(quad));
    dynamic.ReleaseChunk(4, 0);
    // Resets the counters just before the draw, so that the statistics below describe it alone:
    // one call with two triangles for the quad.
    Device().ResetFrameStats();
    dynamic.DrawChunk(Direct({kShaderChannelVertex}), 2);
    EXPECT_EQ(1, log.Count(kGLES20FnDrawElements));
    EXPECT_NE(0u, dynamic.GetQuadIndexBuffer());
    EXPECT_EQ(1u, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(2u, Device().GetFrameStats().triangles);
    EXPECT_TRUE(Near({255, 0, 255, 255}, Read(4, 4)));
    EXPECT_TRUE(Near({255, 0, 255, 255}, Read(60, 60)));
}

// Chunks drawn from the same memory with the same layout point the attributes once: the second
// and third draw send no pointer. A draw past the chunks (immediate geometry, a buffer of its own)
// points them elsewhere, and the chunk after it sends its pointer again and draws its own quad.
TEST_F(GLES20Draw, ChunksFromTheSameMemoryPointTheAttributesOnce)
{
    auto& dynamic = static_cast<DynamicGLES2VBO&>(Device().GetDynamicVBO());
    const uint32_t positionOnly = 1u << kShaderChannelVertex;
    const float quad[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    // Fills and draws a quad over the whole target as one chunk. The lambda returns nothing
    // because ASSERT_TRUE needs that: on failure it leaves the lambda, while the test itself goes
    // on.
    const auto drawChunk = [&]() {
        void* vertices = nullptr;
        void* indices = nullptr;
        ASSERT_TRUE(dynamic.GetChunk(positionOnly, 4, 0, 2, &vertices, &indices));
        std::memcpy(vertices, quad, sizeof(quad));
        dynamic.ReleaseChunk(4, 0);
        dynamic.DrawChunk(Direct({kShaderChannelVertex}), 2);
    };
    SetColor(0, 1, 0, 1);
    Device().ResetFrameStats();
    drawChunk();
    // Untimed, the statistics count the draw without reading the clock; timed, they read it.
    EXPECT_EQ(1u, Device().GetFrameStats().drawCalls);
    EXPECT_EQ(0u, Device().GetFrameStats().drawTicks);
    Device().BeginFrameTiming();
    drawChunk();
    Device().EndFrameTiming();
    EXPECT_EQ(2u, Device().GetFrameStats().drawCalls);
    EXPECT_NE(0u, Device().GetFrameStats().drawTicks);
    // Two chunks have been drawn by now, so the attributes already point at the chunk memory. The
    // log records just the draws that should find them in place.
    GLES20CallLog log;
    drawChunk();
    drawChunk();
    EXPECT_EQ(2, log.Count(kGLES20FnDrawElements));
    EXPECT_EQ(0, log.Count(kGLES20FnVertexAttribPointer)) << log.Describe();
    EXPECT_TRUE(Near({0, 255, 0, 255}, Read()));

    // Immediate geometry points attribute 0 at its own memory.
    Device().ImmediateBegin(kPrimitiveTriangles);
    // A tiny triangle in the lower left corner, about 3 pixels wide (0.1 / 2 x 64). It moves the
    // attribute pointer without reaching the pixel read at (32, 32).
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(-1, -0.9f, 0);
    Device().ImmediateVertex(-0.9f, -1, 0);
    Device().ImmediateEnd();
    // Empties the log after the immediate draw, so that the one pointer call counted below is the
    // chunk's own. The new colour shows that the chunk really drew over the earlier green.
    log.Reset();
    SetColor(0, 0, 1, 1);
    drawChunk();
    EXPECT_EQ(1, log.Count(kGLES20FnVertexAttribPointer)) << log.Describe();
    EXPECT_TRUE(Near({0, 0, 255, 255}, Read(32, 32)));

    // So does a mesh of its own buffer, drawn without a vertex array object.
    QuadMesh small(-1, -1, -0.5f, -0.5f);
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(small.Data());
    vbo->UpdateIndexData(small.Indices());
    ChannelBindings swapped;
    // A non-direct assignment keeps the mesh out of a vertex array object. Its pointers then go
    // into the same attribute state that the chunks use, which is the case that this part is
    // about.
    swapped.Bind(kShaderChannelVertex, kVertexCompVertex);
    swapped.Bind(kShaderChannelVertex, kVertexCompTexCoord0 + 1);
    vbo->DrawVBO(swapped, 0, 6, false, 2, 0, 4, 0);
    log.Reset();
    SetColor(1, 0, 0, 1);
    drawChunk();
    EXPECT_EQ(1, log.Count(kGLES20FnVertexAttribPointer)) << log.Describe();
    EXPECT_TRUE(Near({255, 0, 0, 255}, Read(32, 32)));
    Device().DeleteVBO(vbo);
}

TEST_F(GLES20Draw, QuadAndStripChunksBeyondTheSharedIndexListAreRefused)
{
    struct Case
    {
        int32_t renderMode;
        uint32_t vertices;
        const char* report;
    };
    // A line renderer of a hundred million points asks for a strip chunk of twice as many vertices.
    const Case cases[] = {
        {2, kGLES20MaxChunkVertices + 4, "a quad chunk of 65524 vertices is more than the 16380 quads (65520 vertices)"},
        {1, kGLES20MaxChunkVertices + 1, "a strip chunk of 65521 vertices is more than the 65520 vertices it can draw"},
        {1, 200000000u, "a strip chunk of 200000000 vertices is more than the 65520 vertices it can draw"},
    };
    auto& dynamic = Device().GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.report);
        // The largest allowed chunk is taken first in the same mode, so the limit is tested from
        // both sides. It is released at once, because the refused request below must fail for its
        // size and not for a lock.
        ASSERT_TRUE(dynamic.GetChunk(1, kGLES20MaxChunkVertices, 0, c.renderMode, &vertices, &indices));
        dynamic.ReleaseChunk(0, 0);
        // Collects the reports from here on, for this case alone, so that exactly one entry is
        // expected.
        GLTestSupport::Reports reports;
        EXPECT_FALSE(dynamic.GetChunk(1, c.vertices, 0, c.renderMode, &vertices, &indices));
        ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
        EXPECT_NE(std::string::npos, GLTestSupport::Reports::List()[0].find(c.report)) << GLTestSupport::Reports::List()[0];
        // A refused chunk leaves the buffer unlocked. After a GetChunk that returned false there
        // is nothing to release.
        EXPECT_FALSE(dynamic.IsLocked());
    }
    // Triangles with indices address their vertices through 16-bit indices and are not held back.
    ASSERT_TRUE(dynamic.GetChunk(1, kGLES20MaxChunkVertices + 16, 6, 0, &vertices, &indices));
    dynamic.ReleaseChunk(0, 0);
}

// --- Immediate mode ----------------------------------------------------------------------------

TEST_F(GLES20Draw, ImmediateColoursClampAndQuadsDraw)
{
    // The components are clamped to 0..1 and then truncated, not rounded: 1.5 gives 255, -0.2
    // gives 0, and 0.5 x 255 = 127.5 gives 127. The colour can be set outside a begin and end
    // pair.
    Device().ImmediateColor(1.5f, -0.2f, 0.5f, 1.0f);
    const uint8_t* color = Device().GetImmediate().current.color;
    EXPECT_EQ(255, color[0]);
    EXPECT_EQ(0, color[1]);
    EXPECT_EQ(127, color[2]);
    EXPECT_EQ(255, color[3]);

    GLTestSupport::Reports reports;
    // Unit 8 is out of range. The call brings one report, and the drawing below goes on as usual.
    Device().ImmediateTexCoord(8, 1, 2, 3);
    ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
    EXPECT_EQ("Invalid unit for texcoord", GLTestSupport::Reports::List()[0]);

    Device().ImmediateBegin(kPrimitiveQuads);
    // The current colour is taken along by the vertices that follow, so it has to be set before
    // them. The truncation shows again in the pixel: 0.5 becomes 127.
    Device().ImmediateColor(0.0f, 0.5f, 1.0f, 1.0f);
    Device().ImmediateVertex(-1, -1, 0);
    Device().ImmediateVertex(1, -1, 0);
    Device().ImmediateVertex(1, 1, 0);
    Device().ImmediateVertex(-1, 1, 0);
    Device().ImmediateEnd();
    EXPECT_TRUE(Near({0, 127, 255, 255}, Read()));
    // Ending the primitive draws the gathered vertices and empties the list, so the next begin
    // starts afresh.
    EXPECT_TRUE(Device().GetImmediate().vertices.empty());

    // After InvalidateState the quad index buffer is made again on the next quad draw.
    const uint32_t first = Device().GetImmediate().quadIndexBuffer;
    EXPECT_NE(0u, first);
    Device().InvalidateState();
    EXPECT_EQ(0u, Device().GetImmediate().quadIndexBuffer);
}

TEST_F(GLES20Draw, ImmediateListsFlushAtPrimitiveBoundaries)
{
    struct Row
    {
        int32_t mode;
        int flushBefore; // the vertex whose adding draws the gathered ones first
    } rows[] = {{kPrimitiveTriangles, 2047}, {kPrimitiveQuads, 2045}, {kPrimitiveLines, 2045}};
    for (const Row& row : rows)
    {
        GLES20CallLog log;
        Device().ImmediateBegin(row.mode);
        for (int v = 1; v < row.flushBefore; ++v)
            Device().ImmediateVertex(0, 0, 0);
        // Both kinds of draw call are added up, since quads are drawn through an index buffer and
        // other primitives may go straight from the array.
        const int drawsBefore = log.Count(kGLES20FnDrawArrays) + log.Count(kGLES20FnDrawElements);
        Device().ImmediateVertex(0, 0, 0);
        const int drawsAfter = log.Count(kGLES20FnDrawArrays) + log.Count(kGLES20FnDrawElements);
        EXPECT_EQ(0, drawsBefore) << "mode " << row.mode;
        EXPECT_EQ(1, drawsAfter) << "mode " << row.mode;
        // The vertex that caused the draw is not part of it: it is the first of the new list. If
        // it were lost or drawn early, every later primitive would be put together from the wrong
        // vertices.
        EXPECT_EQ(1u, Device().GetImmediate().vertices.size()) << "mode " << row.mode;
        Device().ImmediateEnd();
    }
}

TEST_F(GLES20Draw, ALongImmediateStripKeepsTheTrianglesAcrossEachCut)
{
    // A strip of 5000 vertices zig-zagging over the whole target: every triangle of it is drawn.
    const int count = 5000;
    Device().ResetFrameStats();
    SetColor(1, 1, 1, 1);
    Device().ImmediateBegin(kPrimitiveTriangleStripDeprecated);
    for (int v = 0; v < count; ++v)
    {
        // The integer division v / 2 gives both vertices of a pair the same x: 2500 pairs run from
        // -1 (pair 0) to 1 (pair 2499), and odd vertices are at the top.
        const float x = -1.0f + 2.0f * static_cast<float>(v / 2) / static_cast<float>(count / 2 - 1);
        Device().ImmediateVertex(x, (v % 2) == 0 ? -1.0f : 1.0f, 0);
    }
    Device().ImmediateEnd();
    // Three strips lose two triangles each against their vertex count. The total of 4998 comes out
    // only if both cuts repeat the last two vertices: 5000 + 2 x 2 - 3 x 2 = 4998. Without the
    // repeats it would be 4994, with a gap at each cut.
    EXPECT_EQ(static_cast<uint32_t>(count - 2), Device().GetFrameStats().triangles);
    EXPECT_EQ(3u, Device().GetFrameStats().drawCalls);
    // Where the first cut falls (vertex 2044, x about -0.18) the target is covered.
    for (int x = 0; x < kSize; x += 1)
        ASSERT_TRUE(Near({255, 255, 255, 255}, Read(x, 32))) << "column " << x;
}

// --- What draws leave for the next one: uniforms a program holds, the bound vertex array ----------

// A program that fills with its sheet's _Tint, and a sheet to hold it.
struct TintProgram
{
    std::unique_ptr<ShaderLang::SubProgram> sub;
    // This object holds one reference to the sheet and gives it back in the destructor. It is
    // therefore passed by reference, as the draw lambda below does, because a copy would release
    // the same sheet again.
    ShaderLang::PropertySheet* sheet = new ShaderLang::PropertySheet();
    int32_t tint = FastPropertyName::Init("_Tint");
    ~TintProgram() { sheet->Release(); }
    // Alpha is fixed at 1, so a pixel drawn with a tint can be told from the cleared (0, 0, 0, 0)
    // even when the tint is black.
    void Set(float r, float g, float b) { sheet->SetVector(tint, Vector4f(r, g, b, 1.0f)); }
};

TEST_F(GLES20Draw, ADrawSendsOnlyTheUniformsItsProgramDoesNotHold)
{
    const char* vertex = "attribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n";
    TintProgram a, b;
    a.sub = Program(vertex, "uniform vec4 _Tint;\nvoid main() { gl_FragColor = _Tint; }\n");
    // Swapping red and blue makes the two programs answer the same tint with different pixels: (1,
    // 0, 0) is red through `a` and blue through `b`. A draw with the wrong program would be
    // noticed at once.
    b.sub = Program(vertex, "uniform vec4 _Tint;\nvoid main() { gl_FragColor = _Tint.bgra; }\n");
    ASSERT_NE(nullptr, a.sub->GetGpuProgram());
    ASSERT_NE(nullptr, b.sub->GetGpuProgram());
    QuadMesh quad(-1, -1, 1, 1);
    // One buffer serves the whole test, so its vertex array object can stay bound, and the calls
    // that the log records come from the programs and their values.
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(quad.Data());
    vbo->UpdateIndexData(quad.Indices());
    const ChannelBindings channels = Direct({kShaderChannelVertex});
    // Sets program and sheet on every draw, as a renderer would. Avoiding repeated GL calls is
    // therefore up to the device and not to the caller.
    auto draw = [&](TintProgram& program) {
        Device().SetShaders(program.sub.get(), program.sub.get(), program.sheet);
        vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    };
    a.Set(1, 0, 0);
    b.Set(1, 0, 0); // drawn blue
    draw(a);
    EXPECT_TRUE(Near({255, 0, 0, 255}, Read()));

    // The same program, mesh and values again: the draw alone.
    GLES20CallLog log;
    draw(a);
    // The whole log must consist of this one call: no program change, no uniform, no buffer or
    // vertex array binding.
    EXPECT_EQ("glDrawElements", log.Describe());
    // A new value and a new world matrix: those two and the draw.
    log.Reset();
    a.Set(0, 1, 0);
    Matrix4x4f world;
    // Moves the quad by a quarter of the target, to clip x = -0.5..1.5. The columns at the left
    // keep the old red, which is why the read below is near the right edge.
    world.SetTranslate(Vector3f(0.5f, 0, 0));
    Device().SetWorldMatrix(world.GetPtr());
    draw(a);
    // One vector for the tint and one matrix for the world change, since the matrix reaches the
    // program as part of glstate_matrix_mvp. Mesh and buffers are still bound from before.
    EXPECT_EQ(1, log.Count(kGLES20FnUniform4fv));
    EXPECT_EQ(1, log.Count(kGLES20FnUniformMatrix4fv));
    EXPECT_EQ(0, log.Count(kGLES20FnBindVertexArrayOES));
    EXPECT_EQ(0, log.Count(kGLES20FnBindBuffer));
    EXPECT_TRUE(Near({0, 255, 0, 255}, Read(kSize - 4, kSize / 2)));

    // Another program in between takes its own values; the first still holds its own, and a value
    // changed while the other program was current reaches it.
    Device().SetWorldMatrix(Matrix4x4f::identity.GetPtr());
    // The first draw with `b`. It has to send b's own tint and matrix although the device has just
    // sent such values to `a`: uniform values belong to the program and not to the context.
    draw(b);
    EXPECT_TRUE(Near({0, 0, 255, 255}, Read()));
    draw(a);
    EXPECT_TRUE(Near({0, 255, 0, 255}, Read()));
    // Changed while `a` is the current program. The new value (1, 1, 0) must be sent when `b` is
    // used again, and through the swapped channels it reads (0, 255, 255).
    b.Set(1, 1, 0);
    draw(b);
    EXPECT_TRUE(Near({0, 255, 255, 255}, Read()));

    // Into a render texture and back: the values are the program's, whichever target is bound.
    const int32_t texture = Device().CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 16, 16, 0, 0);
    ASSERT_TRUE(Device().SetRenderTargets(1, &color, nullptr, 0, 0));
    // The viewport does not follow the target, so it is set to the surface's 16 x 16 here and back
    // to the full size after the return to the screen.
    Device().SetViewport(0, 0, 16, 16);
    a.Set(1, 0, 1);
    draw(a);
    EXPECT_TRUE(Near({255, 0, 255, 255}, Read(8, 8)));
    // A null colour handle stands for the screen.
    RenderSurfaceHandle none = nullptr;
    ASSERT_TRUE(Device().SetRenderTargets(1, &none, nullptr, 0, 0));
    Device().SetViewport(0, 0, kSize, kSize);
    draw(a);
    EXPECT_TRUE(Near({255, 0, 255, 255}, Read()));
    // Destroyed after the switch back to the screen. Destroying the surface while it is active
    // brings a report and resets the device's state, as a later test shows.
    Device().DestroyRenderSurface(color);
    Device().DeleteVBO(vbo);
    // Takes the device off the two programs before they are destroyed at the end of the scope.
    Device().SetTextureCombiners(nullptr, nullptr);
}

TEST_F(GLES20Draw, ANewlyLinkedProgramGetsEveryUniformAgain)
{
    const char* vertex = "attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n";
    const char* fragment = "uniform vec4 _Tint;\nvoid main() { gl_FragColor = _Tint; }\n";
    QuadMesh quad(-1, -1, 1, 1);
    TintProgram first;
    first.sub = Program(vertex, fragment);
    first.Set(1, 1, 0);
    Device().SetShaders(first.sub.get(), first.sub.get(), first.sheet);
    DrawMesh(quad, {kShaderChannelVertex});
    EXPECT_TRUE(Near({255, 255, 0, 255}, Read()));
    // The two names are kept for the failure message. Whether GL hands out the same name again is
    // its own choice, and the case that matters here is the one in which it does.
    const GLuint firstName = static_cast<GlslGpuProgramGLES20*>(first.sub->GetGpuProgram())->GetGLProgram(0);
    // The fixed-function state is set first, so that the device is no longer using the program
    // when its owner deletes it.
    Device().SetTextureCombiners(nullptr, nullptr);
    first.sub.reset();

    // The same text linked again (GL may hand out the same program name): its uniforms start at
    // zero, so the same value is sent again.
    TintProgram second;
    second.sub = Program(vertex, fragment);
    second.Set(1, 1, 0);
    const GLuint secondName = static_cast<GlslGpuProgramGLES20*>(second.sub->GetGpuProgram())->GetGLProgram(0);
    Device().SetShaders(second.sub.get(), second.sub.get(), second.sheet);
    // Removes the yellow of the first program, so that the read below can succeed just through the
    // second draw.
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawMesh(quad, {kShaderChannelVertex});
    // If values were remembered by program name across the deletion, the unchanged tint would not
    // be sent. The new program's uniform would still be zero, and the pixel would read (0, 0, 0,
    // 0).
    EXPECT_TRUE(Near({255, 255, 0, 255}, Read())) << "program names " << firstName << " and " << secondName;
    Device().SetTextureCombiners(nullptr, nullptr);
}

TEST_F(GLES20Draw, AStateResetOrANewContextSendsEveryUniformAndBindingAgain)
{
    QuadMesh quad(-1, -1, 1, 1);
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(quad.Data());
    vbo->UpdateIndexData(quad.Indices());
    const ChannelBindings channels = Direct({kShaderChannelVertex});
    TintProgram tint;
    tint.sub = Program("attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n",
                       "uniform vec4 _Tint;\nvoid main() { gl_FragColor = _Tint; }\n");
    tint.Set(0, 1, 1);
    Device().SetShaders(tint.sub.get(), tint.sub.get(), tint.sheet);
    vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    ASSERT_TRUE(Near({0, 255, 255, 255}, Read()));

    // GL calls past the device (a plugin's, a native drawing kit's) change the program's uniform
    // and the vertex array binding; the state reset that must follow them sends both again.
    const GLuint name = static_cast<GlslGpuProgramGLES20*>(tint.sub->GetGpuProgram())->GetGLProgram(0);
    // glUniform4fv works on the current program, so the program is made current first. These calls
    // go straight to the function table, and the device knows nothing of them.
    GLES2.UseProgram(name);
    const float red[4] = {1, 0, 0, 1};
    GLES2.Uniform4fv(GLES2.GetUniformLocation(name, "_Tint"), 1, red);
    GLES2.BindVertexArrayOES(0);
    // After this call nothing remembered may be relied on. If the device still believed that the
    // program held the old tint, the next draw would come out red.
    Device().InvalidateState();
    Device().SetViewport(0, 0, kSize, kSize);
    Device().SetDepthState(Depth(kFuncAlways, false));
    Device().SetBlendState(Blend(kBlendOne, kBlendZero), 0.0f);
    // The shaders have to be set again as well, along with the viewport, depth and blend state
    // above: the reset forgets what was set without setting it anew.
    Device().SetShaders(tint.sub.get(), tint.sub.get(), tint.sheet);
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    EXPECT_TRUE(Near({0, 255, 255, 255}, Read()));

    // The fixed-function programs after the context was lost and the device recreated its
    // resources: the constant colour reaches the new programs.
    Device().SetTextureCombiners(nullptr, nullptr);
    SetColor(1, 0, 1, 1);
    vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    ASSERT_TRUE(Near({255, 0, 255, 255}, Read()));
    {
        ConsoleCapture quiet;
        // Drops and recreates the device's resources. The console text this may produce is held
        // back by the capture around it.
        Device().ReleaseAndInvalidate();
    }
    Device().SetViewport(0, 0, kSize, kSize);
    Device().SetDepthState(Depth(kFuncAlways, false));
    Device().SetBlendState(Blend(kBlendOne, kBlendZero), 0.0f);
    Device().SetTextureCombiners(nullptr, nullptr);
    Device().Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // The same colour as before the loss. It has to be sent although its value has not changed,
    // since the new programs start with their uniforms at zero.
    SetColor(1, 0, 1, 1);
    // The mesh is drawn without a new upload from the test, so the buffer has to bring its own
    // vertices and indices through the loss.
    vbo->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    EXPECT_TRUE(Near({255, 0, 255, 255}, Read()));
    Device().DeleteVBO(vbo);
}

TEST_F(GLES20Draw, TheVertexArrayObjectLeftBoundIsNotChangedByOtherBuffersOrDraws)
{
    ASSERT_TRUE(GetGraphicsCaps().gles20.hasVertexArrayObject);
    SetColor(1, 1, 1, 1);
    const ChannelBindings channels = Direct({kShaderChannelVertex});
    QuadMesh left(-1, -1, 0, 1);
    VBO* kept = Device().CreateVBO();
    kept->UpdateVertexData(left.Data());
    kept->UpdateIndexData(left.Indices());
    // The draw leaves the mesh's vertex array object bound, which is the situation that the rest
    // of the test is about.
    kept->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    ASSERT_NE(0u, GetBoundVertexArrayGLES20());

    // While its object is bound: another mesh gets indices that draw nothing, a dynamic chunk and
    // an immediate quad draw from client memory.
    QuadMesh other(0, -1, 1, 1);
    // The index buffer binding is part of a vertex array object's state. If this upload bound its
    // indices while the object of `kept` is current, that object would take them over, and `kept`
    // would later draw these six zeros, that is, nothing.
    other.indices = {0, 0, 0, 0, 0, 0};
    VBO* degenerate = Device().CreateVBO();
    degenerate->UpdateVertexData(other.Data());
    degenerate->UpdateIndexData(other.Indices());
    Device().ImmediateBegin(kPrimitiveQuads);
    // The right quarter of the target, drawn from client memory. Its attribute pointers must not
    // end up in the object of `kept` either.
    const float corners[4][2] = {{0.5f, -1}, {1, -1}, {1, 1}, {0.5f, 1}};
    for (const auto& corner : corners)
        Device().ImmediateVertex(corner[0], corner[1], 0);
    Device().ImmediateEnd();
    // Removes what has been drawn so far, so that the reads below show the later draws alone.
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    // The kept mesh still draws its own quad with its own indices.
    kept->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    EXPECT_TRUE(Near({255, 255, 255, 255}, Read(kSize / 4, kSize / 2)));
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(3 * kSize / 4, kSize / 2)));
    // This draw goes through its own object, which is then the one left bound when the mesh is
    // deleted.
    degenerate->DrawVBO(channels, 0, 6, false, 2, 0, 4, 0);
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(3 * kSize / 4, kSize / 2)));
    // Deleting the bound object's mesh leaves no binding to a deleted name.
    Device().DeleteVBO(degenerate);
    // GL goes back to object 0 when the bound one is deleted, and the device's record has to
    // follow. If it kept the old name, a new object given the same name could be taken for bound.
    EXPECT_EQ(0u, GetBoundVertexArrayGLES20());
    Device().DeleteVBO(kept);
}

// --- Render surfaces ---------------------------------------------------------------------------

TEST_F(GLES20Draw, RenderIntoATextureThenSampleIt)
{
    const int32_t texture = Device().CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 16, 16, 0, 0);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 16, 16, 2, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    // Returns true when the targets have changed. Setting the same pair again returns false, as a
    // later test checks.
    EXPECT_TRUE(Device().SetRenderTargets(1, &color, depth, 0, 0));
    EXPECT_EQ(color, Device().GetActiveRenderColorSurface());
    Device().SetViewport(0, 0, 16, 16);
    // 0.5 x 255 = 127.5, read as 128 within Near's tolerance.
    Device().Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_TRUE(Near({255, 128, 0, 255}, Read(8, 8)));

    // Back on the screen, a quad sampling the texture shows what was rendered into it.
    RenderSurfaceHandle none = nullptr;
    EXPECT_TRUE(Device().SetRenderTargets(1, &none, nullptr, 0, 0));
    Device().SetViewport(0, 0, kSize, kSize);
    // The screen still shows SetUp's clear, so the clear above went into the surface and nowhere
    // else.
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read()));
    ShaderLang::TextureStage stage;
    TextureCombinersHandle* combiners = Device().CreateTextureCombiners(1, &stage, nullptr, false, false);
    Device().SetTextureCombiners(combiners, nullptr);
    Device().SetTexture(0, texture, kTexDim2D);
    QuadMesh quad(-1, -1, 1, 1);
    DrawMesh(quad, {kShaderChannelVertex, kShaderChannelTexCoord0}, true);
    EXPECT_TRUE(Near({255, 128, 0, 255}, Read()));
    Device().DeleteTextureCombiners(combiners);
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
    // Destroying a surface takes the handle by reference and leaves it null, as deleting the
    // combiners does.
    EXPECT_EQ(nullptr, color);
}

TEST_F(GLES20Draw, GrabbingTheScreenCopiesIntoTheSurfacesTexture)
{
    const int32_t texture = Device().CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 16, 16, 0, 0);
    ASSERT_NE(nullptr, color);
    // The screen's lower left 16 x 16 pixels are green, the rest blue.
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The scissor limits the second clear to the lower left 16 x 16 pixels, exactly the area that
    // is grabbed afterwards.
    Device().SetScissorRect(0, 0, 16, 16);
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    // Has to be off before the later clear, which is meant to reach the whole target.
    Device().DisableScissor();
    Device().GrabIntoRenderTexture(color, nullptr, 0, 0, 16, 16);
    // Empties the screen after the grab, so that green can come just from the texture.
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    DrawTextured(Device(), texture);
    // The 16 x 16 texture is stretched over all 64 x 64 pixels. Its green reaches the upper right
    // corner, which was blue on the screen itself.
    EXPECT_TRUE(Near({0, 255, 0, 255}, Read(60, 60)));
    Device().DestroyRenderSurface(color);
}

TEST_F(GLES20Draw, SettingTheActivePairAgainChangesNothing)
{
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 0, 0);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, 1, 0);
    ASSERT_TRUE(Device().SetRenderTargets(1, &color, depth, 0, 0));
    {
        GLES20CallLog log;
        // False means that nothing was done, and the empty log confirms it: not even a bind call
        // is made.
        EXPECT_FALSE(Device().SetRenderTargets(1, &color, depth, 0, 0));
        EXPECT_EQ(0, log.Total()) << log.Describe();
    }
    // Destroying the active colour surface goes back to the screen with every state unknown.
    Device().SetBlendState(Blend(kBlendOne, kBlendOne), 0.0f);
    GLTestSupport::Reports reports;
    Device().DestroyRenderSurface(color);
    ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
    EXPECT_EQ("RenderTexture warning: Destroying active render texture. Switching to main context.",
              GLTestSupport::Reports::List()[0]);
    EXPECT_EQ(nullptr, Device().GetActiveRenderColorSurface());
    GLint bound = 0;
    GLES2.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The screen here is the test's own framebuffer, which SetUp named as the main one, and not
    // GL's framebuffer 0.
    EXPECT_EQ(static_cast<GLint>(m_Target->Framebuffer()), bound);
    // -1 marks a state as unknown. It equals no real value, so the next SetBlendState cannot be
    // skipped as unchanged, and one glBlendFuncSeparate call is expected.
    EXPECT_EQ(-1, Device().GetState().blending);
    GLES20CallLog log;
    Device().SetBlendState(Blend(kBlendOne, kBlendOne), 0.0f);
    EXPECT_EQ(1, log.Count(kGLES20FnBlendFuncSeparate));
    Device().DestroyRenderSurface(depth);
}

TEST_F(GLES20Draw, DepthOnlyTargetsTakeAColourRenderbufferAndADepthTexture)
{
    ASSERT_TRUE(GetGraphicsCaps().supportsRenderTextureFormat[1]);
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, 1, 0);
    const int32_t depthTexture = Device().CreateTextureID();
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(depthTexture, 16, 16, 2, 0);
    ASSERT_NE(nullptr, color);
    // The colour side of a depth-only pair is a renderbuffer, there to complete the framebuffer.
    // The depth goes into the texture.
    EXPECT_NE(0u, ToSurfaceGLES(color)->renderbuffer);
    GLTestSupport::Reports reports;
    ASSERT_TRUE(Device().SetRenderTargets(1, &color, depth, 0, 0));
    EXPECT_TRUE(GLTestSupport::Reports::List().empty());
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER));
    // A depth-only target writes no colour: a colour clear is left out, the depth one is done.
    GLES20CallLog log;
    // Asks for everything to be cleared and leaves it to the device to drop the colour part, so
    // the log shows no glClearColor but one glClearDepthf with the given depth.
    Device().Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 0.25f, 0);
    EXPECT_EQ(0, log.Count(kGLES20FnClearColor));
    EXPECT_EQ(1, log.Count(kGLES20FnClearDepthf));
    RenderSurfaceHandle none = nullptr;
    Device().SetRenderTargets(1, &none, nullptr, 0, 0);
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
}

TEST_F(GLES20Draw, CubeFaceTargetsAttachTheirFace)
{
    const int32_t texture = Device().CreateTextureID();
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(texture, 8, 8, 0, kRenderSurfaceCube);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, 1, 0);
    ASSERT_NE(nullptr, color);
    for (int face = 0; face < 6; ++face)
    {
        // The face is part of what makes up a target: the same pair of surfaces with another face
        // counts as a change and returns true.
        ASSERT_TRUE(Device().SetRenderTargets(1, &color, depth, face, 0));
        Device().SetViewport(0, 0, 8, 8);
        // Red rises in steps of 51 from 0 on face 0 to 255 on face 5, so a face attached in the
        // wrong place shows a value of its own.
        const float shade = static_cast<float>(face) / 5.0f;
        Device().Clear(kGfxClearColor, ColorRGBAf(shade, 0, 1, 1), 1.0f, 0);
    }
    // Each face of the cube map holds its own clear.
    GLuint reader = 0;
    // The faces are read through a framebuffer of the test's own, so the check does not depend on
    // the device code that attached them for drawing.
    GLES2.GenFramebuffers(1, &reader);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, reader);
    for (int face = 0; face < 6; ++face)
    {
        // The six cube face constants follow one another, so the face number can be added to the
        // first.
        GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                   static_cast<GLuint>(texture), 0);
        // Rounds to the nearest value, for example 3 / 5 x 255 + 0.5 = 153.5, cut to 153 for face
        // 3.
        const int expected = static_cast<int>(static_cast<float>(face) / 5.0f * 255.0f + 0.5f);
        EXPECT_TRUE(Near({expected, 0, 255, 255}, Read(4, 4))) << "face " << face;
    }
    // Puts the screen's framebuffer back before the reader is deleted, since the raw bind above
    // went past the device.
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, m_Target->Framebuffer());
    GLES2.DeleteFramebuffers(1, &reader);
    RenderSurfaceHandle none = nullptr;
    Device().SetRenderTargets(1, &none, nullptr, 0, 0);
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
}

TEST_F(GLES20Draw, AnIncompleteFramebufferIsReportedOncePerPair)
{
    // A colour texture of no pixels cannot be attached.
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 0, 0, 0, 0);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 0, 0, 0, 0);
    RenderSurfaceHandle none = nullptr;
    GLTestSupport::Reports reports;
    // Goes to the pair and back twice. The second visit is a real change of target again, yet no
    // second report may follow.
    for (int i = 0; i < 2; ++i)
    {
        Device().SetRenderTargets(1, &color, depth, 0, 0);
        Device().SetRenderTargets(1, &none, nullptr, 0, 0);
    }
    ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
    EXPECT_NE(std::string::npos, GLTestSupport::Reports::List()[0].find("0x8CD6"))
        << GLTestSupport::Reports::List()[0];
    // The report also names the size of the surface, which points to the cause.
    EXPECT_NE(std::string::npos, GLTestSupport::Reports::List()[0].find("0x0 colour surface"));
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
}

TEST_F(GLES20Draw, TheDefaultTargetFormatIsTheActiveSurfacesOrTheScreens)
{
    // The screen here is an RGBA8 renderbuffer: format 0.
    EXPECT_EQ(0, Device().GetDefaultRTFormat());
    ASSERT_TRUE(GetGraphicsCaps().supportsRenderTextureFormat[4]);
    RenderSurfaceHandle color = Device().CreateRenderColorSurface(Device().CreateTextureID(), 8, 8, 4, 0);
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, 1, 0);
    Device().SetRenderTargets(1, &color, depth, 0, 0);
    // The answer is the format that the active colour surface was created with, 4, and no longer
    // the screen's.
    EXPECT_EQ(4, Device().GetDefaultRTFormat());
    RenderSurfaceHandle none = nullptr;
    Device().SetRenderTargets(1, &none, nullptr, 0, 0);
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
}

// --- Texture upload and read-back --------------------------------------------------------------

TEST_F(GLES20Draw, UploadsEachUncompressedFormatOrItsConversion)
{
    struct Row
    {
        const char* name;
        int32_t format;
        std::vector<uint8_t> texels; // 2 x 2, bottom row first
        // Bottom left, bottom right, top left, top right, as the reads below take them. The 16-bit
        // formats store the low byte first: 0x00, 0xF8 is the word 0xF800, pure red in RGB565, and
        // 0xFF, 0x8F is 0x8FFF, whose alpha nibble 8 widens to 8 x 17 = 136.
        Pixel expected[4];
    } rows[] = {
        {"RGBA32", 4, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}}},
        {"RGB24", 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {10, 20, 30, 255}}},
        {"RGB565", 7, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}},
        // A in the top nibble, then R, G, B.
        {"ARGB4444", 2, {0x00, 0xFF, 0xF0, 0xF0, 0x0F, 0xF0, 0xFF, 0x8F},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 136}}},
        {"Alpha8", 1, {0, 85, 170, 255}, {{0, 0, 0, 0}, {0, 0, 0, 85}, {0, 0, 0, 170}, {0, 0, 0, 255}}},
        {"ARGB32", 5, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 1, 2, 3},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {1, 2, 3, 128}}},
        {"BGRA32", 37, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 3, 2, 1, 128},
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {1, 2, 3, 128}}},
    };
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[37]) << "BGRA32 takes the conversion here";
    for (Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Clears between the rows. Several rows expect the same colours, and without this a draw
        // that did nothing could pass on the picture of the row before.
        Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        const int32_t texture = Device().CreateTextureID();
        // The RGB24 rows are 2 x 3 = 6 bytes long with no padding. GL's default unpack alignment
        // of 4 would read the second row from byte 8, so this row also checks that the upload
        // treats rows as tightly packed.
        Device().UploadTexture2D(texture, kTexDim2D, row.texels.data(), static_cast<int32_t>(row.texels.size()), 2,
                                 2, row.format, 1, 0, 0, 0, 0);
        Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);
        DrawTextured(Device(), texture);
        EXPECT_TRUE(Near(row.expected[0], Read(8, 8)));
        EXPECT_TRUE(Near(row.expected[1], Read(56, 8)));
        EXPECT_TRUE(Near(row.expected[2], Read(8, 56)));
        EXPECT_TRUE(Near(row.expected[3], Read(56, 56)));
        Device().DeleteTexture(texture);
    }
}

TEST_F(GLES20Draw, SkippedTopLevelsShiftTheChainAndTheMaximumLevelStays)
{
    // 1024 x 1024 with 11 levels; level i is filled with (20 i, 255 - 20 i, 0, 255).
    std::vector<uint8_t> data;
    // Eleven levels halve from 1024 down to 1, stored one after another with the largest first. A
    // colour of its own for each level tells which one was sampled.
    for (int level = 0, size = 1024; level < 11; ++level, size = std::max(size / 2, 1))
        for (int p = 0; p < size * size; ++p)
            data.insert(data.end(), {static_cast<uint8_t>(20 * level), static_cast<uint8_t>(255 - 20 * level), 0, 255});
    const int32_t texture = Device().CreateTextureID();
    ASSERT_TRUE(GetGraphicsCaps().hasMipMaxLevel);
    {
        GLES20CallLog log;
        Device().UploadTexture2D(texture, kTexDim2D, data.data(), static_cast<int32_t>(data.size()), 1024, 1024,
                                 kTexFormatRGBA32, 11, 0, 1, 0, 0);
        // One top level is skipped, so ten of the eleven are uploaded. This count is what shows
        // the skip, since without it 1024 / 64 = 16 would lead to source level 4 as well.
        EXPECT_EQ(10, log.Count(kGLES20FnTexImage2D));
    }
    GLint maxLevel = 0;
    // Reads the parameter of the currently bound texture, so it relies on the upload having left
    // the texture bound. The value is 11 - 1 = 10 and is not lowered by the skipped level.
    GLES2.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, &maxLevel);
    EXPECT_EQ(10, maxLevel);
    // GL level 0 is the 512 level: drawn over 64 pixels the sampler takes GL level 3, the 64 level (4).
    Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, true, 0);
    DrawTextured(Device(), texture);
    // 512 / 64 = 8 is three halvings, which is GL level 3 and source level 4: (20 x 4, 255 - 80) =
    // (80, 175).
    EXPECT_TRUE(Near({80, 175, 0, 255}, Read()));
    Device().DeleteTexture(texture);
}

TEST_F(GLES20Draw, UploadsThatCannotBeDoneAreRefusedWithoutAGLCall)
{
    const std::vector<uint8_t> small(16, 255);
    const int32_t texture = Device().CreateTextureID();
    struct Row
    {
        const char* name;
        int32_t dimension, width, height, format, mips;
        size_t bytes;
        const char* message; // empty: nothing reported
    } rows[] = {
        {"data shorter than the chain", 2, 4, 4, 4, 3, 16,
         "UploadTexture2D: texture %d (format 4, 4x4, 3 mip levels) needs 84 bytes of data but has 16; nothing uploaded"},
        {"no mip level", 2, 2, 2, 4, 0, 16, ""},
        {"a cube map through the 2-D upload", 4, 2, 2, 4, 1, 16, "Incorrect texture dimension! (dimension = 4)"},
        {"ATC, which no GPU here takes or decodes", 2, 4, 4, 35, 1, 16,
         "UploadTexture2D: texture %d has format 35 (ATC), which this GPU cannot take and which cannot be decoded "
         "here; nothing uploaded"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GLTestSupport::Reports reports;
        GLES20CallLog log;
        Device().UploadTexture2D(texture, row.dimension, small.data(), static_cast<int32_t>(row.bytes), row.width,
                                 row.height, row.format, row.mips, 0, 0, 0, 0);
        // Both ways of uploading are counted, so a refused format cannot slip through the
        // compressed call.
        EXPECT_EQ(0, log.Count(kGLES20FnTexImage2D) + log.Count(kGLES20FnCompressedTexImage2D));
        // An empty message stands for a refusal without a report: having no mip levels means that
        // there is nothing to do, which is not treated as an error.
        if (row.message[0] == '\0')
        {
            EXPECT_TRUE(GLTestSupport::Reports::List().empty());
            continue;
        }
        char expected[512];
        // Some messages contain %d for the texture's id, which is not known before the test runs.
        // The others ignore the extra argument.
        std::snprintf(expected, sizeof(expected), row.message, texture);
        ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
        EXPECT_EQ(expected, GLTestSupport::Reports::List()[0]);
    }
    GLTestSupport::Reports reports;
    Device().UploadTexture3D(texture, small.data(), 16, 2, 2, 2, 4, 1, 0);
    ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
    EXPECT_EQ("3D textures are not supported by OpenGLES!", GLTestSupport::Reports::List()[0]);
}

TEST_F(GLES20Draw, CompressedLevelsUploadWhereTheGPUTakesThem)
{
    // One DXT1 block of a single colour: colour 0 = colour 1 = pure red (0xF800), every index 0.
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[10]);
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const int32_t texture = Device().CreateTextureID();
    GLES20CallLog log;
    // A 4 x 4 texture in this format is exactly one block of 8 bytes, so the size given is just
    // enough.
    Device().UploadTexture2D(texture, kTexDim2D, block, sizeof(block), 4, 4, 10, 1, 0, 0, 0, 0);
    EXPECT_EQ(1, log.Count(kGLES20FnCompressedTexImage2D));
    Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);
    DrawTextured(Device(), texture);
    EXPECT_TRUE(Near({255, 0, 0, 255}, Read()));
    Device().DeleteTexture(texture);
    // Sizes are counted in whole blocks with a minimum. A single pixel still takes 8 or 32 bytes
    // depending on the format, and 5 x 3 pixels in format 10 take 2 x 1 blocks of 8 bytes, which
    // makes 16.
    EXPECT_EQ(8u, static_cast<uint32_t>(ComputeTextureSize(1, 1, 34)));
    EXPECT_EQ(32u, static_cast<uint32_t>(ComputeTextureSize(1, 1, 30)));
    EXPECT_EQ(32u, static_cast<uint32_t>(ComputeTextureSize(1, 1, 32)));
    EXPECT_EQ(16u, static_cast<uint32_t>(ComputeTextureSize(5, 3, 10)));
}

// A stand-in for the texture code's PVRTC decoder: pixel (x, y) of the destination becomes
// (60 x, 60 y, 0, 255); it notes the sizes it was asked for.
int s_DecodedLevels = 0;
// Starts far above any real size, so the first call lowers it.
int s_SmallestDestination = 1 << 30;
bool StandInPVRTCDecoder(int32_t format, int32_t, int32_t, const uint8_t*, int32_t destWidth, int32_t destHeight,
                         uint8_t* dest)
{
    // Takes just the formats 30 to 33 and returns false for the rest without touching the
    // destination.
    if (format < 30 || format > 33)
        return false;
    ++s_DecodedLevels;
    s_SmallestDestination = std::min({s_SmallestDestination, destWidth, destHeight});
    for (int y = 0; y < destHeight; ++y)
        for (int x = 0; x < destWidth; ++x)
        {
            // The destination is tightly packed with 4 bytes per pixel. The row is widened to
            // size_t before the multiplication, so large sizes do not overflow an int.
            uint8_t* p = dest + (static_cast<size_t>(y) * destWidth + x) * 4;
            p[0] = static_cast<uint8_t>(60 * x);
            p[1] = static_cast<uint8_t>(60 * y);
            p[2] = 0;
            p[3] = 255;
        }
    return true;
}

TEST_F(GLES20Draw, PVRTCTheGPULacksIsDecodedWhenADecoderIsInstalled)
{
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[32]);
    // A 2 x 2 PVRTC 4-bit chain of two levels: each level takes 8 x 8 x 4 / 8 = 32 bytes.
    const std::vector<uint8_t> data(64, 0);
    const int32_t texture = Device().CreateTextureID();
    {
        // Without the decoder the texture is refused.
        GLTestSupport::Reports reports;
        // The same call is made twice, first without and then with a decoder, so the decoder is
        // the one difference between refusal and success.
        Device().UploadTexture2D(texture, kTexDim2D, data.data(), 64, 2, 2, 32, 2, 0, 0, 0, 0);
        ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
        EXPECT_NE(std::string::npos, GLTestSupport::Reports::List()[0].find("format 32 (PVRTC)"));
    }
    // The decoder is a global setting. It is taken out again directly after the upload, so that
    // later tests find the device without one.
    SetGLES20PVRTCDecoder(&StandInPVRTCDecoder);
    s_DecodedLevels = 0;
    ConsoleCapture console;
    GLES20CallLog log;
    Device().UploadTexture2D(texture, kTexDim2D, data.data(), 64, 2, 2, 32, 2, 0, 0, 0, 0);
    SetGLES20PVRTCDecoder(nullptr);
    // The warning appears once for the texture although two levels are decoded.
    EXPECT_EQ("WARNING: PVRTC texture format is not supported, decompressing texture\n", console.Take());
    EXPECT_EQ(2, s_DecodedLevels);
    // The levels are 2 x 2 and 1 x 1, but the decoder is asked for at least 4 x 4 pixels. The part
    // that belongs to the level is then cut out of that.
    EXPECT_EQ(4, s_SmallestDestination);
    // The decoded pixels go up as ordinary image data, one call for each level, and the compressed
    // call is not used.
    EXPECT_EQ(2, log.Count(kGLES20FnTexImage2D));
    EXPECT_EQ(0, log.Count(kGLES20FnCompressedTexImage2D));
    // The 2 x 2 level shows the top left 2 x 2 of the decoded 4 x 4 pixels.
    Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);
    DrawTextured(Device(), texture);
    EXPECT_TRUE(Near({0, 0, 0, 255}, Read(8, 8)));
    EXPECT_TRUE(Near({60, 0, 0, 255}, Read(56, 8)));
    EXPECT_TRUE(Near({0, 60, 0, 255}, Read(8, 56)));
    EXPECT_TRUE(Near({60, 60, 0, 255}, Read(56, 56)));
    Device().DeleteTexture(texture);
}

TEST_F(GLES20Draw, CubeFacesAndSubRectanglesUpload)
{
    // Six 1 x 1 faces, face f coloured (40 f, 0, 255, 255).
    std::vector<uint8_t> faces;
    for (int face = 0; face < 6; ++face)
        faces.insert(faces.end(), {static_cast<uint8_t>(40 * face), 0, 255, 255});
    const int32_t cube = Device().CreateTextureID();
    // 24 bytes in all, 4 for each face of a single RGBA pixel.
    Device().UploadTextureCube(cube, faces.data(), 24, 4, 1, kTexFormatRGBA32, 1, 0, 0);
    GLuint reader = 0;
    GLES2.GenFramebuffers(1, &reader);
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, reader);
    for (int face = 0; face < 6; ++face)
    {
        GLES2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                   static_cast<GLuint>(cube), 0);
        // The attached face is 1 x 1, so (0, 0) is its one pixel.
        EXPECT_TRUE(Near({40 * face, 0, 255, 255}, Read(0, 0))) << "face " << face;
    }
    GLES2.BindFramebuffer(GL_FRAMEBUFFER, m_Target->Framebuffer());
    GLES2.DeleteFramebuffers(1, &reader);
    Device().DeleteTexture(cube);

    // A 2 x 2 texture whose top right texel is replaced by an ARGB32 rectangle (converted).
    const std::vector<uint8_t> black(16, 0);
    const int32_t texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, black.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    const uint8_t argb[4] = {255, 9, 99, 199};
    // Replaces the 1 x 1 rectangle at (1, 1). The bytes are in the order A, R, G, B and the
    // texture is RGBA, so (255, 9, 99, 199) has to be stored as (9, 99, 199, 255).
    Device().UploadTextureSubData2D(texture, argb, 4, 0, 1, 1, 1, 1, kTexFormatARGB32, 0);
    Device().SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);
    DrawTextured(Device(), texture);
    EXPECT_TRUE(Near({9, 99, 199, 255}, Read(56, 56)));
    // The opposite texel is still transparent black, so the update did not spread beyond its
    // rectangle.
    EXPECT_TRUE(Near({0, 0, 0, 0}, Read(8, 8)));
    Device().DeleteTexture(texture);
}

TEST_F(GLES20Draw, FramebufferReadBackIntoImagesOfEachFormat)
{
    Device().Clear(kGfxClearColor, ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), 1.0f, 0);
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    EXPECT_TRUE(Device().ReadPixels(0, 0, kSize, kSize, rgba.data()));
    // The clear colour reads back as 51, 102, 153 and 204. The first byte is the first pixel's red
    // and the last byte is the last pixel's alpha, so both ends of the memory have been filled.
    EXPECT_EQ(51, rgba[0]);
    EXPECT_EQ(204, rgba[rgba.size() - 1]);

    // A 2 x 2 read into a 4 x 3 image at (1, 1): the rest of the image stays as it was (0xEE).
    struct Row
    {
        int32_t format;
        int bytes;
        std::vector<uint8_t> pixel;
    } rows[] = {{1, 1, {204}}, {3, 3, {51, 102, 153}}, {4, 4, {51, 102, 153, 204}}, {5, 4, {204, 51, 102, 153}}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.format);
        const int32_t rowBytes = 4 * row.bytes;
        // Filled with 0xEE, which none of the expected values comes near, so a byte written
        // outside the rectangle is noticed.
        std::vector<uint8_t> image(static_cast<size_t>(rowBytes) * 3, 0xEE);
        // Reads the 2 x 2 pixels at (10, 10) of the framebuffer and writes them at (1, 1) of the
        // image. The row length is given in bytes, so the copy can step over the columns that it
        // must not touch.
        ASSERT_TRUE(Device().ReadbackIntoMemory(row.format, image.data(), rowBytes, 10, 10, 2, 2, 1, 1));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The rectangle covers columns 1 and 2 of four and rows 1 and 2 of three, so it
                // ends at the last row and needs no upper check on y.
                const bool inside = y >= 1 && x >= 1 && x <= 2;
                for (int b = 0; b < row.bytes; ++b)
                {
                    const int value = image[static_cast<size_t>(y * rowBytes + x * row.bytes + b)];
                    const int expected = inside ? row.pixel[static_cast<size_t>(b)] : 0xEE;
                    ASSERT_NEAR(expected, value, 1) << "pixel (" << x << ", " << y << ") byte " << b;
                }
            }
    }
    std::vector<uint8_t> image(64, 0);
    // ARGB4444 is not among the formats that a read-back can write, and the call says so by
    // returning false.
    EXPECT_FALSE(Device().ReadbackIntoMemory(kTexFormatARGB4444, image.data(), 8, 0, 0, 2, 2, 0, 0));

    // The same through the image view: RGB24 at (1, 1) of a 3 x 3 image, an ARGB4444 image
    // refused, and a rectangle past the image's edge refused with a report.
    std::vector<uint8_t> rgb(27, 0xEE);
    // A row of three RGB24 pixels is 9 bytes long, so pixel (1, 1) starts at 9 + 3 = 12.
    ImageReference rgbImage(3, 3, 9, kTexFormatRGB24, rgb.data());
    ASSERT_TRUE(Device().ReadbackImage(rgbImage, 10, 10, 2, 2, 1, 1));
    EXPECT_NEAR(51, rgb[12], 1);
    // Byte 26 is the blue of pixel (2, 2), from 2 x 9 + 2 x 3 + 2, and so the last byte of the
    // image. Byte 9 is pixel (0, 1), just left of the rectangle, and stays untouched.
    EXPECT_NEAR(153, rgb[26], 1);
    EXPECT_EQ(0xEE, rgb[9]);
    ImageReference argb4444(4, 4, 8, kTexFormatARGB4444, image.data());
    EXPECT_FALSE(Device().ReadbackImage(argb4444, 0, 0, 2, 2, 0, 0));
    GLTestSupport::Reports reports;
    // Two columns from x = 2 would end at 4 in an image 3 wide. The rectangle is refused and not
    // trimmed, so not even the column that would fit is written.
    EXPECT_FALSE(Device().ReadbackImage(rgbImage, 0, 0, 2, 2, 2, 0));
    ASSERT_EQ(1u, GLTestSupport::Reports::List().size());
    EXPECT_NE(std::string::npos, GLTestSupport::Reports::List()[0].find("2x2 pixels at (2, 0) do not fit the 3x3 image"));
    // Byte 6 belongs to pixel (2, 0), where the refused copy would have begun.
    EXPECT_EQ(0xEE, rgb[6]);
}
}
