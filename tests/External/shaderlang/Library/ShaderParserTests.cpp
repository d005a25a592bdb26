// The shader-language parser: structure, properties, tags, inheritance, render-state commands and
// texture stages; syntax errors with their lines; hostile nesting.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "ShaderLangFixture.h"

namespace
{
using namespace ShaderLang;

// Parses short shader texts and turns the error list into one string, so that a test can compare
// shader and errors in a few lines. Parsed passes are handed out as references into a shader that
// the fixture or the test must keep alive.
class ShaderParserTest : public ShaderLangFixture
{
protected:
    // The old errors are cleared first, so ErrorList() speaks of the latest text only. Null means
    // that the text was refused; a shader can also come back together with errors, as with a
    // refused channel binding. Device kind 7 keeps both the "opengl " and the "gles " subprograms.
    std::unique_ptr<ParserShader> Parse(const std::string& text)
    {
        m_ParseErrors.Clear();
        return ParseShaderText(text.data(), text.size(), 7, m_ParseErrors);
    }
    // Entries come in the order of the list, by line and then by message, which need not be the
    // order in the text.
    std::string ErrorList() const
    {
        std::string out;
        for (const auto& error : m_ParseErrors.GetErrors())
            out += std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
        return out;
    }
    // The one normal pass of a one-pass shader whose pass body is given.
    const ParserPass& OnlyPass(const std::string& body)
    {
        // m_Kept owns the shader behind the returned reference. The next call replaces it, so a
        // reference from an earlier call must not be used after that. The wrapper adds no line
        // break, so line numbers in errors are those of the body.
        m_Kept = Parse("Shader \"P\" { SubShader { Pass { " + body + " } } }");
        EXPECT_NE(nullptr, m_Kept) << body << "\n" << ErrorList();
        // The function returns a reference, so a failed parse needs an object that outlives the
        // call. The failure is already reported, and the test goes on with default values.
        static const ParserPass empty;
        if (m_Kept == nullptr)
            return empty;
        return static_cast<const ParserPass&>(*m_Kept->subShaders.at(0)->passes.at(0));
    }
    // The cast is valid only for a normal pass. Where UsePass or GrabPass may occur, the kind has
    // to be checked first. A wrong index throws from at().
    static const ParserPass& PassAt(const ParserShader& shader, size_t sub, size_t pass)
    {
        return static_cast<const ParserPass&>(*shader.subShaders.at(sub)->passes.at(pass));
    }
    // Keys and values of the map are both tag IDs, so callers compare the result with
    // GetShaderTagID of the expected value. -1 stands for an absent key, and no tag has that ID.
    // Asking for an unknown key registers it, which does no more than make the search miss.
    static int32_t Tag(const ParserTagMap& tags, const char* key)
    {
        auto found = tags.find(GetShaderTagID(key));
        return found == tags.end() ? -1 : found->second;
    }

