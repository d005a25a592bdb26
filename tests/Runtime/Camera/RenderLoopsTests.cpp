// The vertex-lit and replacement-shader render loops over renderers made in code, with shaders
// parsed from text on a recording device of kind 7 (OpenGL ES 1.1): which objects and passes are
// drawn, in which order, with which sub-shader, and the texture-combiner reuse around the queue
// renderables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ReplacementRenderLoop.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "tests/Runtime/Shaders/ShaderAssetFixture.h"

namespace
{
// Points at the running fixture's m_Draws between SetUp and TearDown and is null otherwise.
// Renderers and the queue callback reach the list through it, as neither holds a reference to the
// fixture.
std::vector<std::string>* s_Draws = nullptr;

// Draws nothing; notes its name and subset in the shared draw list.
class LoopTestRenderer : public BaseRenderer
{
public:
    LoopTestRenderer(std::string name, std::vector<PPtr<Zentro::Material>> materials)
        : BaseRenderer(kRendererLine), m_Name(std::move(name)), m_Materials(std::move(materials))
    {
    }
    void Render(int32_t subsetIndex, const ChannelBindings&) override
    {
        if (s_Draws != nullptr)
            s_Draws->push_back(m_Name + "/" + std::to_string(subsetIndex));
    }
    void UpdateTransformInfo() override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials.size()); }
    // The index is not checked, so callers have to stay below GetMaterialCount().
    PPtr<Zentro::Material> GetMaterial(int32_t index) const override { return m_Materials[static_cast<size_t>(index)]; }
    void SetSceneHandle(int32_t) override {}
    // Writes the base class's index directly; Objects() reads it back through GetLightmapIndex().
    void SetLightmapped(uint8_t index) { m_LightmapIndex = index; }

private:
    std::string m_Name;
    std::vector<PPtr<Zentro::Material>> m_Materials;
};

// Shaders of two vertex-lit sub-shaders: "Lit" for unlit objects only, "Both" for both kinds.
const char* const kUnlitOnly =
    "Shader \"Loop/UnlitOnly\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } Color (1,0,0,1) } } }";
// The order of the passes matters to the checks: "Vertex" is pass 0 and "VertexLM" is pass 1.
const char* const kBoth =
    "Shader \"Loop/Both\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } Color (1,0,0,1) } "
    "Pass { Tags { \"LightMode\" = \"VertexLM\" } Color (0,1,0,1) } } }";

class RenderLoops : public ShaderAssetFixture
{
protected:
    // Camera, Texture2D and LightmapSettings are created through Make below, so their classes have
    // to be registered along with the fixture's own.
    std::vector<NativeClassRegistration> ExtraClasses() const override
    {
        return {{Behaviour::kClassID, &Behaviour::RegisterClassInfo, nullptr, nullptr},
                {Camera::kClassID, &Camera::RegisterClassInfo, nullptr, nullptr},
                {Texture2D::kClassID, &Texture2D::RegisterClassInfo, nullptr, nullptr},
                {LightmapSettings::kClassID, &LightmapSettings::RegisterClassInfo, nullptr, nullptr}};
    }
    void SetUp() override
    {
        ShaderAssetFixture::SetUp();
        s_Draws = &m_Draws;
        m_Camera = Make<Camera>();
        m_Loop = CreateRenderLoop(*m_Camera);
        // With an identity view matrix, a node's world z is also its depth in camera space.
        m_Loop->worldToCamera.SetIdentity();
        m_Loop->queueStart = 0;
        // The range 0 to 5000 takes in the queues of all the test materials and the queue
        // renderable at 3000.
        m_Loop->queueEnd = 5000;
    }
    void TearDown() override
    {
        // The global source and manager slot are cleared first, so that neither outlives what it
        // points to. The loop goes before the renderers, and the base TearDown runs last,
        // mirroring SetUp.
        SetQueueRenderablesSource(nullptr);
        SetManagerSlot(kLightmapSettingsSlot, nullptr);
        DeleteRenderLoop(m_Loop);
        for (LoopTestRenderer* renderer : m_Renderers)
            delete renderer;
        s_Draws = nullptr;
        ShaderAssetFixture::TearDown();
    }
    // A renderer at depth z (the camera looks down -z: nearer is larger z) with its materials.
    LoopTestRenderer* Renderer(const std::string& name, float z, std::vector<Zentro::Material*> materials)
    {
        std::vector<PPtr<Zentro::Material>> refs;
        for (Zentro::Material* material : materials)
            refs.emplace_back(material);
        auto* renderer = new LoopTestRenderer(name, refs);
        // The fixture owns the renderer; TearDown deletes it. The returned pointer is only for
        // further set-up such as SetLightmapped.
        m_Renderers.push_back(renderer);
        VisibleNode node;
        node.renderer = renderer;
        node.worldMatrix.SetIdentity();
        node.worldAABB = AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1));
        // Growing the array may move its nodes, while Objects() and the replacement records hold
        // their addresses. Add every renderer before building either list.
        m_Nodes.push_back(node);
        return renderer;
    }
    // The loop's object list for the nodes so far (their materials, in order).
    std::vector<RenderObjectData> Objects()
    {
        std::vector<RenderObjectData> objects;
        for (const VisibleNode& node : m_Nodes)
        {
            // The downcast holds because Renderer() is the only place that fills m_Nodes.
            auto* renderer = static_cast<LoopTestRenderer*>(node.renderer);
            for (int32_t m = 0; m < renderer->GetMaterialCount(); ++m)
            {
                Zentro::Material* material = renderer->GetMaterial(m);
                // A negative index means no lightmap and is stored as 255, which sorts behind
                // every real index used here.
                const int32_t index = renderer->GetLightmapIndex();
                objects.push_back({material, static_cast<int16_t>(material->GetRenderQueue()),
                                   static_cast<uint16_t>(m), static_cast<uint16_t>(m),
                                   static_cast<uint16_t>(index < 0 ? 255 : index), 0,
                                   node.worldAABB.GetCenter().z, &node, material->GetShader()});
            }
        }
        return objects;
    }

    Camera* m_Camera = nullptr;
    RenderLoop* m_Loop = nullptr;
    std::vector<LoopTestRenderer*> m_Renderers;
    // The object lists and replacement records point into this array, so it must stay unchanged
    // while they are in use.
    VisibleNodes m_Nodes;
    std::vector<std::string> m_Draws;
};

