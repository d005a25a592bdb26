// Programs generated from fixed-function state: every kind of key compiles and links on Mesa with
// an empty log, golden texts, combiner statements, key building and the shader sharing of the
// caches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLES20Context.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ConsoleCapture.h"
#include "support/GLTestSupport.h"

namespace
{
// Combiner words: scale << 24 | first source << 16 | operation << 8 | last source.
constexpr uint32_t Word(uint32_t scale, uint32_t first, uint32_t operation, uint32_t last)
{
    // The fields are not masked, so each argument must fit in eight bits or it spills into its
    // neighbour. kModulate, for instance, is Word(1, 1, 1, 0) = 0x01010100: scale 1, texture
    // first, operation 1, previous colour last.
    return scale << 24 | first << 16 | operation << 8 | last;
}
// Source numbers fill the low two bits of a source byte, which leaves the bits above them free for
// the two modifiers.
constexpr uint32_t kPrevious = 0, kTexture = 1, kConstant = 2, kPrimary = 3;
// Modifiers are or-ed onto a source: kTexture | kOneMinus | kAlpha is 1 + 8 + 4 = 13 and reads as
// one minus the texture's alpha.
constexpr uint32_t kAlpha = 1 << 2, kOneMinus = 2 << 2;
constexpr uint32_t kModulate = Word(1, kTexture, 1, kPrevious);

// Gives the first count units the same word for colour and alpha. Units from count onward keep the
// defaults of the key, and a count of 0 gives a key without texturing.
FixedFunctionStateGLES20 Units(int count, uint32_t combiner = kModulate)
{
    FixedFunctionStateGLES20 key;
    key.texUnitCount = count;
    for (int i = 0; i < count; ++i)
        key.texUnitColorCombiner[i] = key.texUnitAlphaCombiner[i] = combiner;
    return key;
}

using GLTestSupport::Reports;

std::string ShaderLog(GLuint shader)
{
    char log[4096];
    GLsizei length = 0;
    // GL reports the length without the closing null, so an empty log becomes an empty string,
    // which is what the callers test for. Longer logs are cut to the buffer.
    GLES2.GetShaderInfoLog(shader, sizeof(log), &length, log);
    return std::string(log, static_cast<size_t>(length));
}

class GLES20Generator : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the tests share one device. Without an open
    // context the pointer stays null and SetUp has to deal with that.
    static void SetUpTestSuite()
    {
        if (!GLES20Test::IsOpen())
            return;
        ConsoleCapture quiet;
        s_Device = CreateGLES20Device();
    }
    static void TearDownTestSuite()
    {
        // The cached programs and shaders go first, while the device they were made with still
        // exists. Deleting a null device is harmless, so this also works when the suite had no
        // context.
        ClearFixedFunctionCachesGLES20();
        delete s_Device;
        s_Device = nullptr;
    }
    void SetUp() override
    {
        // The context check precedes the device assertion, because a missing context is the
        // expected reason for a null device.
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        ASSERT_NE(nullptr, s_Device);
        // The caches outlive a single test. Emptying them here lets a test count cache entries
        // from zero, whatever ran before it.
        ClearFixedFunctionCachesGLES20();
    }