    ShaderErrors m_ParseErrors;
    std::unique_ptr<ParserShader> m_Kept;
};

TEST_F(ShaderParserTest, ShaderPropertiesFallbackAndDependencies)
{
    // The entries probe the defaults: _V leaves out its fourth number, _FV is declared Float but
    // given four numbers, _Cube names 2D and a matrix inside its braces, and _Color occurs twice.
    auto shader = Parse(
        "Shader \"Group/Name\" {\n"
        " Properties {\n"
        "  _Color (\"Main Color\", Color) = (1, 0.5, 0.25, 0.75)\n"
        "  _V (\"V\", Vector) = (1, 2, 3)\n"
        "  _FV (\"FV\", Float) = (4, 5, 6, 7)\n"
        "  _F (\"F\", Float) = -2.5\n"
        "  _R (\"R\", Range (0.01, 1)) = 0.5\n"
        "  _MainTex (\"Base\", 2D) = \"white\" { TexGen CubeReflect }\n"
        "  _Cube (\"C\", Cube) = \"\" { 2D Matrix [_M] LightmapMode }\n"
        "  _Rect (\"R\", Rect) = \"black\" {}\n"
        "  _Color (\"Again\", Color) = (0, 0, 0, 0)\n"
        " }\n"
        " SubShader { Pass { } }\n"
        " Fallback \"First\", 2\n"
        " Dependency \"BaseShader\" = \"Other/Shader\"\n"
        " Fallback \"Second\"\n"
        " Fallback Off\n"
        "}");
    ASSERT_NE(nullptr, shader) << ErrorList();
    EXPECT_EQ("", ErrorList());
    EXPECT_EQ("Group/Name", shader->name);
    EXPECT_EQ("Group/Name", GetCurrentShaderName());
    EXPECT_EQ("Second", shader->fallbackName) << "the last Fallback wins; Off keeps the name";
    // Off sets a flag of its own and does not clear the name, so both must be looked at to know
    // whether a fallback applies.
    EXPECT_TRUE(shader->fallbackOff);
    ASSERT_EQ(1u, shader->dependencies.size());
    EXPECT_EQ("BaseShader", shader->dependencies[0].first);
    EXPECT_EQ("Other/Shader", shader->dependencies[0].second);

    struct Expected
    {
        const char* name;
        int32_t type;
        float value[4];
        const char* texture;
        int32_t dimension;
        int32_t texGen;
        const char* matrix;
    };
    // A vector given three numbers gets 1 as its fourth. Four numbers make a vector even of a
    // property declared Float. A range keeps its default first and its limits after it: 0.5, 0.01,
    // 1. Rect shares dimension 2 with 2D, and the 2D inside the braces of _Cube leaves its
    // dimension at 4.
    const Expected expected[] = {
        {"_Color", kParserPropColor, {1, 0.5f, 0.25f, 0.75f}, "", 5, 0, ""},
        {"_V", kParserPropVector, {1, 2, 3, 1}, "", 5, 0, ""},
        {"_FV", kParserPropVector, {4, 5, 6, 7}, "", 5, 0, ""},
        {"_F", kParserPropFloat, {-2.5f, 0, 0, 0}, "", 5, 0, ""},
        {"_R", kParserPropRange, {0.5f, 0.01f, 1, 0}, "", 5, 0, ""},
        {"_MainTex", kParserPropTexture, {0, 0, 0, 0}, "white", 2, 4, ""},
        {"_Cube", kParserPropTexture, {0, 0, 0, 0}, "", 4, 0, "_M"},
        {"_Rect", kParserPropTexture, {0, 0, 0, 0}, "black", 2, 0, ""},
        {"_Color", kParserPropColor, {0, 0, 0, 0}, "", 5, 0, ""},
    };
    // This must stop the test on a mismatch, because the loop indexes the properties by the rows
    // of the table.
    ASSERT_EQ(std::size(expected), shader->properties.size()) << "a repeated name is a second entry";
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const ParserProperty& p = shader->properties[i];
        EXPECT_EQ(expected[i].name, p.name);
        EXPECT_EQ(expected[i].type, p.type) << p.name;
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(expected[i].value[c], p.value[c]) << p.name << " " << c;
        EXPECT_EQ(expected[i].texture, p.defaultTexture) << p.name;
        // The 5 in the other rows is only a filler, so the dimension is compared for textures
        // alone.
        if (p.type == kParserPropTexture)
        {
            EXPECT_EQ(expected[i].dimension, p.textureDimension) << p.name;
        }
        EXPECT_EQ(expected[i].texGen, p.texGenMode) << p.name;
        EXPECT_EQ(expected[i].matrix, p.matrixName) << p.name;
    }
    EXPECT_EQ("Main Color", shader->properties[0].description);
}

