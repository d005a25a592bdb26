#include "Runtime/Camera/Scene.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CulledAnimation.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/VectorKernelSupport.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The culling planes laid out for the per-node box test: four planes to a group, each of their
// normals' components, absolute components and distances in a lane of its own, so one box meets
// four planes in a few four-lane operations and the absolute values are taken once per cull, not
// once per box and plane. Each lane sums in IntersectAABBPlanes's order, so a box passes exactly
// when that test passes it (a NaN compares false in both). Lanes past the last plane hold a zero
// plane, which every box passes.
class CullingPlaneGroups
{
public:
    static constexpr int32_t kMaxGroups = 3;

    CullingPlaneGroups(const Plane* planes, int32_t planeCount)
    {
        m_GroupCount = (planeCount + 3) / 4;
        float lanes[kMaxGroups][7][4] = {};
        for (int32_t p = 0; p < planeCount; ++p)
        {
            float(&group)[7][4] = lanes[p / 4];
            const Plane& plane = planes[p];
            const int32_t lane = p % 4;
            group[0][lane] = plane.normal.x;
            group[1][lane] = plane.normal.y;
            group[2][lane] = plane.normal.z;
            group[3][lane] = plane.d;
            group[4][lane] = Abs(plane.normal.x);
            group[5][lane] = Abs(plane.normal.y);
            group[6][lane] = Abs(plane.normal.z);
        }
        for (int32_t g = 0; g < m_GroupCount; ++g)
        {
            Group& group = m_Groups[g];
            group.nx = simd::Load4(lanes[g][0]);
            group.ny = simd::Load4(lanes[g][1]);
            group.nz = simd::Load4(lanes[g][2]);
            group.d = simd::Load4(lanes[g][3]);
            group.ax = simd::Load4(lanes[g][4]);
            group.ay = simd::Load4(lanes[g][5]);
            group.az = simd::Load4(lanes[g][6]);
        }
    }

    // False as soon as one group finds the box wholly outside one of its planes: the first group
    // holds the four side planes of a camera's frustum, which reject most boxes on their own.
    bool Intersects(const AABB& box) const
    {
        const simd::float4 cx = simd::Splat(box.m_Center.x);
        const simd::float4 cy = simd::Splat(box.m_Center.y);
        const simd::float4 cz = simd::Splat(box.m_Center.z);
        const simd::float4 ex = simd::Splat(box.m_Extent.x);
        const simd::float4 ey = simd::Splat(box.m_Extent.y);
        const simd::float4 ez = simd::Splat(box.m_Extent.z);
        for (int32_t g = 0; g < m_GroupCount; ++g)
        {
            const Group& group = m_Groups[g];
            using simd::Add, simd::Mul;
            const simd::float4 distance =
                Add(Add(Add(Mul(group.nx, cx), Mul(group.ny, cy)), Mul(group.nz, cz)), group.d);
            const simd::float4 reach = Add(Add(Mul(group.ax, ex), Mul(group.ay, ey)), Mul(group.az, ez));
            if (simd::AnyBelowZero(Add(distance, reach)))
                return false;
        }
        return true;
    }

private:
    struct Group
    {
        simd::float4 nx, ny, nz, d, ax, ay, az;
    };
    Group m_Groups[kMaxGroups];
    int32_t m_GroupCount = 0;
};
static_assert(sizeof(SceneCullingParameters::cullingPlanes) / sizeof(Plane) <= 4 * CullingPlaneGroups::kMaxGroups,
              "every culling plane has a lane in CullingPlaneGroups");
}

