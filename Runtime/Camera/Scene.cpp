#include "Runtime/Camera/Scene.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CulledAnimation.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Zentro
{
Scene::Scene(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

Scene::~Scene()
{
    m_CulledAnimations.Clear();
    ClearIntermediateRenderers();
    bool hadRenderers = false;
    while (!m_Nodes.empty())
    {
        BaseRenderer* renderer = m_Nodes.front().baseRenderer;
        // Removal of handle 0 moves the last node into it; a locked scene cannot be kept here.
        m_LockCount = 0;
        RemoveRenderer(0);
        if (renderer != nullptr)
        {
            renderer->SetSceneHandle(kInvalidSceneHandle);
            hadRenderers = true;
        }
    }
    if (hadRenderers)
        ErrorString("Scene is being destroyed while there are hidden renderers that are using it. This is likely an "
                    "editor script creating objects with hideFlags and leaving them enabled.");
}

template <class TransferFunction>
void Scene::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(LevelGameManager, transfer);
    // The occlusion data is handed to the kit on reading; the kit of this build refuses every
    // block, so nothing of it is kept and the field is written empty.
    std::vector<uint8_t> pvsData;
    transfer.Transfer(pvsData, "m_PVSData");
    transfer.Align();
    transfer.Transfer(m_QueryMode, "m_QueryMode");
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}
ZENTRO_IMPLEMENT_TRANSFER(Scene)

void Scene::RegisterClassInfo()
{
    if (Object::FindClassInfo(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, LevelGameManager::kClassID, "Scene", static_cast<int32_t>(sizeof(Scene)),
                         &Object::ProduceInstance<Scene>, false);
}

void Scene::OnLoadedOrCreated(int32_t mode)
{
    LevelGameManager::OnLoadedOrCreated(mode);
    m_OcclusionDirty = true;
}

SceneHandle Scene::AddRenderer(BaseRenderer& renderer)
{
    if (m_LockCount > 0)
        return kInvalidSceneHandle;
    SceneNode node;
    node.baseRenderer = &renderer;
    node.layer = renderer.GetLayer();
    const SceneHandle handle = GetNodeCount();
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer.GetWorldAABB());
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* Scene::RemoveRenderer(SceneHandle handle)
{
    if (!IsValidHandle(handle))
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    const size_t h = static_cast<size_t>(handle);
    BaseRenderer* renderer = m_Nodes[h].baseRenderer;
    if (m_LockCount > 0)
    {
        m_PendingRemovals.push_back(handle);
        m_Nodes[h].removalPending = 1;
        return renderer;
    }
    const size_t last = m_Nodes.size() - 1;
    if (h != last && m_Nodes[last].baseRenderer != nullptr)
    {
        m_Nodes[h] = m_Nodes[last];
        m_Bounds[h] = m_Bounds[last];
        m_Visibility[h] = m_Visibility[last];
        if (m_Nodes[h].boundsDirty)
            m_DirtyBounds.push_back(handle);
        m_Nodes[h].baseRenderer->SetSceneHandle(handle);
    }
    else if (h != last)
    {
        // The last node is an empty slot: it moves into the hole like any other node.
        m_Nodes[h] = m_Nodes[last];
        m_Bounds[h] = m_Bounds[last];
        m_Visibility[h] = m_Visibility[last];
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

void Scene::SetNodeBounds(SceneHandle handle, const AABB& bounds)
{
    if (!IsValidHandle(handle))
        return;
    m_Bounds[static_cast<size_t>(handle)] = bounds;
    m_Nodes[static_cast<size_t>(handle)].boundsDirty = 0;
}

void Scene::MarkBoundsDirty(SceneHandle handle)
{
    if (!IsValidHandle(handle))
        return;
    SceneNode& node = m_Nodes[static_cast<size_t>(handle)];
    if (node.boundsDirty)
        return;
    node.boundsDirty = 1;
    m_DirtyBounds.push_back(handle);
}

void Scene::RefreshDirtyBounds()
{
    for (SceneHandle handle : m_DirtyBounds)
    {
        if (!IsValidHandle(handle))
            continue;
        SceneNode& node = m_Nodes[static_cast<size_t>(handle)];
        if (!node.boundsDirty || node.baseRenderer == nullptr)
            continue;
        m_Bounds[static_cast<size_t>(handle)] = node.baseRenderer->GetWorldAABB();
        node.boundsDirty = 0;
    }
    m_DirtyBounds.clear();
}

bool Scene::PassesNodeFilter(const SceneNode& node, const AABB& bounds,
                             const SceneCullingParameters& parameters) const
{
    if (node.layer < 0 || node.layer >= 32 || (parameters.cullingMask & (1u << node.layer)) == 0)
        return false;
    if (node.baseRenderer == nullptr || node.removalPending)
        return false;
    // Every LOD level is selected until LOD groups exist: a non-zero mask passes.
    return !IsLayerDistanceCulled(node.layer, bounds, parameters);
}

void Scene::CullScene(const SceneCullingParameters& parameters, SceneVisibleNodeCallback callback, void* culler,
                      const std::vector<BaseRenderer*>* cameraIntermediateRenderers)
{
    RefreshDirtyBounds();
    const int32_t planeCount = std::clamp(parameters.cullingPlaneCount, 0, 10);
    const size_t count = m_Nodes.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (!IntersectAABBPlanes(m_Bounds[i], parameters.cullingPlanes, planeCount))
            continue;
        if (!PassesNodeFilter(m_Nodes[i], m_Bounds[i], parameters))
            continue;
        if (callback(culler, m_Nodes[i], m_Bounds[i]))
            m_Visibility[i] |= kVisibleThisFrame;
    }

    // One-frame renderers: their own node and box; they have no visibility byte.
    auto cullIntermediate = [&](const std::vector<BaseRenderer*>& renderers) {
        for (BaseRenderer* renderer : renderers)
        {
            if (renderer == nullptr)
                continue;
            const AABB bounds = renderer->GetWorldAABB();
            SceneNode node;
            node.baseRenderer = renderer;
            node.layer = renderer->GetLayer();
            if (IntersectAABBPlanes(bounds, parameters.cullingPlanes, planeCount) &&
                PassesNodeFilter(node, bounds, parameters))
                callback(culler, node, bounds);
        }
    };
    cullIntermediate(m_IntermediateRenderers);
    if (cameraIntermediateRenderers != nullptr)
        cullIntermediate(*cameraIntermediateRenderers);

    CullAnimations(parameters);

    SetLocked(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] != kVisibleThisFrame)
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        if (m_Nodes[i].baseRenderer != nullptr)
            m_Nodes[i].baseRenderer->RendererBecameVisible();
    }
    SetLocked(false);
}

void Scene::PrepareForCamera()
{
    if (!m_OcclusionDirty)
        return;
    m_OcclusionDirty = false;
    RefreshDirtyBounds();
    for (SceneNode& node : m_Nodes)
        node.occlusionIndex = -1;
    // Without occlusion data, empty slots left by an earlier occlusion layout are dropped.
    for (size_t i = 0; i < m_Nodes.size();)
    {
        if (m_Nodes[i].baseRenderer == nullptr && m_LockCount == 0)
            RemoveRenderer(static_cast<SceneHandle>(i));
        else
            ++i;
    }
}

void Scene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    std::vector<SceneHandle> pending;
    pending.swap(m_PendingRemovals);
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    // From the highest handle down, so that a move from the end never touches a waiting handle.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    {
        if (!IsValidHandle(*it))
            continue;
        m_Nodes[static_cast<size_t>(*it)].removalPending = 0;
        RemoveRenderer(*it);
    }
}

