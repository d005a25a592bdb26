#include "Runtime/Camera/ForwardRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/PassRenderLoopShared.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Prefetch.h"

namespace
{
using PassRenderLoop::LayerMaskOf;
using ShaderLang::kLightModeAlways;
using ShaderLang::kLightModeForwardAdd;
using ShaderLang::kLightModeForwardBase;
using ShaderLang::kLightModeVertex;
using ShaderLang::kLightModeVertexLM;
using ShaderLang::kLightModeVertexLMRGBM;

// Sub-shader slots of a shader by rendering path.
constexpr int32_t kPathSlotVertexLit = 0;
constexpr int32_t kPathSlotVertexLitLightmaps = 1;
constexpr int32_t kPathSlotForward = 2;

// A pass's required option: it is drawn only where the quality level enables soft vegetation.
constexpr int32_t kPassOptionSoftVegetation = 1;

bool IsLightmapped(const RenderObjectData& object)
{
    return object.lightmapIndex < 254;
}

// Each draw of the loop first reads its object's visible node, light block, renderer, material and
// property sheet, which lie apart in memory, one set per renderer; the driver's work between two
// draws (it copies its state for every draw) has pushed them out of the nearer caches, so every
// draw would wait for each of them in turn. The loop asks for them while the draws before run, in
// steps, since the later ones are found through the earlier: the node, the light block and the
// material three records ahead, the renderer and the property sheet two ahead, the sheet's entries
// one ahead.
constexpr size_t kPrefetchSteps = 3;
// A renderer is reached through its rendering part, which follows its component part: the bytes
// from there to the end of a mesh renderer, the usual kind (its mesh and flags come last); a
// smaller kind gets a line or two it does not need. A light block with its one or two lights.
constexpr size_t kRendererPrefetchBytes = sizeof(MeshRenderer) - sizeof(Zentro::Component);
constexpr size_t kLightBlockPrefetchBytes = ForwardLightsBlock::SizeWithLights(2);

int32_t VectorIndex(const char* name)
{
    int index = -1;
    LookupBuiltinVector(name, &index);
    return index;
}

int32_t MatrixIndex(const char* name)
{
    int index = -1;
    LookupBuiltinMatrix(name, &index);
    return index;
}

void SetupForwardAddLight(GfxDevice& device, const Light& light, float fade)
{
    static const int32_t lightPos = VectorIndex("_WorldSpaceLightPos0");
    static const int32_t lightMatrix = MatrixIndex("_LightMatrix0");
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    if (lightPos >= 0)
    {
        if (light.GetType() == kLightDirectional)
        {
            const Matrix4x4f& m = light.GetWorldToLightMatrix();
            params.SetVectorParam(lightPos, Vector4f(-m.Get(2, 0), -m.Get(2, 1), -m.Get(2, 2), 0.0f));
        }
        else
        {
            const Vector3f& p = light.GetWorldPosition();
            params.SetVectorParam(lightPos, Vector4f(p.x, p.y, p.z, 1.0f));
        }
    }
    if (lightMatrix >= 0)
    {
        Matrix4x4f texture = params.GetMatrixParam(lightMatrix);
        light.ComputeTextureMatrix(light.GetWorldToLightMatrix(), texture);
        params.SetMatrixParam(lightMatrix, texture);
    }
    light.SetLightKeyword();
    light.SetLightColorAndTexture(fade);
}
}

bool SameLights(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (a.mainLight != b.mainLight || a.addLightCount != b.addLightCount || a.vertexLightCount != b.vertexLightCount)
        return false;
    const int32_t count = a.addLightCount + a.vertexLightCount;
    if (std::memcmp(a.GetLights(), b.GetLights(), sizeof(Light*) * static_cast<size_t>(count)) != 0)
        return false;
    if (std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0)
        return false;
    return std::fabs(a.lastAddLightBlend - b.lastAddLightBlend) <= 1e-6f &&
           std::fabs(a.lastVertexLightBlend - b.lastVertexLightBlend) <= 1e-6f;
}

ForwardRenderLoop::ForwardRenderLoop(RenderLoop& loop) : SortedPassLoop(loop) {}

const ForwardLightsBlock* ForwardRenderLoop::GetLightBlock(int32_t objectIndex) const
{
    return PassRenderLoop::LightBlockAt<ForwardLightsBlock>(m_PerObject, &PerObjectData::lightBlockOffset, m_LightData,
                                                            objectIndex);
}

