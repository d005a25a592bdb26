/*
 * Runs one camera's frame: it gathers the camera state and visible lights, turns visible nodes
 * into per-material records, and draws the opaque ones, the skybox, the image filters and the
 * transparent ones in that order. DoRenderLoop drives this through the camera's RenderLoop, whose
 * record lists and queue range are the state shared with the forward and vertex-lit loops. Skybox,
 * filters and extra queue renderables come in through function pointers that may be null. The
 * remaining routines set shader state for a draw, such as matrices, LOD fade and lightmaps, or
 * release the loop's temporary buffers.
 */
#include "Runtime/Camera/RenderLoop.h"

#include <algorithm>
#include <vector>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
RenderLoopHooks s_Hooks;
// Null until a source is set; DrawQueueRenderables then has nothing to draw.
QueueRenderablesSource s_QueueRenderables = nullptr;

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

// Gives -1 for a name that is not known, and callers skip such a parameter.
int32_t BuiltinTexEnv(const char* name)
{
    int index = -1;
    return LookupBuiltinTexEnv(name, &index) ? index : -1;
}

int32_t BuiltinMatrix(const char* name)
{
    int index = -1;
    return LookupBuiltinMatrix(name, &index) ? index : -1;
}
}

// cullData points into this same object and both sub-loops are constructed with a reference to it,
// so a RenderLoop has to stay where it was created.
RenderLoop::RenderLoop(Camera& owner)
    : camera(&owner), cullData(&lightCullData), forwardLoop(new ForwardRenderLoop(*this)),
      vertexLitLoop(new VertexLitRenderLoop(*this))
{
    worldToCamera.SetIdentity();
}

RenderLoop::~RenderLoop()
{
    delete forwardLoop;
    delete vertexLitLoop;
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return new RenderLoop(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    delete loop;
}

void SetRenderLoopHooks(const RenderLoopHooks& hooks)
{
    // The whole table is replaced: a caller that wants to change one hook has to pass the others
    // again.
    s_Hooks = hooks;
}

void SetQueueRenderablesSource(QueueRenderablesSource source)
{
    s_QueueRenderables = source;
}

DrawQueueRenderables::DrawQueueRenderables(int32_t queueStart, int32_t queueEnd)
    : m_QueueStart(queueStart), m_QueueEnd(queueEnd)
{
    // The source returns the array and writes its length to m_Count. The array is not copied, so
    // it has to stay valid while this object is in use, and both draw methods expect it sorted by
    // ascending queue.
    if (s_QueueRenderables != nullptr)
        m_Entries = s_QueueRenderables(m_Count);
    if (m_Entries == nullptr)
        m_Count = 0;
}

void DrawQueueRenderables::DrawUpTo(int32_t queue)
{
    // m_Next moves only forward, so each entry is met once over repeated calls with growing
    // queues. For queues 1000, 2000 and 3000 and a start of 1500, DrawUpTo(2000) passes over 1000,
    // draws 2000 and stops before 3000.
    for (; m_Next < m_Count && m_Entries[m_Next].queue <= queue; ++m_Next)
        if (m_Entries[m_Next].queue >= m_QueueStart && m_Entries[m_Next].render != nullptr)
            m_Entries[m_Next].render(m_Entries[m_Next].object);
}

void DrawQueueRenderables::DrawRemaining()
{
    // When DrawUpTo was not called, the entries below the range are still ahead and must be
    // stepped over first. The end is exclusive: an entry whose queue equals m_QueueEnd is left
    // undrawn.
    for (; m_Next < m_Count && m_Entries[m_Next].queue < m_QueueStart; ++m_Next)
    {
    }
    for (; m_Next < m_Count && m_Entries[m_Next].queue < m_QueueEnd; ++m_Next)
        if (m_Entries[m_Next].render != nullptr)
            m_Entries[m_Next].render(m_Entries[m_Next].object);
}

Light* FindMainLight()
{
    return GetLightManager().GetMainLight();
}

void SetupObjectMatrix(const Matrix4x4f& matrix, int32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix.GetPtr(), transformType);
}

namespace
{
// Drops the records whose renderer, material or shader is gone; the others take their renderer's
// material again.
void RecheckRenderObjects(std::vector<RenderObjectData>& objects)
{
    auto gone = [](RenderObjectData& object) {
        BaseRenderer* renderer = object.visibleNode->renderer;
        // The null test comes first because the other test uses the renderer. A script may also
        // have shortened the material list, which leaves the recorded index past its end.
        if (renderer == nullptr || object.materialIndex >= renderer->GetMaterialCount())
            return true;
        Zentro::Material* material = renderer->GetMaterial(object.materialIndex);
        if (material == nullptr)
            material = Zentro::Material::GetDefaultMaterial();
        // Material and shader are taken afresh, since the recorded pointers may name destroyed
        // objects. The default material stands in for an empty slot, as it did when the record was
        // made.
        object.material = material;
        object.shader = material != nullptr ? material->GetShader() : nullptr;
        return object.shader == nullptr;
    };
    objects.erase(std::remove_if(objects.begin(), objects.end(), gone), objects.end());
}
}