    // Compiles and links both generated texts; the logs must stay empty.
    ::testing::AssertionResult CompilesAndLinksCleanly(const FixedFunctionStateGLES20& key)
    {
        // The record is filled by hand instead of being fetched from the caches, so every key
        // compiles its own two shaders and can delete them again at the end.
        FixedFunctionProgramGLES20 record;
        record.vertexShader = GLES2.CreateShader(GL_VERTEX_SHADER);
        record.fragmentShader = GLES2.CreateShader(GL_FRAGMENT_SHADER);
        const std::string vertex = GenerateFixedFunctionVertexShader(key);
        const std::string fragment = GenerateFixedFunctionFragmentShader(key);
        // From here until Take() the output of compiling and linking is collected, so that it can
        // be shown in the failure message together with both texts.
        ConsoleCapture console;
        const bool vertexOk = CompileGLSLShader(record.vertexShader, vertex);
        const bool fragmentOk = CompileGLSLShader(record.fragmentShader, fragment);
        const std::string logs = ShaderLog(record.vertexShader) + ShaderLog(record.fragmentShader);
        // Linking needs two compiled shaders. When it is skipped, record.program stays 0 and the
        // check at the end counts that as a failure.
        if (vertexOk && fragmentOk)
            LinkFixedFunctionProgram(record, *s_Device);
        std::string programLog;
        if (record.program != 0)
        {
            char log[4096];
            GLsizei length = 0;
            GLES2.GetProgramInfoLog(record.program, sizeof(log), &length, log);
            programLog.assign(log, static_cast<size_t>(length));
            // GL puts off deleting a program while it is the current one, so it is unbound first.
            s_Device->UseProgram(0);
            GLES2.DeleteProgram(record.program);
        }
        // Both shader logs were copied into strings above, so nothing needs the shader objects any
        // more.
        GLES2.DeleteShader(record.vertexShader);
        GLES2.DeleteShader(record.fragmentShader);
        const std::string printed = console.Take();
        // A mere warning in a log fails the key too, even when GL reports success for every step.
        if (!vertexOk || !fragmentOk || record.program == 0 || !logs.empty() || !programLog.empty())
            return ::testing::AssertionFailure() << "logs: " << logs << programLog << "\nprinted: " << printed
                                                 << "\nvertex:\n" << vertex << "\nfragment:\n" << fragment;
        return ::testing::AssertionSuccess();
    }

    // Static because the test framework builds a new fixture object for each test, while the
    // device has to last for the whole suite.
    static GfxDeviceGLES20* s_Device;
};
GfxDeviceGLES20* GLES20Generator::s_Device = nullptr;

