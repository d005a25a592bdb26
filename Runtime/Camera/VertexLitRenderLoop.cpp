/*
 * Turns a list of render objects into sorted pass records and draws them in runs of equal state.
 * Build gives each object an entry in m_PerObject and appends its applicable passes to m_Passes.
 * Sort reorders m_Passes alone, since each record's objectIndex still leads back to the object and
 * its entry. Draw walks the records and compares each state key with that of the current run to
 * decide whether lights, lightmaps and the material pass must be set again. The steps share these
 * member buffers, so they must run in that order.
 */
#include "Runtime/Camera/VertexLitRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/PassRenderLoopShared.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using PassRenderLoop::LayerMaskOf;

// Sub-shader slots of a shader by rendering path.
constexpr int32_t kPathSlotVertexLit = 0;
constexpr int32_t kPathSlotVertexLitLightmaps = 1;
constexpr int32_t kPassOptionSoftVegetation = 1;

// The level's lightmap entry at the index has a lightmap texture (an index past the list has none).
bool IsLightmapped(const RenderObjectData& object, const LightmapSettings* lightmaps)
{
    // Indices from 254 up count as not lightmapped, whatever the length of the level's list.
    if (object.lightmapIndex >= 254 || lightmaps == nullptr || lightmaps->GetLightmapTextureIDs() == nullptr ||
        object.lightmapIndex >= lightmaps->GetLightmapTextureIDCount())
        return false;
    // Each lightmap entry takes three consecutive texture IDs and the first one decides: index 2
    // reads element 6.
    return lightmaps->GetLightmapTextureIDs()[static_cast<size_t>(object.lightmapIndex) * 3] != 0;
}
}

// Compares the light pointers in order, so the same lights in another order count as different.
// The counts are compared first, which keeps memcmp within both arrays; two empty blocks are
// equal.
bool SameLights(const VertexLightsBlock& a, const VertexLightsBlock& b)
{
    return a.lightCount == b.lightCount &&
           std::memcmp(a.GetLights(), b.GetLights(), sizeof(Light*) * static_cast<size_t>(a.lightCount)) == 0;
}

VertexLitRenderLoop::VertexLitRenderLoop(RenderLoop& loop) : SortedPassLoop(loop) {}

// Resolves the object's stored offset into m_LightData. It doesn't use m_Objects, so it needs only
// the buffers that the last Build filled.
const VertexLightsBlock* VertexLitRenderLoop::GetLights(int32_t objectIndex) const
{
    return PassRenderLoop::LightBlockAt<VertexLightsBlock>(m_PerObject, &PerObjectData::lightsOffset, m_LightData,
                                                           objectIndex);
}

void VertexLitRenderLoop::PerformRendering(std::vector<RenderObjectData>& objects, bool opaque, bool linearColorSpace)
{
    // Only the address is kept, so the caller's list must stay alive and unchanged until Draw
    // returns.
    m_Objects = &objects;
    Build();
    Sort(opaque);
    Draw(linearColorSpace);
}