void DoRenderLoop(Camera& camera, int32_t renderingPath, const VisibleNodes& visible)
{
    RenderLoop* owned = camera.GetRenderLoop();
    // Leaves before the lights are gathered, so there is no FindVisibleLights here without its
    // EndVisibleLights.
    if (owned == nullptr)
        return;
    RenderLoop& loop = *owned;
    GfxDevice& device = GetGfxDevice();

    // 1. The frame's camera state.
    loop.worldToCamera = camera.GetWorldToCameraMatrix();
    Transform* cameraTransform = TransformOf(camera);
    loop.cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    loop.depthSort = camera.GetOrthographic();
    FillLightCullData(camera, loop.cameraPosition, loop.lightCullData);
    // The lists belong to the loop and are reused: clear keeps their capacity, so a similar frame
    // need not allocate again.
    loop.opaqueObjects.clear();
    loop.transparentObjects.clear();
    // Only the count is reset and no buffer is given back, so ReleaseTemporaryBuffers has to have
    // run for the previous frame's buffers.
    loop.temporaryBufferCount = 0;

    // 2. The lights that reach this camera's view.
    LightManager& lights = GetLightManager();
    lights.FindVisibleLights(loop.lightCullData);

    // 3. One record per material of each visible renderer.
    for (const VisibleNode& node : visible)
    {
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            continue;
        const Vector3f centre = node.worldAABB.GetCenter();
        // An orthographic camera sorts by depth along its view axis, a perspective one by negated
        // squared distance: 5 units away gives -25 and 3 units gives -9, so the farther object has
        // the smaller value. Leaving out the square root does not change the order.
        float distance = loop.depthSort ? loop.worldToCamera.MultiplyPoint3(centre).z
                                        : -SqrMagnitude(centre - loop.cameraPosition);
        // A positive fudge makes the object sort as if it were farther from a perspective camera:
        // -9 with a fudge of 4 becomes -13. The unit there is squared distance.
        distance -= renderer->GetSortingFudge();
        const int32_t lightmapIndex = renderer->GetLightmapIndex();
        const int32_t staticBatchKey = renderer->GetStaticBatchKey();
        const int32_t count = renderer->GetMaterialCount();
        for (int32_t m = 0; m < count; ++m)
        {
            Zentro::Material* material = renderer->GetMaterial(m);
            // An empty material slot is drawn with the default material. A slot is skipped only
            // when that is missing too or the material has no shader.
            if (material == nullptr)
                material = Zentro::Material::GetDefaultMaterial();
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            if (shader == nullptr)
                continue;
            const int32_t queue = material->GetRenderQueue();
            // The stored queue is clamped to 16 bits, so 40000 becomes 32767, while the choice of
            // list below uses the full value. A negative lightmap index does not fit the unsigned
            // field and is stored as 255. The record points at the node inside visible, so that
            // container must not change while the records are in use.
            RenderObjectData object{material,
                                    static_cast<int16_t>(std::clamp(queue, -32768, 32767)),
                                    static_cast<uint16_t>(renderer->GetSubsetIndex(m)),
                                    static_cast<uint16_t>(m),
                                    static_cast<uint16_t>(lightmapIndex < 0 ? 255 : lightmapIndex),
                                    staticBatchKey,
                                    distance,
                                    &node,
                                    shader};
            (queue <= kLastOpaqueQueue ? loop.opaqueObjects : loop.transparentObjects).push_back(object);
        }
    }

    // 4-5. Opaque queues.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // The end is one past the last opaque queue and is also where the transparent range starts, so
    // the two ranges meet without a gap or an overlap.
    loop.queueStart = 0;
    loop.queueEnd = kLastOpaqueQueue + 1;
    // The pre-pass path reports an error and draws no opaque objects; the rest of the frame still
    // runs. A path that is neither forward nor pre-pass goes to the vertex-lit loop.
    if (renderingPath == kRenderPathForward)
        loop.forwardLoop->PerformRendering(loop.opaqueObjects, true, linear);
    else if (renderingPath == kRenderPathPrePass)
        ErrorString("Pre-pass rendering loop should never happen on this platform!");
    else
        loop.vertexLitLoop->PerformRendering(loop.opaqueObjects, true, linear);

    // 6-7. The skybox and the after-opaque image filters, filled in by their own code.
    device.SetSRGBWrite(linear);
    if (s_Hooks.renderSkybox != nullptr)
        s_Hooks.renderSkybox(camera);
    // Turned off again before the filters run, whatever the colour space, so the setting above
    // covers the skybox alone.
    device.SetSRGBWrite(false);
    if (s_Hooks.afterOpaqueImageFilters != nullptr)
    {
        // Their scripts may destroy renderers or materials the transparent records name: when
        // anything went, each record is checked again (a gone renderer's node holds null).
        const uint64_t erasures = Object::GetErasureCount();
        s_Hooks.afterOpaqueImageFilters(camera, loop);
        if (Object::GetErasureCount() != erasures)
            RecheckRenderObjects(loop.transparentObjects);
    }

    // 8. Transparent queues.
    loop.queueStart = kLastOpaqueQueue + 1;
    loop.queueEnd = 5000;
    // The test is the other way round from the opaque one: every path but vertex-lit, the pre-pass
    // path included, draws its transparent objects with the forward loop.
    if (renderingPath == kRenderPathVertexLit)
        loop.vertexLitLoop->PerformRendering(loop.transparentObjects, false, linear);
    else
        loop.forwardLoop->PerformRendering(loop.transparentObjects, false, linear);

    // 9. The visible lights were this camera's only.
    lights.EndVisibleLights();
}

