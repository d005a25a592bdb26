// The shader asset: parsing when loaded through the persistent manager (on the main thread and
// through the loading thread), the default shader as the stand-in for every unsupported one,
// name lookups of fallbacks and UsePass (cycles found nothing), reloading, and the passes the
// reference-remapping pass visits.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "ShaderAssetFixture.h"
#include "support/ConsoleCapture.h"

namespace
{
using ShaderAssetTest = ShaderAssetFixture;

// Every instance ID the remapping pass offers, answered unchanged or from a table.
class CollectingFunctor : public GenerateIDFunctor
{
public:
    // The ID is recorded before the table is consulted, so seen holds what was offered and not
    // what was answered. An ID missing from replace maps to itself, which leaves the visited
    // reference as it was. The second argument plays no part in the answer.
    int32_t MapInstanceID(int32_t instanceID, int32_t) override
    {
        seen.push_back(instanceID);
        auto found = replace.find(instanceID);
        return found != replace.end() ? found->second : instanceID;
    }
    // A vector and not a set, because order and repeats matter: the remapping test expects the
    // same base shader to turn up twice.
    std::vector<int32_t> seen;
    std::map<int32_t, int32_t> replace;
};

// Makes a shader that holds text but has not parsed it, ready to be written to a file. Any
// parsing, and any message about a bad text, then belongs to the load under test.
Shader* NewFileShader(const std::string& name, const std::string& text)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetName(name.c_str());
    // Naming TextAsset explicitly picks the base class's version over Shader's own SetScriptText,
    // which would build the text at once and rename the shader after it.
    shader->TextAsset::SetScriptText(text, true);
    return shader;
}