// After a syntax error there is no partial shader: the result is null, and the line is the one
// where the parser could not go on, which may lie after the cause.
TEST_F(ShaderParserTest, SyntaxErrorsEndTheParseWithTheirLine)
{
    struct Row
    {
        const char* text;
        const char* errors;
    };
    const Row rows[] = {
        {"Shader \"A\" { SubShader { Pass { } }\n Properties { } }", "2 error: Parse error: syntax error\n"},
        {"Shader \"A\" {\n SubShader { } }", "2 error: Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Pass { } } }\n\n x", "3 error: Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Pass {\n ZTest On } } }", "2 error: Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Tags { Queue = \"Geometry\" } Pass { } } }", "1 error: Parse error: syntax error\n"},
        {"Shader \"A\" { Properties {\n _T (\"t\", 2D) = \"white\"\n _C (\"c\", Color) = (1,1,1,1) } SubShader { Pass { } } }",
         "3 error: Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Pass { SetTexture [_T] { combine texture } Cull Off } } }", "1 error: Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Pass { } } ", "1 error: Parse error: syntax error\n"},
        {"Shader \"A\" { SubShader { Pass { } } /* open", "1 error: Parse error: Block comment not closed (EOF in comment)\n"
                                                         "1 error: Parse error: syntax error\n"},
        {"", "1 error: Parse error: syntax error\n"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(nullptr, Parse(row.text)) << row.text;
        EXPECT_EQ(row.errors, ErrorList()) << row.text;
    }
    // A failed parse still names its shader.
    Parse("Shader \"Broken/One\" { oops }");
    EXPECT_EQ("Broken/One", GetCurrentShaderName());
}

// A block starts with the state of the block around it. For render state the inner or later
// command wins; for tags it is the other way round between blocks, where a value already inherited
// stays and only new keys are added.
TEST_F(ShaderParserTest, StateIsInheritedInwardAndTagsMerge)
{
    auto shader = Parse(
        "Shader \"I\" {\n"
        " Category { Cull Front Tags { \"Queue\" = \"Transparent\" }\n"
        "  SubShader { Tags { \"LightMode\" = \"ShadowCaster\" \"RenderType\" = \"Opaque\" } LOD 250.9\n"
        "   Pass { Tags { \"LightMode\" = \"Vertex\" \"Extra\" = \"Yes\" } Name \"base\" }\n"
        "   Cull Back\n"
        "   Pass { }\n"
        "  }\n"
        "  Category { ZWrite Off SubShader { Pass { } UsePass \"Other/BASE\" GrabPass { Tags { A = B } Tags { A = C } Name \"grab\" \"_One\" \"_Two\" } } }\n"
        " }\n"
        " SubShader { Tags { Queue = Geometry Queue = Transparent } Pass { } }\n"
        "}");
    ASSERT_NE(nullptr, shader) << ErrorList();
    ASSERT_EQ(3u, shader->subShaders.size()) << "categories are flattened";

    const ParserSubShader& first = *shader->subShaders[0];
    // LOD is kept as a whole number, and 250.9 is cut to 250, not rounded.
    EXPECT_EQ(250, first.lod);
    EXPECT_EQ(GetShaderTagID("ShadowCaster"), Tag(first.tags, "LightMode"));
    EXPECT_EQ(GetShaderTagID("Transparent"), Tag(first.tags, "Queue"));
    const ParserPass& firstPass = PassAt(*shader, 0, 0);
    EXPECT_EQ(1, firstPass.state.cullMode) << "Cull Front from the category";
    EXPECT_EQ(GetShaderTagID("ShadowCaster"), Tag(firstPass.state.tags, "LightMode")) << "the inherited value stays";
    EXPECT_EQ(GetShaderTagID("Yes"), Tag(firstPass.state.tags, "Extra"));
    EXPECT_EQ(GetShaderTagID("Opaque"), Tag(firstPass.state.tags, "RenderType"));
    // Pass names are stored in upper case: "base" becomes "BASE" here and "grab" becomes "GRAB"
    // below. Code that looks up a pass by name has to allow for that.
    EXPECT_EQ("BASE", firstPass.state.name);
    EXPECT_EQ(2, PassAt(*shader, 0, 1).state.cullMode) << "Cull Back applies to the pass after it";
    // The name belongs to its pass alone. LOD and cull mode, in contrast, carry on to the passes
    // after it.
    EXPECT_EQ("", PassAt(*shader, 0, 1).state.name);
    EXPECT_EQ(250, PassAt(*shader, 0, 1).state.lod);

    const ParserSubShader& second = *shader->subShaders[1];
    ASSERT_EQ(3u, second.passes.size());
    EXPECT_FALSE(PassAt(*shader, 1, 0).state.depthWrite);
    // The inner category inherits Cull Front from the outer one. The Cull Back inside the first
    // SubShader ended with that SubShader, or this would be 2.
    EXPECT_EQ(1, PassAt(*shader, 1, 0).state.cullMode);
    // The kind is asserted before the cast, as passes holds base pointers and a wrong static_cast
    // would be undefined behaviour.
    ASSERT_EQ(kParserPassUse, second.passes[1]->kind);
    EXPECT_EQ("Other/BASE", static_cast<const ParserUsePass&>(*second.passes[1]).name);
    ASSERT_EQ(kParserPassGrab, second.passes[2]->kind);
    const auto& grab = static_cast<const ParserGrabPass&>(*second.passes[2]);
    EXPECT_EQ("GRAB", grab.name);
    EXPECT_EQ("_Two", grab.textureName) << "the last texture name wins";
    // Two separate Tags blocks: the first value, B, stays. Within a single block the last one
    // wins, as the third SubShader shows with Queue.
    EXPECT_EQ(GetShaderTagID("B"), Tag(grab.tags, "A")) << "a tag the grab pass has keeps its value";

    const ParserSubShader& third = *shader->subShaders[2];
    EXPECT_EQ(GetShaderTagID("Transparent"), Tag(third.tags, "Queue")) << "a later key in one block wins";
    EXPECT_EQ(2, PassAt(*shader, 2, 0).state.cullMode) << "outside the category";
    EXPECT_TRUE(PassAt(*shader, 2, 0).state.depthWrite);
}

// The second block adds to the first and does not replace it. Channel names are matched without
// regard to case. A refused binding is reported, but the parse goes on and the shader is still
// returned.
TEST_F(ShaderParserTest, BindChannels)
{
    const ParserPass& pass = OnlyPass(
        "BindChannels { Bind \"Vertex\", vertex Bind \"texcoord\", texcoord0 }\n"
        "BindChannels { Bind \"Normal\", color Bind \"Nonsense\", Attr0 Bind \"TANGENT\", Attr3 Bind \"normal\", normal }");
    // The array is indexed by target and holds the source channel: 1 is vertex, 5 is texcoord0,
    // and the generic attributes start at 13, so Attr3 is 13 + 3 = 16. An unbound target holds -1.
    EXPECT_EQ(kShaderChannelVertex, pass.state.bindings.source[1]);
    EXPECT_EQ(kShaderChannelTexCoord0, pass.state.bindings.source[5]);
    EXPECT_EQ(kShaderChannelTangent, pass.state.bindings.source[16]);
    EXPECT_EQ(kShaderChannelNormal, pass.state.bindings.source[3]);
    EXPECT_EQ(-1, pass.state.bindings.source[2]) << "refused bindings are not stored";
    EXPECT_EQ(-1, pass.state.bindings.source[13]);
    // This mask has a bit for each target, and the one below a bit for each source channel.
    // Refused bindings must appear in neither.
    EXPECT_EQ((1u << 1) | (1u << 5) | (1u << 16) | (1u << 3), pass.state.bindings.targetMask);
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent) | (1u << kShaderChannelNormal),
              pass.state.bindings.sourceMask);
    // An unknown channel name is refused even for a generic attribute, so no mask shifts by -1.
    EXPECT_EQ("0 error: Invalid channel binding (-1 to 13)\n0 error: Invalid channel binding (1 to 2)\n", ErrorList());
}