void ReleaseTemporaryBuffers(RenderLoop& loop)
{
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    // Each pointer is nulled and the count set to 0, so a second call does nothing. Without a
    // buffer manager the pointers are just forgotten.
    for (int32_t i = 0; i < loop.temporaryBufferCount; ++i)
    {
        if (buffers != nullptr && loop.temporaryBuffers[i] != nullptr)
            buffers->ReleaseTempBuffer(loop.temporaryBuffers[i]);
        loop.temporaryBuffers[i] = nullptr;
    }
    loop.temporaryBufferCount = 0;
}

void SetupLODFade(GfxDevice& device, float fade, float inverseScale)
{
    device.SetInverseScale(inverseScale);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // The vector is read back and only z is replaced, so its other three components keep their
    // values.
    Vector4f scale = params.GetVectorParam(kShaderVecScale);
    scale.z = fade;
    params.SetVectorParam(kShaderVecScale, scale);
    // Every draw sets the keyword: its index is looked up by name once per keyword table.
    static int32_t s_Keyword = 0;
    // Starts at a value that makes the first call look the keyword up. Later calls do so only when
    // the keyword table's generation has changed, since the index could then be out of date.
    static uint32_t s_KeywordTable = UINT32_MAX;
    if (s_KeywordTable != ShaderKeyword::Generation())
    {
        s_Keyword = ShaderKeyword::Create("ENABLE_LOD_FADE");
        s_KeywordTable = ShaderKeyword::Generation();
    }
    const int32_t keyword = s_Keyword;
    // An exact comparison: only this very value turns the keyword off. A fade of 1.0 differs from
    // it and turns the keyword on.
    if (fade == 0.999f)
        DisableShaderKeyword(keyword);
    else
        EnableShaderKeyword(keyword);
}

bool SetupLightmaps(GfxDevice& device, const LightmapSettings* settings, int32_t lightmapIndex,
                    const Vector4f& tilingOffset, bool setMatrix)
{
    // The four are built-in keywords at fixed places of the keyword table.
    const int32_t lightmapOff = kKeywordLightmapOff, lightmapOn = kKeywordLightmapOn;
    const int32_t directionalOff = kKeywordDirLightmapOff, directionalOn = kKeywordDirLightmapOn;
    const int32_t* ids = nullptr;
    // Each lightmap has three consecutive texture IDs, so lightmap 2 uses entries 6, 7 and 8. An
    // index that is negative or past the count leaves ids null, which is handled as no lightmap.
    if (settings != nullptr && lightmapIndex >= 0 && lightmapIndex < settings->GetLightmapTextureIDCount() &&
        settings->GetLightmapTextureIDs() != nullptr)
        ids = settings->GetLightmapTextureIDs() + static_cast<size_t>(lightmapIndex) * 3;
    // The first texture is required. Without it both keyword pairs go to their off side, the
    // parameters stay as they were and the caller gets false.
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
    // One keyword of each pair is enabled and its partner disabled. Changing only one would leave
    // both variants selected after a draw with the other setting.
    EnableShaderKeyword(directional ? directionalOn : directionalOff);
    DisableShaderKeyword(directional ? directionalOff : directionalOn);

    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const int32_t black = GetBlackTextureID();
    // Looked up by name on the first lightmapped draw only; the indices are then kept for the life
    // of the process.
    static const int32_t texEnvs[3] = {BuiltinTexEnv("zentro_Lightmap"), BuiltinTexEnv("zentro_LightmapInd"),
                                       BuiltinTexEnv("zentro_LightmapThird")};
    // The second and third textures are optional and fall back to black, so that a texture from an
    // earlier draw is not sampled. The first is known to be non-zero here.
    for (int32_t i = 0; i < 3; ++i)
        if (texEnvs[i] >= 0)
            params.GetTexEnvParam(texEnvs[i]).SetTexture(i == 0 || ids[i] != 0 ? ids[i] : black, kTexDim2D, nullptr, nullptr);
    static const int32_t scaleOffset = BuiltinVector("zentro_LightmapST");
    if (scaleOffset >= 0)
        params.SetVectorParam(scaleOffset, tilingOffset);
    static const int32_t matrixIndex = BuiltinMatrix("zentro_LightmapMatrix");
    if (setMatrix && matrixIndex >= 0)
    {
        // The same tiling as a matrix: x and y scale the diagonal, z and w are the offset in the
        // last column. With (0.5, 0.5, 0.25, 0), a u of 1 becomes 0.5 + 0.25 = 0.75.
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