// The four objects differ in shader and lightmap index. Indices 0, 7 and 255 (none) set the opaque
// order: mapped-both, mapped-past-the-list, plain. The sort uses the stored index, so 7 still
// comes before 255 although that object is drawn with its unlightmapped pass.
TEST_F(RenderLoops, LightmappedObjectsNeedAVertexLitSubShaderForLightmaps)
{
    Zentro::Material* unlitOnly = MakeMaterial(MakeShader(kUnlitOnly));
    Zentro::Material* both = MakeMaterial(MakeShader(kBoth));
    m_Nodes.reserve(8);
    Renderer("plain", -2, {unlitOnly});
    Renderer("mapped-unlit-only", -3, {unlitOnly})->SetLightmapped(0);
    Renderer("mapped-both", -4, {both})->SetLightmapped(0);
    Renderer("mapped-past-the-list", -5, {both})->SetLightmapped(7);
    // One lightmap entry with a texture: index 0 is lightmapped, index 7 is past the list.
    auto* settings = Make<LightmapSettings>();
    settings->OnLoadedOrCreated(kCreatedAtRuntime);
    Texture2D* lightmap = Make<Texture2D>();
    LightmapData entry;
    entry.m_Lightmap = PPtr<Texture2D>(lightmap);
    settings->SetLightmaps({entry});
    // The loop is not handed the settings, so they have to be in the manager slot before it
    // renders.
    SetManagerSlot(kLightmapSettingsSlot, settings);
    // Entry 0 needs a real texture id, or the draws below would say nothing about lightmapped
    // objects.
    ASSERT_NE(0, settings->GetLightmapTextureIDs()[0]);

    std::vector<RenderObjectData> objects = Objects();
    m_Loop->vertexLitLoop->PerformRendering(objects, true, false);
    // Opaque passes by lightmap index first (unlightmapped last); the "VERTEXLM" pass for the
    // lightmapped one, "VERTEX" for the others; the object without a lightmap sub-shader is skipped.
    EXPECT_EQ((std::vector<std::string>{"mapped-both/0", "mapped-past-the-list/0", "plain/0"}), m_Draws);
    // The entries run parallel to the object list, which follows the order of the Renderer calls:
    // 0 plain, 1 mapped-unlit-only, 2 mapped-both, 3 mapped-past-the-list.
    const auto& perObject = m_Loop->vertexLitLoop->GetPerObjectData();
    EXPECT_EQ(-1, perObject[1].subShaderIndex) << "a lightmapped object without a lightmap sub-shader";
    const auto& passes = m_Loop->vertexLitLoop->GetPasses();
    // Four objects give three passes, since the one with sub-shader -1 adds none.
    ASSERT_EQ(3u, passes.size());
    EXPECT_EQ(2, passes[0].objectIndex);
    EXPECT_EQ(1, passes[0].GetPassIndex()) << "the lightmapped object's VERTEXLM pass";
    EXPECT_EQ(3, passes[1].objectIndex);
    EXPECT_EQ(0, passes[1].GetPassIndex()) << "an index past the lightmap list is not lightmapped";
}

