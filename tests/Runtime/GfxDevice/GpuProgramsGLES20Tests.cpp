// GLSL programs of the OpenGL ES 2.0 device: splitting a "!!GLES" text, attribute and channel
// binding, uniform registration with the built-in aliases and arrays, fog variants compiled on
// Mesa, failures, and fixed-function program linking.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/properties.h"
#include "GLES20Context.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/GpuProgramsGLES20.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ConsoleCapture.h"
#include "support/GLTestSupport.h"

namespace
{
TEST(GLSLProgramText, SplitsTheStagesAroundTheCommonText)
{
    struct Row
    {
        const char* name;
        const char* text;
        const char* vertex;
        const char* fragment;
    };
    // Each stage gets the common text plus its own section. The newline ending the #ifdef line
    // stays, hence the blank line in "common\n\nv\n", while the one after the closing #endif goes.
    // Nested #if and #ifdef lines are counted, so the third #endif closes the vertex section of
    // the second row. A section that is never closed is not cut out, and both stages then receive
    // the whole text.
    const Row rows[] = {
        {"both stages", "common\n#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n", "common\n\nv\n",
         "common\n\nf\n"},
        {"nested #if in the vertex section",
         "#ifdef VERTEX\n#if A\nx\n#ifdef B\ny\n#endif\n#endif\nz\n#endif\n#ifdef FRAGMENT\nf\n#endif\n",
         "\n#if A\nx\n#ifdef B\ny\n#endif\n#endif\nz\n", "\nf\n"},
        {"no vertex section", "c\n#ifdef FRAGMENT\nf\n#endif\n", "c\n", "c\n\nf\n"},
        {"the text ends in #endif", "#ifdef VERTEX\nv\n#endif", "\nv\n", ""},
        {"no matching #endif", "#ifdef VERTEX\nv\n", "#ifdef VERTEX\nv\n", "#ifdef VERTEX\nv\n"},
    };
    for (const Row& row : rows)
    {
        std::string vertex, fragment;
        SplitGLSLProgramText(row.text, vertex, fragment);
        EXPECT_EQ(row.vertex, vertex) << row.name;
        EXPECT_EQ(row.fragment, fragment) << row.name;
    }
}

TEST(GLSLProgramText, AliasTableMatchesEitherName)
{
    const GLSLBuiltinAlias* mvp = FindGLSLBuiltinAlias("gl_ModelViewProjectionMatrix");
    ASSERT_NE(nullptr, mvp);
    EXPECT_STREQ("glstate_matrix_mvp", mvp->engineName);
    // Comparing pointers shows that both names lead to the same table entry, not to two equal
    // ones.
    EXPECT_EQ(mvp, FindGLSLBuiltinAlias("glstate_matrix_mvp"));
    const GLSLBuiltinAlias* light = FindGLSLBuiltinAlias("_glesLightSource[2].atten");
    ASSERT_NE(nullptr, light);
    // The array index of the GLSL name becomes a digit at the end of the engine name: [2] gives
    // zentro_LightAtten2.
    EXPECT_STREQ("zentro_LightAtten2", light->engineName);
    EXPECT_EQ(3, FindGLSLBuiltinAlias("_glesNormalMatrix")->kind);
    EXPECT_EQ(0, FindGLSLBuiltinAlias("_glesFrontMaterial.shininess")->kind);
    EXPECT_STREQ("_glesTextureEnvColor7", FindGLSLBuiltinAlias("_glesTextureEnvColor7")->engineName);
    // An ordinary material property has no alias, and the lookup returns null for it.
    EXPECT_EQ(nullptr, FindGLSLBuiltinAlias("_Color"));
}

// The uniform cache tells a send from a repeat by the floats' bits, whatever their count: each row
// fills location 3 with the first values, then offers the second.
TEST(UniformCacheGLES20, SkipsOnlyTheSameBitsOfTheSameCount)
{
    struct Row
    {
        const char* name;
        int firstCount;
        int secondCount;
        int changedElement; // -1: the second values are the first ones
        float changedTo;
        bool sent;
    };
    // The -0 row needs a comparison of bits, since 0.0f == -0.0f is true for floats. The last two
    // rows hold equal leading floats and are still sent, because the count is part of what is
    // compared.
    const Row rows[] = {
        {"same vector", 4, 4, -1, 0, false},
        {"vector, last float differs", 4, 4, 3, 9, true},
        {"vector, 0 becomes -0", 4, 4, 1, -0.0f, true},
        {"same matrix", 16, 16, -1, 0, false},
        {"matrix, last float differs", 16, 16, 15, 9, true},
        {"same three floats", 3, 3, -1, 0, false},
        {"three floats, last differs", 3, 3, 2, 9, true},
        {"same nine floats", 9, 9, -1, 0, false},
        {"nine floats, last differs", 9, 9, 8, 9, true},
        {"same floats, fewer of them", 4, 3, -1, 0, true},
        {"same floats, more of them", 3, 4, -1, 0, true},
    };
    for (const Row& row : rows)
    {
        float first[16], second[16];
        // Element 1 is zero for the row that turns it into -0. The others are half their index, at
        // most 7.5, so the 9 written by the other rows is always a change.
        for (int i = 0; i < 16; ++i)
            first[i] = second[i] = i == 1 ? 0.0f : 0.5f * static_cast<float>(i);
        if (row.changedElement >= 0)
            second[row.changedElement] = row.changedTo;
        // A new cache for each row, so location 3 never holds values from the row before.
        UniformCacheGLES20 cache;
        EXPECT_TRUE(cache.Update(3, first, row.firstCount)) << row.name << ": an empty cache sends";
        EXPECT_EQ(row.sent, cache.Update(3, second, row.secondCount)) << row.name;
        // Whether the second values were sent or skipped, the cache now holds them, so offering
        // them again sends nothing.
        EXPECT_FALSE(cache.Update(3, second, row.secondCount)) << row.name << ": the values sent are held";
    }
}

using GLTestSupport::Reports;

// Has one uniform of each sort: the matrix goes to a built-in slot, and _Color stays an ordinary
// value parameter fed from a property sheet.
const char* const kPlainProgram = "!!GLES\n"
                                  "#ifdef VERTEX\n"
                                  "attribute vec4 _glesVertex;\n"
                                  "uniform mat4 glstate_matrix_mvp;\n"
                                  "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "uniform vec4 _Color;\n"
                                  "void main() { gl_FragColor = _Color; }\n"
                                  "#endif\n";

// One device serves the whole suite, so each test must start from state that SetUp has reset.
class GLES20Programs : public ::testing::Test
{
protected:
    // Without an open context no device is made and s_Device stays null.
    static void SetUpTestSuite()
    {
        if (!GLES20Test::IsOpen())
            return;
        ConsoleCapture quiet;
        s_Device = CreateGLES20Device();
        SetGfxDevice(s_Device);
    }
    static void TearDownTestSuite()
    {
        // The global device pointer is cleared first, so that it never points at a deleted device.
        SetGfxDevice(nullptr);
        delete s_Device;
        s_Device = nullptr;
    }
    void SetUp() override
    {
        // The context check comes before the pointer check, because a missing context is the
        // reason for a null device.
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        ASSERT_NE(nullptr, s_Device);
        s_Device->InvalidateState();
        // Fog left on by an earlier test would make ApplyGpuProgram pick another variant than 0.
        s_Device->DisableFog();
    }
    void TearDown() override
    {
        if (GLES20Test::IsOpen())
        {
            // Also catches GL errors raised by the test's own queries, such as reading a uniform
            // at location -1.
            EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
        }
    }