TEST_F(GLES20Generator, EveryKindOfKeyCompilesAndLinksWithEmptyLogs)
{
    // Each key travels with a name, and the loop at the end uses EXPECT, so one bad key is
    // reported by name and does not hide the ones after it.
    std::vector<std::pair<std::string, FixedFunctionStateGLES20>> keys;
    for (int units = 0; units <= 8; ++units)
        keys.push_back({"units " + std::to_string(units), Units(units)});
    // Only the second unit is a cube map. The first stays two-dimensional, so both kinds of
    // sampler meet in one program.
    for (int gen : {0, 4, 5})
    {
        FixedFunctionStateGLES20 key = Units(2);
        key.texUnitCube[1] = 1;
        key.texUnitGen[1] = gen;
        keys.push_back({"cube unit, generation " + std::to_string(gen), key});
    }
    for (int gen = 1; gen <= 5; ++gen)
    {
        FixedFunctionStateGLES20 key = Units(1);
        key.texUnitGen[0] = gen;
        keys.push_back({"generation " + std::to_string(gen), key});
    }
    struct Light
    {
        const char* name;
        int count;
        bool directional, specular, ambientDiffuse, emission;
    };
    // The counts are ones the key can carry: BuildFixedFunctionState rounds a set with a
    // non-directional light up to four, which is why the point light row uses 4 and not 2.
    for (const Light& light : {Light{"no lights", 0, true, false, false, false},
                               Light{"two directional", 2, true, false, false, false},
                               Light{"two point (count 4)", 4, false, false, false, false},
                               Light{"specular", 2, true, true, false, false},
                               Light{"colour material 2", 4, false, true, true, false},
                               Light{"colour material 1", 1, true, false, false, true}})
    {
        FixedFunctionStateGLES20 key = Units(1);
        key.lightingEnabled = 1;
        key.lightCount = static_cast<uint8_t>(light.count);
        key.onlyDirectionalLights = light.directional;
        key.specularEnabled = light.specular;
        key.useVertexColorAsAmbientAndDiffuse = light.ambientDiffuse;
        key.useVertexColorAsEmission = light.emission;
        keys.push_back({light.name, key});
    }
    // Mode 0 means no fog and is covered by the other keys, so the loop starts at 1.
    for (int fog = 1; fog <= 3; ++fog)
    {
        FixedFunctionStateGLES20 key = Units(1);
        key.fogMode = static_cast<uint8_t>(fog);
        keys.push_back({"fog " + std::to_string(fog), key});
    }
    // Value 0 means no alpha test, so it is left out here. Value 5, for example, is the greater
    // test whose text is checked in GoldenTexts.
    for (int alpha = 1; alpha <= 7; ++alpha)
    {
        FixedFunctionStateGLES20 key = Units(1);
        key.alphaTest = static_cast<uint8_t>(alpha);
        keys.push_back({"alpha test " + std::to_string(alpha), key});
    }
    FixedFunctionStateGLES20 constant = Units(1);
    constant.useUniformInsteadOfVertexColor = 1;
    keys.push_back({"constant colour", constant});
    // Operations 0-7 directly; 8 multiply-add and 9 multiply-subtract, and the three-argument lerp,
    // through the three-argument encoding.
    const uint32_t operations[] = {0, 1, 2, 3, 4, 5, 6, 7, 0x80 | 1 << 5 | kAlpha | kPrimary,
                                   0x80 | 3 << 5 | kTexture, 0x80 | 0 << 5 | kAlpha | kConstant};
    // Eleven operations at three scales add 33 keys. The combiner under test sits on the second
    // unit, where the previous colour is the first unit's result and not the vertex colour.
    for (uint32_t op : operations)
        for (uint32_t scale : {1u, 2u, 4u})
        {
            FixedFunctionStateGLES20 key = Units(2);
            key.texUnitColorCombiner[1] = Word(scale, kTexture | kOneMinus, op, kConstant | kAlpha);
            // Operations 6 and 7 are the dot products, which write nothing when asked for alpha
            // alone, so the alpha word falls back to modulate for them.
            key.texUnitAlphaCombiner[1] = Word(scale, kPrimary | kAlpha, op == 6 || op == 7 ? 1 : op, kPrevious);
            keys.push_back({"combiner " + std::to_string(op) + " scale " + std::to_string(scale), key});
        }
    for (const auto& [name, key] : keys)
        EXPECT_TRUE(CompilesAndLinksCleanly(key)) << name;
}

TEST_F(GLES20Generator, GoldenTexts)
{
    // One 2-D unit modulating the texture with the previous colour, vertex colours, no fog.
    const FixedFunctionStateGLES20 modulate = Units(1);
    // The whole text is compared, so a change of spacing or declaration order in the generator
    // fails here as well. The constant colour uniform is declared although modulate does not read
    // it, and prev is v_color because no unit comes before unit 0.
    EXPECT_EQ("varying lowp vec4 v_color;\n"
              "varying highp vec2 v_texCoord0;\n"
              "uniform sampler2D u_sampler0;\n"
              "uniform mediump vec4 _glesTextureEnvColor0;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    {\n        /* Combiner 0 */\n"
              "        lowp vec4 texture = texture2D(u_sampler0, v_texCoord0);\n"
              "        lowp vec4 prev = v_color;\n"
              "        color = (texture).rgba * (prev).rgba;\n"
              "    }\n"
              "    gl_FragColor = color;\n"
              "}\n",
              GenerateFixedFunctionFragmentShader(modulate));
    // The normal attribute is declared even though lighting is off. The texture coordinate is
    // divided by its w in the vertex shader, so the fragment shader can take a plain vec2.
    EXPECT_EQ("uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "attribute highp vec4 _glesMultiTexCoord0;\n"
              "varying highp vec2 v_texCoord0;\n"
              "uniform highp mat4 glstate_matrix_texture0;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    vec4 tmpTexCoord0 = (glstate_matrix_texture0 * _glesMultiTexCoord0).xyzw;\n"
              "    v_texCoord0 = tmpTexCoord0.xy / tmpTexCoord0.w;\n"
              "    v_color = vertexColor;\n"
              "}\n",
              GenerateFixedFunctionVertexShader(modulate));
    // No units, linear fog, alpha test greater.
    FixedFunctionStateGLES20 fogged;
    // The greater test is written the other way round: a fragment is discarded when its alpha is
    // less than or equal to the reference. The test reads color.a, which fog leaves unchanged.
    fogged.fogMode = 1;
    fogged.alphaTest = 5;
    EXPECT_EQ("varying lowp vec4 v_color;\n"
              "uniform lowp float _glesAlphaTestReference;\n"
              "uniform lowp vec4 _glesFogColor;\n"
              "varying lowp float _glesFogFactor;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n"
              "    if (color.a <=_glesAlphaTestReference)\n"
              "        discard;\n"
              "}\n",
              GenerateFixedFunctionFragmentShader(fogged));
    // Fog needs the eye position, so the modelview matrix has to appear although lighting is off.
    // The factor is 1 for the plain colour and 0 for full fog, matching the mix in the fragment
    // text. The double space and the tabs belong to the generated text.
    const std::string vertex = GenerateFixedFunctionVertexShader(fogged);
    EXPECT_NE(std::string::npos, vertex.find("uniform highp mat4 glstate_matrix_modelview0;\n"));
    EXPECT_NE(std::string::npos, vertex.find("    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"));
    EXPECT_NE(std::string::npos, vertex.find("\t_glesFogFactor = clamp(_glesFogParams.z * fogFragCoord + "
                                             "_glesFogParams.w, 0.0, 1.0);\n"));
}