TEST_F(ShaderParserTest, RenderStateCommands)
{
    // All of these must be read before the next OnlyPass call, which frees the shader that the
    // reference points into.
    const ParserPass& defaults = OnlyPass("");
    EXPECT_EQ(4, defaults.state.depthFunc);
    EXPECT_EQ(0, defaults.state.alphaFunc);
    EXPECT_EQ(2, defaults.state.cullMode);
    EXPECT_EQ(15, defaults.state.colorMask);
    EXPECT_EQ(-1, defaults.state.fogMode) << "the global fog mode";
    // The fog values are not numbers by default but are bound to global properties, so a pass that
    // says nothing about fog follows the scene's settings when it is drawn.
    EXPECT_EQ(FastPropertyName::Init("zentro_FogStart"), defaults.state.fogStart.nameID);
    EXPECT_EQ(FastPropertyName::Init("zentro_FogEnd"), defaults.state.fogEnd.nameID);
    EXPECT_EQ(FastPropertyName::Init("zentro_FogDensity"), defaults.state.fogDensity.nameID);
    EXPECT_EQ(FastPropertyName::Init("zentro_FogColor"), defaults.state.fogColor.nameID);

    struct BlendRow
    {
        const char* body;
        int32_t factors[4];
        int32_t ops[2];
    };
    // One pair of factors serves colour and alpha alike, and a comma gives alpha a pair of its
    // own. ConstantColor is accepted but ends as One, Zero, the same as no blending. Blend Off
    // resets the factors to One, Zero and leaves the blend operation alone, so Max (4) stays in
    // the fourth row. A single BlendOp likewise fills both operations.
    const BlendRow blends[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha", {5, 10, 5, 10}, {0, 0}},
        {"Blend One One, Zero One", {1, 1, 0, 1}, {0, 0}},
        {"Blend ConstantColor Zero", {1, 0, 1, 0}, {0, 0}},
        {"Blend DstColor Zero Blend Off BlendOp Max", {1, 0, 1, 0}, {4, 4}},
        {"BlendOp RevSub, Min", {1, 0, 1, 0}, {2, 3}},
    };
    for (const BlendRow& row : blends)
    {
        const ParserState& s = OnlyPass(row.body).state;
        EXPECT_EQ(row.factors[0], s.srcBlend) << row.body;
        EXPECT_EQ(row.factors[1], s.dstBlend) << row.body;
        EXPECT_EQ(row.factors[2], s.srcBlendAlpha) << row.body;
        EXPECT_EQ(row.factors[3], s.dstBlendAlpha) << row.body;
        EXPECT_EQ(row.ops[0], s.blendOp) << row.body;
        EXPECT_EQ(row.ops[1], s.blendOpAlpha) << row.body;
    }

    // Every command overrides a default or an earlier command. The reference a points into m_Kept
    // and is good only until OnlyPass is called again for b.
    const ParserState& a = OnlyPass("AlphaTest Greater [_Cutoff] AlphaTest Off ZTest Off ZWrite Off Cull Off ColorMask RGB "
                                    "Lighting On SeparateSpecular On AlphaToMask True ColorMaterial Emission Offset -1, -1 "
                                    "Color (1, 0.5, 0) Fog { Mode Off }").state;
    EXPECT_EQ(0, a.alphaFunc);
    EXPECT_EQ(FastPropertyName::Init("_Cutoff"), a.alphaRef.nameID) << "AlphaTest Off keeps the reference";
    EXPECT_EQ(0, a.depthFunc);
    EXPECT_FALSE(a.depthWrite);
    EXPECT_EQ(0, a.cullMode);
    // The full mask is 15 and alpha is the lowest bit, so RGB is 8 + 4 + 2 = 14.
    EXPECT_EQ(14, a.colorMask);
    EXPECT_TRUE(a.lighting);
    EXPECT_TRUE(a.separateSpecular);
    EXPECT_TRUE(a.alphaToMask);
    EXPECT_EQ(1, a.colorMaterial);
    EXPECT_EQ(-1.0f, a.offsetFactor);
    EXPECT_EQ(-1.0f, a.offsetUnits);
    // A nameID of -1 means that the vector as a whole is not bound and its four components count.
    // The fourth component, not given here, becomes 1.
    EXPECT_EQ(-1, a.color.nameID);
    EXPECT_EQ(1.0f, a.color.x.val);
    EXPECT_EQ(0.5f, a.color.y.val);
    EXPECT_EQ(0.0f, a.color.z.val);
    EXPECT_EQ(1.0f, a.color.w.val);
    // An explicit Off is 0 and differs from the default -1, which leaves the choice to the global
    // fog mode.
    EXPECT_EQ(0, a.fogMode);
    EXPECT_EQ(FastPropertyName::Init("zentro_FogColor"), a.fogColor.nameID) << "fog fields not named keep their values";

    // The two Material blocks are joined: the second sets only the specular colour and keeps what
    // the first one set.
    const ParserState& b = OnlyPass("ZTest Always AlphaTest GEqual 0.5 Color [_TintColor] "
                                    "Material { Diffuse (1, 1, 1, 1) Ambient [_Amb] Shininess [_Shininess] Emission (0, 0, 1) }\n"
                                    "Material { Specular (0.5, [_S], 0.5, 1) } Fog { Color (1, 0, 0, 1) Density 0.25 Range 1, [_End] Mode Exp2 }").state;
    EXPECT_EQ(8, b.depthFunc);
    EXPECT_EQ(7, b.alphaFunc);
    EXPECT_EQ(0.5f, b.alphaRef.val);
    // A literal takes the place of a binding, so the name must go back to -1, or the property
    // would still win over 0.5.
    EXPECT_EQ(-1, b.alphaRef.nameID);
    EXPECT_EQ(FastPropertyName::Init("_TintColor"), b.color.nameID) << "the whole vector";
    EXPECT_EQ(1.0f, b.diffuse.x.val);
    EXPECT_EQ(FastPropertyName::Init("_Amb"), b.ambient.nameID);
    EXPECT_EQ(FastPropertyName::Init("_Shininess"), b.shininess.nameID);
    EXPECT_EQ(1.0f, b.emission.z.val);
    EXPECT_EQ(1.0f, b.emission.w.val);
    EXPECT_EQ(FastPropertyName::Init("_S"), b.specular.y.nameID) << "a component bound to a float property";
    // Only the y component is bound, so the vector itself must stay unbound; a name on the whole
    // vector would hide the three literals.
    EXPECT_EQ(-1, b.specular.nameID);
    EXPECT_EQ(-1, b.fogColor.nameID);
    EXPECT_EQ(0.25f, b.fogDensity.val);
    // Range sets both ends of the fog at once, and each may be a literal or a property: the start
    // is 1, the end is bound to _End.
    EXPECT_EQ(1.0f, b.fogStart.val);
    EXPECT_EQ(FastPropertyName::Init("_End"), b.fogEnd.nameID);
    EXPECT_EQ(3, b.fogMode);
}