    std::unique_ptr<ShaderLang::SubProgram> Make(const std::string& text)
    {
        // The error list ends with this call, so tests judge the result by the program's
        // IsSupported and by captured output.
        ShaderErrors errors;
        return std::make_unique<ShaderLang::SubProgram>(text.c_str(), errors);
    }
    static GlslGpuProgramGLES20* Glsl(ShaderLang::SubProgram& sub)
    {
        // The cast is unchecked and holds only for sub-programs built from a "!!GLES" text. A null
        // program stays null.
        return static_cast<GlslGpuProgramGLES20*>(sub.GetGpuProgram());
    }
    static std::string Program(const std::string& vertex, const std::string& fragment)
    {
        // Both sections must end in a newline, since #endif is appended directly and a directive
        // has to start its own line.
        return "!!GLES\n#ifdef VERTEX\n" + vertex + "#endif\n#ifdef FRAGMENT\n" + fragment + "#endif\n";
    }

    static GfxDeviceGLES20* s_Device;
};
GfxDeviceGLES20* GLES20Programs::s_Device = nullptr;

TEST_F(GLES20Programs, BuildsRegistersAndAppliesAPlainProgram)
{
    auto sub = Make(kPlainProgram);
    ASSERT_NE(nullptr, sub->GetGpuProgram());
    GlslGpuProgramGLES20* program = Glsl(*sub);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(2, program->GetImplementation());
    EXPECT_EQ(4, sub->GetParameterRecordCount()) << "one record per fog variant";
    const GLuint name = program->GetGLProgram(0);
    ASSERT_NE(0u, name);
    // Attribute locations and channel targets are numbered differently: the vertex has location 0
    // here and target 1 below.
    EXPECT_EQ(0, GLES2.GetAttribLocation(name, "_glesVertex"));
    EXPECT_NE(std::string::npos, program->GetVertexSource().find("glstate_matrix_mvp"));
    // The newline after the prefix is the common text of both stages.
    EXPECT_EQ("\n\nuniform vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n", program->GetSourceCode());
    EXPECT_EQ(kShaderChannelVertex, sub->GetChannels().channels[1]) << "vertex channel at target 1";

    GpuProgramParameters& params = sub->GetParams(0);
    EXPECT_EQ(GLES2.GetUniformLocation(name, "glstate_matrix_mvp"), params.GetBuiltinParam(0).location)
        << "the built-in matrix lands in slot 0";
    // The matrix is absent from this list because its built-in slot took it, which leaves _Color
    // alone.
    ASSERT_EQ(1u, params.GetValueParams().size());
    EXPECT_EQ(FastPropertyName::Init("_Color"), params.GetValueParams()[0].nameID);
    EXPECT_EQ(4, params.GetValueParams()[0].cols);

    ShaderLang::PropertySheet* sheet = new ShaderLang::PropertySheet();
    sheet->SetVector(FastPropertyName::Init("_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    // Unbinding first forces the first apply to switch programs. The log starts after this call,
    // so the count below covers the two applies alone.
    s_Device->UseProgram(0);
    GLES20CallLog log;
    EXPECT_EQ(0, program->ApplyGpuProgram(sheet, *s_Device));
    EXPECT_EQ(0, program->ApplyGpuProgram(sheet, *s_Device));
    EXPECT_EQ(1, log.Count(kGLES20FnUseProgram)) << "the current-program cache";
    GLfloat color[4] = {};
    // Reads the value back from GL, which shows that the sheet's colour reached the linked program
    // and not just the cache.
    GLES2.GetUniformfv(name, GLES2.GetUniformLocation(name, "_Color"), color);
    EXPECT_EQ(0.25f, color[0]);
    EXPECT_EQ(0.75f, color[2]);
    sheet->Release();
}

TEST_F(GLES20Programs, AttributesBindByMentionAndTheTangentTakesTheFirstFreeTarget)
{
    // A comment mention binds like a declaration (plain substring test).
    auto commented = Make(Program("attribute vec4 _glesVertex;\n// _glesMultiTexCoord1 is not used\n"
                                  "void main() { gl_Position = _glesVertex; }\n",
                                  "void main() { gl_FragColor = vec4(1.0); }\n"));
    ASSERT_TRUE(commented->GetGpuProgram()->IsSupported());
    EXPECT_EQ(kShaderChannelTexCoord1, commented->GetChannels().channels[6]);

    // TANGENT twice: the tangent goes to target 7, attribute location 5.
    auto tangent = Make(Program("attribute vec4 _glesVertex;\nattribute vec4 _glesTANGENT;\n"
                                "void main() { gl_Position = _glesVertex + _glesTANGENT; }\n",
                                "void main() { gl_FragColor = vec4(1.0); }\n"));
    ASSERT_TRUE(tangent->GetGpuProgram()->IsSupported());
    // The declaration and the use in main are the two mentions of TANGENT. Target 7 corresponds to
    // location 5, so the two numbers are not interchangeable.
    EXPECT_EQ(5, GLES2.GetAttribLocation(Glsl(*tangent)->GetGLProgram(0), "_glesTANGENT"));
    EXPECT_EQ(kShaderChannelTangent, tangent->GetChannels().channels[7]);

    // TANGENT once binds no tangent.
    auto once = Make(Program("attribute vec4 _glesVertex;\n// TANGENT\nvoid main() { gl_Position = _glesVertex; }\n",
                             "void main() { gl_FragColor = vec4(1.0); }\n"));
    // sourceMap has one bit for each source channel, and the tangent's must be clear.
    EXPECT_EQ(0u, once->GetChannels().sourceMap & (1u << kShaderChannelTangent));
}

TEST_F(GLES20Programs, UniformArraysAreRegisteredPerElement)
{
    // Has to exist before the program is built, as the array size report is raised during the
    // build.
    Reports reports;
    // The index pick is known only at run time, so the compiler can't drop elements of big as
    // unused.
    auto sub = Make(Program("attribute vec4 _glesVertex;\nuniform vec4 big[120];\nuniform int pick;\n"
                            "void main() { gl_Position = _glesVertex + big[pick]; }\n",
                            "uniform vec4 _glesTextureEnvColor[8];\n"
                            "void main() { vec4 c = vec4(0.0);\n"
                            "  for (int i = 0; i < 8; ++i) c += _glesTextureEnvColor[i];\n"
                            "  gl_FragColor = c; }\n"));
    ASSERT_TRUE(sub->GetGpuProgram()->IsSupported());
    const GLuint name = Glsl(*sub)->GetGLProgram(0);
    ASSERT_EQ(1u, Reports::List().size());
    EXPECT_EQ("GLSL: array sizes larger than 99 not supported", Reports::List()[0]);
    GpuProgramParameters& params = sub->GetParams(0);
    int envColors = 0, bigs = 0;
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        const std::string registered = FastPropertyName::GetName(param.nameID);
        // rfind with position 0 looks at the start of the string only, which makes it a prefix
        // test.
        if (registered.rfind("_glesTextureEnvColor", 0) == 0)
        {
            // The prefix is 20 characters long, so substr(20) leaves the index:
            // _glesTextureEnvColor7 becomes _glesTextureEnvColor[7], the name GL knows.
            const std::string element = "_glesTextureEnvColor[" + registered.substr(20) + "]";
            EXPECT_EQ(GLES2.GetUniformLocation(name, element.c_str()), param.index) << registered;
            ++envColors;
        }
        if (registered.rfind("big", 0) == 0)
            ++bigs;
    }
    EXPECT_EQ(8, envColors);
    EXPECT_EQ(99, bigs) << "arrays above 99 keep 99 elements";
    EXPECT_TRUE(params.FindValueParam(FastPropertyName::Init("_glesTextureEnvColor7")) != nullptr);
    // With 99 elements kept the names run from big0 to big98, so big99 must be missing.
    EXPECT_TRUE(params.FindValueParam(FastPropertyName::Init("big98")) != nullptr);
    EXPECT_TRUE(params.FindValueParam(FastPropertyName::Init("big99")) == nullptr);
}

TEST_F(GLES20Programs, FogVariantsArePatchedCompiledAndFed)
{
    auto sub = Make(kPlainProgram);
    GlslGpuProgramGLES20* program = Glsl(*sub);
    ASSERT_TRUE(program->IsSupported());
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 10.0f;
    fog.end = 110.0f;
    fog.density = 0.5f;
    fog.color[0] = 0.5f;
    // The device's fog mode selects the variant, so it has to be set before the program is
    // applied.
    s_Device->EnableFog(fog);
    ConsoleCapture console;
    // The return value is the index of the variant used, 1 for linear fog. The captured output is
    // streamed only if the check fails, so a compile log shows up in the failure message.
    EXPECT_EQ(1, program->ApplyGpuProgram(nullptr, *s_Device)) << console.Take();
    const GLuint linear = program->GetGLProgram(1);
    ASSERT_NE(0u, linear);
    EXPECT_NE(program->GetGLProgram(0), linear);
    // An ASSERT, because the query below needs a real location.
    ASSERT_GE(program->GetFogParamsLocation(1), 0);
    GLfloat params[4] = {};
    GLES2.GetUniformfv(linear, program->GetFogParamsLocation(1), params);
    // The first two values scale the density of 0.5, giving about 0.6006 and 0.7213.
    EXPECT_FLOAT_EQ(0.5f * 1.2011224f, params[0]);
    EXPECT_FLOAT_EQ(0.5f * 1.442695f, params[1]);
    // The linear terms come from the range 110 - 10 = 100: -1/100 = -0.01 and 110/100 = 1.1. The
    // factor 1.1 - 0.01 * d is then 1 at distance 10 and 0 at distance 110.
    EXPECT_FLOAT_EQ(-0.01f, params[2]);
    EXPECT_FLOAT_EQ(1.1f, params[3]);
    GLfloat color[4] = {};
    GLES2.GetUniformfv(linear, program->GetFogColorLocation(1), color);
    EXPECT_EQ(0.5f, color[0]);
    // Each variant is a GL program of its own with its own parameter record, so locations must be
    // looked up in the variant that uses them.
    EXPECT_EQ(GLES2.GetUniformLocation(linear, "glstate_matrix_mvp"), sub->GetParams(1).GetBuiltinParam(0).location);
    EXPECT_EQ(0, GLES2.GetAttribLocation(linear, "_glesVertex"));

    for (int mode : {kFogExp, kFogExp2})
    {
        fog.mode = mode;
        s_Device->EnableFog(fog);
        // The mode constants double as variant indexes, both in the return value and in
        // GetGLProgram.
        EXPECT_EQ(mode, program->ApplyGpuProgram(nullptr, *s_Device));
        EXPECT_NE(0u, program->GetGLProgram(mode));
    }
    s_Device->DisableFog();
    EXPECT_EQ(0, program->ApplyGpuProgram(nullptr, *s_Device));
}

TEST_F(GLES20Programs, FailuresMarkTheProgramUnsupported)
{
    {
        ConsoleCapture console;
        auto broken = Make(Program("attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n",
                                   "void main() { gl_FragColor = undefinedThing; }\n"));
        // Taken once into a string, as several checks read the same output.
        const std::string printed = console.Take();
        ASSERT_NE(nullptr, broken->GetGpuProgram());
        // A failed compile still yields a program object. Callers have to ask IsSupported, since a
        // null test would not notice the failure.
        EXPECT_FALSE(broken->GetGpuProgram()->IsSupported());
        EXPECT_NE(std::string::npos, printed.find("-------- GLSL source: \n")) << printed;
        EXPECT_NE(std::string::npos, printed.find("-------- GLSL error: ")) << printed;
        // The fragment text passed in has no precision line, so finding one here shows that it is
        // put in front before compiling.
        EXPECT_NE(std::string::npos, printed.find("GLES20: failed to compile fragment shader:\n"
                                                  "precision mediump float;\n"))
            << printed;
    }
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const int32_t saved = caps.gles20.maxAttributes;
        // The text declares a single attribute and is refused with a limit of 4, so the check
        // looks at the place the attribute is bound to, not at how many are declared.
        caps.gles20.maxAttributes = 4;
        Reports reports;
        auto tooMany = Make(Program("attribute vec4 _glesMultiTexCoord1;\nvoid main() { gl_Position = "
                                    "_glesMultiTexCoord1; }\n",
                                    "void main() { gl_FragColor = vec4(1.0); }\n"));
        // Restored before any check, because a failed ASSERT leaves the test at once and would
        // keep the lowered limit for later tests.
        caps.gles20.maxAttributes = saved;
        EXPECT_FALSE(tooMany->GetGpuProgram()->IsSupported());
        ASSERT_EQ(1u, Reports::List().size());
        EXPECT_EQ("Shader uses too many vertex attributes for this platform", Reports::List()[0]);
    }
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const int32_t saved = caps.maxTexImageUnits;
        caps.maxTexImageUnits = 1;
        auto samplers = Make(Program("attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n",
                                     "uniform sampler2D _MainTex;\nuniform samplerCube _Cube;\n"
                                     "void main() { gl_FragColor = texture2D(_MainTex, vec2(0.5)) + "
                                     "textureCube(_Cube, vec3(1.0)); }\n"));
        caps.maxTexImageUnits = saved;
        EXPECT_FALSE(samplers->GetGpuProgram()->IsSupported()) << "two samplers, one unit";
        const std::vector<GpuProgramParameters::TextureParameter>& textures = samplers->GetParams(0).GetTextureParams();
        // Guards textures[1] below. The parameters are registered even though the program ends up
        // unsupported.
        ASSERT_EQ(2u, textures.size());
        GLint unit = -1;
        // The index of a texture parameter is its uniform location, and the value stored there is
        // the texture unit.
        GLES2.GetUniformiv(Glsl(*samplers)->GetGLProgram(0), textures[1].index, &unit);
        EXPECT_EQ(1, unit) << "samplers take units in order";
    }
    // An empty text leaves an empty program that is not marked unsupported.
    auto empty = Make("!!GLES");
    ASSERT_NE(nullptr, empty->GetGpuProgram());
    EXPECT_TRUE(empty->GetGpuProgram()->IsSupported());
    EXPECT_EQ(0u, Glsl(*empty)->GetGLProgram(0));
    // With no GL program to bind, applying still returns variant 0, and TearDown checks that it
    // raised no GL error.
    EXPECT_EQ(0, Glsl(*empty)->ApplyGpuProgram(nullptr, *s_Device));
    Reports reports;
    // An object kind that is neither shader nor program has no log to read, so the function
    // reports the kind itself and object 0 is enough.
    PrintGLSLLog(0, GLSLObjectKind::kOther, nullptr);
    ASSERT_EQ(1u, Reports::List().size());
    EXPECT_EQ("Unknown error type", Reports::List()[0]);
}