TEST_F(GLES20Generator, CombinerStatements)
{
    // A target of 0 writes all four components, 1 writes rgb and 2 writes alpha. The swizzles on
    // the sources follow the target.
    struct Row
    {
        const char* name;
        uint32_t word;
        int target;
        const char* statement;
    };
    // Tracing the first row: source byte 13 is the texture with both modifiers, operation 0 copies
    // it, and target 0 widens the alpha to .aaaa. A scale of 1 adds no factor, while 2 and 4
    // append a multiplication. In the lerps the first source is the result at a factor of 1 and
    // the last source at 0.
    const Row rows[] = {
        {"replace, one minus alpha", Word(1, kTexture | kOneMinus | kAlpha, 0, 0), 0,
         "        color = (vec4(1.0) - texture).aaaa;\n"},
        {"add, scale 2", Word(2, kPrimary, 2, kConstant), 1,
         "        color.rgb = ((v_color).rgb + (_glesTextureEnvColor3).rgb) * float(2.0);\n"},
        {"add signed, alpha", Word(4, kTexture, 3, kPrevious), 2,
         "        color.a = ((texture).a + (prev).a - float(0.5)) * float(4.0);\n"},
        {"subtract", Word(1, kTexture, 4, kPrevious), 0, "        color = ((texture).rgba - (prev).rgba);\n"},
        {"lerp by the third argument's alpha", Word(1, kTexture, 0x80 | (kAlpha | kConstant), kPrevious), 0,
         "        color = mix((prev).rgba, (texture).rgba, (_glesTextureEnvColor3).a);\n"},
        {"lerp, two-argument form", Word(1, kTexture, 5, kPrevious), 0,
         "        color = mix((prev).rgba, (texture).rgba, (prev).a);\n"},
        {"multiply-add", Word(1, kTexture, 0x80 | 1 << 5 | kPrimary, kPrevious), 1,
         "        color.rgb = ((texture).rgb * (v_color).aaa + (prev).rgb);\n"},
        {"multiply-subtract", Word(1, kTexture, 0x80 | 3 << 5 | kPrimary, kPrevious), 1,
         "        color.rgb = ((texture).rgb * (v_color).aaa - (prev).rgb);\n"},
        {"dot3 on colour writes all", Word(1, kTexture, 6, kPrimary), 1,
         "        color = vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (v_color).rgb - vec3(0.5))), "
         "(texture).a);\n"},
        {"dot3 with alpha", Word(1, kTexture, 7, kPrimary), 0,
         "        color = vec4(4.0 * dot((texture).rgb - vec3(0.5), (v_color).rgb - vec3(0.5)));\n"},
        {"dot3 on alpha writes nothing", Word(1, kTexture, 6, kPrimary), 2, ""},
    };
    // The unit number 3 shows up in the text only through _glesTextureEnvColor3. Each row starts
    // with an empty string, so the comparison also proves that nothing extra was written.
    for (const Row& row : rows)
    {
        std::string text;
        AddCombinerStatement(text, 3, row.word, row.target);
        EXPECT_EQ(row.statement, text) << row.name;
    }

    // Two words the generator cannot express follow. Function 2 of the three-argument encoding
    // becomes a lerp by the middle source's alpha, and operation 12 becomes plain white. Each
    // leaves one report, in that order.
    Reports reports;
    std::string text;
    AddCombinerStatement(text, 0, Word(1, kTexture, 0x80 | 2 << 5 | kPrimary, kPrevious), 0);
    EXPECT_EQ("        color = mix((prev).rgba, (texture).rgba, (v_color).a);\n", text);
    text.clear();
    AddCombinerStatement(text, 0, Word(1, kTexture, 12, kPrevious), 1);
    EXPECT_EQ("        color.rgb = vec3(1.0);\n", text);
    // An assertion and not an expectation, because the lines below index the list.
    ASSERT_EQ(2u, Reports::List().size());
    EXPECT_EQ("Combiner function not supported by OpenGLES, defaulting to LERP!", Reports::List()[0]);
    EXPECT_EQ("Error: Unsupported combiner operation 12\n", Reports::List()[1]);
}