namespace Zentro
{
Scene::Scene(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

Scene::~Scene()
{
    m_CulledAnimations.Clear();
    ClearIntermediateRenderers();
    ReleaseOcclusion();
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
    // The occlusion data is handed to the kit on reading and written back from the kit's copy
    // (empty without data; the stand-in kit of this machine rejects every block).
    std::vector<uint8_t> pvsData;
    if constexpr (!TransferFunction::IsReading())
        if (m_OcclusionData != nullptr)
        {
            const Occlusion::Kit& kit = Occlusion::GetKit();
            const uint8_t* bytes = kit.GetDataBytes(*m_OcclusionData);
            pvsData.assign(bytes, bytes + kit.GetDataSize(*m_OcclusionData));
        }
    transfer.Transfer(pvsData, "m_PVSData");
    if constexpr (TransferFunction::IsReading())
        SetOcclusionBytes(pvsData.data(), pvsData.size());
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

void Scene::ReleaseOcclusion()
{
    Occlusion::Kit& kit = Occlusion::GetKit();
    if (m_OcclusionQuery != nullptr)
        kit.DeleteQuery(m_OcclusionQuery);
    m_OcclusionQuery = nullptr;
    m_GateStates.clear();
    if (m_OcclusionData != nullptr)
        kit.ReleaseData(m_OcclusionData);
    m_OcclusionData = nullptr;
}

void Scene::SetOcclusionBytes(const uint8_t* bytes, size_t size)
{
    ReleaseOcclusion();
    if (size != 0)
        m_OcclusionData = Occlusion::GetKit().BuildData(bytes, size);
    m_OcclusionDirty = true;
}

int32_t Scene::GetOcclusionObjectCount() const
{
    return m_OcclusionData != nullptr ? Occlusion::GetKit().GetObjectCount(*m_OcclusionData) : 0;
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
        // The node stays where it is until the walk is over; the renderer may be freed before.
        m_PendingRemovals.push_back(handle);
        m_Nodes[h].removalPending = 1;
        m_Nodes[h].baseRenderer = nullptr;
        return renderer;
    }
    if (handle < GetOcclusionObjectCount())
    {
        // An occlusion slot keeps its place and its occlusion index; it only becomes empty.
        m_Visibility[h] = 0;
        m_Nodes[h].baseRenderer = nullptr;
        m_Nodes[h].boundsDirty = 0;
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
    // A renderer of a LOD group passes only while one of its levels is selected for this camera.
    if (node.lodMask != 0 && parameters.lodMasks != nullptr)
    {
        if (node.lodGroupIndex < 0 || node.lodGroupIndex >= parameters.lodMaskCount ||
            (node.lodMask & parameters.lodMasks[node.lodGroupIndex]) == 0)
            return false;
    }
    return !IsLayerDistanceCulled(node.layer, bounds, parameters);
}

bool Scene::PassesBoundsTest(const AABB& bounds, const SceneCullingParameters& parameters,
                             const void* workMemory) const
{
    if (workMemory == nullptr)
        return IntersectAABBPlanes(bounds, parameters.cullingPlanes, std::clamp(parameters.cullingPlaneCount, 0, 10));
    const Vector3f minimum = bounds.GetCenter() - bounds.GetExtent();
    const Vector3f maximum = bounds.GetCenter() + bounds.GetExtent();
    const float low[3] = {minimum.x, minimum.y, minimum.z};
    const float high[3] = {maximum.x, maximum.y, maximum.z};
    return Occlusion::GetKit().IsBoxVisible(workMemory, low, high);
}

void Scene::CullNodes(const SceneCullingParameters& parameters, SceneVisibleNodeCallback callback, void* culler,
                      const void*& workMemory)
{
    RefreshDirtyBounds();
    const int32_t planeCount = std::clamp(parameters.cullingPlaneCount, 0, 10);
    const CullingPlaneGroups planes(parameters.cullingPlanes, planeCount);
    const int32_t count = GetNodeCount();
    if (m_OcclusionQuery == nullptr || !parameters.useOcclusion)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const size_t n = static_cast<size_t>(i);
            if (!planes.Intersects(m_Bounds[n]) || !PassesNodeFilter(m_Nodes[n], m_Bounds[n], parameters))
                continue;
            if (callback(culler, m_Nodes[n], m_Bounds[n]))
                m_Visibility[n] |= kVisibleThisFrame;
        }
        return;
    }

    Occlusion::Kit& kit = Occlusion::GetKit();
    const int32_t objects = std::min(GetOcclusionObjectCount(), count);
    m_OcclusionIndices.resize(static_cast<size_t>(std::max(objects, 1)));
    Occlusion::IndexList visible;
    visible.indices = m_OcclusionIndices.data();
    visible.capacity = objects;
    Occlusion::KitCamera camera;
    for (int32_t p = 6; p < planeCount && camera.extraPlaneCount < Occlusion::KitCamera::kMaxExtraPlanes; ++p)
    {
        float* plane = camera.extraPlanes[camera.extraPlaneCount++];
        plane[0] = parameters.cullingPlanes[p].normal.x;
        plane[1] = parameters.cullingPlanes[p].normal.y;
        plane[2] = parameters.cullingPlanes[p].normal.z;
        plane[3] = parameters.cullingPlanes[p].d;
    }
    std::copy(parameters.worldToClip.m_Data, parameters.worldToClip.m_Data + 16, camera.worldToClip);
    camera.position[0] = parameters.occlusionPosition.x;
    camera.position[1] = parameters.occlusionPosition.y;
    camera.position[2] = parameters.occlusionPosition.z;
    camera.mode = 0;
    // 16-byte aligned scratch of the query, kept for the box tests of the rest of this cull.
    void* memory = ::operator new(Occlusion::kWorkMemorySize, std::align_val_t(16));
    workMemory = memory;
    kit.AttachWorkMemory(*m_OcclusionQuery, memory, Occlusion::kWorkMemorySize);
    kit.QueryVisibility(*m_OcclusionQuery, m_QueryMode, visible, camera);
    kit.DetachWorkMemory(*m_OcclusionQuery);

    m_CullIndices.clear();
    const bool final = kit.IsResultFinal(*m_OcclusionQuery);
    // A kit's list is bounded by its capacity and by the occlusion slots it may name.
    const int32_t listed = std::clamp(visible.count, 0, objects);
    for (int32_t k = 0; k < listed; ++k)
    {
        const int32_t index = visible.indices[k];
        if (index < 0 || index >= objects)
            continue;
        if (final || planes.Intersects(m_Bounds[static_cast<size_t>(index)]))
            m_CullIndices.push_back(index);
    }
    for (int32_t i = objects; i < count; ++i)
        if (PassesBoundsTest(m_Bounds[static_cast<size_t>(i)], parameters, workMemory))
            m_CullIndices.push_back(i);
    for (const int32_t index : m_CullIndices)
    {
        const size_t n = static_cast<size_t>(index);
        if (!PassesNodeFilter(m_Nodes[n], m_Bounds[n], parameters))
            continue;
        if (callback(culler, m_Nodes[n], m_Bounds[n]))
            m_Visibility[n] |= kVisibleThisFrame;
    }
}

void Scene::CullScene(const SceneCullingParameters& parameters, SceneVisibleNodeCallback callback, void* culler,
                      const std::vector<BaseRenderer*>* cameraIntermediateRenderers)
{
    const void* workMemory = nullptr;
    CullNodes(parameters, callback, culler, workMemory);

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
            if (PassesBoundsTest(bounds, parameters, workMemory) && PassesNodeFilter(node, bounds, parameters))
                callback(culler, node, bounds);
        }
    };
    cullIntermediate(m_IntermediateRenderers);
    if (cameraIntermediateRenderers != nullptr)
        cullIntermediate(*cameraIntermediateRenderers);
    if (workMemory != nullptr)
        ::operator delete(const_cast<void*>(workMemory), std::align_val_t(16));

    CullAnimations(parameters);

    // Only a byte of exactly kVisibleThisFrame (seen first in this frame, nothing sent yet) is a
    // node to notify; the search runs again past each one, as its call may change later bytes.
    SetLocked(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        const uint8_t* bytes = m_Visibility.data();
        const void* found = std::memchr(bytes + i, kVisibleThisFrame, m_Visibility.size() - i);
        if (found == nullptr)
            break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
        m_Visibility[i] |= kBecameVisibleSent;
        if (m_Nodes[i].baseRenderer != nullptr)
            m_Nodes[i].baseRenderer->RendererBecameVisible();
    }
    SetLocked(false);
}

