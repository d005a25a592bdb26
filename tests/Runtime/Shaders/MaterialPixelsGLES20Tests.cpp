// The sample materials drawn on the OpenGL ES 2.0 device of a real Mesa context: each one loaded
// through the persistent manager from the sample Data, applied with Material::SetPass and drawn
// as a full-screen quad in immediate mode into a 64 x 64 target whose pixels are read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/texenv.h"
#include "GLES20ShaderFixture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderTextureGLES20.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "support/GLES20PixelTarget.h"

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;
using GLES20PixelTest::Near;
using GLES20PixelTest::Pixel;
using GLES20PixelTest::Read;
using Target = GLES20PixelTest::PixelTarget;
constexpr int kSize = GLES20PixelTest::kTargetSize;

int Byte(float value)
{
    return static_cast<int>(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}



// The index of a built-in vector by its name in the shaders.
int BuiltinVector(const char* name)
{
    for (int i = 0; i < kShaderVecCount; ++i)
        if (std::strcmp(GetBuiltinVectorName(i), name) == 0)
            return i;
    ADD_FAILURE() << "no built-in vector " << name;
    return 0;
}

class MaterialPixels : public GLES20ShaderFixture
{
protected:
    void SetUp() override
    {
        GLES20ShaderFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The engine's generated "white" texture (4 x 4, every byte 255) as the device's built-in
        // texture of that name, which the sample shaders' texture properties name as their
        // default; it must be there before the materials build their sheets.
        const std::vector<uint8_t> white(4 * 4 * 4, 255);
        GLES2.GenTextures(1, &m_White);
        const int32_t whiteID = static_cast<int32_t>(m_White);
        m_Device->SetTexture(0, whiteID, kTexDim2D);
        GLES2.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
        m_Device->SetTextureParams(whiteID, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false, 0);
        int whiteIndex = -1;
        ASSERT_TRUE(LookupBuiltinTexEnv("white", &whiteIndex));
        m_Device->GetBuiltinParamValues().GetTexEnvParam(whiteIndex).SetTexture(whiteID, kTexDim2D, nullptr, nullptr);

        m_Data = LoadSampleData(kDataFolder);
        ASSERT_NE(m_Data.mapper, nullptr) << m_Data.output;
        m_Target = std::make_unique<Target>();
        ASSERT_TRUE(m_Target->IsComplete());
        // The test's framebuffer stands for the screen; quads are given in clip space.
        SetGLES20MainFramebuffer(static_cast<int32_t>(m_Target->Framebuffer()));
        GfxDevice& device = *m_Device;
        device.InvalidateState();
        device.SetViewport(0, 0, kSize, kSize);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity.GetPtr());
        device.SetWorldMatrix(identity.GetPtr());
        // No vertex lights: a lit fixed-function pass gets emission + ambient x the material's
        // ambient, which the passes' "DOUBLE" doubles again.
        const float ambient[4] = {kAmbient, kAmbient, kAmbient, 1.0f};
        device.SetAmbient(ambient);
    }
    void TearDown() override
    {
        if (m_Target != nullptr)
        {
            DisableAllAttributesGLES20();
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
            SetGLES20MainFramebuffer(0);
            m_Target.reset();
        }
        if (m_White != 0)
            GLES2.DeleteTextures(1, &m_White);
        GLES20ShaderFixture::TearDown();
    }

    Zentro::Material* Find(const char* name)
    {
        auto found = m_Data.materials.find(name);
        EXPECT_NE(found, m_Data.materials.end()) << "no material '" << name << "' in the shared assets";
        return found != m_Data.materials.end() ? found->second : nullptr;
    }
    void Clear(const Pixel& color)
    {
        m_Device->Clear(kGfxClearAll, ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f),
                        1.0f, 0);
    }
    // A quad over [-extent, extent] in both axes with one normal, white and with texture
    // coordinates 0..1, drawn with the pass the material set. Its corners go clockwise as seen,
    // the device's front faces, so the passes' default back-face culling keeps it.
    void DrawQuad(float extent = 1.0f, const float normal[3] = nullptr)
    {
        GfxDevice& device = *m_Device;
        device.ImmediateBegin(kPrimitiveQuads);
        if (normal != nullptr)
            device.ImmediateNormal(normal[0], normal[1], normal[2]);
        else
            device.ImmediateNormal(0, 0, 1);
        device.ImmediateColor(1, 1, 1, 1);
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& corner : corners)
        {
            device.ImmediateTexCoordAll((corner[0] + 1) / 2, (corner[1] + 1) / 2, 0);
            device.ImmediateVertex(corner[0] * extent, corner[1] * extent, 0);
        }
        device.ImmediateEnd();
    }
    // The centre and the four corner pixels all read the expected colour.
    ::testing::AssertionResult Everywhere(const Pixel& expected)
    {
        for (const auto& [x, y] : {std::pair{kSize / 2, kSize / 2}, std::pair{0, 0}, std::pair{kSize - 1, 0},
                                   std::pair{0, kSize - 1}, std::pair{kSize - 1, kSize - 1}})
            if (::testing::AssertionResult near = Near(expected, Read(x, y)); !near)
                return near << " at (" << x << ", " << y << ")";
        return ::testing::AssertionSuccess();
    }

    static constexpr float kAmbient = 0.5f;
    SampleData m_Data;
    std::unique_ptr<Target> m_Target;
    GLuint m_White = 0;
};