void VertexLitRenderLoop::Build()
{
    GetGfxDevice().InvalidateTextureCombinerCache();
    std::vector<RenderObjectData>& objects = *m_Objects;
    m_PerObject.clear();
    m_Passes.clear();
    // Light blocks of the previous call end here; offsets and pointers obtained from them must not
    // be used any more.
    m_LightData.Rewind(0);
    m_Scratch.Rewind(0);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const QualitySetting current = quality != nullptr ? quality->GetCurrent() : QualitySetting();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool rgbmLightmaps = caps.maxTexUnits > 2 && caps.hasLightmapFlag;
    const LightManager& manager = GetLightManager();

    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[i];
        const VisibleNode& node = *object.visibleNode;
        // The record comes first, so indices stay aligned with the object list when it is skipped.
        m_PerObject.push_back({node.invScale, node.lodFade, -1, -1});
        ShaderLang::IntShader* intShader = object.shader != nullptr ? object.shader->GetShader() : nullptr;
        if (intShader == nullptr)
            continue;
        const bool lightmapped = IsLightmapped(object, lightmaps);
        // There is no fallback to the other slot: if the chosen one holds no valid index, the
        // object keeps -1 in its record and adds no passes.
        const int32_t subShader = intShader->pathSubShader[lightmapped ? kPathSlotVertexLitLightmaps : kPathSlotVertexLit];
        if (subShader < 0 || subShader >= static_cast<int32_t>(intShader->subShaders.size()))
            continue;
        PerObjectData& data = m_PerObject.back();
        data.subShaderIndex = subShader;
        data.lightsOffset = static_cast<int32_t>(
            manager.SetupVertexLitObjectLights(node, LayerMaskOf(*node.renderer), lightmapped, m_LightData, m_Scratch));

        const ShaderLang::SubShader& sub = *intShader->subShaders[static_cast<size_t>(subShader)];
        auto applies = [&](const ShaderLang::Pass& pass) {
            // The upper 16 bits hold the light mode and the lower ones the options: 0x00030001 is
            // mode 3 with the soft vegetation option, a pass dropped when the quality level has
            // soft vegetation off.
            const int32_t lightMode = pass.lightModeWord >> 16;
            if ((pass.lightModeWord & kPassOptionSoftVegetation) != 0 && !current.softVegetation)
                return false;
            return PassRenderLoop::IsVertexLitPassFor(lightMode, lightmapped, rgbmLightmaps);
        };
        // The pass index takes the low eight bits, which GetPassIndex reads back, while the two
        // marks use bits 16 and 17. Pass 2 as the first of several is 0x30002.
        auto flagsOf = [](uint32_t passIndex, const ShaderLang::Pass&) { return passIndex; };
        PassRenderLoop::AddApplicablePasses(m_Passes, static_cast<int32_t>(i), sub, applies, flagsOf,
                                            kFirstPassOfObject, kObjectHasSeveralPasses);
    }
}

// Orders by queue before anything else, which Draw relies on when it moves through the queues. For
// transparent objects distance comes next, ahead of all state grouping, so that blending stays
// back to front; for opaque ones it only decides between records whose grouping keys are equal.
void VertexLitRenderLoop::Sort(bool opaque)
{
    const std::vector<RenderObjectData>& objects = *m_Objects;
    std::sort(m_Passes.begin(), m_Passes.end(), [&](const PassRecord& a, const PassRecord& b) {
        const RenderObjectData& oa = objects[static_cast<size_t>(a.objectIndex)];
        const RenderObjectData& ob = objects[static_cast<size_t>(b.objectIndex)];
        if (oa.queue != ob.queue)
            return oa.queue < ob.queue;
        // The distance value grows towards the camera: of -20 and -5, the -20 object is farther
        // and is drawn first here.
        if (!opaque && oa.distance != ob.distance)
            return oa.distance < ob.distance; // farther first
        // Among opaque objects of one queue, all first passes come before any later pass, even
        // those of other objects.
        const bool firstA = (a.flags & kFirstPassOfObject) != 0;
        const bool firstB = (b.flags & kFirstPassOfObject) != 0;
        if (firstA != firstB)
            return firstA;
        if (oa.lightmapIndex != ob.lightmapIndex)
            return oa.lightmapIndex < ob.lightmapIndex;
        if (oa.staticBatchKey != ob.staticBatchKey)
            return oa.staticBatchKey < ob.staticBatchKey;
        // Both static batch keys are equal at this point, so testing one is enough. Subsets
        // separate only objects outside static batches.
        if (oa.staticBatchKey == 0 && oa.subsetIndex != ob.subsetIndex)
            return oa.subsetIndex < ob.subsetIndex;
        // Instance IDs give an order that doesn't depend on where the materials lie in memory.
        if (oa.material != ob.material)
            return oa.material->GetInstanceID() < ob.material->GetInstanceID();
        if (a.GetPassIndex() != b.GetPassIndex())
            return a.GetPassIndex() < b.GetPassIndex();
        if (opaque && oa.distance != ob.distance)
            return oa.distance > ob.distance; // nearer first
        // std::sort isn't stable, so the list index settles remaining ties and keeps the order the
        // same from frame to frame.
        return a.objectIndex < b.objectIndex;
    });
}

