#pragma once
// A shape from a Mesh: its triangles (static or kinematic actors) or its convex hull. Unscaled
// colliders share the mesh's cooked kit mesh; a collider on a scaled Transform, or on a mesh whose
// collision data went stale, cooks its own with the scale baked in.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Mesh;

class MeshCollider : public Collider
{
public:
    static constexpr int32_t kClassID = ClassID::kMeshCollider;

    MeshCollider(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void ReCreate() override;
    void TransformChanged(int32_t mask) override;

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSmoothSphereCollisions(bool smooth);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    // The shape uses the mesh's shared kit mesh.
    bool IsShared() const { return m_Shared; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~MeshCollider() override;

private:
    void CreateShapeFromMesh(void* kitMesh, Rigidbody* ignore);
    // Builds the shape of the current mesh (the reset's and SetSharedMesh's road).
    void CreateFromMeshChange();

    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
    bool m_Shared = false;
    PPtr<Mesh> m_Mesh;
    int32_t m_BuiltFrom = 0;
    ListNode<Zentro::Component> m_MeshUserNode;
};
