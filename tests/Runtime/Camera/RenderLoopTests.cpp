// The render loop's shared helpers: the blend weight between neighbouring lights, the shadow
// keywords the loop leaves behind, the level-of-detail fade set-up (on a recording device) and the
// draw-state comparison that decides where batch runs break.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "support/RecordingGfxDevice.h"

// The expected weights fit (own - lower) / (upper - lower + 0.001), clamped to 1. For 10, 5, 0 at
// index 1 that is 5 / 10.001. The small addend keeps equal importances from dividing by zero: 10,
// 10, 10 gives 0 / 0.001 = 0. For 4, 5, 0 the quotient is 5 / 4.001, about 1.25, which the clamp
// cuts to 1.
TEST(RenderLoopHelpers, ComputeBlendWeightCases)
{
    struct Case
    {
        std::vector<float> importances;
        int32_t index;
        bool blends;
        float weight;
    };
    const Case cases[] = {
        {{10, 5, 0}, 1, true, 5.0f / 10.001f},
        {{1001, 500, 1}, 1, false, 0.0f},  // neighbours 1000 apart: a forced light
        {{10, 5, 0}, 0, false, 0.0f},      // the first record has no upper neighbour
        {{10, 5, 0}, 2, false, 0.0f},      // the last has no lower one
        {{10, 10, 10}, 1, true, 0.0f},     // equal importances: nothing to hand over
        {{4, 5, 0}, 1, true, 1.0f},        // above its upper neighbour: clamped to 1
    };
    for (const Case& c : cases)
    {
        std::vector<LightImportance> records;
        // The light pointer is null, so these cases hold only while the weight is worked out from
        // the importances without reading the light.
        for (float importance : c.importances)
            records.push_back({nullptr, importance, true});
        // A marker outside the range 0 to 1, so a write on a path that returns false shows up in
        // the last check.
        float weight = -1.0f;
        EXPECT_EQ(c.blends, ComputeBlendWeight(records.data(), static_cast<int32_t>(records.size()), c.index, weight))
            << c.importances[0] << " " << c.index;
        if (c.blends)
            EXPECT_FLOAT_EQ(c.weight, weight) << c.importances[0] << " " << c.index;
        else
            EXPECT_EQ(-1.0f, weight) << "the weight is left alone";
    }
}

TEST(RenderLoopHelpers, BuiltinKeywordPlacesMatchTheirNames)
{
    const struct
    {
        int32_t index;
        const char* name;
    } rows[] = {{kKeywordSpot, "SPOT"},
                {kKeywordDirectional, "DIRECTIONAL"},
                {kKeywordPoint, "POINT"},
                {kKeywordShadowsOff, "SHADOWS_OFF"},
                {kKeywordLightmapOff, "LIGHTMAP_OFF"},
                {kKeywordLightmapOn, "LIGHTMAP_ON"},
                {kKeywordDirLightmapOff, "DIRLIGHTMAP_OFF"},
                {kKeywordDirLightmapOn, "DIRLIGHTMAP_ON"},
                {kKeywordVertexLightOn, "VERTEXLIGHT_ON"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.index, ShaderKeyword::Create(row.name)) << row.name;
        // Dropping the table between the two lookups shows that the fixed places come from making
        // the table, not from the order in which names were asked for earlier.
        ShaderKeyword::Cleanup();
        EXPECT_EQ(row.index, ShaderKeyword::Create(row.name)) << row.name << " after the table is made again";
    }
}

TEST(RenderLoopHelpers, NoShadowKeywordsLeaveOnlyShadowsOff)
{
    const char* const others[] = {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
                                  "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"};
    // Start from the opposite of the wanted state, with every other shadow keyword on and
    // SHADOWS_OFF off. Otherwise the checks could pass without SetNoShadowKeywords changing
    // anything.
    for (const char* name : others)
        EnableShaderKeyword(ShaderKeyword::Create(name));
    DisableShaderKeyword(ShaderKeyword::Create("SHADOWS_OFF"));
    SetNoShadowKeywords();
    EXPECT_TRUE(IsShaderKeywordEnabled(ShaderKeyword::Create("SHADOWS_OFF")));
    for (const char* name : others)
        EXPECT_FALSE(IsShaderKeywordEnabled(ShaderKeyword::Create(name))) << name;
}

TEST(RenderLoopHelpers, LODFadeSetsScaleAndSwitchesItsKeywordOffOnlyAtNoFade)
{
    RecordingGfxDevice device(kGfxRendererOpenGLES20);
    const int32_t keyword = ShaderKeyword::Create("ENABLE_LOD_FADE");
    // The order of the fades matters: 0.5 switches the keyword on, so 0.999 has to switch it off
    // and 0 has to bring it back. At 1 it stays on, because the no-fade value is 0.999 and not 1.
    for (float fade : {0.5f, 0.999f, 0.0f, 1.0f})
    {
        SetupLODFade(device, fade, 0.25f);
        const Vector4f& scale = device.GetBuiltinParamValues().GetVectorParam(kShaderVecScale);
        // The fade goes to z and the second argument to w, and they are written at 0.999 too, when
        // the keyword is off.
        EXPECT_EQ(Vector4f(0, 0, fade, 0.25f), scale) << fade;
        EXPECT_EQ(fade != 0.999f, IsShaderKeywordEnabled(keyword)) << fade;
    }

    // A new keyword table may give the name another index: the fade switches that one.
    ShaderKeyword::Cleanup();
    // Names that are not built in take the next free place in order of creation. One filler puts
    // ENABLE_LOD_FADE at kBuiltinShaderKeywordCount + 1; if it already stood there, a second
    // filler moves it one further.
    for (int i = 0, before = keyword == kBuiltinShaderKeywordCount + 1 ? 2 : 1; i < before; ++i)
        ShaderKeyword::Create("A_KEYWORD_BEFORE_IT_" + std::to_string(i));
    const int32_t renumbered = ShaderKeyword::Create("ENABLE_LOD_FADE");
    // If both indices were equal, the two keyword checks below would contradict each other, so
    // stop here.
    ASSERT_NE(keyword, renumbered);
    // The loop ended with fade 1, which leaves the keyword on at its old index. Emptying the set
    // makes the checks see only what the next call switches.
    SetEnabledShaderKeywords(0);
    SetupLODFade(device, 0.5f, 0.25f);
    EXPECT_TRUE(IsShaderKeywordEnabled(renumbered));
    EXPECT_FALSE(IsShaderKeywordEnabled(keyword));
    SetEnabledShaderKeywords(0);
    ShaderKeyword::Cleanup();
}

