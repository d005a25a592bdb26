// Runtime shaders built from texts: queues, rendering-path sub-shaders, pass kinds, light modes,
// UsePass and fallbacks through the shader finder, default properties, dropped sub-shaders.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderBuilder.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "ShaderLangFixture.h"

namespace
{
using namespace ShaderLang;

// The shaders the finder knows, by name, with made-up instance IDs; every name asked is kept.
std::map<std::string, IntShader*> s_Known;
// The finder is a plain function without a context argument, so it shares its state with the tests
// through these file-level variables.
std::vector<std::string> s_Asked;
// The name is recorded before the lookup, so failed lookups can be checked too. The ID is 100 plus
// the name's length, making "Other/Shader" 112; an unknown name leaves instanceID untouched.
IntShader* FindKnown(const std::string& name, int32_t& instanceID)
{
    s_Asked.push_back(name);
    auto found = s_Known.find(name);
    if (found == s_Known.end())
        return nullptr;
    instanceID = 100 + static_cast<int32_t>(name.size());
    return found->second;
}

// Gives each test a clean finder, its own copy of the graphics caps to change, and a place that
// keeps built shaders alive.
class IntShaderTest : public ShaderLangFixture
{
protected:
    void SetUp() override
    {
        ShaderLangFixture::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        SetShaderFinder(&FindKnown);
        s_Known.clear();
        s_Asked.clear();
    }
    // s_Known holds plain pointers into m_Shaders, so the finder and the map are cleared before
    // the shaders are destroyed. The base fixture goes last, mirroring SetUp.
    void TearDown() override
    {
        SetShaderFinder(nullptr);
        s_Known.clear();
        m_Shaders.clear();
        GetGraphicsCaps() = m_SavedCaps;
        ShaderLangFixture::TearDown();
    }
    // Parses and runs PostLoad, as the tests need both steps. Returns null when parsing yields no
    // shader; otherwise the pointer stays valid until TearDown, even as m_Shaders grows, because
    // the vector moves only the owning pointers.
    IntShader* Build(const std::string& text)
    {
        std::unique_ptr<ParserShader> parsed;
        std::unique_ptr<IntShader> shader = ParseShader(text.data(), text.size(), parsed, m_BuildErrors, 7);
        if (shader == nullptr)
            return nullptr;
        shader->PostLoad();
        m_Shaders.push_back(std::move(shader));
        return m_Shaders.back().get();
    }
    // One line per message, in the form "line error: text" or "line warning: text", so that a test
    // can compare the whole list at once. These are the messages of the build; Errors() is a
    // separate list.
    std::string ErrorList() const
    {
        std::string out;
        for (const auto& error : m_BuildErrors.GetErrors())
            out += std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
        return out;
    }