TEST_F(GLES20Generator, KeysFromTheDeviceState)
{
    // The state is filled by hand, without any draw call. Unit 1 gets the cube map and unit 2 lies
    // beyond textureCount, so the key must ignore it.
    DeviceStateGLES20 state;
    state.Invalidate();
    state.textureCount = 2;
    state.textures[0].combColor = state.textures[0].combAlpha = static_cast<int32_t>(kModulate);
    state.textures[1].texDim = kTexDimCUBE;
    state.textures[1].texGen = kTexGenCubeReflect;
    state.textures[2].texGen = kTexGenSphereMap; // beyond the count: stays 0
    state.lighting = true;
    state.vertexLightCount = 2;
    // Only entry 0 is set. Making it directional further down is enough for the key to count both
    // lights as directional.
    state.lightType[0] = kLightPoint;
    state.alphaTest = kFuncNever;
    state.colorMaterial = kColorMatAmbientAndDiffuse;
    state.vertexDataHasColors = false;
    // A fog mode of -1 stands for no fog and must come out as 0 in the key.
    FixedFunctionStateGLES20 key = BuildFixedFunctionState(state, -1);
    EXPECT_EQ(2, key.texUnitCount);
    EXPECT_EQ(kModulate, key.texUnitColorCombiner[0]);
    EXPECT_EQ(1, key.texUnitCube[1]);
    EXPECT_EQ(0, key.texUnitGen[0]) << "unset generation is none";
    EXPECT_EQ(0, key.texUnitGen[2]);
    EXPECT_EQ(4, key.lightCount) << "not all directional: rounded up to four";
    EXPECT_EQ(0, key.onlyDirectionalLights);
    EXPECT_EQ(0, key.fogMode);
    EXPECT_EQ(kFuncNever, key.alphaTest) << "never stays a test that discards everything";
    EXPECT_EQ(1, key.useVertexColorAsAmbientAndDiffuse);
    EXPECT_EQ(1, key.useUniformInsteadOfVertexColor);
    const std::string vertex = GenerateFixedFunctionVertexShader(key);
    // The generated shader calls the light function once per light instead of looping, so counting
    // the calls shows that the rounded count of 4 reached the text.
    size_t calls = 0;
    for (size_t at = vertex.find("color += computeSpotLight("); at != std::string::npos;
         at = vertex.find("color += computeSpotLight(", at + 1))
        ++calls;
    EXPECT_EQ(4u, calls);
    EXPECT_NE(std::string::npos, vertex.find("reflect(eyePosition.xyz * eyePosition.w, n);"));
    // The never test has no comparison to write, so the discard follows the colour output
    // unconditionally.
    EXPECT_NE(std::string::npos, GenerateFixedFunctionFragmentShader(key).find("    gl_FragColor = color;\n    discard;\n"));

    // The same state is changed and built again: two directional lights keep their count of 2, the
    // always test turns into 0, and 7 is no known colour material mode.
    state.lightType[0] = kLightDirectional;
    state.alphaTest = kFuncAlways;
    state.colorMaterial = 7;
    // Created after the first build, so that the single expected report belongs to the second one.
    Reports reports;
    key = BuildFixedFunctionState(state, kFogExp);
    EXPECT_EQ(2, key.lightCount);
    EXPECT_EQ(1, key.onlyDirectionalLights);
    EXPECT_EQ(0, key.alphaTest);
    EXPECT_EQ(2, key.fogMode);
    // The sum is 0 only when both flags are, so an unknown mode selects neither use of the vertex
    // colour.
    EXPECT_EQ(0, key.useVertexColorAsAmbientAndDiffuse + key.useVertexColorAsEmission);
    ASSERT_EQ(1u, Reports::List().size());
    EXPECT_EQ("Unsupported color material mode", Reports::List()[0]);
    EXPECT_EQ(std::string::npos, GenerateFixedFunctionFragmentShader(key).find("discard"));
}