// The arguments of a combiner word are scale, first source, operation and second source. Sources
// are previous 0, texture 1, constant 2, primary 3 and one 9, and the alpha of a source adds 4, so
// primary alpha is 7. Scale is 1, or 2 for double and 4 for quad.
TEST_F(ShaderParserTest, CombinerWords)
{
    struct Row
    {
        const char* stage;
        uint32_t color;
        uint32_t alpha;
    };
    // Without a comma the alpha word is a copy of the colour word. After a comma the outer sources
    // are read as alpha, so texture becomes 5. Forms with three sources put the middle one into
    // the operation: lerp is 128 plus the source, multiply-add 160, multiply with signed add 192
    // and multiply-subtract 224. The middle source keeps its plain number after a comma, so lerp
    // (constant) gives 128 + 2.
    const Row rows[] = {
        {"", MakeCombinerWord(1, 1, 0, 0), MakeCombinerWord(1, 5, 0, 4)},
        {"{ combine texture * primary DOUBLE }", MakeCombinerWord(2, 1, 1, 3), MakeCombinerWord(2, 1, 1, 3)},
        {"{ combine constant }", MakeCombinerWord(1, 2, 0, 0), MakeCombinerWord(1, 2, 0, 0)},
        {"{ combine texture * primary, texture }", MakeCombinerWord(1, 1, 1, 3), MakeCombinerWord(1, 5, 0, 4)},
        {"{ combine texture * primary, texture * constant }", MakeCombinerWord(1, 1, 1, 3), MakeCombinerWord(1, 5, 1, 6)},
        {"{ combine previous + texture quad }", MakeCombinerWord(4, 0, 2, 1), MakeCombinerWord(4, 0, 2, 1)},
        {"{ combine previous +- texture }", MakeCombinerWord(1, 0, 3, 1), MakeCombinerWord(1, 0, 3, 1)},
        {"{ combine previous - one - texture }", MakeCombinerWord(1, 0, 4, 9), MakeCombinerWord(1, 0, 4, 9)},
        {"{ combine texture dot3 primary }", MakeCombinerWord(1, 1, 6, 3), MakeCombinerWord(1, 1, 6, 3)},
        {"{ combine texture dot3rgba primary }", MakeCombinerWord(1, 1, 7, 3), MakeCombinerWord(1, 1, 7, 3)},
        {"{ combine texture lerp (previous alpha) primary, texture lerp (constant) previous }",
         MakeCombinerWord(1, 1, 128 + 4, 3), MakeCombinerWord(1, 5, 128 + 2, 4)},
        {"{ combine texture * constant alpha + primary }", MakeCombinerWord(1, 1, 160 + 6, 3), MakeCombinerWord(1, 1, 160 + 6, 3)},
        {"{ combine texture * constant +- primary }", MakeCombinerWord(1, 1, 192 + 2, 3), MakeCombinerWord(1, 1, 192 + 2, 3)},
        {"{ combine one - texture * constant - primary alpha double }", MakeCombinerWord(2, 9, 224 + 2, 7), MakeCombinerWord(2, 9, 224 + 2, 7)},
    };
    for (const Row& row : rows)
    {
        const ParserPass& pass = OnlyPass(std::string("SetTexture [_MainTex] ") + row.stage);
        ASSERT_EQ(1u, pass.stages.size()) << row.stage;
        const TextureStage& stage = pass.stages[0];
        EXPECT_EQ(FastPropertyName::Init("_MainTex"), stage.textureID);
        EXPECT_EQ(row.color, stage.colorCombiner) << row.stage;
        EXPECT_EQ(row.alpha, stage.alphaCombiner) << row.stage;
        EXPECT_EQ(-1, stage.matrixID);
        // The flag tells a stage without a constantColor command from one that sets a colour, so
        // the colour alone need not be interpreted.
        EXPECT_FALSE(stage.hasConstantColor);
    }
    // The second SetTexture has no braces and still makes a stage. The matrix and the constant
    // colour belong to the first stage.
    const ParserPass& pass = OnlyPass("SetTexture [_A] { constantColor [_Tint] Matrix [_M] combine previous * constant } SetTexture [_B]");
    ASSERT_EQ(2u, pass.stages.size());
    EXPECT_TRUE(pass.stages[0].hasConstantColor);
    EXPECT_EQ(FastPropertyName::Init("_Tint"), pass.stages[0].constantColor.nameID);
    EXPECT_EQ(FastPropertyName::Init("_M"), pass.stages[0].matrixID);
    EXPECT_EQ(FastPropertyName::Init("_B"), pass.stages[1].textureID);
}

