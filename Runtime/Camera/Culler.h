#pragma once
// One camera's cull: the scene tests its registered renderers against the camera's culling
// parameters and the culler collects the survivors into the camera's visible list, sends
// "OnWillRenderObject" to the renderers that asked for it (scene locked) and copies each renderer's
// transform info into its record, so the render loops read contiguous records only. Main thread.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

// What a camera sees, filled by the camera; the scene reads the part it shares with SceneCullingParameters.
struct CullingParameters : SceneCullingParameters
{
    Vector3f position;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t viewportHeight = 0;
    bool orthographic = false;
};

// One renderer a camera draws this frame: a copy of its transform info, the renderer and its LOD fade.
struct VisibleNode : TransformInfo
{
    VisibleNode() = default;
    // A record made in its list's storage in one step (a cull writes one per visible renderer).
    VisibleNode(const TransformInfo& info, BaseRenderer* visibleRenderer, float fade)
        : TransformInfo(info), renderer(visibleRenderer), lodFade(fade)
    {
    }

    BaseRenderer* renderer = nullptr;
    float lodFade = 0.999f;
};
using VisibleNodes = std::vector<VisibleNode>;

class Culler
{
public:
    Culler();
    ~Culler();
    Culler(const Culler&) = delete;
    Culler& operator=(const Culler&) = delete;

    // Fills visible with this cull's renderers; a cull of this culler from inside it reports an
    // error and adds nothing.
    void Cull(const CullingParameters& parameters, VisibleNodes& visible);
    // Empties the output list (with an error while a camera still renders).
    void Flush();
    bool IsBusy() const { return m_Busy; }
    // Drops the renderer from the output and the callback list (its records keep their places with
    // a null renderer, which the render loops skip).
    void ForgetRenderer(const BaseRenderer& renderer);

private:
    static bool SceneCallback(void* culler, const SceneNode& node, const AABB& bounds);

    // A renderer the scene kept in this cull and its LOD fade; its record is made once the
    // callbacks are over.
    struct Survivor
    {
        BaseRenderer* renderer;
        float lodFade;
    };

    VisibleNodes* m_Output = nullptr;
    std::vector<Survivor> m_Survivors;
    std::vector<BaseRenderer*> m_CallbackList;
    bool m_Busy = false;
};

// Every culler flushed, then the scene's visibility aged and cleared; before a level's objects go.
void FlushAllCullers();
// Called when a renderer goes: no culler's lists keep it (scripts destroy renderers inside culls
// and renders, while the lists are walked).
void ForgetRendererInCullers(const BaseRenderer& renderer);
void RaiseRenderingDepth(bool raise);
int32_t GetRenderingDepth();

// Sends "OnWillRenderObject" to the renderer's game object; installed by the renderer layer.
using WillRenderObjectFunction = void (*)(BaseRenderer& renderer);
void SetWillRenderObjectFunction(WillRenderObjectFunction function);