void VertexLitRenderLoop::Draw(bool linearColorSpace)
{
    std::vector<RenderObjectData>& objects = *m_Objects;
    GfxDevice& device = GetGfxDevice();
    RenderSettings* settings = GetRenderSettings();
    const LightmapSettings* lightmaps = GetLightmapSettings();

    device.SetViewMatrix(m_Loop.worldToCamera.GetPtr());
    RenderTexture* target = RenderTexture::GetActive();
    // Conversion on write is on only in linear colour space, and then for the default target or a
    // render texture that asks for sRGB.
    device.SetSRGBWrite(linearColorSpace && (target == nullptr || target->GetSRGBReadWrite()));
    TextureCombinerReuse = 1;

    DrawQueueRenderables renderables(m_Loop.queueStart, m_Loop.queueEnd);
    int32_t currentQueue = m_Loop.queueStart;
    int32_t runLength = 0;
    bool haveRun = false;
    DrawStateKeyOf<VertexLightsBlock> remembered;
    const ChannelBindings* runChannels = nullptr;
    PassRenderLoop::CustomPropertiesDraw customDraw;
    m_RunCount = 0;
    Matrix4x4f identity;
    identity.SetIdentity();

    for (const PassRecord& record : m_Passes)
    {
        const RenderObjectData& object = objects[static_cast<size_t>(record.objectIndex)];
        const PerObjectData& data = m_PerObject[static_cast<size_t>(record.objectIndex)];
        const VertexLightsBlock* lights = GetLights(record.objectIndex);
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        if (object.queue > currentQueue)
        {
            // Queue renderables (halos) draw with combiners of their own: no reuse across them.
            m_BatchRenderer.Flush();
            TextureCombinerReuse = 0;
            renderables.DrawUpTo(object.queue);
            TextureCombinerReuse = 1;
            currentQueue = object.queue;
            runLength = 0;
            haveRun = false;
        }

        const int32_t passIndex = record.GetPassIndex();
        const bool staticBatched = object.staticBatchKey != 0;
        const bool lightmapped = IsLightmapped(object, lightmaps);
        DrawStateKeyOf<VertexLightsBlock> key;
        PassRenderLoop::FillDrawStateKey(key, object, data, passIndex, lights);
        // Combiners cached for one lightmap must not carry over to a draw that uses another.
        if (haveRun && key.lightmapIndex != remembered.lightmapIndex)
            device.InvalidateTextureCombinerCache();
        // Passes of a multi-pass object outside a static batch always start a new run, even when
        // the state keys match. Otherwise three matching records form one run: runLength goes 0,
        // 1, 2 and m_RunCount rises by one.
        if ((!staticBatched && (record.flags & kObjectHasSeveralPasses) != 0) || !haveRun ||
            !SameDrawState(key, remembered))
        {
            // Draws already queued belong to the old state, so they must go out before any new
            // state is set.
            m_BatchRenderer.Flush();
            remembered = key;
            haveRun = true;
            runLength = 0;
            ++m_RunCount;
        }
        else
            ++runLength;

        // The object's own matrix goes to the batch renderer with Add below, so the device's world
        // matrix stays identity.
        device.SetWorldMatrix(identity.GetPtr());
        if (settings != nullptr)
            settings->ApplyAmbient();
        SetupLODFade(device, data.lodFade, data.invScale);

        // Custom properties draw in a run of their own, as on the forward path.
        customDraw.Begin(renderer, object, data.subShaderIndex, passIndex, m_BatchRenderer, runLength, m_RunCount);
        // Zero marks the first draw of a run, the only one that sets state; later draws reuse it
        // together with runChannels.
        if (runLength == 0)
        {
            SetupLightmaps(device, lightmaps, lightmapped ? object.lightmapIndex : -1, key.lightmapST, true);
            SetupVertexLights(device, lights != nullptr ? lights->lightCount : 0,
                              lights != nullptr ? lights->GetLights() : nullptr);
            runChannels = object.material->SetPassWithShader(passIndex, object.shader, data.subShaderIndex);
        }
        // A pass that yielded no channels queues nothing, and this holds for the rest of its run
        // too.
        if (runChannels != nullptr)
            m_BatchRenderer.Add(&renderer, object.subsetIndex, runChannels, node.worldMatrix, node.transformType);
        customDraw.End(m_BatchRenderer, haveRun);
    }

    m_BatchRenderer.Flush();
    TextureCombinerReuse = 0;
    device.SetSRGBWrite(false);
    device.SetViewMatrix(m_Loop.worldToCamera.GetPtr());
    // Reached even when there were no passes, so queue renderables still draw for an empty list.
    renderables.DrawRemaining();
}