// Three objects of one file are loaded one by one: a good text, one that does not parse, and one
// that parses but has no sub-shader the device can run. The two failures must end in the same
// state but report different reasons.
TEST_F(ShaderAssetTest, ShadersLoadedOnTheMainThreadParseAndTheBrokenOnesSayWhy)
{
    // The numbers in front are the local IDs in the file, and the Load calls below use the same
    // ones.
    const std::string path = WriteFile("shaders.assets", {
        {1, NewFileShader("Asset Name", ShaderTexts::Plain("Test/Plain"))},
        {2, NewFileShader("Broken.shader", "Shader \"Broken\" {")},
        // A pass of a feature the device lacks (no program of this kind), and no fallback.
        {3, NewFileShader("Lacking.shader", "Shader \"Lacking\" { SubShader { Pass { Program \"vp\" { SubProgram "
                                            "\"opengl \" { \"!!ARBvp1.0 END\" } } } } }")},
    });
    // Capturing starts once the file is written and stops before the checks, so the text holds
    // what the three loads printed.
    ConsoleCapture console;
    auto* plain = static_cast<Shader*>(Load(path, 1));
    auto* broken = static_cast<Shader*>(Load(path, 2));
    auto* lacking = static_cast<Shader*>(Load(path, 3));
    const std::string output = console.Take();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(broken, nullptr);
    ASSERT_NE(lacking, nullptr);

    EXPECT_TRUE(plain->IsSupported());
    // The object was written as "Asset Name", so finding "Test/Plain" here shows that parsing
    // replaced the name.
    EXPECT_STREQ(plain->GetName(), "Test/Plain") << "the parsed name, not the asset's m_Name";
    EXPECT_EQ(plain->GetScriptClassName(), "Test/Plain");
    EXPECT_EQ(plain->GetShader()->subShaders.size(), 1u);

    // Pointer equality matters here: an unsupported shader refers to the one shared default form
    // and not to a copy of it.
    for (Shader* shader : {broken, lacking})
    {
        EXPECT_FALSE(shader->IsSupported()) << shader->GetName();
        EXPECT_EQ(shader->GetShader(), Shader::GetDefaultIntShader()) << "drawn magenta by the default shader";
    }
    EXPECT_NE(output.find("Unsupported: Broken\n  error at line 1: Parse error: syntax error"), std::string::npos)
        << output;
    // This text parses, so the complaint is a warning about the whole shader, and line -1 stands
    // where a source line would be.
    EXPECT_NE(output.find("Unsupported: Lacking\n  warning at line -1: No subshaders can run on this graphics card"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Test/Plain"), std::string::npos) << output;
}

// A has one sub-shader and falls back to B, B has two and falls back to a name nobody registered.
// Integrating A therefore forces B to be parsed early, and the messages show which shader each
// complaint is credited to.
TEST_F(ShaderAssetTest, TheLoadingThreadMarksShadersAndAFallbackLookupParsesItsTargetFirst)
{
    const std::string path = WriteFile("fallbacks.assets", {
        {1, NewFileShader("A", "Shader \"Test/A\" { SubShader { Pass { Cull Front } } Fallback \"Test/B\" }")},
        {2, NewFileShader("B", "Shader \"Test/B\" { SubShader { Pass { Cull Back } } SubShader { Pass { } } "
                               "Fallback \"Test/Missing\" }")},
    });
    // The mapper has to know both names before integration, since that is when fallbacks are
    // looked up. It is given references by ID because neither shader has been loaded yet.
    ScriptMapper* mapper = InstallMapper();
    mapper->AddShader("Test/A", PPtr<Shader>(IDOf(path, 1)));
    mapper->AddShader("Test/B", PPtr<Shader>(IDOf(path, 2)));

    ReadFileThreaded(path);
    ConsoleCapture console;
    // A is integrated first; its fallback lookup parses B before B's own integration.
    m_Manager->IntegrateAllThreadedObjects();
    const std::string output = console.Take();
    auto* a = static_cast<Shader*>(PPtr<Shader>(IDOf(path, 1)).Resolve());
    auto* b = static_cast<Shader*>(PPtr<Shader>(IDOf(path, 2)).Resolve());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The pending mark must be gone from both, whether the shader was parsed by its own
    // integration or by another's lookup.
    EXPECT_FALSE(a->IsParsePending());
    EXPECT_FALSE(b->IsParsePending());
    EXPECT_TRUE(a->IsSupported());
    EXPECT_TRUE(b->IsSupported());
    EXPECT_EQ(a->GetShader()->subShaders.size(), 3u) << "its own sub-shader and B's two";
    // The list names B by instance ID. B's missing fallback adds no entry to it.
    EXPECT_EQ(a->GetShader()->dependencyShaders, std::vector<int32_t>{b->GetInstanceID()});
    // B's own message names B, never A, though it was parsed inside A's build.
    EXPECT_NE(output.find("Shader 'Test/B': fallback shader 'Test/Missing' not found"), std::string::npos) << output;
    EXPECT_EQ(output.find("Shader 'Test/A'"), std::string::npos) << output;
}

// Shows that reading on the loading thread leaves the parsing to integration. The default shader
// serves as the witness: it is absent after the read and present after integration.
TEST_F(ShaderAssetTest, ReadOnTheLoadingThreadAShaderWaitsWithoutARuntimeForm)
{
    const std::string path = WriteFile("one.assets", {{1, NewFileShader("Plain", ShaderTexts::Plain("Test/Plain"))}});
    // Start again without a default shader: the first shader is made on the loading thread.
    Shader::Cleanup();
    // The shader language and the name finder are set up again after Cleanup and before the read,
    // because integration will parse with them.
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    ReadFileThreaded(path);
    // Not integrated yet: the object exists in the integration list only, and nothing was
    // parsed on the loading thread (not even the default shader).
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());
    // Still null after the read. Any parse so far would have made the default shader, as the last
    // check of this test shows.
    EXPECT_EQ(Shader::GetDefaultIntShader(), nullptr);
    m_Manager->IntegrateAllThreadedObjects();
    auto* shader = static_cast<Shader*>(PPtr<Shader>(IDOf(path, 1)).Resolve());
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_NE(shader->GetShader(), nullptr);
    EXPECT_NE(Shader::GetDefaultIntShader(), nullptr) << "made by the first parse on the main thread";
}

// A and B fall back to each other, and Self uses a pass of its own text. The lookup has to notice
// a shader that is still being built and answer "not found", otherwise A and B would parse each
// other without end.
TEST_F(ShaderAssetTest, CyclesOfFallbacksAndUsePassesFindNothingInsteadOfRecursing)
{
    const std::string path = WriteFile("cycles.assets", {
        {1, NewFileShader("A", "Shader \"Cycle/A\" { SubShader { Pass { } } Fallback \"Cycle/B\" }")},
        {2, NewFileShader("B", "Shader \"Cycle/B\" { SubShader { Pass { } } Fallback \"Cycle/A\" }")},
        // A UsePass into the shader being built: that sub-shader is dropped, the next one stays.
        {3, NewFileShader("Self", "Shader \"Cycle/Self\" { SubShader { UsePass \"Cycle/Self/BASE\" } "
                                  "SubShader { Pass { Name \"BASE\" } } }")},
    });
    ScriptMapper* mapper = InstallMapper();
    mapper->AddShader("Cycle/A", PPtr<Shader>(IDOf(path, 1)));
    mapper->AddShader("Cycle/B", PPtr<Shader>(IDOf(path, 2)));
    mapper->AddShader("Cycle/Self", PPtr<Shader>(IDOf(path, 3)));
    ReadFileThreaded(path);
    ConsoleCapture console;
    m_Manager->IntegrateAllThreadedObjects();
    // Taken before the pointers are resolved, so the output covers the integration alone.
    const std::string output = console.Take();
    auto* a = PPtr<Shader>(IDOf(path, 1)).Resolve();
    auto* b = PPtr<Shader>(IDOf(path, 2)).Resolve();
    auto* self = PPtr<Shader>(IDOf(path, 3)).Resolve();
    ASSERT_TRUE(a != nullptr && b != nullptr && self != nullptr);
    // B, parsed inside A's lookup, finds A under way: not found, so A takes B's one sub-shader.
    // B's own integration then parses it again and finds the finished A (its own and A's two).
    EXPECT_NE(output.find("Shader 'Cycle/B': fallback shader 'Cycle/A' not found"), std::string::npos) << output;
    EXPECT_EQ(a->GetShader()->subShaders.size(), 2u);
    EXPECT_EQ(b->GetShader()->subShaders.size(), 3u);
    // Two sub-shaders are written and one is left. The pass BASE does exist in the second one, so
    // the UsePass fails because the shader is still being built and not because the name is wrong.
    // One surviving sub-shader is enough for support.
    EXPECT_EQ(self->GetShader()->subShaders.size(), 1u);
    EXPECT_TRUE(self->IsSupported());
}

// Uses one shader for the whole sequence of new, good text and bad text, so the last step also
// shows that the earlier good form is not kept.
TEST_F(ShaderAssetTest, SetScriptTellsWhetherTheTextIsSupported)
{
    Shader* shader = Make<Shader>();
    EXPECT_FALSE(shader->IsSupported()) << "a new shader draws with the default one";
    EXPECT_EQ(shader->GetShader(), Shader::GetDefaultIntShader());
    EXPECT_TRUE(shader->SetScriptText(ShaderTexts::Plain("Test/Good")));
    EXPECT_STREQ(shader->GetName(), "Test/Good");
    ConsoleCapture console;
    EXPECT_FALSE(shader->SetScriptText("Shader \"Bad\" { SubShader { Pass { Cull Sideways } } }"));
    EXPECT_NE(console.Take().find("Unsupported: Bad"), std::string::npos);
    // The form built from "Test/Good" has been given up, and the shader is back on the shared
    // default it had when new.
    EXPECT_EQ(shader->GetShader(), Shader::GetDefaultIntShader());
    EXPECT_EQ(shader->GetScriptText(), "Shader \"Bad\" { SubShader { Pass { Cull Sideways } } }") << "stored unchanged";
}

// Checks the default shader from three sides: one object however often it is asked for, a runtime
// form with a single pass and stage, and a material without a shader drawing through it.
TEST_F(ShaderAssetTest, TheDefaultShaderIsMadeOnceHiddenAndItsStageOutputsMagenta)
{
    Shader* first = Shader::GetDefault();
    EXPECT_EQ(Shader::GetDefault(), first);
    EXPECT_EQ(first->GetHideFlags(), 13);
    EXPECT_EQ(first->GetShader(), Shader::GetDefaultIntShader());
    const ShaderLang::IntShader& shader = *Shader::GetDefaultIntShader();
    // The size checks are ASSERTs because the lines below index element 0 of both lists.
    ASSERT_EQ(shader.subShaders.size(), 1u);
    ASSERT_EQ(shader.subShaders[0]->passes.size(), 1u);
    // The streamed part is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();

    // One stage whose output is the constant colour, magenta with alpha 1.
    const ShaderLang::Pass& pass = *shader.subShaders[0]->passes[0];
    ASSERT_EQ(pass.stages.size(), 1u);
    ASSERT_TRUE(pass.stages[0].hasConstantColor);
    // No property sheet is passed, so the colour read here does not depend on any material's
    // values.
    const Vector4f constant = pass.stages[0].constantColor.Get(nullptr);
    EXPECT_EQ((std::vector<float>{constant.x, constant.y, constant.z, constant.w}), (std::vector<float>{1, 0, 1, 1}));

    Zentro::Material* material = MakeMaterial(nullptr);
    EXPECT_EQ(material->GetShader(), first) << "a material without a shader uses the default";
    // Clearing the log first makes the count below cover this one SetPass: one stage, one combiner
    // call.
    Recording().ClearLog();
    EXPECT_NE(material->SetPass(0), nullptr);
    EXPECT_EQ(Recording().CallsOf("SetTextureCombiners").size(), 1u);
}

// The tags are written as "shadowcaster" and "ShadowCollector" to vary the case. The pass names
// come back as CASTER and COLLECTOR because names are stored in upper case.
TEST_F(ShaderAssetTest, ShadowPassesAreFoundByLightModeIgnoringCase)
{
    Shader* shader = MakeShader(
        "Shader \"Test/Shadows\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } "
        "Pass { Name \"Caster\" Tags { \"LightMode\" = \"shadowcaster\" } } "
        "Pass { Name \"Collector\" Tags { \"LightMode\" = \"ShadowCollector\" } } } }");
    ASSERT_NE(shader->GetShadowCasterPass(), nullptr);
    ASSERT_NE(shader->GetShadowCollectorPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCasterPass()->name, "CASTER");
    EXPECT_EQ(shader->GetShadowCollectorPass()->name, "COLLECTOR");
    // Looked up by number, 1 gives the pass tagged "Vertex", which is the first of the three. 4
    // and 10 match none of them and give null.
    EXPECT_EQ(Shader::FindPassByLightMode(*shader->GetShader(), 1), shader->GetShader()->subShaders[0]->passes[0]);
    EXPECT_EQ(Shader::FindPassByLightMode(*shader->GetShader(), 4), nullptr);
    EXPECT_EQ(Shader::FindPassByLightMode(*shader->GetShader(), 10), nullptr);
    // A shader without such a pass gives null, not some other pass in its place.
    EXPECT_EQ(MakeShader(ShaderTexts::Plain("Test/NoShadows"))->GetShadowCasterPass(), nullptr);
}

// The lookup compares with the stored upper-case name and does not convert the requested one, so
// "SHADOWCASTER" is found and "ShadowCaster" is not, although the source text spells it the second
// way.
TEST_F(ShaderAssetTest, UsePassFindsUpperCasedPassNamesThroughTheMapper)
{
    ScriptMapper* mapper = InstallMapper();
    Shader* source = MakeShader("Shader \"Test/Source\" { SubShader { Pass { Name \"ShadowCaster\" Cull Front } } }");
    // Registered before the user is made, because the UsePass is resolved while that text is being
    // built.
    mapper->AddShader("Test/Source", source);
    Shader* user = MakeShader("Shader \"Test/User\" { SubShader { UsePass \"Test/Source/SHADOWCASTER\" } }");
    ASSERT_TRUE(user->IsSupported());
    // The same Pass pointer appears in both shaders: UsePass shares the pass and does not copy it.
    EXPECT_EQ(user->GetShader()->subShaders[0]->passes[0], source->GetShader()->subShaders[0]->passes[0]);
    ConsoleCapture console;
    Shader* miss = MakeShader("Shader \"Test/Miss\" { SubShader { UsePass \"Test/Source/ShadowCaster\" } }");
    console.Take();
    EXPECT_FALSE(miss->IsSupported()) << "pass names are stored upper-cased";
}

// A reload replaces the runtime form behind a shader while the objects around it stay. The
// material must keep the same sheet and the value set on it, here 0.2 for green.
TEST_F(ShaderAssetTest, ReloadAllRebuildsEveryShaderAndMaterialsKeepTheirSheets)
{
    Shader* shader = MakeShader(ShaderTexts::Plain("Test/Reload"));
    Zentro::Material* material = MakeMaterial(shader);
    const int32_t color = FastPropertyName::Init("_Color");
    material->SetColor(color, ColorRGBAf{0.1f, 0.2f, 0.3f, 0.4f});
    ShaderLang::PropertySheet* sheet = material->GetProperties();
    // Kept for comparing addresses and not dereferenced after the reload, when the old form need
    // not exist any more.
    const ShaderLang::IntShader* before = shader->GetShader();
    Shader::ReloadAll();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_NE(shader->GetShader(), nullptr);
    EXPECT_NE(shader->GetShader(), before) << "a fresh runtime form";
    EXPECT_EQ(material->GetProperties(), sheet);
    EXPECT_FLOAT_EQ(material->GetColor(color).g, 0.2f);
    EXPECT_EQ(Shader::GetDefault()->GetShader(), Shader::GetDefaultIntShader());
}

// Both targets are registered first so that the fallback and the Dependency line resolve to
// instance IDs, which the pass then offers to the functor.
TEST_F(ShaderAssetTest, TheRemapPassVisitsDependenciesAndTheFallback)
{
    ScriptMapper* mapper = InstallMapper();
    Shader* base = MakeShader(ShaderTexts::Plain("Test/Base"));
    Shader* other = MakeShader(ShaderTexts::Plain("Test/Other"));
    mapper->AddShader("Test/Base", base);
    mapper->AddShader("Test/Other", other);
    Shader* shader = MakeShader("Shader \"Test/Dependent\" { SubShader { Pass { } } Dependency \"Alt\" = \"Test/Other\" "
                                "Fallback \"Test/Base\" }");
    // The replace table stays empty, so the pass is given back the IDs it offers.
    CollectingFunctor functor;
    ReferenceRemapper remapper(functor, 0, false);
    shader->RemapReferences(remapper);
    // The dependency list (fallback, then the Dependency line) and the fallback by name.
    EXPECT_EQ(functor.seen, (std::vector<int32_t>{base->GetInstanceID(), other->GetInstanceID(), base->GetInstanceID()}));
}

// The arguments are the sub-shader and then the pass. The three bad calls are a pass past the end,
// a sub-shader past the end and a negative sub-shader.
TEST_F(ShaderAssetTest, ApplyPassOutOfRangeDrawsNothingAndReportsOnce)
{
    Shader* shader = MakeShader(ShaderTexts::Plain("Test/Range"));
    EXPECT_NE(shader->ApplyPass(0, 0, nullptr), nullptr);
    EXPECT_EQ(shader->ApplyPass(0, 1, nullptr), nullptr);
    EXPECT_EQ(shader->ApplyPass(3, 0, nullptr), nullptr);
    EXPECT_EQ(shader->ApplyPass(-1, 0, nullptr), nullptr);
    // Three failures but one message, and it describes the first of them, (0, 1). Later ones on
    // the same shader stay silent.
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("Shader 'Test/Range': there is no pass 1 of sub-shader 0"), std::string::npos);
}
}

