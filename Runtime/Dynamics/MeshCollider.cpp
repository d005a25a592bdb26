/*
 * Builds a physics shape from a mesh and rebuilds it when the mesh, the convex or smooth flag, or
 * the scale changes. Create picks either the kit mesh shared through the mesh or a freshly cooked
 * one, and CreateShapeFromMesh wraps it in a shape. m_Shared records that choice, and Cleanup
 * relies on it to decide whether the kit mesh is released along with the shape. The setters store
 * their value first and rebuild from the fields, so a collider without a shape picks the values up
 * at its next Create.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/CollisionMeshData.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode), m_MeshUserNode(this) {}

MeshCollider::~MeshCollider()
{
    MeshCollider::Cleanup();
}

void MeshCollider::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Collider::kClassID, "MeshCollider", static_cast<int32_t>(sizeof(MeshCollider)),
                         &Object::ProduceInstance<MeshCollider>, false);
}

void MeshCollider::InitializeClass()
{
    CollisionMesh::InstallHooks();
    // The mesh is going away: the shape (and an own kit mesh) go first.
    MessageHandler::Instance().AddClassHandler(
        kClassID, kDidModifyMeshDelete, [](Object* receiver, int32_t, MessageData*) { static_cast<MeshCollider*>(receiver)->Cleanup(); },
        0);
}

template <class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ZENTRO_TRANSFER_BASE(Collider, transfer);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}
ZENTRO_IMPLEMENT_TRANSFER(MeshCollider)

void MeshCollider::Reset()
{
    Collider::Reset();
    if (Zentro::GameObject* gameObject = GetGameObject())
    {
        auto* filter = static_cast<MeshFilter*>(gameObject->FindComponentOfClass(MeshFilter::kClassID));
        // The filter's mesh only fills an empty reference; a mesh already assigned survives the
        // reset.
        if (filter != nullptr && m_Mesh.GetInstanceID() == kNullInstanceID)
        {
            const PPtr<Mesh> mesh = filter->GetSharedMeshPPtr();
            const bool changed = !(mesh == m_Mesh);
            m_Mesh = mesh;
            if (changed && IsGameObjectActive() && GetEnabled())
                Create(nullptr);
        }
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::OnLoadedOrCreated(int32_t mode)
{
    // Loading writes the fields directly, past the setters, so an existing shape is compared with
    // them here. The tests avoid a rebuild when nothing differs, and m_Shape is looked at again in
    // between because SetConvex may have ended without a shape.
    if (m_Shape != nullptr)
    {
        const bool shapeConvex = m_Shape->GetType() == kPhysicsKitConvexShape;
        if (shapeConvex != m_Convex)
            SetConvex(m_Convex);
        if (m_Shape != nullptr && ((m_Shape->GetMeshFlags() & 1u) != 0) != m_SmoothSphereCollisions)
            SetSmoothSphereCollisions(m_SmoothSphereCollisions);
        SetSharedMesh(m_Mesh);
    }
    Collider::OnLoadedOrCreated(mode);
}

void MeshCollider::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    // m_BuiltFrom holds the ID of the mesh Create last worked from, so assigning the same mesh
    // again costs no rebuild. An inactive or disabled collider only remembers the mesh.
    if (mesh.GetInstanceID() == m_BuiltFrom)
        return;
    if (IsGameObjectActive() && GetEnabled())
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    if (m_Shape != nullptr)
        Create(nullptr);
}

void MeshCollider::Create(Rigidbody* ignore)
{
    // The old shape goes first because Cleanup reads m_Shared as the previous build left it;
    // setting the flag for the new mesh before that could release a shared kit mesh or leak an own
    // one.
    if (m_Shape != nullptr)
        Cleanup();
    m_MeshUserNode.Unlink();
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
    {
        m_BuiltFrom = 0;
        return;
    }
    // Noted before the checks below, so a mesh without vertices or primitives counts as built and
    // SetSharedMesh does not try it again.
    m_BuiltFrom = mesh->GetInstanceID();
    if (mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return;
    Transform* transform = GetTransformPtr();
    Matrix4x4f scale = Matrix4x4f::identity;
    const int32_t kind = transform != nullptr ? transform->GetWorldScaleMatrix(scale) : kNoScaleTransform;
    const bool scaled = (kind & (kUniformScaleTransform | kNonUniformScaleTransform)) != 0;
    void* kitMesh = nullptr;
    if (scaled || mesh->GetCollisionMesh().stale)
    {
        m_Shared = false;
        int32_t options = kCookDefault;
        if ((kind & kUniformScaleTransform) != 0)
            options |= kCookTransformUniform;
        if ((kind & kNonUniformScaleTransform) != 0)
            options |= kCookTransformNonUniform;
        kitMesh = CollisionMesh::CreatePhysicsMesh(*mesh, m_Convex, scale, options);
    }
    else
    {
        m_Shared = true;
        kitMesh = m_Convex ? static_cast<void*>(CollisionMesh::GetSharedConvexMesh(*mesh))
                           : static_cast<void*>(CollisionMesh::GetSharedTriangleMesh(*mesh));
    }
    if (kitMesh == nullptr)
        return;
    // Linked only once there is a kit mesh; Create has unlinked the node above, so an earlier mesh
    // does not keep this collider as its user.
    mesh->AddObjectUser(m_MeshUserNode);
    CreateShapeFromMesh(kitMesh, ignore);
    // A shape the actor refused leaves an own kit mesh nobody holds.
    if (m_Shape == nullptr && !m_Shared)
    {
        if (PhysicsKitSDK* sdk = GetPhysicsKitSDK())
        {
            if (m_Convex)
                sdk->ReleaseConvexMesh(static_cast<PhysicsKitConvexMesh*>(kitMesh));
            else
                sdk->ReleaseTriangleMesh(static_cast<PhysicsKitTriangleMesh*>(kitMesh));
        }
    }
}

// The void pointer carries no type and is cast by m_Convex alone, so the flag must still match the
// kind of kit mesh passed in.
void MeshCollider::CreateShapeFromMesh(void* kitMesh, Rigidbody* ignore)
{
    PhysicsKitShapeDesc desc;
    if (m_Convex)
    {
        desc.type = kPhysicsKitConvexShape;
        desc.convexMesh = static_cast<PhysicsKitConvexMesh*>(kitMesh);
    }
    else
    {
        desc.type = kPhysicsKitTriangleMeshShape;
        desc.triangleMesh = static_cast<PhysicsKitTriangleMesh*>(kitMesh);
    }
    desc.meshFlags = m_SmoothSphereCollisions ? 1u : 0u;
    CreateShape(desc, true, ignore);
}

void MeshCollider::Cleanup()
{
    m_MeshUserNode.Unlink();
    if (m_Shape == nullptr)
        return;
    // Read from the shape before the base clean-up lets go of it; afterwards nothing here could
    // name the kit meshes to release.
    PhysicsKitConvexMesh* convex = m_Shape->GetConvexMesh();
    PhysicsKitTriangleMesh* triangles = m_Shape->GetTriangleMesh();
    Collider::Cleanup();
    if (!m_Shared)
    {
        if (PhysicsKitSDK* sdk = GetPhysicsKitSDK())
        {
            sdk->ReleaseConvexMesh(convex);
            sdk->ReleaseTriangleMesh(triangles);
        }
    }
}

void MeshCollider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    void* kitMesh = m_Shape->GetConvexMesh() != nullptr ? static_cast<void*>(m_Shape->GetConvexMesh())
                                                         : static_cast<void*>(m_Shape->GetTriangleMesh());
    // The base clean-up only: the kit mesh stays for the new shape.
    Collider::Cleanup();
    // The user node stays linked and m_Shared keeps its value, since the new shape stands on the
    // same kit mesh.
    CreateShapeFromMesh(kitMesh, nullptr);
}

void MeshCollider::ScaleChanged()
{
    Create(nullptr);
}

void MeshCollider::TransformChanged(int32_t mask)
{
    Collider::TransformChanged(mask);
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        Transform* own = GetTransformPtr();
        Transform* bodyTransform = body->GetTransformPtr();
        PhysicsKitPose pose;
        if (own != nullptr && bodyTransform != nullptr && GetRelativeToParentPositionAndRotation(*own, *bodyTransform, pose))
            m_Shape->SetLocalPose(pose);
        // A collider on the body's own object keeps its place relative to the body, so there only
        // a change of scale calls for a new mass.
        if (body->GetGameObject() != GetGameObject() || (mask & kScaleChanged) != 0)
            UpdateRigidbodyMass();
    }
    else
    {
        SetStaticPoseFromTransform();
    }
    // Last, because the rebuild replaces the shape that the steps above work on.
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
}