// The device kind passed to the parser decides which subprograms are kept; the others are read and
// discarded. Those kept stay in the order of the text, and one without a name is kept for every
// kind tried here.
TEST_F(ShaderParserTest, ProgramBlocksKeepTheDevicesSubPrograms)
{
    // The Program block in front of the passes leaves nothing behind: it neither clashes with the
    // "vp" block of the first pass nor reaches the second pass.
    const std::string text =
        "Shader \"G\" { SubShader { Program \"vp\" { SubProgram \"fp\" { } } Pass {\n"
        " Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\" } SubProgram \"gles \" { \"!!GLES a\" } SubProgram \"gles\" { \"!!GLES b\" }\n"
        "  SubProgram { \"any\" } }\n"
        " Program \"fp\" { SubProgram \"gles \" { \"first\" } }\n"
        " Program \"fp\" { SubProgram \"gles \" { \"second\" } }\n"
        "} Pass { } } }";
    struct Row
    {
        int32_t kind;
        std::vector<std::string> vertexTexts;
    };
    // Kind 8 takes "gles " only with the trailing blank, while 7 and 4 take both spellings and
    // "opengl " as well. Kind 0 takes "opengl " and kind 5 none of the named ones.
    const Row rows[] = {
        {8, {"!!GLES a", "any"}},
        {7, {"!!GLSL", "!!GLES a", "!!GLES b", "any"}},
        {0, {"!!GLSL", "any"}},
        {5, {"any"}},
        {4, {"!!GLSL", "!!GLES a", "!!GLES b", "any"}},
    };
    for (const Row& row : rows)
    {
        m_ParseErrors.Clear();
        auto shader = ParseShaderText(text.data(), text.size(), row.kind, m_ParseErrors);
        ASSERT_NE(nullptr, shader) << ErrorList();
        EXPECT_EQ("5 error: Shader program of type 'fp' already exists\n", ErrorList());
        const ParserPass& pass = PassAt(*shader, 0, 0);
        EXPECT_EQ(nullptr, pass.programs[0]);
        ASSERT_NE(nullptr, pass.programs[kParserProgramVertex]);
        std::vector<std::string> texts;
        for (const ParserSubProgram& sub : *pass.programs[kParserProgramVertex])
            texts.push_back(sub.programText);
        EXPECT_EQ(row.vertexTexts, texts) << "kind " << row.kind;
        ASSERT_NE(nullptr, pass.programs[kParserProgramFragment]);
        // For kinds 0 and 5 the only fragment subprogram is discarded, yet the block itself
        // remains as an empty list. Code that uses a pass must therefore check for null and for
        // empty.
        const bool keepsGles = row.kind != 5 && row.kind != 0;
        EXPECT_EQ(keepsGles ? 1u : 0u, pass.programs[kParserProgramFragment]->size()) << "the later block wins";
        if (keepsGles)
        {
            EXPECT_EQ("second", pass.programs[kParserProgramFragment]->at(0).programText);
        }
        const ParserPass& second = PassAt(*shader, 0, 1);
        EXPECT_EQ(nullptr, second.programs[kParserProgramVertex]) << "programs end with their pass";
    }

    // An unknown program type is an error on its line but does not end the parse, so the shader is
    // still returned.
    EXPECT_NE(nullptr, Parse("Shader \"G\" { SubShader { Pass {\n Program \"vs\" { SubProgram { \"x\" } } } } }"));
    EXPECT_EQ("2 error: Shader program had errors\n", ErrorList());
}