const QueueRenderable* TestRenderables(size_t& count)
{
    // Static because the caller gets a pointer into the array after this function returns. The
    // callback uses s_Draws unchecked, so the source must be unset before the list goes, as
    // TearDown does.
    static const QueueRenderable entries[] = {
        {3000, [](void*) { s_Draws->push_back("halo reuse=" + std::to_string(TextureCombinerReuse)); }, nullptr}};
    count = 1;
    return entries;
}

// Three queues are interleaved: "early" has no Queue tag and lands in the default geometry queue,
// 2000, the callback sits at 3000, and "late" at Transparent+500, which is 3500. The callback
// records the reuse flag as it finds it in the middle of the loop, so the check covers that moment
// as well as the end.
TEST_F(RenderLoops, QueueRenderablesDrawWithTheCombinerReuseFlagCleared)
{
    Shader* transparent = MakeShader("Shader \"Loop/Late\" { SubShader { Tags { \"Queue\" = \"Transparent+500\" } "
                                     "Pass { Tags { \"LightMode\" = \"Vertex\" } Color (1,1,1,1) } } }");
    Zentro::Material* early = MakeMaterial(MakeShader(kUnlitOnly));
    Zentro::Material* late = MakeMaterial(transparent);
    m_Nodes.reserve(4);
    Renderer("early", -2, {early});
    Renderer("late", -3, {late});
    SetQueueRenderablesSource(&TestRenderables);
    std::vector<RenderObjectData> objects = Objects();
    m_Loop->vertexLitLoop->PerformRendering(objects, false, false);
    EXPECT_EQ((std::vector<std::string>{"early/0", "halo reuse=0", "late/0"}), m_Draws);
    EXPECT_EQ(0, TextureCombinerReuse) << "cleared after the loop";
}

TEST_F(RenderLoops, ReplacementByTagDrawsTheMatchingSubShaderAndAnEmptyTagDrawsEveryMaterialNearestFirst)
{
    // Sub-shader 0 has one pass and sub-shader 1 has two, so the number of draws tells which one
    // was used.
    Shader* replacement = MakeShader(
        "Shader \"Loop/Replace\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Color (1,0,0,1) } } "
        "SubShader { Tags { \"RenderType\" = \"Cutout\" } Pass { Color (0,1,0,1) } Pass { Color (0,0,1,1) } } }");
    Zentro::Material* opaque = MakeMaterial(
        MakeShader("Shader \"Loop/Opaque\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { } } }"));
    Zentro::Material* cutout = MakeMaterial(
        MakeShader("Shader \"Loop/Cutout\" { SubShader { Tags { \"RenderType\" = \"Cutout\" } Pass { } } }"));
    Zentro::Material* untagged = MakeMaterial(MakeShader("Shader \"Loop/Untagged\" { SubShader { Pass { } } }"));
    m_Nodes.reserve(4);
    Renderer("far-opaque", -9, {opaque});
    Renderer("near-cutout", -2, {cutout});
    Renderer("untagged", -4, {untagged});
    Renderer("two-materials", -6, {opaque, cutout});

    // Sub-shader comes before depth in the sort. The opaque records are two-materials at -6 and
    // far-opaque at -9; near-cutout, nearest of all at -2, still comes third, ahead of the second
    // material of two-materials at -6.
    std::vector<ReplacementRecord> byTag =
        BuildShaderReplacement(m_Nodes, *replacement, "RenderType", Matrix4x4f::identity);
    ASSERT_EQ(4u, byTag.size()) << "the untagged material is not drawn";
    // Sub-shader 0 (opaque) nearest first, then sub-shader 1 (cutout).
    EXPECT_EQ(&m_Nodes[3], byTag[0].node);
    EXPECT_EQ(&m_Nodes[0], byTag[1].node);
    EXPECT_EQ(1, byTag[2].subShaderIndex);
    EXPECT_EQ(&m_Nodes[1], byTag[2].node);
    EXPECT_EQ(1, byTag[3].materialIndex);

    RenderSceneShaderReplacement(m_Nodes, *replacement, "RenderType");
    // The cutout sub-shader has two passes: each of its records draws twice.
    EXPECT_EQ((std::vector<std::string>{"two-materials/0", "far-opaque/0", "near-cutout/0", "near-cutout/0",
                                        "two-materials/1", "two-materials/1"}),
              m_Draws);

    // Renderers only append to the list, so the first run's draws have to go before the second.
    m_Draws.clear();
    RenderSceneShaderReplacement(m_Nodes, *replacement, "");
    // Each of the five materials draws once, by depth alone: -2, -4, -6, -6, -9. near-cutout
    // appears once, not twice, so it was drawn with the one-pass sub-shader 0. The two materials
    // at the same depth keep their order.
    EXPECT_EQ((std::vector<std::string>{"near-cutout/0", "untagged/0", "two-materials/0", "two-materials/1",
                                        "far-opaque/0"}),
              m_Draws);
}
}