// Two draws continue one run when their whole draw state matches; fades count as equal within
// 0.0625 and inverse scales and blends within 1e-6.
TEST(RenderLoopHelpers, DrawStateKeysDecideTheRuns)
{
    // Zeroed raw memory, with room behind each block for two light pointers, as many as the
    // largest addLightCount used below.
    alignas(16) unsigned char storage[2][sizeof(ForwardLightsBlock) + 2 * sizeof(Light*)] = {};
    auto* lightsA = reinterpret_cast<ForwardLightsBlock*>(storage[0]);
    auto* lightsB = reinterpret_cast<ForwardLightsBlock*>(storage[1]);
    for (ForwardLightsBlock* block : {lightsA, lightsB})
    {
        block->sh[0] = 0.5f;
        block->addLightCount = 1;
        block->lastAddLightBlend = 1.0f;
        block->lastVertexLightBlend = 1.0f;
    }
    // Material and shader are made-up addresses, usable only while SameDrawState compares the
    // pointers without following them. The light blocks are real memory because their contents are
    // compared.
    const auto* material = reinterpret_cast<const Zentro::Material*>(0x100);
    DrawStateKey base;
    base.rendererType = 1;
    base.transformType = 0;
    base.lodFade = 0.5f;
    base.material = material;
    base.shader = reinterpret_cast<const Shader*>(0x200);
    base.subShaderIndex = 0;
    base.lightMode = 4;
    base.passIndex = 0;
    base.lights = lightsA;

    struct Row
    {
        const char* what;
        void (*change)(DrawStateKey& key, ForwardLightsBlock& other);
        bool same;
    };
    // SH terms get no tolerance: 1e-9 in sh[26], zero in the base, already breaks the run. The
    // step of 1e-7 below a blend of 1 survives float rounding, since neighbouring floats there lie
    // about 6e-8 apart, so that row does exercise the tolerance.
    const Row rows[] = {
        {"identical but for the light block's address", [](DrawStateKey&, ForwardLightsBlock&) {}, true},
        {"fades 0.05 apart", [](DrawStateKey& k, ForwardLightsBlock&) { k.lodFade += 0.05f; }, true},
        {"fades 0.1 apart", [](DrawStateKey& k, ForwardLightsBlock&) { k.lodFade += 0.1f; }, false},
        {"inverse scales 1e-7 apart", [](DrawStateKey& k, ForwardLightsBlock&) { k.invScale += 1e-7f; }, true},
        {"inverse scales 1e-5 apart", [](DrawStateKey& k, ForwardLightsBlock&) { k.invScale += 1e-5f; }, false},
        {"another material", [](DrawStateKey& k, ForwardLightsBlock&) { k.material = nullptr; }, false},
        {"another pass", [](DrawStateKey& k, ForwardLightsBlock&) { k.passIndex = 1; }, false},
        {"another lightmap offset", [](DrawStateKey& k, ForwardLightsBlock&) { k.lightmapST.z = 0.5f; }, false},
        {"another transform type", [](DrawStateKey& k, ForwardLightsBlock&) { k.transformType = 4; }, false},
        {"no light block", [](DrawStateKey& k, ForwardLightsBlock&) { k.lights = nullptr; }, false},
        {"another SH term", [](DrawStateKey&, ForwardLightsBlock& b) { b.sh[26] = 1e-9f; }, false},
        {"another per-pixel count", [](DrawStateKey&, ForwardLightsBlock& b) { b.addLightCount = 2; }, false},
        {"blends 1e-7 apart", [](DrawStateKey&, ForwardLightsBlock& b) { b.lastAddLightBlend -= 1e-7f; }, true},
        {"blends 1e-3 apart", [](DrawStateKey&, ForwardLightsBlock& b) { b.lastVertexLightBlend -= 1e-3f; }, false},
    };
    for (const Row& row : rows)
    {
        // Block and key are copied afresh for each row, so one row's change cannot leak into the
        // next.
        std::memcpy(storage[1], storage[0], sizeof(storage[0]));
        DrawStateKey other = base;
        other.lights = lightsB;
        row.change(other, *lightsB);
        EXPECT_EQ(row.same, SameDrawState(base, other)) << row.what;
        // The answer must not depend on which key comes first, also when only one of them has a
        // light block.
        EXPECT_EQ(row.same, SameDrawState(other, base)) << row.what;
    }
}