    GraphicsCaps m_SavedCaps;
    ShaderErrors m_BuildErrors;
    std::vector<std::unique_ptr<IntShader>> m_Shaders;
};

TEST_F(IntShaderTest, RenderQueues)
{
    struct Row
    {
        const char* value;
        bool parses;
        int32_t queue;
    };
    // A value is a queue name with an optional signed offset: "AlphaTest +5" is 2450 + 5. Case is
    // ignored, and so is text after the digits, but not text straight after the name. A space may
    // come before the sign but not after it, and an oversized offset is clamped.
    const Row rows[] = {
        {"Transparent+1", true, 3001}, {"Geometry-10", true, 1990}, {"Overlay", true, 4000}, {"geometry", true, 2000},
        {"Transparent+1abc", true, 3001}, {"AlphaTest +5", true, 2455}, {"AlphaTest + 5", false, 0}, {"Background", true, 1000},
        {"Geometryx", false, 0}, {"Geometry+", false, 0}, {"Foo", false, 0},
        {"Geometry+99999999999999", true, INT32_MAX},
    };
    for (const Row& row : rows)
    {
        int32_t queue = 0;
        EXPECT_EQ(row.parses, ParseRenderQueue(row.value, queue)) << row.value;
        // The output is checked only on success, so its value after a failed parse is left open.
        if (row.parses)
        {
            EXPECT_EQ(row.queue, queue) << row.value;
        }
    }
    // An undefined queue does not stop the build: the shader falls back to 2000, the Geometry
    // queue, and the message goes to Errors().
    IntShader* shader = Build("Shader \"Q\" { SubShader { Tags { \"Queue\" = \"Geometryx\" } Pass { } } }");
    ASSERT_NE(nullptr, shader) << ErrorList();
    EXPECT_EQ(2000, shader->queue);
    ASSERT_EQ(1u, Errors().size());
    EXPECT_EQ("Undefined Queue: 'Geometryx'", Errors()[0]);
    shader = Build("Shader \"Q\" { SubShader { Pass { } } SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { } } }");
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(2000, shader->queue) << "only the first sub-shader's queue counts";
    shader = Build("Shader \"Q\" { SubShader { Tags { \"Queue\" = \"Transparent+1\" \"IgnoreProjector\" = \"TRUE\" } Pass { } } }");
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(3001, shader->queue);
    EXPECT_TRUE(shader->ignoreProjector);
}

TEST_F(IntShaderTest, PathSubShadersPassKindsAndLightModes)
{
    // Four sub-shaders, one each for vertex-lit, forward, untagged with a shadow caster, and an
    // invalid light mode beside a lit pass. Mode names match without regard to case.
    IntShader* shader = Build(
        "Shader \"P\" {\n"
        " SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } }\n"
        " SubShader { Pass { Tags { \"LightMode\" = \"forwardbase\" } } Pass { Tags { \"LightMode\" = \"ForwardAdd\" } } }\n"
        " SubShader { Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } } }\n"
        " SubShader { Pass { Tags { \"LightMode\" = \"Foo\" } } Pass { Lighting On } }\n"
        "}");
    ASSERT_NE(nullptr, shader) << ErrorList();
    ASSERT_EQ(4u, shader->subShaders.size());
    EXPECT_EQ(kPassKindVertexLit, shader->subShaders[0]->passKinds);
    EXPECT_EQ(kPassKindForward, shader->subShaders[1]->passKinds);
    EXPECT_TRUE(shader->subShaders[1]->hasForwardAdd);
    // The shadow caster adds no kind of its own; the untagged pass alone makes the sub-shader fit
    // both paths.
    EXPECT_EQ(kPassKindVertexLit | kPassKindForward, shader->subShaders[2]->passKinds) << "ALWAYS passes only: 5";
    EXPECT_EQ(kPassKindVertexLit, shader->subShaders[3]->passKinds) << "Foo counts as ALWAYS, a lit pass as VERTEX";
    // The light mode sits in the upper 16 bits of the word.
    EXPECT_EQ(kLightModeForwardBase << 16, shader->subShaders[1]->passes[0]->lightModeWord);
    EXPECT_EQ(0, shader->pathSubShader[0]);
    EXPECT_EQ(-1, shader->pathSubShader[1]);
    // Sub-shader 1 could serve the forward path, but sub-shader 0 is usable and comes first, so
    // this slot stays empty.
    EXPECT_EQ(-1, shader->pathSubShader[2]) << "an earlier sub-shader serves vertex-lit";
    EXPECT_EQ(-1, shader->pathSubShader[3]);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ("Invalid lightMode: Foo", Errors()[0]);

    shader = Build("Shader \"L\" { SubShader { LOD 300 Pass { Tags { \"LightMode\" = \"ForwardBase\" } } } "
                   "SubShader { LOD 100 Pass { Tags { \"LightMode\" = \"ForwardBase\" } } } }");
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(0, shader->pathSubShader[2]);
    shader->maximumLOD = 200;
    // The path table is worked out in PostLoad, so it runs again after the limit changes. LOD 300
    // is now above 200, which leaves the sub-shader with LOD 100.
    shader->PostLoad();
    EXPECT_EQ(1, shader->pathSubShader[2]) << "the first sub-shader within the LOD";
}

TEST_F(IntShaderTest, UsePassAndFallbackShareOtherShadersPasses)
{
    IntShader* other = Build("Shader \"Other/Shader\" { SubShader { Pass { Name \"ShadowCaster\" Cull Front } Pass { Name \"BASE\" } } }");
    ASSERT_NE(nullptr, other);
    s_Known["Other/Shader"] = other;
    Pass* caster = other->subShaders[0]->passes[0];
    // Pass names are stored in upper case, which decides how the UsePass lines below must spell
    // them.
    EXPECT_EQ("SHADOWCASTER", caster->name);

    // Only the first sub-shader survives. The second finds the shader but not the mixed-case pass
    // name, the third has no slash, the fourth names an unknown shader, and the fifth is too long
    // to be split.
    IntShader* user = Build(
        "Shader \"User\" {\n"
        " SubShader { UsePass \"Other/Shader/SHADOWCASTER\" Pass { } }\n"
        " SubShader { UsePass \"Other/Shader/ShadowCaster\" }\n"
        " SubShader { UsePass \"NoSlash\" }\n"
        " SubShader { UsePass \"A/B/PASS\" }\n"
        " SubShader { UsePass \"" + std::string(300, 'x') + "/BASE\" }\n"
        " Fallback \"Other/Shader\"\n"
        "}");
    ASSERT_NE(nullptr, user) << ErrorList();
    // Only the two paths that cannot be split give build errors; the missing pass and the unknown
    // shader add none here.
    EXPECT_EQ("-1 error: UsePass: unable to separate shader/passname part in 'NoSlash'\n"
              "-1 error: UsePass: unable to separate shader/passname part in '" + std::string(300, 'x') + "/BASE'\n",
              ErrorList());
    ASSERT_EQ(2u, user->subShaders.size()) << "its own working sub-shader and the fallback's copy";
    EXPECT_EQ(caster, user->subShaders[0]->passes[0]) << "shared, not copied";
    EXPECT_EQ(2, user->subShaders[0]->passCount);
    EXPECT_EQ(other->subShaders[0]->passes[1], user->subShaders[1]->passes[1]);
    EXPECT_EQ(3, caster->GetRefCount()) << "the shader, the UsePass and the fallback copy";
    EXPECT_NE(s_Asked.end(), std::find(s_Asked.begin(), s_Asked.end(), "A/B")) << "split at the last slash";
    // Repeated lookups of one shader are kept, and the unknown "A/B" adds no entry.
    EXPECT_EQ((std::vector<int32_t>{112, 112, 112}), user->dependencyShaders) << "two UsePass lookups and the fallback";

    // A shader naming itself as fallback still builds; the fallback name is cleared and a warning
    // is left.
    IntShader* self = Build("Shader \"Self\" { SubShader { Pass { } } Fallback \"Self\" }");
    ASSERT_NE(nullptr, self);
    EXPECT_EQ("0 warning: can't fallback to the same shader name 'Self'\n", ErrorList());
    EXPECT_EQ("", self->fallbackName);
}

TEST_F(IntShaderTest, DefaultPropertiesAndDroppedSubShaders)
{
    // _Color and _Vec hold the same numbers, so only the declared type can tell them apart in the
    // sheet. _F is declared twice to show which value stays.
    IntShader* shader = Build(
        "Shader \"D\" { Properties { _Color (\"c\", Color) = (1, 0.5, 0, 1) _Vec (\"v\", Vector) = (1, 0.5, 0, 1) "
        "_F (\"f\", Float) = 1 _F (\"f\", Range(0, 4)) = 2 _MainTex (\"t\", 2D) = \"white\" { TexGen SphereMap } } "
        "SubShader { Pass { SetTexture [_MainTex] } } }");
    ASSERT_NE(nullptr, shader) << ErrorList();
    PropertySheet* sheet = shader->GetDefaultProperties();
    const int32_t color = FastPropertyName::Init("_Color"), vec = FastPropertyName::Init("_Vec");
    EXPECT_TRUE(sheet->IsColor(color));
    EXPECT_FALSE(sheet->IsColor(vec));
    ASSERT_NE(nullptr, sheet->GetFloat(FastPropertyName::Init("_F")));
    EXPECT_EQ(2.0f, *sheet->GetFloat(FastPropertyName::Init("_F"))) << "the later declaration wins";
    TexEnv* env = sheet->GetTexEnv(FastPropertyName::Init("_MainTex"));
    ASSERT_NE(nullptr, env);
    EXPECT_EQ(1, env->GetTexGen());
    // One texture property also creates the vectors for its scale and offset and for its texel
    // size.
    EXPECT_NE(nullptr, sheet->GetVector(FastPropertyName::Init("_MainTex_ST")));
    EXPECT_NE(nullptr, sheet->GetVector(FastPropertyName::Init("_MainTex_TexelSize")));
    PropertySheet* copy = shader->MakePropertySheet();
    EXPECT_NE(sheet, copy);
    EXPECT_TRUE(copy->IsColor(color));
    // The copy is reference counted, and the test gives up its own reference.
    copy->Release();
    const Pass& pass = *shader->subShaders[0]->passes[0];
    // The pass binds no channels itself; the need for normals comes from the texture property's
    // TexGen.
    EXPECT_EQ(kShaderChannelNormal, pass.channels.channels[kVertexCompNormal]) << "sphere-map generation reads normals";
    EXPECT_EQ(kShaderChannelVertex, pass.channels.channels[kVertexCompVertex]);

    // Without this cap, SrcColor cannot be used as a source blend factor, so passes that ask for
    // it fail on the pretended card.
    GetGraphicsCaps().hasBlendSrcColorSwap = false;
    GetGraphicsCaps().hasSeparateAlphaBlend = true;
    // When its single sub-shader is dropped and there is no fallback, the shader is not built at
    // all.
    EXPECT_EQ(nullptr, Build("Shader \"U\" { SubShader { Pass { Blend SrcColor Zero } } }"));
    EXPECT_EQ("-1 warning: No subshaders can run on this graphics card\n", ErrorList());
    EXPECT_EQ(nullptr, Build("Shader \"U\" { SubShader { Pass { Blend SrcColor Zero } } Fallback Off }"));
    EXPECT_EQ("", ErrorList()) << "Fallback Off: no warning";
    // The first sub-shader fails on its blend mode and the second on its grab pass. In the third
    // only the shadow pass fails, which does not drop the sub-shader.
    IntShader* kept = Build("Shader \"K\" { SubShader { Pass { Blend SrcColor Zero } } SubShader { GrabPass { } Pass { } } "
                            "SubShader { Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Blend SrcColor Zero } } }");
    ASSERT_NE(nullptr, kept);
    ASSERT_EQ(1u, kept->subShaders.size()) << "grab passes need render textures; a shadow pass may fail";
    // passCount leaves out the failed shadow pass, while passes still holds both.
    EXPECT_EQ(1, kept->subShaders[0]->passCount);
    EXPECT_EQ(2u, kept->subShaders[0]->passes.size());

    // An error directive after a complete shader still makes the build fail.
    EXPECT_EQ(nullptr, Build("Shader \"E\" { SubShader { Pass { } } }\n#error stop\n"));
    EXPECT_EQ("2 error: stop\n", ErrorList());
}

TEST_F(IntShaderTest, ApplyingPassesAndTheirChannels)
{
    // The three SetTexture lines take units 0, 1 and 2. _MainTex on 0 and 2 reads mesh
    // coordinates, while _Cube on 1 generates its own.
    const std::string text =
        "Shader \"A\" { Properties { _MainTex (\"t\", 2D) = \"white\" {} _Cube (\"c\", Cube) = \"\" { TexGen CubeNormal } } SubShader {\n"
        " Pass { BindChannels { Bind \"texcoord\", texcoord Bind \"vertex\", vertex } SetTexture [_MainTex] SetTexture [_Cube] SetTexture [_MainTex] }\n"
        " GrabPass { } } }";
    EXPECT_EQ(nullptr, Build(text)) << "without render textures the grab pass drops its sub-shader";
    GetGraphicsCaps().hasRenderToTexture = true;
    GetGraphicsCaps().npotLevel = 2;
    IntShader* shader = Build(text);
    ASSERT_NE(nullptr, shader) << ErrorList();
    Pass& pass = *shader->subShaders[0]->passes[0];
    EXPECT_EQ(kShaderChannelTexCoord0, pass.channels.channels[kVertexCompTexCoord0]);
    EXPECT_EQ(-1, pass.channels.channels[kVertexCompTexCoord0 + 1]) << "a generated coordinate takes no channel";
    EXPECT_EQ(kShaderChannelTexCoord0, pass.channels.channels[kVertexCompTexCoord0 + 2]);
    EXPECT_EQ(-1, pass.channels.channels[kVertexCompTexCoord]) << "the every-unit target is spread out";
    // The sub-shader's mask has one bit per mesh channel its passes read, so the coordinate used
    // by two units appears once.
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), shader->subShaders[0]->usedChannels);

    // Clears what building the shader may have logged, so the counts below belong to ApplyPass
    // alone.
    m_Device->ClearLog();
    PropertySheet* sheet = shader->MakePropertySheet();
    // ApplyPass returns the pass's own channel table, not a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(&pass.channels, pass.ApplyPass(sheet));
    EXPECT_EQ(1u, m_Device->CallsOf("SetTextureCombiners").size());
    EXPECT_EQ(1u, m_Device->CallsOf("SetRasterState").size());
    m_Device->ClearLog();
    EXPECT_EQ(nullptr, shader->subShaders[0]->passes[1]->ApplyPass(sheet)) << "no camera: the grab pass copies nothing";
    EXPECT_TRUE(m_Device->GetLog().empty());
    sheet->Release();
}
}