void Scene::NotifyBecameInvisible()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Visibility[i] == kVisiblePreviousFrame && m_Nodes[i].baseRenderer != nullptr)
            m_Nodes[i].baseRenderer->RendererBecameInvisible();
        // The callback may have removed nodes.
        if (i < m_Visibility.size())
            m_Visibility[i] = (m_Visibility[i] & kVisibleThisFrame) ? kVisiblePreviousFrame : 0;
    }
}

void Scene::AddCulledAnimation(BoxCulledAnimation& animation)
{
    animation.m_VisibleThisFrame = false;
    m_CulledAnimations.PushBack(animation.m_SceneCullingNode);
}

void Scene::CullAnimations(const SceneCullingParameters& parameters)
{
    const int32_t planeCount = std::clamp(parameters.cullingPlaneCount, 0, 10);
    // SetVisible may update the animation at once, and its event handlers may unlink any node:
    // the walk takes each node off a private list and puts it back before the call.
    IntrusiveList pending;
    pending.SpliceAll(m_CulledAnimations);
    while (!pending.IsEmpty())
    {
        IntrusiveListNode* node = pending.Front();
        m_CulledAnimations.PushBack(*node);
        BoxCulledAnimation* animation = static_cast<ListNode<BoxCulledAnimation>*>(node)->GetData();
        if (animation->m_VisibleThisFrame)
            continue;
        const int32_t layer = animation->GetCullingLayer();
        if (layer < 0 || layer >= 32 || (parameters.cullingMask & (1u << layer)) == 0)
            continue;
        const AABB bounds = animation->GetCullingBounds();
        if (!IntersectAABBPlanes(bounds, parameters.cullingPlanes, planeCount) ||
            IsLayerDistanceCulled(layer, bounds, parameters))
            continue;
        animation->m_VisibleThisFrame = true;
        animation->SetVisible(true);
    }
    pending.Clear();
}

void Scene::NotifyCulledAnimationsEndOfFrame()
{
    IntrusiveList pending;
    pending.SpliceAll(m_CulledAnimations);
    while (!pending.IsEmpty())
    {
        IntrusiveListNode* node = pending.Front();
        m_CulledAnimations.PushBack(*node);
        BoxCulledAnimation* animation = static_cast<ListNode<BoxCulledAnimation>*>(node)->GetData();
        const bool seen = animation->m_VisibleThisFrame;
        animation->m_VisibleThisFrame = false;
        if (!seen)
            animation->SetVisible(false);
    }
    pending.Clear();
}

void Scene::ClearVisibility()
{
    std::fill(m_Visibility.begin(), m_Visibility.end(), 0);
}

void Scene::ClearIntermediateRenderers()
{
    for (BaseRenderer* renderer : m_IntermediateRenderers)
        delete renderer;
    m_IntermediateRenderers.clear();
}
}

Zentro::Scene* GetScene()
{
    return dynamic_cast<Zentro::Scene*>(GetManagerSlot(kSceneSlot));
}

bool IsLayerDistanceCulled(int32_t layer, const AABB& bounds, const SceneCullingParameters& parameters)
{
    if (parameters.layerCull != 1 || layer < 0 || layer >= 32)
        return false;
    Plane farPlane = parameters.cullingPlanes[5];
    farPlane.d = parameters.layerFarCullDistances[layer];
    return !IntersectAABBPlanes(bounds, &farPlane, 1);
}
