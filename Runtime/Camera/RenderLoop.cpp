#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
using ShaderLang::kLightModeAlways;
using ShaderLang::kLightModeForwardBase;
using ShaderLang::kLightModeVertex;
using ShaderLang::kLightModeVertexLM;
using ShaderLang::kLightModeVertexLMRGBM;

// Sub-shader slots of a shader by rendering path.
constexpr int32_t kPathSlotVertexLit = 0;
constexpr int32_t kPathSlotVertexLitLightmaps = 1;
constexpr int32_t kPathSlotForward = 2;

constexpr int32_t kOpaqueQueueLast = 2500;

struct RenderObject
{
    Zentro::Material* material;
    Shader* shader;
    const VisibleNode* node;
    int32_t queue;
    int32_t subsetIndex;
    int32_t lightmapIndex;
    float distance; // larger is nearer
    Vector4f lightmapST;
};

struct PassRecord
{
    int32_t object;
    int32_t subShader;
    int32_t pass;
    int32_t lightMode;
    bool first;
};

Transform* TransformOf(const Zentro::Component& component)
{
    Zentro::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))
                                 : nullptr;
}

int32_t BuiltinVector(const char* name)
{
    int index = -1;
    LookupBuiltinVector(name, &index);
    return index;
}

// Forward base: the main light's direction (towards the light) and colour, or no light.
void SetupForwardBaseLight(GfxDevice& device, Light* mainLight)
{
    static const int32_t lightPos = BuiltinVector("_WorldSpaceLightPos0");
    static const int32_t lightColor = BuiltinVector("_LightColor0");
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    if (mainLight == nullptr)
    {
        if (lightColor >= 0)
            params.SetVectorParam(lightColor, Vector4f(0, 0, 0, 0));
        return;
    }
    Transform* transform = TransformOf(*mainLight);
    const Vector3f back = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
    const ColorRGBAf& color = mainLight->GetFinalColor();
    if (lightPos >= 0)
        params.SetVectorParam(lightPos, Vector4f(back.x, back.y, back.z, 0.0f));
    if (lightColor >= 0)
        params.SetVectorParam(lightColor, Vector4f(color.r, color.g, color.b, color.a));
}

// Vertex passes: the first active lights (up to the device's limit and 8) as fixed-function lights.
void SetupVertexLights(GfxDevice& device)
{
    const int32_t limit = std::min(GetGraphicsCaps().maxLights, 8);
    int32_t count = 0;
    IntrusiveList& lights = GetLightManager().GetLights();
    for (IntrusiveListNode* node = lights.Front(); node != lights.End() && count < limit; node = node->m_Next)
    {
        Light* light = static_cast<ListNode<Light>*>(node)->GetData();
        if (light->GetEffectiveLightmapping() == 2 || light->GetCullingMask() == 0)
            continue;
        light->SetupVertexLight(count++);
    }
    device.DisableLights(count);
}

bool PassApplies(int32_t lightMode, bool vertexFallback, bool lightmapped)
{
    if (vertexFallback)
        return lightMode == kLightModeAlways || (lightMode == kLightModeVertex && !lightmapped) ||
               (lightMode == kLightModeVertexLM && lightmapped);
    // Per-pixel additional lights are not selected: no "FORWARDADD" pass applies.
    return lightMode == kLightModeAlways || lightMode == kLightModeForwardBase;
}

