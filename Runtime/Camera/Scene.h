#pragma once
// The level's registry of renderers that may be drawn (level manager slot 18): a node record, a
// world box and a visibility byte per registered renderer, in three parallel arrays indexed by the
// renderer's scene handle. It answers a camera's cull and drives the became-visible and
// became-invisible notifications. While locked (a cull walks the arrays) additions are refused and
// removals wait until ApplyPendingRemovals. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class BaseRenderer;
namespace Occlusion
{
struct Data;
struct Query;
}
class BoxCulledAnimation;

using SceneHandle = int32_t;
constexpr SceneHandle kInvalidSceneHandle = -1;

struct SceneNode
{
    BaseRenderer* baseRenderer = nullptr;
    int32_t layer = 0;
    int32_t occlusionIndex = -1;
    int32_t lodGroupIndex = 0;
    uint32_t lodMask = 0;
    uint8_t needsWillRender = 0;
    uint8_t boundsDirty = 0;
    uint8_t removalPending = 0;
};

// Bits of a node's visibility byte.
enum SceneVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1,
    kVisiblePreviousFrame = 2,
    kBecameVisibleSent = 4,
};

// What the scene reads of a camera's culling parameters: up to ten inward-facing planes (the first
// six the frustum, the sixth the far plane), the layer mask, the per-layer far distances and what
// an occlusion query needs.
struct SceneCullingParameters
{
    Plane cullingPlanes[10];
    int32_t cullingPlaneCount = 6;
    uint32_t cullingMask = 0xFFFFFFFFu;
    // 1: a layer's far distance replaces the far plane's distance term for its renderers.
    int32_t layerCull = 0;
    float layerFarCullDistances[32] = {};
    // Use the scene's occlusion data when it has some (cameras do).
    bool useOcclusion = true;
    Matrix4x4f worldToClip;
    Vector3f occlusionPosition;
    // The LOD selection of this cull, one byte per group index (from the LOD group registry);
    // null: no group is restricted.
    const uint8_t* lodMasks = nullptr;
    int32_t lodMaskCount = 0;
};

// Keeps a node (true) or drops it (false) after it passed the scene's own tests.
using SceneVisibleNodeCallback = bool (*)(void* culler, const SceneNode& node, const AABB& bounds);

namespace Zentro
{
class Scene : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kScene;

    Scene(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    // The new handle, or -1 while the scene is locked.
    SceneHandle AddRenderer(BaseRenderer& renderer);
    // The renderer that held the handle; null with "Invalid SceneHandle" for one out of range.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void SetNodeBounds(SceneHandle handle, const AABB& bounds);
    void MarkBoundsDirty(SceneHandle handle);
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[static_cast<size_t>(handle)]; }
    const AABB& GetBounds(SceneHandle handle) const { return m_Bounds[static_cast<size_t>(handle)]; }
    uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[static_cast<size_t>(handle)]; }
    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    bool IsValidHandle(SceneHandle handle) const { return handle >= 0 && handle < GetNodeCount(); }

    void SetLocked(bool locked) { m_LockCount += locked ? 1 : -1; }
    bool IsLocked() const { return m_LockCount > 0; }

    // Runs the frustum, layer-mask and layer-distance tests over the registered renderers and the
    // intermediate ones; survivors the callback keeps are marked visible this frame. Then, locked,
    // the became-visible notifications of the nodes that passed for the first time.
    void CullScene(const SceneCullingParameters& parameters, SceneVisibleNodeCallback callback, void* culler,
                   const std::vector<BaseRenderer*>* cameraIntermediateRenderers);
    void PrepareForCamera();
    void ApplyPendingRemovals();
    // Start of a frame: became-invisible for the nodes seen in the previous frame but not since,
    // then the visibility bytes age by one frame.
    void NotifyBecameInvisible();
    void ClearVisibility();
    void ClearIntermediateRenderers();

    // The occlusion data the kit built from the level's bytes, or null (frustum culling alone).
    const Occlusion::Data* GetOcclusionData() const { return m_OcclusionData; }
    int32_t GetOcclusionObjectCount() const;
    bool HasOcclusionQuery() const { return m_OcclusionQuery != nullptr; }
    // Hands bytes to the occlusion kit as the level's data (as reading m_PVSData does); the
    // occlusion state is rebuilt before the next camera.
    void SetOcclusionBytes(const uint8_t* bytes, size_t size);
    std::vector<PPtr<Object>>& GetPVSObjects() { return m_PVSObjectsArray; }
    std::vector<PPtr<Object>>& GetPVSPortals() { return m_PVSPortalsArray; }
    const std::vector<uint32_t>& GetGateStates() const { return m_GateStates; }
    // Box-culled animations: registering clears the seen flag and appends the node (moving it when
    // already listed). Each cull tests the unseen ones by their world box; at the end of the frame
    // the unseen ones hear SetVisible(false) and every mark is cleared.
    void AddCulledAnimation(BoxCulledAnimation& animation);
    void CullAnimations(const SceneCullingParameters& parameters);
    void NotifyCulledAnimationsEndOfFrame();

    static void RegisterClassInfo();

protected:
    ~Scene() override;

private:
    void RefreshDirtyBounds();
    bool PassesNodeFilter(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters) const;
    // The frustum test, or the kit's box test while a query's work memory is out.
    bool PassesBoundsTest(const AABB& bounds, const SceneCullingParameters& parameters, const void* workMemory) const;
    void CullNodes(const SceneCullingParameters& parameters, SceneVisibleNodeCallback callback, void* culler,
                   const void*& workMemory);
    void ReleaseOcclusion();
    void RebuildOcclusion();
    void SwapNodes(size_t a, size_t b);

    std::vector<BaseRenderer*> m_IntermediateRenderers;
    IntrusiveList m_CulledAnimations;
    std::vector<SceneHandle> m_PendingRemovals;
    std::vector<PPtr<Object>> m_PVSObjectsArray;
    std::vector<PPtr<Object>> m_PVSPortalsArray;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
    std::vector<uint8_t> m_Visibility;
    std::vector<SceneHandle> m_DirtyBounds;
    Occlusion::Query* m_OcclusionQuery = nullptr;
    std::vector<uint32_t> m_GateStates;
    Occlusion::Data* m_OcclusionData = nullptr;
    // Index buffers of the cull, kept between culls.
    std::vector<int32_t> m_CullIndices;
    std::vector<int32_t> m_OcclusionIndices;
    uint32_t m_QueryMode = 1;
    int32_t m_LockCount = 0;
    bool m_OcclusionDirty = false;
};
}

// The scene of the loaded level (slot 18), or null.
Zentro::Scene* GetScene();
// True when the layer distance of the culling parameters culls the box.
bool IsLayerDistanceCulled(int32_t layer, const AABB& bounds, const SceneCullingParameters& parameters);