void ForwardRenderLoop::PerformRendering(std::vector<RenderObjectData>& objects, bool opaque, bool linearColorSpace)
{
    m_Objects = &objects;
    Build();
    Sort(opaque);
    Draw(linearColorSpace);
}

void ForwardRenderLoop::Build()
{
    std::vector<RenderObjectData>& objects = *m_Objects;
    m_PerObject.clear();
    m_Passes.clear();
    m_LightData.Rewind(0);
    m_Scratch.Rewind(0);

    const QualitySettings* quality = GetQualitySettingsPtr();
    const QualitySetting current = quality != nullptr ? quality->GetCurrent() : QualitySetting();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const bool dualLightmaps = lightmaps != nullptr && lightmaps->GetLightmapsMode() == 1;
    const RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient = settings != nullptr ? GammaToActiveColorSpace(settings->GetAmbientLight()) : ColorRGBAf(0, 0, 0, 0);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool rgbmLightmaps = caps.maxTexUnits > 2 && caps.hasLightmapFlag;
    const LightManager& manager = GetLightManager();

    for (size_t i = 0; i < objects.size(); ++i)
    {
        const RenderObjectData& object = objects[i];
        const VisibleNode& node = *object.visibleNode;
        // The record comes first, so indices stay aligned with the object list when the object is skipped.
        m_PerObject.push_back({node.invScale, node.lodFade, -1, -1});
        const bool lightmapped = IsLightmapped(object);
        ShaderLang::IntShader* intShader = object.shader != nullptr ? object.shader->GetShader() : nullptr;
        if (intShader == nullptr)
            continue;
        const int32_t subShaderCount = static_cast<int32_t>(intShader->subShaders.size());
        int32_t subShader = intShader->pathSubShader[kPathSlotForward];
        bool vertexFallback = false;
        bool noPixelLights = false;
        if (subShader >= 0 && subShader < subShaderCount)
            noPixelLights = !intShader->subShaders[static_cast<size_t>(subShader)]->hasForwardAdd;
        else
        {
            subShader = intShader->pathSubShader[lightmapped ? kPathSlotVertexLitLightmaps : kPathSlotVertexLit];
            vertexFallback = true;
        }
        if (subShader < 0 || subShader >= subShaderCount)
            continue;

        PerObjectData& data = m_PerObject.back();
        data.subShaderIndex = subShader;
        const size_t offset =
            manager.SetupForwardObjectLights(node, LayerMaskOf(*node.renderer), lightmapped, dualLightmaps, vertexFallback,
                                             current.pixelLightCount, noPixelLights, ambient, m_LightData, m_Scratch);
        data.lightBlockOffset = static_cast<int32_t>(offset);
        const auto* block = reinterpret_cast<const ForwardLightsBlock*>(m_LightData.At(offset));

        const ShaderLang::SubShader& sub = *intShader->subShaders[static_cast<size_t>(subShader)];
        auto applies = [&](const ShaderLang::Pass& pass) {
            const int32_t lightMode = pass.lightModeWord >> 16;
            const int32_t options = pass.lightModeWord & 0xFFFF;
            if ((options & kPassOptionSoftVegetation) != 0 && !current.softVegetation)
                return false;
            if (vertexFallback)
                return PassRenderLoop::IsVertexLitPassFor(lightMode, lightmapped, rgbmLightmaps);
            return lightMode == kLightModeAlways || lightMode == kLightModeForwardBase ||
                   (lightMode == kLightModeForwardAdd && block->addLightCount > 0);
        };
        // The forward records carry the pass's light mode in bits 8-15.
        auto flagsOf = [](uint32_t passIndex, const ShaderLang::Pass& pass) {
            return passIndex | (static_cast<uint32_t>(pass.lightModeWord >> 16) & 0xFF) << 8;
        };
        PassRenderLoop::AddApplicablePasses(m_Passes, static_cast<int32_t>(i), sub, applies, flagsOf,
                                            kFirstPassOfObject, kObjectHasSeveralPasses);
    }
}