// Items are applied in the order of the text, and some change where later ones go: after
// ConstBuffer, values and matrices belong to that buffer and no longer to the subprogram.
TEST_F(ShaderParserTest, SubProgramItems)
{
    const ParserPass& pass = OnlyPass(
        "Program \"vp\" { SubProgram \"gles \" {\n"
        " Keywords { \"C_KEY\" } Keywords { \"A_KEY\" \"B_KEY\" }\n"
        " Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Bind \"Nonsense\" Attr2\n"
        " Float 3 [_F] Vector 4.9 [_V] Matrix 0 [_M] Matrix 8 [_M3] 3\n"
        " SetTexture [_MainTex] 2D SetTexture [_Other] Cube SetTexture 7 [_Cube] Rect\n"
        " ConstBuffer \"X\" 64 Vector 0 [_Color] Matrix 16 [_CM] BindCB \"X\" 2\n"
        " \"!!GLES old\" \"!!GLES new\"\n"
        "} }");
    ASSERT_NE(nullptr, pass.programs[kParserProgramVertex]);
    ASSERT_EQ(1u, pass.programs[kParserProgramVertex]->size()) << ErrorList();
    const ParserSubProgram& sub = pass.programs[kParserProgramVertex]->at(0);
    EXPECT_EQ("!!GLES new", sub.programText) << "a later string replaces the text";
    // The 64-bit keyword mask is stored as two 32-bit words, the low one first. The cast has to
    // come before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t mask = sub.keywords[0] | (static_cast<uint64_t>(sub.keywords[1]) << 32);
    const uint64_t expectedMask = (1ull << ShaderKeyword::Create("A_KEY")) | (1ull << ShaderKeyword::Create("B_KEY"));
    EXPECT_EQ(expectedMask, mask) << "the later Keywords block replaces the earlier";
    EXPECT_EQ(kShaderChannelVertex, sub.bindings.source[1]);
    EXPECT_EQ(kShaderChannelTexCoord0, sub.bindings.source[5]);
    EXPECT_EQ(-1, sub.bindings.source[15]);
    EXPECT_EQ((1u << 1) | (1u << 5), sub.bindings.targetMask);
    // The binding is left out of the masks, but the parse goes on, so the items after it are still
    // read.
    EXPECT_EQ("3 error: Bind of an unknown channel \"Nonsense\" to target 15\n", ErrorList());

    ASSERT_EQ(2u, sub.valueParams.size());
    EXPECT_EQ("_F", sub.valueParams[0].name);
    EXPECT_EQ(3, sub.valueParams[0].index);
    EXPECT_EQ(1, sub.valueParams[0].dimension);
    EXPECT_EQ(4, sub.valueParams[1].index) << "truncated";
    EXPECT_EQ(4, sub.valueParams[1].dimension);
    ASSERT_EQ(2u, sub.matrixParams.size());
    // A matrix has four rows unless a number after its name says otherwise, as the 3 after _M3
    // does.
    EXPECT_EQ(4, sub.matrixParams[0].rowCount);
    EXPECT_EQ(8, sub.matrixParams[1].index);
    EXPECT_EQ(3, sub.matrixParams[1].rowCount);
    ASSERT_EQ(3u, sub.textureParams.size());
    // A texture without a number gets the next one by counting, so the first two are 0 and 1. The
    // third states 7 itself.
    EXPECT_EQ(0, sub.textureParams[0].index);
    EXPECT_EQ(2, sub.textureParams[0].dimension);
    EXPECT_EQ(1, sub.textureParams[1].index) << "counted";
    EXPECT_EQ(4, sub.textureParams[1].dimension);
    EXPECT_EQ(7, sub.textureParams[2].index);
    EXPECT_EQ(2, sub.textureParams[2].dimension);
    ASSERT_EQ(1u, sub.constantBuffers.size());
    EXPECT_EQ("X", sub.constantBuffers[0].name);
    EXPECT_EQ(64, sub.constantBuffers[0].size);
    ASSERT_EQ(1u, sub.constantBuffers[0].valueParams.size()) << "after ConstBuffer the values go into the buffer";
    EXPECT_EQ("_Color", sub.constantBuffers[0].valueParams[0].name);
    ASSERT_EQ(1u, sub.constantBuffers[0].matrixParams.size());
    EXPECT_EQ(16, sub.constantBuffers[0].matrixParams[0].index);
    ASSERT_EQ(1u, sub.bufferBindings.size());
    EXPECT_EQ(2, sub.bufferBindings[0].second);

    // Bind after a texture item meets the texture-stage state, which has no channel targets.
    EXPECT_EQ(nullptr, Parse("Shader \"S\" { SubShader { Pass { Program \"vp\" { SubProgram { SetTexture [_A] 2D Bind \"vertex\" Vertex } } } } }"));
    EXPECT_EQ("1 error: Parse error: syntax error\n", ErrorList());
}