void Scene::SwapNodes(size_t a, size_t b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    if (m_Nodes[a].baseRenderer != nullptr)
        m_Nodes[a].baseRenderer->SetSceneHandle(static_cast<SceneHandle>(a));
    if (m_Nodes[b].baseRenderer != nullptr)
        m_Nodes[b].baseRenderer->SetSceneHandle(static_cast<SceneHandle>(b));
}

void Scene::RebuildOcclusion()
{
    RefreshDirtyBounds();
    Occlusion::Kit& kit = Occlusion::GetKit();
    if (m_OcclusionQuery != nullptr)
        kit.DeleteQuery(m_OcclusionQuery);
    m_OcclusionQuery = nullptr;
    m_GateStates.clear();
    for (SceneNode& node : m_Nodes)
        node.occlusionIndex = -1;
    // With the data detached, empty slots are removed like any other node.
    Occlusion::Data* data = m_OcclusionData;
    m_OcclusionData = nullptr;
    for (size_t i = 0; i < m_Nodes.size();)
    {
        if (m_Nodes[i].baseRenderer == nullptr)
            RemoveRenderer(static_cast<SceneHandle>(i));
        else
            ++i;
    }
    m_OcclusionData = data;
    if (data == nullptr)
        return;

    // Each occlusion object claims the node of its renderer, or a fresh empty node when the
    // renderer is missing, not registered or already claimed by an earlier object (a renderer named
    // twice would otherwise leave fewer nodes than objects for the sort below).
    const int32_t objects = kit.GetObjectCount(*data);
    for (int32_t i = 0; i < objects; ++i)
    {
        const int32_t user = kit.GetObjectUserID(*data, i);
        SceneHandle handle = kInvalidSceneHandle;
        if (user >= 0 && static_cast<size_t>(user) < m_PVSObjectsArray.size())
        {
            // Anything that is not a renderer component counts as missing.
            Object* object = m_PVSObjectsArray[static_cast<size_t>(user)].Resolve();
            if (object != nullptr && Object::InheritsFromClass(object, ClassID::kRenderer))
                if (const BaseRenderer* renderer = dynamic_cast<const BaseRenderer*>(object))
                    handle = renderer->GetSceneHandle();
        }
        if (!IsValidHandle(handle) || m_Nodes[static_cast<size_t>(handle)].occlusionIndex != -1)
        {
            handle = GetNodeCount();
            m_Nodes.emplace_back();
            m_Bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
            m_Visibility.push_back(0);
        }
        m_Nodes[static_cast<size_t>(handle)].occlusionIndex = i;
    }
    // Cycle sort: node i ends at position i for every occlusion object i; the others follow.
    for (size_t p = 0; p < m_Nodes.size(); ++p)
        while (m_Nodes[p].occlusionIndex != -1 && static_cast<size_t>(m_Nodes[p].occlusionIndex) != p)
            SwapNodes(p, static_cast<size_t>(m_Nodes[p].occlusionIndex));

    m_OcclusionQuery = kit.CreateQuery(*data);
    const int32_t gates = kit.GetGateCount(*data);
    if (m_OcclusionQuery != nullptr && gates > 0 && !m_PVSPortalsArray.empty())
    {
        m_GateStates.assign(Occlusion::GateStateSize(gates) / 4, 0u);
        kit.SetGateStates(*m_OcclusionQuery, m_GateStates.data());
        // A gate's bit follows its portal component; no portal class exists in this engine, so
        // no entry resolves and every gate stays closed.
    }
}