void ForwardRenderLoop::Sort(bool opaque)
{
    const std::vector<RenderObjectData>& objects = *m_Objects;
    // The rules shared by both sortings after their first ones; object index last makes the order total.
    auto shared = [&](const PassRecord& a, const PassRecord& b, int& result) {
        const RenderObjectData& oa = objects[static_cast<size_t>(a.objectIndex)];
        const RenderObjectData& ob = objects[static_cast<size_t>(b.objectIndex)];
        const bool firstA = (a.flags & kFirstPassOfObject) != 0;
        const bool firstB = (b.flags & kFirstPassOfObject) != 0;
        if (firstA != firstB)
            return result = firstA ? -1 : 1, true;
        if (oa.lightmapIndex != ob.lightmapIndex)
            return result = oa.lightmapIndex < ob.lightmapIndex ? -1 : 1, true;
        if (oa.staticBatchKey != ob.staticBatchKey)
            return result = oa.staticBatchKey > ob.staticBatchKey ? -1 : 1, true;
        if (oa.staticBatchKey == 0 && oa.subsetIndex != ob.subsetIndex)
            return result = oa.subsetIndex < ob.subsetIndex ? -1 : 1, true;
        if (oa.shader != ob.shader)
            return result = oa.shader->GetInstanceID() < ob.shader->GetInstanceID() ? -1 : 1, true;
        if (oa.material != ob.material)
            return result = oa.material->GetInstanceID() < ob.material->GetInstanceID() ? -1 : 1, true;
        if (a.GetPassIndex() != b.GetPassIndex())
            return result = a.GetPassIndex() < b.GetPassIndex() ? -1 : 1, true;
        return false;
    };
    const auto before = [&](const PassRecord& a, const PassRecord& b) {
        const RenderObjectData& oa = objects[static_cast<size_t>(a.objectIndex)];
        const RenderObjectData& ob = objects[static_cast<size_t>(b.objectIndex)];
        if (oa.queue != ob.queue)
            return oa.queue < ob.queue;
        if (!opaque && oa.distance != ob.distance)
            return oa.distance < ob.distance; // farther first
        int result = 0;
        if (shared(a, b, result))
            return result < 0;
        if (opaque && oa.distance != ob.distance)
            return oa.distance > ob.distance; // nearer first
        return a.objectIndex < b.objectIndex;
    };
    // The passes are built in object order, which often is the drawing order already (objects made
    // along with their materials): the check stops at the first pair out of order, and only then
    // does the sort run. The order is total, so either way the result is the same.
    if (!std::is_sorted(m_Passes.begin(), m_Passes.end(), before))
        std::sort(m_Passes.begin(), m_Passes.end(), before);
}

