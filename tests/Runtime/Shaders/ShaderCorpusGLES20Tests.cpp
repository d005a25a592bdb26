// The shader corpus (the sample shaders of content/shaders and small edge texts) built on the
// OpenGL ES 2.0 device of a real Mesa context and on a recording device of kind 7: what each
// keeps and why it drops the rest. The sample Data loaded through the persistent manager on the
// ES 2.0 device: every sample shader is supported and every sample material applies its pass.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderBuilder.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "GLES20ShaderFixture.h"
#include "support/ConsoleCapture.h"

namespace
{
const std::string kContentFolder = ZENTRO_CONTENT_DIR;
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// a string. A file that cannot be opened is reported with its path and gives an empty text.
std::string ReadText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    EXPECT_TRUE(stream.good()) << path;
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// A stream prints up to six significant digits and drops trailing zeros, so 0.7f gives "0.7" and
// 1.0f gives "1". std::to_string would give "0.700000" and no longer match the rows.
std::string Number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The runtime form in one line per aspect; tags by name, properties with their defaults.
std::string Describe(const ShaderLang::IntShader& shader)
{
    // The order of the parts and each space and line break are compared literally with the rows of
    // the table, so a change to this output means changing the rows as well.
    std::ostringstream out;
    out << "subshaders " << shader.subShaders.size() << ":";
    for (const auto& sub : shader.subShaders)
    {
        out << " [passes " << sub->passCount << " lod " << sub->lod;
        for (const auto& [tag, value] : sub->tags)
            out << " " << ShaderLang::GetShaderTagName(tag) << "=" << ShaderLang::GetShaderTagName(value);
        // Unnamed passes add nothing here. The count printed in front still includes them, so
        // "[passes 1 lod 100 RenderType=Opaque]" has one pass without a name.
        for (const ShaderLang::Pass* pass : sub->passes)
            if (!pass->name.empty())
                out << " pass " << pass->name;
        out << "]";
    }
    out << "\nqueue " << shader.queue << " paths";
    // Each entry is an index into the sub-shader list printed above, or -1 where no sub-shader
    // serves that path.
    for (int32_t path : shader.pathSubShader)
        out << " " << path;
    out << "\nfallback '" << shader.fallbackName << "' dependencies " << shader.dependencies.size();
    for (const auto& [name, target] : shader.dependencies)
        out << " " << name << "=" << target;
    out << "\nproperties";
    const ShaderLang::PropertySheet& sheet = *shader.GetDefaultProperties();
    for (const auto& [id, value] : sheet.GetFloats())
        out << " " << FastPropertyName::GetName(id) << "=" << Number(value);
    // Colours and plain vectors share one container, and the sheet is asked which is which: _Color
    // prints as "color(1,1,1,1)" but _MainTex_ST as "(1,1,0,0)".
    for (const auto& [id, value] : sheet.GetVectors())
        out << " " << FastPropertyName::GetName(id) << (sheet.IsColor(id) ? "=color(" : "=(") << Number(value.x) << ","
            << Number(value.y) << "," << Number(value.z) << "," << Number(value.w) << ")";
    // The number after "tex" is the dimension the text declared. A property without a texture
    // environment prints "?" so that it does not go unnoticed.
    for (const auto& [id, entry] : sheet.GetTexEnvs())
        out << " " << FastPropertyName::GetName(id) << "=tex"
            << (entry.texEnv != nullptr ? std::to_string(entry.texEnv->GetDeclaredDimension()) : "?");
    return out.str();
}

// Without messages the result is the bare word "errors", so each row ends with a statement about
// them. With one it reads, for example, "errors [3 Parse error: syntax error]".
std::string DescribeErrors(const ShaderErrors& errors)
{
    std::ostringstream out;
    out << "errors";
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        out << " [" << error.line << (error.warning ? " warning " : " ") << error.message << "]";
    return out.str();
}

struct CorpusText
{
    // Ties the text to its row of expectations, so it has to be unique and spelled the same in
    // both lists. For the sample shaders it is the file name without its extension.
    const char* label;
    std::string text;
};

// The order counts. BuildCorpus registers each shader after building it, so a text finds as
// fallbacks the shaders that stand before it. Normal-VertexLit comes first because the Diffuse
// texts fall back to "VertexLit".
std::vector<CorpusText> Corpus()
{
    std::vector<CorpusText> corpus;
    for (const char* name : {"Normal-VertexLit", "Normal-Diffuse", "Alpha-Diffuse", "AlphaTest-Diffuse",
                             "Internal-BlitCopy", "Internal-GUITexture", "Internal-Flare", "Internal-Halo",
                             "Particle Add"})
        corpus.push_back({name, ReadText(kContentFolder + "/shaders/" + name + ".shader")});
    corpus.push_back({"paths", "Shader \"Edge/Paths\" {\nSubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } }\n"
                               "SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } } }\n}"});
    // Tests lenient number reading. "Transparent+1abc" gives 3000 + 1 = 3001 with the letters
    // after the digit ignored, though the tag keeps its full text. LOD 250.9 is cut to 250, and
    // the pass name becomes ONLY.
    corpus.push_back({"queue and lod", "Shader \"Edge/Queue\" {\nSubShader { Tags { \"Queue\" = \"Transparent+1abc\" } "
                                       "LOD 250.9\nPass { Name \"only\" } }\n}"});
    // A LightMode of "Always" must give the same path entries as a pass without tags, "0 -1 0 -1".
    corpus.push_back({"always", "Shader \"Edge/Always\" { SubShader { Pass { Tags { \"LightMode\" = \"Always\" } } } }"});
    // The first sub-shader carries a program for another platform and drops out, so PLAIN moves up
    // to index 0. The loss leaves no message in the expected row, because one sub-shader remains.
    corpus.push_back({"platform programs",
                      "Shader \"Edge/Programs\" {\nSubShader { Pass { Name \"arb\" Program \"vp\" { SubProgram \"opengl \" "
                      "{ \"!!ARBvp1.0 END\" } } } }\nSubShader { Pass { Name \"plain\" } }\nFallback Off\n}"});
    // Falling back to itself is a warning and not an error. The shader stays supported, and its
    // fallback name is emptied.
    corpus.push_back({"self fallback", "Shader \"Edge/Self\" {\nSubShader { Pass { } }\nFallback \"Edge/Self\"\n}"});
    // Dependencies are kept as pairs of names, so "Gone" is listed although no shader in the
    // corpus is called "Edge/Nowhere".
    corpus.push_back({"dependency", "Shader \"Edge/Dependency\" { SubShader { Pass { } }\nDependency \"Alt\" = "
                                    "\"VertexLit\"\nDependency \"Gone\" = \"Edge/Nowhere\" }"});
    corpus.push_back({"error", "Shader \"Edge/Error\" {\nSubShader {\nPass { Cull Sideways }\n}\n}"});
    corpus.push_back({"empty subshader", "Shader \"Edge/Empty\" {\nSubShader { }\n}"});
    return corpus;
}

// Expected per text: the description on the ES 2.0 device (kind 8), and on kind 7 where it
// differs. The "gles " programs of Diffuse run on kind 8 only; kind 7 keeps its fallback's
// sub-shader. Sub-programs for another platform leave their sub-shader out on both.
struct CorpusRow
{
    const char* label;
    // Also serves as the expectation for kind 7 when the row has no text of its own for it.
    const char* onGLES20;
    const char* onKind7; // null: as on kind 8
};

// Rows are found by label, so their order is free. Diffuse shows how to read one: on kind 8 its
// own two sub-shaders and the one of VertexLit make 3, with paths "1 -1 0 -1". On kind 7 the
// program sub-shader at index 0 is gone, the others move down, and the same fixed-function
// sub-shader is now index 0, giving "0 -1 -1 -1".
const CorpusRow kCorpusRows[] = {
    {"Normal-VertexLit",
         "name 'VertexLit' supported\n"
         "subshaders 1: [passes 1 lod 100 RenderType=Opaque]\n"
         "queue 2000 paths 0 -1 -1 -1\n"
         "fallback '' dependencies 0\n"
         "properties _Shininess=0.7 _Color=color(1,1,1,1) _SpecColor=color(1,1,1,1) _Emission=color(0,0,0,0) _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex2\n"
         "errors",
nullptr},
    {"Normal-Diffuse",
         "name 'Diffuse' supported\n"
         "subshaders 3: [passes 2 lod 200 RenderType=Opaque pass FORWARD pass FORWARD] [passes 1 lod 200 RenderType=Opaque] [passes 1 lod 100 RenderType=Opaque]\n"
         "queue 2000 paths 1 -1 0 -1\n"
         "fallback 'VertexLit' dependencies 0\n"
         "properties _Color=color(1,1,1,1) _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex2\n"
         "errors",
         "name 'Diffuse' supported\n"
         "subshaders 2: [passes 1 lod 200 RenderType=Opaque] [passes 1 lod 100 RenderType=Opaque]\n"
         "queue 2000 paths 0 -1 -1 -1\n"
         "fallback 'VertexLit' dependencies 0\n"
         "properties _Color=color(1,1,1,1) _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex2\n"
         "errors"},
    {"Alpha-Diffuse",
         "name 'Transparent/Diffuse' supported\n"
         "subshaders 2: [passes 1 lod 200 QUEUE=Transparent IGNOREPROJECTOR=True RenderType=Transparent] [passes 1 lod 100 RenderType=Opaque]\n"
         "queue 3000 paths 0 -1 -1 -1\n"
         "fallback 'VertexLit' dependencies 0\n"
         "properties _Color=color(1,1,1,1) _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex2\n"
         "errors",
nullptr},
    {"AlphaTest-Diffuse",
         "name 'Transparent/Cutout/Diffuse' supported\n"
         "subshaders 2: [passes 1 lod 200 QUEUE=AlphaTest IGNOREPROJECTOR=True RenderType=TransparentCutout] [passes 1 lod 100 RenderType=Opaque]\n"
         "queue 2450 paths 0 -1 -1 -1\n"
         "fallback 'VertexLit' dependencies 0\n"
         "properties _Cutoff=0.5 _Color=color(1,1,1,1) _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex2\n"
         "errors",
nullptr},
    {"Internal-BlitCopy",
         "name 'Hidden/BlitCopy' supported\n"
         "subshaders 1: [passes 1 lod 0]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex5\n"
         "errors",
nullptr},
    {"Internal-GUITexture",
         "name 'Hidden/Internal-GUITexture' supported\n"
         "subshaders 1: [passes 1 lod 0 ForceSupported=True]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _MainTex=tex5\n"
         "errors",
nullptr},
    {"Internal-Flare",
         "name 'Hidden/Internal-Flare' supported\n"
         "subshaders 1: [passes 1 lod 0 RenderType=Overlay]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors",
nullptr},
    {"Internal-Halo",
         "name 'Hidden/Internal-Halo' supported\n"
         "subshaders 1: [passes 1 lod 0 RenderType=Overlay]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors",
nullptr},
    {"Particle Add",
         "name 'Particles/Additive' supported\n"
         "subshaders 1: [passes 1 lod 0 QUEUE=Transparent IGNOREPROJECTOR=True RenderType=Transparent]\n"
         "queue 3000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties _MainTex_ST=(1,1,0,0) _MainTex_TexelSize=(1,1,1,1) _TintColor=color(0.5,0.5,0.5,0.5) _MainTex=tex2\n"
         "errors",
nullptr},
    {"paths",
         "name 'Edge/Paths' supported\n"
         "subshaders 2: [passes 1 lod 0] [passes 1 lod 0]\n"
         "queue 2000 paths 0 -1 -1 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors",
nullptr},
    {"queue and lod",
         "name 'Edge/Queue' supported\n"
         "subshaders 1: [passes 1 lod 250 QUEUE=Transparent+1abc pass ONLY]\n"
         "queue 3001 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors",
nullptr},
    {"always",
         "name 'Edge/Always' supported\n"
         "subshaders 1: [passes 1 lod 0]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors",
nullptr},
    {"platform programs",
         "name 'Edge/Programs' supported\n"
         "subshaders 1: [passes 1 lod 0 pass PLAIN]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors",
nullptr},
    {"dependency",
         "name 'Edge/Dependency' supported\n"
         "subshaders 1: [passes 1 lod 0]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 2 Alt=VertexLit Gone=Edge/Nowhere\n"
         "properties\n"
         "errors",
nullptr},
    {"self fallback",
         "name 'Edge/Self' supported\n"
         "subshaders 1: [passes 1 lod 0]\n"
         "queue 2000 paths 0 -1 0 -1\n"
         "fallback '' dependencies 0\n"
         "properties\n"
         "errors [0 warning can't fallback to the same shader name 'Edge/Self']",
nullptr},
    {"error",
         "name 'Edge/Error' unsupported\n"
         "errors [3 Parse error: syntax error]",
nullptr},
    {"empty subshader",
         "name 'Edge/Empty' unsupported\n"
         "errors [3 Parse error: syntax error]",
nullptr},
};
}

