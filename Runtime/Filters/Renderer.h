#pragma once
// The component base of everything that draws a game object. It owns the serialized drawing
// settings (materials, shadow flags, lightmap placement, light probes, static-batch subsets), keeps
// itself registered in the level's scene registry while it should be drawn, caches its world matrix
// and bounds for culling, and tells scripts when it becomes visible or invisible to the cameras.
// Registration changes go through a pending-update list that UpdateAllRenderers works off once a
// frame, so a renderer enabled several times in one frame is registered once. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CulledAnimation.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Transform;
class LODGroupLink;

class Renderer : public Zentro::Component, public BaseRenderer
{
public:
    static constexpr int32_t kClassID = ClassID::kRenderer;

    Renderer(uint8_t rendererType, MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()
    void SupportedMessagesDidChange(int32_t mask) override;
    void Deactivate(int32_t mode) override;

    // --- Renderer virtual operations, in slot order ---
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int32_t GetLayer() const override;
    void UpdateTransformInfo() override;
    virtual void UpdateLocalAABB() {}
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials.size()); }
    PPtr<Zentro::Material> GetMaterial(int32_t index) const override;
    int32_t GetSubsetIndex(int32_t index) const override;
    virtual void UpdateRenderer();

    void SetSceneHandle(int32_t handle) override { m_SceneHandle = handle; }
    int32_t GetSceneHandle() const override { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }
    bool ShouldBeInScene() const;

    void SetMaterialCount(int32_t count);
    void SetMaterial(PPtr<Zentro::Material> material, int32_t index);
    // The renderer's own copy of the material at the index, stored there (the array grows to hold it).
    Zentro::Material* GetInstantiatedMaterial(int32_t index);
    // The same with the slot's material already resolved by the caller (current: what slot index
    // holds, null for an empty or dead slot).
    Zentro::Material* GetInstantiatedMaterial(int32_t index, Zentro::Material* current);
    const std::vector<PPtr<Zentro::Material>>& GetMaterials() const { return m_Materials; }
    // Slot 0's live object when it is of the material class itself, else null, as
    // InstanceIDToObject finds it. The address found is remembered and taken again without a slot
    // read or a registry look-up while slot 0 is not set and no object is destroyed.
    Zentro::Material* FindFirstMaterial()
    {
        if (m_FirstMaterial.erasures == Object::GetErasureCount())
            return m_FirstMaterial.material;
        return FindAndRememberFirstMaterial();
    }
    const std::vector<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetSubsetIndices(const std::vector<uint32_t>& indices);
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    void SetReceiveShadows(bool value) { m_ReceiveShadows = value; }
    bool GetUseLightProbes() const { return m_UseLightProbes; }
    // The light-probe cell found for this renderer last time (-1 before the first lookup).
    int32_t GetLightProbeCache() const { return m_LightProbeCache; }
    void SetLightProbeCache(int32_t cell) { m_LightProbeCache = cell; }

    Vector3f GetLightProbePosition(const AABB* visibleNodeBounds);
    Transform& GetRenderTransform();
    bool IsVisibleInScene() const { return IsInScene() && m_IsVisibleInScene; }
    // The animation that culls by this renderer (null when none); set and cleared by it.
    RendererCullingAnimation* GetCullingAnimation() const { return m_CullingAnimation; }
    void SetCullingAnimation(RendererCullingAnimation* animation) { m_CullingAnimation = animation; }

    // The level-of-detail group that linked this renderer, or null.
    void SetLODGroup(LODGroupLink* group) { m_LODGroup = group; }
    LODGroupLink* GetLODGroup() const { return m_LODGroup; }

    void TransformChanged();
    void BoundsChanged();
    void SetPendingUpdate(bool pending);
    bool IsPendingUpdate() const { return m_PendingNode.IsLinked(); }

    // Registers the renderers that became drawable; once a frame, before rendering.
    static void UpdateAllRenderers();

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~Renderer() override;
    void RemoveFromScene();
    void RefreshSceneNode();
    Zentro::Material* FindAndRememberFirstMaterial();
    // Called on every change to slot 0.
    void ForgetFirstMaterial() { m_FirstMaterial = {}; }

    int32_t m_SceneHandle = -1;
    ListNode<Renderer> m_PendingNode;
    std::vector<PPtr<Zentro::Material>> m_Materials;
    // What FindFirstMaterial found, with the erase count read before it looked (0: nothing).
    struct RememberedMaterial
    {
        Zentro::Material* material = nullptr;
        uint64_t erasures = 0;
    };
    RememberedMaterial m_FirstMaterial;
    std::vector<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    bool m_Enabled = true;
    bool m_Visible = true;
    bool m_UseLightProbes = false;
    PPtr<Transform> m_LightProbeAnchor;
    int32_t m_LightProbeCache = -1;
    LODGroupLink* m_LODGroup = nullptr;
    RendererCullingAnimation* m_CullingAnimation = nullptr;

private:
    void SyncSubsetIndices();
};

// The bounds of the game object's renderer in the object's own space, or of its mesh filter's mesh;
// a zero box and false when it has neither.
bool GetGameObjectBounds(Zentro::GameObject& gameObject, AABB& bounds);

// The hidden transform that places statically batched renderers without a root; created when the
// graphics start and destroyed at shut-down.
void CreateSharedRendererTransform();
void DestroySharedRendererTransform();