TEST_F(MaterialPixels, EachFixedFunctionMaterialDrawsItsColour)
{
    // The sample colours (gamma space, drawn as they are): "Tinted VertexLit" (0.25, 0.5, 0.75, 1),
    // "Transparent Diffuse" (0.2, 0.4, 1, 0.5), "Cutout Diffuse" (1, 1, 1, 0.6) with _Cutoff 0.5.
    // Lit by the ambient light alone, doubled, over the white default texture: the colour itself.
    const Pixel clear = {255, 128, 0, 255};
    // Blending SrcAlpha OneMinusSrcAlpha of (0.2, 0.4, 1, 0.5) over the clear colour, alpha too.
    const float a = 0.5f;
    const Pixel blended = {Byte(0.2f * a + 1.0f * (1 - a)), Byte(0.4f * a + (128 / 255.0f) * (1 - a)),
                           Byte(1.0f * a + 0.0f * (1 - a)), Byte(a * a + 1.0f * (1 - a))};
    struct Row
    {
        const char* label;
        const char* material; // null: the default material, which has no shader
        float cutoff;         // set on the material when not negative
        Pixel expected;
    };
    const Row rows[] = {
        {"the default shader", nullptr, -1.0f, {255, 0, 255, 255}},
        {"VertexLit: its colour x white", "Tinted VertexLit", -1.0f, {Byte(0.25f), Byte(0.5f), Byte(0.75f), 255}},
        {"transparent over the clear colour", "Transparent Diffuse", -1.0f, blended},
        {"cut-out: alpha 0.6 above _Cutoff 0.5", "Cutout Diffuse", 0.5f, {255, 255, 255, Byte(0.6f)}},
        {"cut-out: alpha 0.6 below _Cutoff 0.7", "Cutout Diffuse", 0.7f, clear},
        {"cut-out: back above, _Cutoff 0.55", "Cutout Diffuse", 0.55f, {255, 255, 255, Byte(0.6f)}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        Zentro::Material* material = row.material != nullptr ? Find(row.material) : Zentro::Material::GetDefaultMaterial();
        ASSERT_NE(material, nullptr);
        if (row.material == nullptr)
        {
            EXPECT_EQ(material->GetShader(), Shader::GetDefault());
        }
        if (row.cutoff >= 0.0f)
            material->SetFloat(FastPropertyName::Init("_Cutoff"), row.cutoff);
        Clear(clear);
        ASSERT_NE(material->SetPass(0), nullptr);
        DrawQuad();
        EXPECT_TRUE(Everywhere(row.expected));
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// Runs the numpy oracle on 17 numbers per case and returns the pixel it prints for each.
std::vector<Pixel> DiffuseOracle(const std::vector<float>& numbers, std::string& failure)
{
    std::ostringstream command;
    command.precision(9);
    command << "/usr/bin/python3 -B " << ZENTRO_SHADER_TEST_SOURCE_DIR << "/diffuse_oracle.py";
    for (float number : numbers)
        command << " " << number;
    command << " 2>&1";
    std::vector<Pixel> pixels;
    FILE* pipe = popen(command.str().c_str(), "r");
    if (pipe == nullptr)
    {
        failure = "cannot run " + command.str();
        return pixels;
    }
    char line[512];
    std::string output;
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        output += line;
        Pixel pixel{-1, -1, -1, -1};
        if (std::sscanf(line, "%d %d %d %d", &pixel.r, &pixel.g, &pixel.b, &pixel.a) == 4)
            pixels.push_back(pixel);
    }
    const int status = pclose(pipe);
    if (status != 0 || pixels.size() * 17 != numbers.size())
        failure = "the oracle failed (status " + std::to_string(status) + "): " + output;
    return pixels;
}

TEST_F(MaterialPixels, DiffuseLitByOneDirectionalLightAgainstNumpy)
{
    Zentro::Material* material = Find("Opaque Diffuse");
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetShader()->GetName(), std::string("Diffuse"));
    const ColorRGBAf albedo = material->GetColor(FastPropertyName::Init("_Color"));

    // The world turns the quad 30 degrees about z (so its normal turns too); the quad is twice the
    // screen so that it still covers it.
    const float degrees = 30.0f;
    const float radians = degrees * 3.14159265358979f / 180.0f;
    Matrix4x4f world;
    world.SetIdentity();
    world.Get(0, 0) = std::cos(radians);
    world.Get(0, 1) = -std::sin(radians);
    world.Get(1, 0) = std::sin(radians);
    world.Get(1, 1) = std::cos(radians);
    const float normal[3] = {0.5f, -0.3f, 0.8f};
    const float ambient[3] = {0.1f, 0.15f, 0.2f};

    // The direction towards the light (unit length, w 0 for a directional light) and its colour.
    struct Case
    {
        const char* label;
        Vector4f toLight;
        Vector4f color;
    };
    const Case cases[] = {
        {"lit", Vector4f(0.0f, 0.6f, 0.8f, 0.0f), Vector4f(0.9f, 0.8f, 0.7f, 1.0f)},
        {"lit from the side", Vector4f(0.8f, 0.0f, 0.6f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 1.0f)},
        {"from behind: ambient alone", Vector4f(0.0f, -0.6f, -0.8f, 0.0f), Vector4f(0.9f, 0.8f, 0.7f, 1.0f)},
        {"a light of no colour", Vector4f(0.0f, 0.6f, 0.8f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    std::vector<float> numbers;
    for (const Case& c : cases)
        numbers.insert(numbers.end(), {albedo.r, albedo.g, albedo.b, albedo.a, ambient[0], ambient[1], ambient[2],
                                       c.color.x, c.color.y, c.color.z, c.toLight.x, c.toLight.y, c.toLight.z, degrees,
                                       normal[0], normal[1], normal[2]});
    std::string failure;
    const std::vector<Pixel> expected = DiffuseOracle(numbers, failure);
    ASSERT_TRUE(failure.empty()) << failure;

    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        m_Device->SetWorldMatrix(world.GetPtr());
        const float ambientLight[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
        m_Device->SetAmbient(ambientLight);
        BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
        builtins.SetVectorParam(BuiltinVector("_WorldSpaceLightPos0"), c.toLight);
        builtins.SetVectorParam(BuiltinVector("_LightColor0"), c.color);
        Clear({0, 0, 0, 0});
        ASSERT_NE(material->SetPass(0), nullptr);
        DrawQuad(2.0f, normal);
        EXPECT_TRUE(Everywhere(expected[i]));
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}
}
