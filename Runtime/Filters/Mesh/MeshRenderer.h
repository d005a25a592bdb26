#pragma once
// Draws the mesh its filter hands it with the renderer's materials. Under non-uniform scale it
// draws a private copy with the scale baked into the vertices, rebuilt only when the scale moves by
// 1e-5 or the mesh reports a change. Main thread only.

#include <cstdint>
#include <memory>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/Math/Matrix4x4f.h"

class Mesh;
struct SubMesh;

// The batch renderer queues mesh renderers (batch renderables through their renderer base) and
// hands runs of them to RenderMultiple.
class MeshRenderer : public Renderer
{
public:
    // Index budgets of one static and one dynamic batch, and the channel-vertices of a mesh that
    // may join a dynamic batch.
    static constexpr uint32_t kStaticBatchIndexBudget = 49152;
    static constexpr uint32_t kDynamicBatchIndexBudget = 32000;
    static constexpr uint32_t kDynamicBatchChannelVertices = 900;

    static constexpr int32_t kClassID = ClassID::kMeshRenderer;

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void UpdateLocalAABB() override;
    // Draws submesh GetSubMeshClamped(subset) of the mesh used for rendering; nothing without one.
    void Render(int32_t subsetIndex, const ChannelBindings& channels) override;
    int32_t GetStaticBatchKey() const override;
    // Draws queued items of one pass (all mesh renderers): runs of one combined static mesh as
    // static batches, runs of small meshes as dynamic batches, everything else one by one.
    static void RenderMultiple(const BatchInstanceData* items, size_t count, const ChannelBindings& channels);

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_SharedMesh; }
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // The mesh to draw: the cached mesh, or its scaled copy under non-uniform scale; null without one.
    Mesh* GetMeshUsedForRendering();
    bool HasScaledCopy() const { return m_ScaledMesh != nullptr; }

    // Message handlers.
    void OnTransformChanged(int32_t changeMask);
    void OnDidModifyMeshBounds();
    void OnDidModifyMesh();
    void OnDidModifyMeshDelete();

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~MeshRenderer() override;

private:
    struct ScaledMeshCache
    {
        Matrix4x4f matrix;
        Mesh* mesh = nullptr;
    };
    void FreeScaledMesh();

    ListNode<Zentro::Component> m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_SharedMesh;
    std::unique_ptr<ScaledMeshCache> m_ScaledMesh;
    bool m_ScaledMeshDirty = true;
    bool m_MeshWasModified = false;
};

// The submesh at min(index, count - 1); null for a mesh without submeshes or a negative index.
const SubMesh* GetSubMeshClamped(const Mesh& mesh, int32_t index);