void ForwardRenderLoop::Draw(bool linearColorSpace)
{
    std::vector<RenderObjectData>& objects = *m_Objects;
    GfxDevice& device = GetGfxDevice();
    RenderSettings* settings = GetRenderSettings();
    const LightmapSettings* lightmaps = GetLightmapSettings();

    SetNoShadowKeywords();
    device.SetViewMatrix(m_Loop.worldToCamera.GetPtr());
    RenderTexture* target = RenderTexture::GetActive();
    device.SetSRGBWrite(linearColorSpace && (target == nullptr || target->GetSRGBReadWrite()));

    DrawQueueRenderables renderables(m_Loop.queueStart, m_Loop.queueEnd);
    int32_t currentQueue = m_Loop.queueStart;
    int32_t runLength = 0;
    bool haveRun = false;
    DrawStateKey remembered;
    const ChannelBindings* runChannels = nullptr;
    PassRenderLoop::CustomPropertiesDraw customDraw;
    m_RunCount = 0;
    const float zeroSH[27] = {};
    Matrix4x4f identity;
    identity.SetIdentity();
    // The block the base lights were last set up from, while nothing else has set lights since:
    // consecutive runs with alike blocks (most objects of a scene lit by the same lights) find the
    // values and keywords in place. Any other light set-up, and the renderables, forget it.
    const ForwardLightsBlock* baseLights = nullptr;

    for (size_t passNumber = 0; passNumber < m_Passes.size(); ++passNumber)
    {
        if (passNumber + kPrefetchSteps < m_Passes.size())
        {
            const int32_t index = m_Passes[passNumber + kPrefetchSteps].objectIndex;
            const RenderObjectData& ahead = objects[static_cast<size_t>(index)];
            PrefetchBytes(ahead.visibleNode, sizeof(VisibleNode));
            PrefetchBytes(ahead.material, sizeof(Zentro::Material));
            if (const ForwardLightsBlock* aheadLights = GetLightBlock(index))
                PrefetchBytes(aheadLights, kLightBlockPrefetchBytes);
        }
        if (passNumber + 2 < m_Passes.size())
        {
            const RenderObjectData& ahead = objects[static_cast<size_t>(m_Passes[passNumber + 2].objectIndex)];
            PrefetchBytes(ahead.visibleNode->renderer, kRendererPrefetchBytes);
            ahead.material->PrefetchProperties();
        }
        if (passNumber + 1 < m_Passes.size())
            objects[static_cast<size_t>(m_Passes[passNumber + 1].objectIndex)].material->PrefetchPropertyEntries();
        const PassRecord& record = m_Passes[passNumber];
        const RenderObjectData& object = objects[static_cast<size_t>(record.objectIndex)];
        const PerObjectData& data = m_PerObject[static_cast<size_t>(record.objectIndex)];
        const ForwardLightsBlock* block = GetLightBlock(record.objectIndex);
        const VisibleNode& node = *object.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        if (object.queue > currentQueue)
        {
            m_BatchRenderer.Flush();
            renderables.DrawUpTo(object.queue);
            currentQueue = object.queue;
            baseLights = nullptr;
            // The renderables may have changed any state: the next draw starts a run of its own.
            runLength = 0;
            haveRun = false;
        }

        const int32_t lightMode = record.GetLightMode();
        const int32_t passIndex = record.GetPassIndex();
        const bool staticBatched = object.staticBatchKey != 0;
        const int32_t lightmapIndex = IsLightmapped(object) ? object.lightmapIndex : -1;
        DrawStateKey key;
        PassRenderLoop::FillDrawStateKey(key, object, data, passIndex, block);
        key.lightMode = lightMode;
        if ((!staticBatched && (record.flags & kObjectHasSeveralPasses) != 0) || lightMode == kLightModeForwardAdd ||
            !haveRun || !SameDrawState(key, remembered))
        {
            m_BatchRenderer.Flush();
            remembered = key;
            haveRun = true;
            runLength = 0;
            ++m_RunCount;
        }
        else
            ++runLength;

        if (settings != nullptr)
            settings->ApplyAmbient();
        SetupLODFade(device, data.lodFade, data.invScale);

        customDraw.Begin(renderer, object, data.subShaderIndex, passIndex, m_BatchRenderer, runLength, m_RunCount);

        if (lightMode == kLightModeForwardAdd)
        {
            // One additive draw per per-pixel light; the last light fades by its blend weight.
            baseLights = nullptr;
            Light* const* lights = block->GetLights();
            for (int32_t j = 0; j < block->addLightCount; ++j)
            {
                const bool last = j == block->addLightCount - 1;
                SetupForwardAddLight(device, *lights[j], last ? block->lastAddLightBlend : 1.0f);
                const ChannelBindings* channels =
                    object.material->SetPassWithShader(passIndex, object.shader, data.subShaderIndex);
                if (channels == nullptr)
                    continue;
                SetupObjectMatrix(node.worldMatrix, node.transformType);
                renderer.Render(object.subsetIndex, *channels);
            }
            customDraw.End(m_BatchRenderer, haveRun);
            // The run ends here: the next draw sets its pass up again.
            haveRun = false;
            continue;
        }

        if (runLength == 0)
        {
            switch (lightMode)
            {
            case kLightModeAlways:
                baseLights = nullptr;
                device.DisableLights(0);
                SetSHParameters(device, zeroSH);
                SetupLightmaps(device, lightmaps, lightmapIndex, key.lightmapST, false);
                break;
            case kLightModeVertex:
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM:
                baseLights = nullptr;
                device.SetWorldMatrix(identity.GetPtr());
                SetupLightmaps(device, lightmaps, lightmapIndex, key.lightmapST, true);
                SetupVertexLights(device, block->vertexLightCount, block->GetVertexLights());
                break;
            case kLightModeForwardBase:
                device.SetWorldMatrix(identity.GetPtr());
                if (baseLights == nullptr || !SameLights(*baseLights, *block))
                {
                    SetupForwardBaseLights(device, *block);
                    baseLights = block;
                }
                SetupLightmaps(device, lightmaps, lightmapIndex, key.lightmapST, false);
                break;
            default:
                break;
            }
            runChannels = object.material->SetPassWithShader(passIndex, object.shader, data.subShaderIndex);
        }
        if (runChannels != nullptr)
            m_BatchRenderer.Add(&renderer, object.subsetIndex, runChannels, node.worldMatrix, node.transformType);
        customDraw.End(m_BatchRenderer, haveRun);
    }

    m_BatchRenderer.Flush();
    SetNoShadowKeywords();
    renderables.DrawRemaining();
    device.SetSRGBWrite(false);
    device.SetViewMatrix(m_Loop.worldToCamera.GetPtr());
}