void DrawList(GfxDevice& device, Camera& camera, const std::vector<RenderObject>& objects, bool opaque,
              bool forward)
{
    std::vector<PassRecord> passes;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        ShaderLang::IntShader* intShader = objects[i].shader->GetShader();
        if (intShader == nullptr)
            continue;
        const bool lightmapped = objects[i].lightmapIndex >= 0 && objects[i].lightmapIndex < 254;
        int32_t subShader = forward ? intShader->pathSubShader[kPathSlotForward] : -1;
        bool vertexFallback = false;
        if (subShader == -1)
        {
            subShader = intShader->pathSubShader[lightmapped ? kPathSlotVertexLitLightmaps : kPathSlotVertexLit];
            vertexFallback = true;
        }
        if (subShader < 0 || static_cast<size_t>(subShader) >= intShader->subShaders.size())
            continue;
        const ShaderLang::SubShader& sub = *intShader->subShaders[subShader];
        bool first = true;
        for (size_t k = 0; k < sub.passes.size(); ++k)
        {
            const int32_t lightMode = sub.passes[k]->lightModeWord >> 16;
            if (!PassApplies(lightMode, vertexFallback, lightmapped))
                continue;
            passes.push_back({static_cast<int32_t>(i), subShader, static_cast<int32_t>(k), lightMode, first});
            first = false;
        }
    }

    std::stable_sort(passes.begin(), passes.end(), [&](const PassRecord& a, const PassRecord& b) {
        const RenderObject& oa = objects[a.object];
        const RenderObject& ob = objects[b.object];
        if (oa.queue != ob.queue)
            return oa.queue < ob.queue;
        if (!opaque && oa.distance != ob.distance)
            return oa.distance < ob.distance; // farther first
        if (a.first != b.first)
            return a.first;
        if (oa.lightmapIndex != ob.lightmapIndex)
            return oa.lightmapIndex < ob.lightmapIndex;
        if (oa.subsetIndex != ob.subsetIndex)
            return oa.subsetIndex < ob.subsetIndex;
        if (oa.shader != ob.shader)
            return oa.shader->GetInstanceID() < ob.shader->GetInstanceID();
        if (oa.material != ob.material)
            return oa.material->GetInstanceID() < ob.material->GetInstanceID();
        if (a.pass != b.pass)
            return a.pass < b.pass;
        if (opaque && oa.distance != ob.distance)
            return oa.distance > ob.distance; // nearer first
        return a.object < b.object;
    });

    Light* mainLight = forward ? FindMainLight() : nullptr;
    SetNoShadowKeywords();
    device.SetViewMatrix(camera.GetWorldToCameraMatrix().GetPtr());
    RenderSettings* settings = GetRenderSettings();
    const LightmapSettings* lightmaps = GetLightmapSettings();
    for (const PassRecord& record : passes)
    {
        const RenderObject& object = objects[record.object];
        if (settings != nullptr)
            settings->ApplyAmbient();
        SetupLODFade(device, object.node->lodFade, object.node->invScale);
        Matrix4x4f identity;
        identity.SetIdentity();
        switch (record.lightMode)
        {
        case kLightModeAlways:
            device.DisableLights(0);
            SetupLightmaps(device, lightmaps, object.lightmapIndex, object.lightmapST, false);
            break;
        case kLightModeVertex:
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM:
            device.SetWorldMatrix(identity.GetPtr());
            SetupLightmaps(device, lightmaps, object.lightmapIndex, object.lightmapST, true);
            SetupVertexLights(device);
            break;
        case kLightModeForwardBase:
            device.SetWorldMatrix(identity.GetPtr());
        {
            // The main light lights the object's base pass when it reaches the object's layer and
            // has no cookie; otherwise the pass runs with ambient light only.
            const int32_t layer = object.node->renderer->GetLayer();
            const uint32_t layerMask = layer >= 0 && layer < 32 ? 1u << layer : 0u;
            const bool lights = mainLight != nullptr && (mainLight->GetCullingMask() & layerMask) != 0 &&
                                mainLight->GetCookie().IsNull();
            SetupForwardBaseLight(device, lights ? mainLight : nullptr);
            SetupLightmaps(device, lightmaps, object.lightmapIndex, object.lightmapST, false);
        }
            break;
        default:
            break;
        }
        const ChannelBindings* channels =
            object.material->SetPassWithShader(record.pass, object.shader, record.subShader);
        if (channels == nullptr)
            continue;
        SetupObjectMatrix(object.node->worldMatrix, object.node->transformType);
        object.node->renderer->Render(object.subsetIndex, *channels);
    }
    SetNoShadowKeywords();
    device.SetViewMatrix(camera.GetWorldToCameraMatrix().GetPtr());
}
}

Light* FindMainLight()
{
    return GetLightManager().GetMainLight();
}

void SetupObjectMatrix(const Matrix4x4f& matrix, int32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix.GetPtr(), transformType);
}

void DoRenderLoop(Camera& camera, int32_t renderingPath, const VisibleNodes& visible)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    Transform* cameraTransform = TransformOf(camera);
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    const bool orthographic = camera.GetOrthographic();

    static std::vector<RenderObject> opaque;
    static std::vector<RenderObject> transparent;
    opaque.clear();
    transparent.clear();
    for (const VisibleNode& node : visible)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            continue;
        const Vector3f centre = node.worldAABB.GetCenter();
        float distance = orthographic ? worldToCamera.MultiplyPoint3(centre).z : -SqrMagnitude(centre - cameraPosition);
        distance -= renderer->GetSortingFudge();
        const int32_t count = renderer->GetMaterialCount();
        for (int32_t m = 0; m < count; ++m)
        {
            Zentro::Material* material = renderer->GetMaterial(m);
            if (material == nullptr)
                material = Zentro::Material::GetDefaultMaterial();
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            if (shader == nullptr)
                continue;
            RenderObject object{material, shader, &node, material->GetRenderQueue(), renderer->GetSubsetIndex(m),
                                renderer->GetLightmapIndex(), distance, renderer->GetLightmapTilingOffset()};
            (object.queue <= kOpaqueQueueLast ? opaque : transparent).push_back(object);
        }
    }

    const bool forward = renderingPath != kRenderPathVertexLit;
    if (renderingPath == kRenderPathPrePass)
        ErrorString("Pre-pass rendering loop should never happen on this platform!");
    else
        DrawList(device, camera, opaque, true, forward);
    camera.RenderSkybox();
    camera.RenderAfterOpaqueImageFilters();
    DrawList(device, camera, transparent, false, forward);
}

