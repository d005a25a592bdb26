#pragma once
// Draws a mesh deformed by a hierarchy of bone transforms. Each renderer owns one device vertex
// buffer; once per frame the player loop's skinning pass computes the skin matrices of every
// visible skinned renderer and writes the deformed vertices into its buffer through the device.
// The renderer is placed by its root bone (position and rotation, no scale); its bounds are a box
// in root-bone space (recomputed from the mesh's per-bone boxes when dirty) or, for renderers that
// update off screen, computed from the bones at every transform update. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Mesh;
class Transform;
class VBO;
struct SkinMeshInfo;

class SkinnedMeshRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = ClassID::kSkinnedMeshRenderer;

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    virtual void OnBecameVisible();
    virtual void OnBecameInvisible();
    void Render(int32_t subsetIndex, const ChannelBindings& channels) override;

    // m_RootBone when it resolves, else the renderer's own transform.
    Transform& GetActualRootBone();
    // Bones per vertex: m_Quality, or the quality level's blend weights for 0.
    int32_t GetQuality() const;
    void SetAABB(const AABB& box);
    // True when the job is ready to run (see the algorithm in the source).
    bool PrepareSkin(SkinMeshInfo& job, uint32_t wantedChannels);
    void DispatchSkinJob(SkinMeshInfo& job);

    // The per-frame skinning pass over the visible list.
    static void UpdateAllSkinnedMeshes();

    void SetMesh(PPtr<Mesh> mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void SetBones(const std::vector<PPtr<Transform>>& bones) { m_Bones = bones; }
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetRootBone(PPtr<Transform> bone) { m_RootBone = bone; }
    void SetQuality(int32_t quality) { m_Quality = quality; }
    int32_t GetStoredQuality() const { return m_Quality; }
    void SetUpdateWhenOffscreen(bool value) { m_UpdateWhenOffscreen = value; }
    const AABB& GetStoredAABB() const { return m_AABB; }
    bool IsAABBDirty() const { return m_DirtyAABB; }
    VBO* GetSkinnedVBO() const { return m_SkinnedVBO; }
    bool IsInVisibleList() const { return m_VisibleNode.IsLinked(); }
    // Where the last transform update's temporary bone matrices came from (tests).
    bool LastTransformUpdateUsedHeap() const { return m_LastUpdateUsedHeap; }
    bool LastSkinMatricesUsedHeap() const { return m_LastSkinUsedHeap; }

    void OnDidModifyMesh() { m_MeshChanged = true; }
    void OnDidModifyMeshDelete();

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~SkinnedMeshRenderer() override;

private:
    void UpdateCachedMesh();
    void UpdateVisibleList(bool active);
    bool GetBoneWorldMatrices(Matrix4x4f* out);
    bool CalculateBoneBounds(const Matrix4x4f* boneMatrices, AABB& out);
    bool CalculateSkinningMatrices(const Matrix4x4f& base, Matrix4x4f* out);

    int32_t m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    PPtr<Mesh> m_Mesh;
    std::vector<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    AABB m_AABB;
    bool m_DirtyAABB = true;

    Mesh* m_CachedMesh = nullptr;
    ListNode<Zentro::Component> m_MeshUserNode;
    ListNode<SkinnedMeshRenderer> m_VisibleNode;
    bool m_IsVisible = false;
    VBO* m_SkinnedVBO = nullptr;
    uint32_t m_SkinnedChannels = 0;
    uint32_t m_MissingChannels = 0;
    bool m_MeshChanged = false;
    bool m_SkinRequested = false;
    bool m_LastUpdateUsedHeap = false;
    bool m_LastSkinUsedHeap = false;
};