namespace
{
// Adds nothing to its base. GoogleTest names the suite after the fixture class, so this gives the
// kind 7 run a suite of its own.
class Kind7ShaderFixture : public ShaderAssetFixture
{
};

// Builds every corpus text as a shader asset named in the script mapper (so that fallbacks and
// dependencies between them resolve) and describes each: its runtime form when supported, and
// the parser's and builder's messages.
std::map<std::string, std::string> BuildCorpus(ScriptMapper& mapper, std::vector<Shader*>& shaders, GfxDevice& device)
{
    std::map<std::string, std::string> described;
    // Building the broken texts prints to the console. The output is caught here and thrown away
    // at the end, since the messages are checked through ShaderErrors.
    ConsoleCapture console;
    for (const CorpusText& entry : Corpus())
    {
        auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        // Has to come before AddShader: the shader takes its name from the parsed text, and that
        // name is the key in the mapper. The name is set even for a text that turns out to be
        // unsupported.
        shader->SetScriptText(entry.text);
        mapper.AddShader(shader->GetName(), shader);
        shaders.push_back(shader);

        // The text is parsed a second time just for its messages, which go into a list this
        // function can read. Support and the runtime form below are those of the asset, not of
        // this second result.
        ShaderErrors errors;
        // Declared before the built form, so it is destroyed after it.
        std::unique_ptr<ShaderLang::ParserShader> parsed;
        std::unique_ptr<ShaderLang::IntShader> built =
            ShaderLang::ParseShader(entry.text.data(), entry.text.size(), parsed, errors, device.GetRenderer());
        // An unsupported shader points at the default form, so describing it would print the
        // default shader's details under this name. It gets the word "unsupported" and its
        // messages instead.
        std::string text = std::string("name '") + shader->GetName() + "' " +
                           (shader->IsSupported() ? "supported\n" + Describe(*shader->GetShader()) : "unsupported") +
                           "\n" + DescribeErrors(errors);
        // A repeated label would overwrite the earlier text, which the size check in ExpectCorpus
        // would then report.
        described[entry.label] = text;
    }
    console.Take();
    return described;
}

void ExpectCorpus(const std::map<std::string, std::string>& described, bool gles20)
{
    // Together with the lookup of each row below, equal sizes mean that the two sets of labels
    // match, so a corpus text without a row is noticed too.
    EXPECT_EQ(described.size(), std::size(kCorpusRows)) << "every corpus text has a row";
    for (const CorpusRow& row : kCorpusRows)
    {
        auto found = described.find(row.label);
        // Leaves this helper before the end iterator is used. The remaining rows are then not
        // compared.
        ASSERT_NE(found, described.end()) << row.label;
        // The || binds tighter than the ?:, so the kind 8 text is chosen either for the ES 2.0 run
        // or when the row has no kind 7 text.
        const char* expected = gles20 || row.onKind7 == nullptr ? row.onGLES20 : row.onKind7;
        EXPECT_EQ(found->second, expected) << row.label;
    }
}

TEST_F(GLES20ShaderFixture, TheCorpusOnTheOpenGLES20Device)
{
    // The rows depend on the device kind, so a fixture running on another one stops here and does
    // not produce a long list of differences.
    ASSERT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLES20);
    std::vector<Shader*> shaders;
    ExpectCorpus(BuildCorpus(*InstallMapper(), shaders, *m_Device), true);
}