// A complete text must parse without any error, and cutting it short must always give null, never
// a half-built shader.
TEST_F(ShaderParserTest, FuzzSeedsParseCleanlyAndEveryPrefixFails)
{
    struct Seed
    {
        const char* file;
        const char* name;
        size_t subShaders;
        size_t passes;
    };
    const Seed seeds[] = {
        {"fixed-function.shader", "Seed/FixedFunction", 1, 3},
        {"programs.shader", "Seed/Programs", 1, 1},
    };
    for (const Seed& seed : seeds)
    {
        // The file is opened in binary mode so that the parser gets its bytes unchanged, line ends
        // included.
        std::ifstream in(std::string(ZENTRO_SHADER_SEEDS) + "/" + seed.file, std::ios::binary);
        ASSERT_TRUE(in.good()) << "the seed text " << seed.file << " must be readable";
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        auto shader = Parse(text);
        ASSERT_NE(nullptr, shader) << seed.file << "\n" << ErrorList();
        EXPECT_EQ("", ErrorList()) << seed.file;
        EXPECT_EQ(seed.name, shader->name);
        ASSERT_EQ(seed.subShaders, shader->subShaders.size()) << seed.file;
        EXPECT_EQ(seed.passes, shader->subShaders[0]->passes.size()) << seed.file;
        // The last length tried is two bytes short of the whole. A text that lacks only its final
        // byte is left out, because a closing line break is not needed for a complete shader.
        for (size_t length = 0; length + 1 < text.size(); ++length)
        {
            m_ParseErrors.Clear();
            EXPECT_EQ(nullptr, ParseShaderText(text.data(), length, 8, m_ParseErrors)) << seed.file << " " << length;
        }
    }
}

TEST_F(ShaderParserTest, HostileTextsFailCleanly)
{
    // A hundred thousand open blocks must end in an ordinary error and a null result, not in an
    // overflow of the stack.
    std::string deep = "Shader \"D\" { ";
    for (int i = 0; i < 100000; ++i)
        deep += "Category { ";
    EXPECT_EQ(nullptr, Parse(deep));
    EXPECT_EQ("1 error: Parse error: memory exhausted\n", ErrorList());

    // A hundred levels, properly closed, are still accepted, so the limit does not get in the way
    // of moderate nesting.
    std::string nested = "Shader \"D\" { ";
    for (int i = 0; i < 100; ++i)
        nested += "Category { ";
    nested += "SubShader { Pass { } } ";
    for (int i = 0; i < 100; ++i)
        nested += "} ";
    nested += "}";
    EXPECT_NE(nullptr, Parse(nested)) << ErrorList();

    // 1 << 20 is 1048576 characters, far more than a fixed token buffer would be expected to hold.
    const std::string longName(1 << 20, 'n');
    auto named = Parse("Shader \"" + longName + "\" { SubShader { Pass { } } }");
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(longName, named->name) << "a 1 MB string is read whole";
    // The length is given because a string built from the literal alone would stop at the zero
    // byte. The 47 bytes are 37 of shader text, the zero and the nine of " trailing".
    const std::string withZero("Shader \"Z\" { SubShader { Pass { } } }\0 trailing junk", 47);
    EXPECT_NE(nullptr, Parse(withZero)) << "a zero byte ends the text";

    // Both LOD values lie outside the range of int and are clamped to its nearest end, 2147483647
    // or -2147483648, where a plain conversion would be undefined. The huge Offset is stored as a
    // float and needs no clamping.
    auto shader = Parse("Shader \"L\" { SubShader { LOD 99999999999 Pass { Offset 0, 99999999999999999999 } } "
                        "SubShader { LOD -99999999999 Pass { } } }");
    ASSERT_NE(nullptr, shader) << ErrorList();
    EXPECT_EQ(INT_MAX, shader->subShaders[0]->lod);
    EXPECT_EQ(INT_MIN, shader->subShaders[1]->lod);

    const std::string text =
        "Shader \"A/B\" { Properties { _MainTex (\"Base\", 2D) = \"white\" { TexGen CubeReflect } } "
        "Category { Tags { \"Queue\" = \"Transparent\" } Blend SrcAlpha OneMinusSrcAlpha "
        "SubShader { LOD 100 Pass { Name \"P\" Material { Diffuse [_Color] } Lighting On Fog { Mode Off } "
        "BindChannels { Bind \"vertex\", vertex } Program \"vp\" { SubProgram \"gles \" { Keywords { \"K\" } Bind \"vertex\" Vertex "
        "Matrix 0 [_M] ConstBuffer \"B\" 16 Vector 0 [_V] SetTexture [_T] 2D \"!!GLES\" } } SetTexture [_MainTex] { combine texture * primary double, texture } } "
        "UsePass \"X/Y\" GrabPass { } } } Fallback \"VertexLit\" }";
    // The whole text has to parse first; otherwise the failures of its prefixes would prove
    // nothing.
    ASSERT_NE(nullptr, Parse(text)) << ErrorList();
    // Here the final byte is the closing brace of the shader, so every shorter length is
    // incomplete and the loop runs up to one byte less than the whole.
    for (size_t length = 0; length < text.size(); ++length)
    {
        EXPECT_EQ(nullptr, ParseShaderText(text.data(), length, 7, m_ParseErrors)) << length;
        // ParseShaderText adds to the list it is given, so the errors are cleared after each round
        // to keep it from growing.
        m_ParseErrors.Clear();
    }
}
}