TEST_F(GLES20Programs, FixedFunctionProgramsLinkWithTheirSamplersAndBuiltins)
{
    // The caller creates and compiles the two shaders, and linking fills in the program and its
    // parameters. The shaders stay the test's to delete.
    FixedFunctionProgramGLES20 record;
    record.vertexShader = GLES2.CreateShader(GL_VERTEX_SHADER);
    record.fragmentShader = GLES2.CreateShader(GL_FRAGMENT_SHADER);
    ASSERT_TRUE(CompileGLSLShader(record.vertexShader,
                                  "attribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\n"
                                  "uniform mat4 glstate_matrix_mvp;\nvarying vec4 uv;\n"
                                  "void main() { uv = _glesMultiTexCoord0; gl_Position = glstate_matrix_mvp * "
                                  "_glesVertex; }\n"));
    ASSERT_TRUE(CompileGLSLShader(record.fragmentShader,
                                  "precision mediump float;\nuniform sampler2D u_sampler0;\n"
                                  "uniform sampler2D u_sampler1;\nuniform vec4 _glesFFColor;\nvarying vec4 uv;\n"
                                  "void main() { gl_FragColor = _glesFFColor * texture2D(u_sampler0, uv.xy) * "
                                  "texture2D(u_sampler1, uv.xy); }\n"));
    LinkFixedFunctionProgram(record, *s_Device);
    ASSERT_NE(0u, record.program);
    // Location 3 with just two attributes declared shows that locations are fixed by attribute
    // name, not handed out in order of declaration.
    EXPECT_EQ(3, GLES2.GetAttribLocation(record.program, "_glesMultiTexCoord0"));
    GLint unit = -1;
    GLES2.GetUniformiv(record.program, GLES2.GetUniformLocation(record.program, "u_sampler1"), &unit);
    // A sampler uniform starts at 0 after linking, so a 1 here must have been set by
    // LinkFixedFunctionProgram.
    EXPECT_EQ(1, unit);
    EXPECT_EQ(GLES2.GetUniformLocation(record.program, "glstate_matrix_mvp"), record.params.GetBuiltinParam(0).location);
    ASSERT_NE(nullptr, record.params.FindValueParam(FastPropertyName::Init("_glesFFColor")));

    // The built-in colour resolves to the device's value.
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    s_Device->SetColor(color);
    // The device colour and built-in vector 79 get the same value, so the check below does not
    // tell which of them was read.
    s_Device->GetBuiltinParamValues().SetVectorParam(79, Vector4f(color));
    // No property sheet is passed, so the colour can come only from the device.
    ApplyFixedFunctionProgram(record, nullptr, *s_Device);
    GLfloat sent[4] = {};
    GLES2.GetUniformfv(record.program, GLES2.GetUniformLocation(record.program, "_glesFFColor"), sent);
    EXPECT_EQ(0.25f, sent[1]);
    // GL puts off deleting a program while it is current, so it is unbound first.
    s_Device->UseProgram(0);
    GLES2.DeleteProgram(record.program);

    // A link failure (a varying the vertex stage never writes is fine; one of another type is not).
    FixedFunctionProgramGLES20 broken;
    // The same vertex shader is attached again. It writes uv as vec4 while the new fragment shader
    // reads a vec2, so each compiles alone and the mismatch appears at link time.
    broken.vertexShader = record.vertexShader;
    broken.fragmentShader = GLES2.CreateShader(GL_FRAGMENT_SHADER);
    ASSERT_TRUE(CompileGLSLShader(broken.fragmentShader,
                                  "precision mediump float;\nvarying vec2 uv;\nvoid main() { gl_FragColor = "
                                  "vec4(uv, 0.0, 1.0); }\n"));
    // Starts after the compile, so the error text found below comes from linking.
    ConsoleCapture console;
    LinkFixedFunctionProgram(broken, *s_Device);
    // A failed link leaves 0 in the record, so there is no program to delete here.
    EXPECT_EQ(0u, broken.program);
    EXPECT_NE(std::string::npos, console.Take().find("-------- GLSL error: "));
    // Deleted last, because the second link still needed this shader.
    GLES2.DeleteShader(record.vertexShader);
    GLES2.DeleteShader(record.fragmentShader);
    GLES2.DeleteShader(broken.fragmentShader);
}
}
