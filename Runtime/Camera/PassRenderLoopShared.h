#pragma once
// The steps the forward and the vertex-lit render loops share while building and drawing their
// sorted passes: a renderer's layer bit, the vertex-lit passes that apply to an object, the pass
// records of one object, the light block an object's record points at, the part of the draw-state
// key both paths compare, and the draw of a renderer with custom properties,
// which runs on its own with the properties written into the material's sheet for that draw only.
// Each loop keeps what its path does differently (sub-shader choice, sorting, light set-up).

#include <cstdint>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace PassRenderLoop
{
// The renderer's layer as a culling-mask bit; none for a layer outside 0..31.
inline uint32_t LayerMaskOf(const BaseRenderer& renderer)
{
    const int32_t layer = renderer.GetLayer();
    return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}

// Whether a pass of that light mode is drawn on the vertex-lit path: always-passes, and the
// vertex pass of the object's lighting (unlit, lightmapped, or RGBM-lightmapped where the GPU
// decodes RGBM lightmaps).
inline bool IsVertexLitPassFor(int32_t lightMode, bool lightmapped, bool rgbmLightmaps)
{
    return lightMode == ShaderLang::kLightModeAlways || (lightMode == ShaderLang::kLightModeVertex && !lightmapped) ||
           (lightMode == ShaderLang::kLightModeVertexLM && lightmapped && !rgbmLightmaps) ||
           (lightMode == ShaderLang::kLightModeVertexLMRGBM && lightmapped && rgbmLightmaps);
}

// Appends a record for each pass of the sub-shader that applies (at most the first 256), in pass
// order: its flags are flagsOf(passIndex, pass), with firstFlag on the object's first record and
// severalFlag on all of them when two or more passes apply.
template <class PassRecord, class Applies, class FlagsOf>
void AddApplicablePasses(std::vector<PassRecord>& passes, int32_t objectIndex, const ShaderLang::SubShader& sub,
                         Applies&& applies, FlagsOf&& flagsOf, uint32_t firstFlag, uint32_t severalFlag)
{
    int32_t applicable = 0;
    for (size_t k = 0; k < sub.passes.size() && applicable < 2; ++k)
        applicable += applies(*sub.passes[k]) ? 1 : 0;
    bool first = true;
    for (size_t k = 0; k < sub.passes.size() && k < 256; ++k)
    {
        const ShaderLang::Pass& pass = *sub.passes[k];
        if (!applies(pass))
            continue;
        uint32_t flags = flagsOf(static_cast<uint32_t>(k), pass);
        if (first)
            flags |= firstFlag;
        if (applicable >= 2)
            flags |= severalFlag;
        first = false;
        passes.push_back({objectIndex, flags});
    }
}

// The light block that object's record points into; null for an index outside the records and
// for an object that is not drawn (offset -1).
template <class Block, class PerObject>
const Block* LightBlockAt(const std::vector<PerObject>& perObject, int32_t PerObject::*offset,
                          const GrowableBuffer& lightData, int32_t objectIndex)
{
    if (objectIndex < 0 || static_cast<size_t>(objectIndex) >= perObject.size())
        return nullptr;
    const int32_t at = perObject[static_cast<size_t>(objectIndex)].*offset;
    return at >= 0 ? reinterpret_cast<const Block*>(lightData.At(static_cast<size_t>(at))) : nullptr;
}

// The key fields both paths fill alike; the forward path adds the pass's light mode. A statically
// batched object's lightmap tiling is baked into its vertices, so it compares as the identity.
template <class Block, class PerObject>
void FillDrawStateKey(DrawStateKeyOf<Block>& key, const RenderObjectData& object, const PerObject& data,
                      int32_t passIndex, const Block* lights)
{
    const VisibleNode& node = *object.visibleNode;
    const BaseRenderer& renderer = *node.renderer;
    key.rendererType = renderer.GetRendererType();
    key.transformType = node.transformType;
    key.invScale = data.invScale;
    key.lodFade = data.lodFade;
    key.material = object.material;
    key.shader = object.shader;
    key.subShaderIndex = data.subShaderIndex;
    key.passIndex = passIndex;
    key.lights = lights;
    key.lightmapIndex = object.lightmapIndex;
    key.lightmapST = object.staticBatchKey != 0 ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();
}

// A renderer with custom properties draws in a run of its own with them written into the
// material's sheet: Begin draws the pending run first (it must not see them), and End draws this
// one, puts the material's own values back and makes the next draw start a new run.
class CustomPropertiesDraw
{
public:
    void Begin(BaseRenderer& renderer, const RenderObjectData& object, int32_t subShaderIndex, int32_t passIndex,
               BatchRenderer& batch, int32_t& runLength, int32_t& runCount)
    {
        m_Custom = renderer.GetCustomProperties();
        m_Sheet = nullptr;
        if (m_Custom == nullptr)
            return;
        batch.Flush();
        if (runLength > 0)
            ++runCount;
        runLength = 0;
        ShaderLang::IntShader* intShader = object.shader != nullptr ? object.shader->GetShader() : nullptr;
        ShaderLang::PropertySheet* sheet = object.material != nullptr ? object.material->GetProperties() : nullptr;
        if (intShader != nullptr && sheet != nullptr && subShaderIndex >= 0 &&
            subShaderIndex < static_cast<int32_t>(intShader->subShaders.size()))
        {
            m_Sheet = sheet;
            m_Saver.Save(*sheet, *m_Custom);
            renderer.ApplyCustomProperties(*sheet, *intShader->subShaders[static_cast<size_t>(subShaderIndex)],
                                           passIndex);
        }
    }

    void End(BatchRenderer& batch, bool& haveRun)
    {
        if (m_Custom == nullptr)
            return;
        batch.Flush();
        if (m_Sheet != nullptr)
        {
            m_Saver.Restore(*m_Sheet);
            GetGfxDevice().InvalidateTextureCombinerCache();
        }
        haveRun = false;
        m_Custom = nullptr;
        m_Sheet = nullptr;
    }

private:
    const CustomProperties* m_Custom = nullptr;
    ShaderLang::PropertySheet* m_Sheet = nullptr;
    SheetValuesSaver m_Saver;
};
}
