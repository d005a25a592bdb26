/*
 * Builds a camera's list of visible renderers and clears pointers to renderers that die. Cull
 * gathers survivors through SceneCallback, runs the will-render callbacks with the scene locked,
 * and only then writes the output records. Cullers register themselves in a global set, through
 * which ForgetRendererInCullers and FlushAllCullers reach them. A global depth counter, raised
 * during Cull, lets the flush functions report lists dropped in the middle of rendering.
 */
#include "Runtime/Camera/Culler.h"

#include <algorithm>
#include <set>

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int32_t gRenderingDepth = 0;
WillRenderObjectFunction gWillRenderObject = nullptr;

std::set<Culler*>& AllCullers()
{
    // Allocated on first use and never deleted, so a culler destroyed during program exit can
    // still unregister, whatever the order of static destruction.
    static std::set<Culler*>* cullers = new std::set<Culler*>;
    return *cullers;
}

constexpr const char* kFlushWhileRendering =
    "Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?";
}

void RaiseRenderingDepth(bool raise)
{
    // Calls must come in pairs; a missing lower would leave the depth above zero and make later
    // flushes report errors.
    gRenderingDepth += raise ? 1 : -1;
}

int32_t GetRenderingDepth()
{
    return gRenderingDepth;
}

void SetWillRenderObjectFunction(WillRenderObjectFunction function)
{
    gWillRenderObject = function;
}

Culler::Culler()
{
    AllCullers().insert(this);
}

Culler::~Culler()
{
    // Writes to the list of the last cull, so that list must outlive the culler. Camera declares
    // its visible list before its culler, which destroys them in the right order.
    Flush();
    AllCullers().erase(this);
}

bool Culler::SceneCallback(void* culler, const SceneNode& node, const AABB&)
{
    Culler& self = *static_cast<Culler*>(culler);
    if (node.needsWillRender)
        self.m_CallbackList.push_back(node.baseRenderer);
    const LODGroupRegistry* registry = GetLODGroupRegistry();
    const float fade = registry != nullptr ? registry->CalculateFade(node.lodGroupIndex, node.lodMask) : 0.999f;
    self.m_Survivors.push_back({node.baseRenderer, fade});
    return true;
}

void Culler::Cull(const CullingParameters& parameters, VisibleNodes& visible)
{
    RaiseRenderingDepth(true);
    // A will-render callback can lead back here while the outer cull is still walking its lists.
    // The inner call leaves them and its output untouched and restores the depth.
    if (m_Busy)
    {
        ErrorString("Recursive culling with the same camera is not possible");
        RaiseRenderingDepth(false);
        return;
    }
    // Emptied, not freed: the list keeps its capacity from cull to cull.
    visible.clear();
    // Kept after the cull ends, because Flush and ForgetRenderer reach the caller's list through
    // it.
    m_Output = &visible;
    m_Busy = true;
    m_CallbackList.clear();
    m_Survivors.clear();
    Zentro::Scene* scene = GetScene();
    // With a zero mask or no scene nothing is gathered, and the output ends up empty.
    if (parameters.cullingMask != 0 && scene != nullptr)
    {
        // The LOD selection for this camera travels with the parameters for this cull only.
        CullingParameters withLOD = parameters;
        if (LODGroupRegistry* registry = GetLODGroupRegistry())
        {
            withLOD.lodMasks = registry->ComputeLODs(parameters);
            withLOD.lodMaskCount = registry->GetGroupCount();
        }
        scene->CullScene(withLOD, &Culler::SceneCallback, this, nullptr);
    }

    if (scene != nullptr)
        scene->SetLocked(true);
    // By index, each read when its turn comes: a callback may destroy renderers still to come.
    if (gWillRenderObject != nullptr)
        for (size_t i = 0; i < m_CallbackList.size(); ++i)
            if (BaseRenderer* renderer = m_CallbackList[i])
                gWillRenderObject(*renderer);
    if (scene != nullptr)
        scene->SetLocked(false);

    // Each record is written once, its transform info as it stands after the callbacks (a callback
    // may move its renderer); a renderer destroyed meanwhile leaves a record with a null renderer.
    for (const Survivor& survivor : m_Survivors)
    {
        if (survivor.renderer != nullptr)
            visible.emplace_back(survivor.renderer->GetTransformInfo(), survivor.renderer, survivor.lodFade);
        else
            visible.emplace_back().lodFade = survivor.lodFade;
    }
    m_Survivors.clear();
    m_Busy = false;
    RaiseRenderingDepth(false);
}

void Culler::Flush()
{
    if (m_Output == nullptr)
        return;
    // The error does not stop the flush; the lists are emptied either way.
    if (gRenderingDepth != 0 && (!m_Output->empty() || !m_Survivors.empty()))
        ErrorString(kFlushWhileRendering);
    m_Output->clear();
    m_Survivors.clear();
}

void Culler::ForgetRenderer(const BaseRenderer& renderer)
{
    // Entries are nulled rather than erased, because Cull may be walking this list: erasing would
    // shift the later entries and make its index skip one.
    std::replace(m_CallbackList.begin(), m_CallbackList.end(), const_cast<BaseRenderer*>(&renderer),
                 static_cast<BaseRenderer*>(nullptr));
    for (Survivor& survivor : m_Survivors)
        if (survivor.renderer == &renderer)
            survivor.renderer = nullptr;
    if (m_Output != nullptr)
        for (VisibleNode& record : *m_Output)
            if (record.renderer == &renderer)
                record.renderer = nullptr;
}

void ForgetRendererInCullers(const BaseRenderer& renderer)
{
    for (Culler* culler : AllCullers())
        culler->ForgetRenderer(renderer);
}

void FlushAllCullers()
{
    // Depends on the depth alone, so unlike Culler::Flush it reports even when the lists are
    // empty.
    if (gRenderingDepth != 0)
        ErrorString(kFlushWhileRendering);
    for (Culler* culler : AllCullers())
        culler->Flush();
    if (Zentro::Scene* scene = GetScene())
    {
        scene->NotifyBecameInvisible();
        scene->ClearVisibility();
    }
}
