// The render loop's shared helpers: the blend weight between neighbouring lights, the shadow
// keywords the loop leaves behind and the level-of-detail fade set-up, on a recording device.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "support/RecordingGfxDevice.h"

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
        for (float importance : c.importances)
            records.push_back({nullptr, importance, true});
        float weight = -1.0f;
        EXPECT_EQ(c.blends, ComputeBlendWeight(records.data(), static_cast<int32_t>(records.size()), c.index, weight))
            << c.importances[0] << " " << c.index;
        if (c.blends)
            EXPECT_FLOAT_EQ(c.weight, weight) << c.importances[0] << " " << c.index;
        else
            EXPECT_EQ(-1.0f, weight) << "the weight is left alone";
    }
}

TEST(RenderLoopHelpers, NoShadowKeywordsLeaveOnlyShadowsOff)
{
    const char* const others[] = {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
                                  "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"};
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
    for (float fade : {0.5f, 0.999f, 0.0f, 1.0f})
    {
        SetupLODFade(device, fade, 0.25f);
        const Vector4f& scale = device.GetBuiltinParamValues().GetVectorParam(kShaderVecScale);
        EXPECT_EQ(Vector4f(0, 0, fade, 0.25f), scale) << fade;
        EXPECT_EQ(fade != 0.999f, IsShaderKeywordEnabled(keyword)) << fade;
    }
}