void SetNoShadowKeywords()
{
    EnableShaderKeyword(ShaderKeyword::Create("SHADOWS_OFF"));
    for (const char* name : {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES",
                             "SHADOWS_NATIVE"})
        DisableShaderKeyword(ShaderKeyword::Create(name));
}

void SetupLODFade(GfxDevice& device, float fade, float inverseScale)
{
    device.SetInverseScale(inverseScale);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    Vector4f scale = params.GetVectorParam(kShaderVecScale);
    scale.z = fade;
    params.SetVectorParam(kShaderVecScale, scale);
    const int32_t keyword = ShaderKeyword::Create("ENABLE_LOD_FADE");
    if (fade == 0.999f)
        DisableShaderKeyword(keyword);
    else
        EnableShaderKeyword(keyword);
}

bool ComputeBlendWeight(const LightImportance* records, int32_t count, int32_t index, float& weight)
{
    if (index < 1 || index > count - 2)
        return false;
    const float difference = records[index - 1].importance - records[index + 1].importance;
    if (difference >= 1000.0f)
        return false;
    weight = std::clamp((records[index].importance - records[index + 1].importance) / (difference + 0.001f), 0.0f, 1.0f);
    return true;
}

bool SetupLightmaps(GfxDevice& device, const LightmapSettings* settings, int32_t lightmapIndex,
                    const Vector4f& tilingOffset, bool setMatrix)
{
    const int32_t lightmapOn = ShaderKeyword::Create("LIGHTMAP_ON");
    const int32_t lightmapOff = ShaderKeyword::Create("LIGHTMAP_OFF");
    const int32_t directionalOn = ShaderKeyword::Create("DIRLIGHTMAP_ON");
    const int32_t directionalOff = ShaderKeyword::Create("DIRLIGHTMAP_OFF");
    const int32_t* ids = nullptr;
    if (settings != nullptr && lightmapIndex >= 0 && lightmapIndex < settings->GetLightmapTextureIDCount() &&
        settings->GetLightmapTextureIDs() != nullptr)
        ids = settings->GetLightmapTextureIDs() + static_cast<size_t>(lightmapIndex) * 3;
    if (ids == nullptr || ids[0] == 0)
    {
        EnableShaderKeyword(lightmapOff);
        EnableShaderKeyword(directionalOff);
        DisableShaderKeyword(lightmapOn);
        DisableShaderKeyword(directionalOn);
        return false;
    }
    EnableShaderKeyword(lightmapOn);
    DisableShaderKeyword(lightmapOff);
    const bool directional = settings->GetLightmapsMode() == 2;
    EnableShaderKeyword(directional ? directionalOn : directionalOff);
    DisableShaderKeyword(directional ? directionalOff : directionalOn);

    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const int32_t black = GetBlackTextureID();
    const char* const names[3] = {"zentro_Lightmap", "zentro_LightmapInd", "zentro_LightmapThird"};
    for (int32_t i = 0; i < 3; ++i)
    {
        int texEnv = -1;
        if (LookupBuiltinTexEnv(names[i], &texEnv))
            params.GetTexEnvParam(texEnv).SetTexture(i == 0 || ids[i] != 0 ? ids[i] : black, kTexDim2D, nullptr, nullptr);
    }
    static const int32_t scaleOffset = BuiltinVector("zentro_LightmapST");
    if (scaleOffset >= 0)
        params.SetVectorParam(scaleOffset, tilingOffset);
    int matrixIndex = -1;
    if (setMatrix && LookupBuiltinMatrix("zentro_LightmapMatrix", &matrixIndex))
    {
        Matrix4x4f matrix;
        matrix.SetIdentity();
        matrix.Get(0, 0) = tilingOffset.x;
        matrix.Get(1, 1) = tilingOffset.y;
        matrix.Get(0, 3) = tilingOffset.z;
        matrix.Get(1, 3) = tilingOffset.w;
        params.SetMatrixParam(matrixIndex, matrix);
    }
    return true;
}