// The same texts without a real context: what this kind keeps is decided by the renderer number
// handed to the parser and the device.
TEST_F(Kind7ShaderFixture, TheCorpusOnARecordingDeviceOfKind7)
{
    ASSERT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLES);
    std::vector<Shader*> shaders;
    ExpectCorpus(BuildCorpus(*InstallMapper(), shaders, *m_Device), false);
}
}

namespace
{
TEST_F(GLES20ShaderFixture, ProgramsThatMesaRefusesLeaveTheirSubShaderOut)
{
    // The Diffuse text with a fragment stage that does not compile and without its fixed-function
    // sub-shader: its program sub-shader is dropped and the text keeps only its fallback (none
    // here, so it is unsupported).
    std::string text = ReadText(kContentFolder + "/shaders/Normal-Diffuse.shader");
    // Ends in the middle of the expression, so the replacement leaves the rest of the statement
    // and its brackets intact. The undeclared name is then the one reason for the compile to fail.
    const std::string good = "gl_FragColor = vec4(albedo.rgb * (glstate_lightmodel_ambient.rgb";
    const size_t at = text.find(good);
    // If the sample text is ever reworded, the test stops here and does not go on with an unbroken
    // shader.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, good.size(), "gl_FragColor = vec4(albedo.rgb * (undeclaredName.rgb");
    // Searches from the end because the fixed-function sub-shader is the last one. Both positions
    // are taken after the first replacement, which changed the length of the text and would have
    // shifted them.
    const size_t fixedFunction = text.rfind("SubShader {");
    const size_t fallback = text.find("Fallback \"VertexLit\"");
    // A failed rfind gives npos, the largest size_t, and so fails this check as well.
    ASSERT_LT(fixedFunction, fallback);
    // Cuts from the start of the sub-shader through the end of the 20 characters of the Fallback
    // line. With the sub-shader at 1000 and the line at 1300, that is 1300 + 20 - 1000 = 320
    // characters.
    text.replace(fixedFunction, fallback + std::string("Fallback \"VertexLit\"").size() - fixedFunction,
                 "Fallback Off");
    ConsoleCapture console;
    Shader* shader = MakeShader(text);
    const std::string output = console.Take();
    EXPECT_FALSE(shader->IsSupported());
    // Ties the failure to the fragment stage. Being unsupported alone could have other causes,
    // such as a cut that broke the syntax.
    EXPECT_NE(output.find("GLES20: failed to compile fragment shader:"), std::string::npos) << output;
    EXPECT_NE(output.find("Unsupported: Diffuse"), std::string::npos) << output;
}

// Follows the sample data from the mapper's shaders to the materials that use them, and last to
// the built-in default material. Any shader that fell back to the default would show up as a wrong
// name, queue or pass count.
TEST_F(GLES20ShaderFixture, TheSampleDataLoadsEveryShaderSupportedAndAppliesEveryMaterial)
{
    SampleData data = LoadSampleData(kDataFolder);
    ScriptMapper* mapper = data.mapper;
    // A reference into data, which lives until the end of the test.
    const std::string& output = data.output;

    ASSERT_NE(mapper, nullptr);
    EXPECT_EQ(data.shaders.size(), 9u);
    for (const auto& [name, shader] : data.shaders)
    {
        ASSERT_NE(shader, nullptr) << name << "\n" << output;
        EXPECT_TRUE(shader->IsSupported()) << name;
        // Shaders find each other through the mapper's name but show the one from their text, so a
        // mismatch would make fallbacks point to a name that no text declares.
        EXPECT_EQ(name, shader->GetName()) << "the mapper's name is the text's";
    }
    EXPECT_EQ(output.find("Unsupported:"), std::string::npos) << output;

    // What one material must show after loading. The queue and the number of passes come from its
    // shader, so they agree with the rows above: Diffuse has 2000 and, on this device, the two
    // FORWARD passes.
    struct MaterialRow
    {
        const char* name;
        const char* shader;
        int32_t queue;
        int32_t passes;
    };
    const MaterialRow rows[] = {
        {"Opaque Diffuse", "Diffuse", 2000, 2},
        {"Transparent Diffuse", "Transparent/Diffuse", 3000, 1},
        {"Cutout Diffuse", "Transparent/Cutout/Diffuse", 2450, 1},
        {"Tinted VertexLit", "VertexLit", 2000, 1},
    };
    // Filled in the order of the rows, and the ASSERT below stops the test on a missing material.
    // The fixed indices further down therefore hold: 2 is the cutout material and 3 the tinted
    // one.
    std::vector<Zentro::Material*> materials;
    for (const MaterialRow& row : rows)
    {
        auto found = data.materials.find(row.name);
        ASSERT_NE(found, data.materials.end()) << row.name;
        Zentro::Material* material = found->second;
        materials.push_back(material);
        EXPECT_STREQ(material->GetName(), row.name);
        EXPECT_STREQ(material->GetShader()->GetName(), row.shader) << row.name;
        EXPECT_TRUE(material->GetShader()->IsSupported()) << row.name;
        EXPECT_EQ(material->GetRenderQueue(), row.queue) << row.name;
        EXPECT_EQ(material->GetPassCount(), row.passes) << row.name;
        // Applies the passes for real on the Mesa context, so a program that could not be used
        // would give null here.
        for (int32_t pass = 0; pass < row.passes; ++pass)
            EXPECT_NE(material->SetPass(pass, 0), nullptr) << row.name << " pass " << pass;
    }
    const ColorRGBAf color = materials[3]->GetColor(FastPropertyName::Init("_Color"));
    // Quarters have exact binary forms, so the floats can be compared with plain equality.
    EXPECT_EQ((std::vector<float>{color.r, color.g, color.b, color.a}), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(*materials[2]->GetProperties()->GetFloat(FastPropertyName::Init("_Cutoff")), 0.5f);

    // The built-in default material, which instantiation starts from when a slot is empty.
    Zentro::Material* builtin = data.builtin;
    ASSERT_NE(builtin, nullptr);
    EXPECT_STREQ(builtin->GetShader()->GetName(), "Diffuse");
    // Compares pointers: the material and the mapper must reach the same loaded shader and not two
    // copies of it.
    EXPECT_EQ(builtin->GetShader(), mapper->FindShader("Diffuse")) << "one object under one path";
    // With both the material and the second argument null there is nothing to make a copy for, and
    // the built-in material itself comes back.
    EXPECT_EQ(Zentro::Material::GetInstantiatedMaterial(nullptr, nullptr, true), builtin);
    // The first argument is still empty, but now a second object is given, so the result is an
    // instance. Its name shows that it was made from the default material and not from
    // materials[3].
    Zentro::Material* copy = Zentro::Material::GetInstantiatedMaterial(nullptr, materials[3], true);
    EXPECT_STREQ(copy->GetName(), "Default-Diffuse.mat (Instance)");
    // Covers the whole test, so an error raised during loading, applying or instantiating fails it
    // here.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}
}