void Scene::PrepareForCamera()
{
    if (!m_OcclusionDirty)
        return;
    m_OcclusionDirty = false;
    // The rebuild moves nodes: removals still waiting go first, while their handles hold.
    if (!IsLocked())
        ApplyPendingRemovals();
    RebuildOcclusion();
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
    // Locked as the became-visible walk is: a callback that removes renderers leaves every node in
    // its place (a removed one is skipped) until the walk is over.
    SetLocked(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Eight bytes at a time while none of them is a node to notify (exactly
        // kVisiblePreviousFrame): each ages as below, to kVisiblePreviousFrame when it was visible
        // this frame, else to 0.
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        while (i + 8 <= m_Visibility.size())
        {
            uint64_t word;
            std::memcpy(&word, m_Visibility.data() + i, sizeof word);
            const uint64_t differences = word ^ (kOnes * kVisiblePreviousFrame);
            if (((differences - kOnes) & ~differences & (kOnes << 7)) != 0)
                break;
            word = (word & (kOnes * kVisibleThisFrame)) * kVisiblePreviousFrame;
            std::memcpy(m_Visibility.data() + i, &word, sizeof word);
            i += 8;
        }
        if (i >= m_Nodes.size())
            break;
        // Most nodes were visible in neither frame: nothing to send, and their byte stays 0.
        if (m_Visibility[i] == 0)
            continue;
        if (m_Visibility[i] == kVisiblePreviousFrame && m_Nodes[i].baseRenderer != nullptr)
            m_Nodes[i].baseRenderer->RendererBecameInvisible();
        m_Visibility[i] = (m_Visibility[i] & kVisibleThisFrame) ? kVisiblePreviousFrame : 0;
    }
    SetLocked(false);
    if (!IsLocked())
        ApplyPendingRemovals();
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
