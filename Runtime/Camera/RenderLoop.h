#pragma once
// A camera's render loop over its visible list. Every camera owns one RenderLoop: each frame it turns
// each visible renderer's materials into render objects, split at render queue 2500 into an opaque
// list and a transparent list, finds the lights that reach the view, draws the opaque list with the
// forward loop (or the vertex-lit loop), the skybox and the after-opaque image filters, then the
// transparent list. Also what the loops share: the render-object record, the queue renderables walk,
// the level-of-detail fade set-up and the release of the frame's temporary buffers. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

class GfxDevice;
class LightmapSettings;
class RenderTexture;
class Shader;
class Camera;
class Light;
class ForwardRenderLoop;
class VertexLitRenderLoop;
namespace Zentro
{
class Material;
}

// Rendering paths a camera hands its loop.
enum : int32_t
{
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
};

// Queues up to this one are opaque (drawn near to far), the rest transparent (far to near).
constexpr int32_t kLastOpaqueQueue = 2500;

// One material of a visible renderer.
struct RenderObjectData
{
    Zentro::Material* material;
    int16_t queue;
    uint16_t subsetIndex;
    uint16_t materialIndex;
    uint16_t lightmapIndex; // 255: none
    int32_t staticBatchKey; // 0: not statically batched
    float distance;         // larger is nearer
    const VisibleNode* visibleNode;
    Shader* shader;
};

struct RenderLoop
{
    enum : int32_t
    {
        kMaxTemporaryBuffers = 8
    };

    explicit RenderLoop(Camera& owner);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    Camera* camera;
    LightCullData* cullData;
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    bool depthSort = false;
    int32_t queueStart = 0;
    int32_t queueEnd = 0;
    LightCullData lightCullData;
    std::vector<RenderObjectData> opaqueObjects;
    std::vector<RenderObjectData> transparentObjects;
    // Draws both lists on the forward path; vertexLitLoop on the vertex-lit path.
    ForwardRenderLoop* forwardLoop;
    VertexLitRenderLoop* vertexLitLoop;
    // Render targets taken during the frame (image filters); given back when the camera is done.
    RenderTexture* temporaryBuffers[kMaxTemporaryBuffers] = {};
    int32_t temporaryBufferCount = 0;
};

// The camera's loop, made when the camera is made and deleted with it.
RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);

// The frame's drawing for one camera, after its clear; the camera's render-loop function.
void DoRenderLoop(Camera& camera, int32_t renderingPath, const VisibleNodes& visible);
// Gives the loop's temporary render textures back to the render-buffer manager.
void ReleaseTemporaryBuffers(RenderLoop& loop);

// Steps of the loop that the skybox and image-filter code fill in from above; null steps do nothing.
struct RenderLoopHooks
{
    // Between the opaque and the transparent queues.
    void (*renderSkybox)(Camera& camera) = nullptr;
    // After the skybox: the camera's after-opaque image filters, which may move its current target.
    void (*afterOpaqueImageFilters)(Camera& camera, RenderLoop& loop) = nullptr;
};
void SetRenderLoopHooks(const RenderLoopHooks& hooks);

// Something other than a renderer that draws at a render queue (the halo manager at 3000). The
// source lists them sorted by queue, equal queues in order of registration.
struct QueueRenderable
{
    int32_t queue;
    void (*render)(void* object);
    void* object;
};
using QueueRenderablesSource = const QueueRenderable* (*)(size_t& count);
// Installed by the render manager's registry of renderables; without one there are none.
void SetQueueRenderablesSource(QueueRenderablesSource source);

// One pass's walk over the queue renderables, from the smallest queue: DrawUpTo(q) draws those not
// yet reached whose queue is at most q, DrawRemaining those left below the pass's end. Renderables
// below the pass's start belong to an earlier pass and are skipped.
class DrawQueueRenderables
{
public:
    DrawQueueRenderables(int32_t queueStart, int32_t queueEnd);
    void DrawUpTo(int32_t queue);
    void DrawRemaining();

private:
    const QueueRenderable* m_Entries = nullptr;
    size_t m_Count = 0;
    size_t m_Next = 0;
    int32_t m_QueueStart;
    int32_t m_QueueEnd;
};

// The light manager's main light: the light of the forward base pass.
Light* FindMainLight();

// The object's world matrix and transform type to the device.
void SetupObjectMatrix(const Matrix4x4f& matrix, int32_t transformType);

// The device's zentro_Scale becomes (0, 0, fade, inverse scale); "ENABLE_LOD_FADE" is off exactly
// when the fade is 0.999 (no fade running).
void SetupLODFade(GfxDevice& device, float fade, float inverseScale);

// One renderer's lightmap: with an entry at the index in the level's lightmaps (settings may be
// null), "LIGHTMAP_ON" and the directional-lightmap keyword by the lightmaps mode, the built-in
// textures zentro_Lightmap, zentro_LightmapInd and zentro_LightmapThird (black where the entry has
// none), zentro_LightmapST and, with setMatrix, zentro_LightmapMatrix; true. Otherwise
// "LIGHTMAP_OFF" and "DIRLIGHTMAP_OFF", the textures left as they were; false.
bool SetupLightmaps(GfxDevice& device, const LightmapSettings* settings, int32_t lightmapIndex,
                    const Vector4f& tilingOffset, bool setMatrix);