namespace
{
// Every prefix of every sample shader text set on one asset: each is refused or built, never a
// crash (the sanitizer runs check the memory), and a refused one leaves the default in place.
TEST_F(ShaderAssetTest, EveryPrefixOfTheSampleShadersIsRefusedOrBuiltCleanly)
{
    // VertexLit is registered while still empty and gets its text in the first round of the loop.
    // That sample has to stay first in the list, so that later texts naming it as their fallback
    // find a built shader.
    ScriptMapper* mapper = InstallMapper();
    Shader* vertexLit = Make<Shader>();
    mapper->AddShader("VertexLit", vertexLit);
    Shader* shader = Make<Shader>();
    ConsoleCapture console;
    size_t refused = 0;
    size_t texts = 0;
    for (const char* name : {"Normal-VertexLit", "Normal-Diffuse", "Alpha-Diffuse", "AlphaTest-Diffuse",
                             "Internal-BlitCopy", "Internal-GUITexture", "Internal-Flare", "Internal-Halo",
                             "Particle Add"})
    {
        // Binary mode keeps the bytes as they are in the file, so a cut length means the same
        // position on each platform.
        std::ifstream stream(std::string(ZENTRO_CONTENT_DIR) + "/shaders/" + name + ".shader", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (std::string(name) == "Normal-VertexLit")
            vertexLit->SetScriptText(text);
        // Runs from the empty text up to and including the whole one, so a text of N bytes is set
        // N + 1 times.
        for (size_t length = 0; length <= text.size(); ++length)
        {
            // The same asset takes all the cuts, so a refused cut often follows a supported one
            // and must not leave the older form behind.
            const bool supported = shader->SetScriptText(text.substr(0, length));
            if (!supported)
            {
                ++refused;
                if (shader->GetShader() != Shader::GetDefaultIntShader())
                    ADD_FAILURE() << name << " cut at " << length << " has no default stand-in";
            }
        }
        ++texts;
        EXPECT_TRUE(shader->SetScriptText(text)) << name << " whole";
    }
    console.Take();
    EXPECT_EQ(texts, 9u);
    // Guards against an empty success: if no cut were refused, the check of the default form would
    // not have run.
    EXPECT_GT(refused, 0u);
}
}