TEST_F(GLES20Generator, KeysDifferingInOneAlphaCombinerShareTheVertexShader)
{
    // The vertex text does not depend on the combiners, so these two keys need two fragment
    // shaders and two programs but a single vertex shader.
    FixedFunctionStateGLES20 first = Units(2);
    FixedFunctionStateGLES20 second = Units(2);
    second.texUnitAlphaCombiner[1] = Word(1, kTexture | kAlpha, 0, 0);
    // Both references are used after further lookups, so the cache must not move its records when
    // it grows.
    FixedFunctionProgramGLES20& a = GetFixedFunctionProgramGLES20(first, *s_Device);
    FixedFunctionProgramGLES20& b = GetFixedFunctionProgramGLES20(second, *s_Device);
    EXPECT_NE(0u, a.program);
    EXPECT_NE(0u, b.program);
    EXPECT_NE(a.program, b.program);
    EXPECT_EQ(a.vertexShader, b.vertexShader);
    EXPECT_NE(a.fragmentShader, b.fragmentShader);
    // Comparing addresses shows that the very same record came back, not a second one with equal
    // contents.
    EXPECT_EQ(&a, &GetFixedFunctionProgramGLES20(first, *s_Device)) << "cached";
    // Units beyond the count take no part in the key.
    FixedFunctionStateGLES20 third = Units(2);
    // Unit 5 is outside a count of 2, so this leftover value must not lead to a new program.
    third.texUnitColorCombiner[5] = 123;
    EXPECT_EQ(&a, &GetFixedFunctionProgramGLES20(third, *s_Device));
    size_t programs = 0, vertexShaders = 0, fragmentShaders = 0;
    GetFixedFunctionCacheSizesGLES20(programs, vertexShaders, fragmentShaders);
    EXPECT_EQ(2u, programs);
    EXPECT_EQ(1u, vertexShaders);
    EXPECT_EQ(2u, fragmentShaders);
    // Unbinding before the clear keeps GL from holding on to a current program whose deletion was
    // requested.
    s_Device->UseProgram(0);
    ClearFixedFunctionCachesGLES20();
    GetFixedFunctionCacheSizesGLES20(programs, vertexShaders, fragmentShaders);
    EXPECT_EQ(0u, programs + vertexShaders + fragmentShaders);
    // GL keeps an error until it is asked for, so this one query covers the calls made before it
    // too.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
}
}
