/*
 * Keeps a physics kit sphere shape in step with a serialized radius and centre and with the
 * Transform's scale. Create builds the shape from a descriptor; from then on the setters and the
 * change callbacks push new values into it. While m_Shape is null the setters only store, and a
 * later Create reads what they stored. The radius goes into the shape itself, whereas the centre
 * travels separately, as an offset handed to the pose helpers.
 */
#include "Runtime/Dynamics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

namespace
{
constexpr int32_t kSettingFieldFlag = 0x800;
// The literal is unsigned because bit 31 is set; the cast turns it into the negative int32_t that
// the mask parameters take.
constexpr int32_t kShapeMoved = static_cast<int32_t>(0x80000003u);
constexpr float kSmallestRadius = 0.00001f;
}

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

void SphereCollider::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Collider::kClassID, "SphereCollider", static_cast<int32_t>(sizeof(SphereCollider)),
                         &Object::ProduceInstance<SphereCollider>, false);
}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Collider, transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kSettingFieldFlag);
    transfer.Transfer(m_Center, "m_Center");
}
ZENTRO_IMPLEMENT_TRANSFER(SphereCollider)

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f();
}

void SphereCollider::ResetFromContext()
{
    Vector3f center, extents;
    const bool haveBounds = GetSmartResetBounds(center, extents);
    SmartReset(haveBounds, center, extents);
}

// Extents of (0.5, 2, 1) give a radius of 2, which spans the longest axis but leaves the corners
// of the box, about 2.29 away, outside. Going through the setters also updates a live shape.
void SphereCollider::SmartReset(bool haveBounds, const Vector3f& center, const Vector3f& extents)
{
    if (haveBounds)
    {
        SetRadius(std::max({extents.x, extents.y, extents.z}));
        SetCenter(center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f());
    }
}

void SphereCollider::OnLoadedOrCreated(int32_t mode)
{
    // Loading writes the fields without the setters, so a shape that already exists is brought up
    // to date here. The radius goes first so that the mass update sees the new size.
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        UpdateRigidbodyMass();
        TransformChanged(kShapeMoved);
    }
    Collider::OnLoadedOrCreated(mode);
}

// A radius of 0.5 under a scale of (1, -3, 2) gives 1.5. A zero scale gives the floor, and so does
// a NaN product, because std::max keeps its first argument when the comparison is false.
float SphereCollider::GetGlobalRadius() const
{
    Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return std::max(kSmallestRadius, std::fabs(m_Radius * largest));
}

void SphereCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    // The stored radius is tested before scaling because GetGlobalRadius would hide a bad one: its
    // fabs turns -2 into 2.
    PhysicsKitShapeDesc desc;
    desc.type = kPhysicsKitSphereShape;
    // A negative or non-finite radius reaches the validity test as it is.
    desc.radius = m_Radius < 0.0f || !std::isfinite(m_Radius) ? m_Radius : GetGlobalRadius();
    CreateShape(desc, true, ignore);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->SetRadius(GetGlobalRadius());
}

bool SphereCollider::GetRelativeToParentPositionAndRotation(Transform& collider, Transform& body, PhysicsKitPose& pose)
{
    return GetRelativePoseWithOffset(collider, body, m_Center, pose);
}

void SphereCollider::SetStaticPoseFromTransform()
{
    SetStaticPoseWithOffset(m_Center);
}

void SphereCollider::TransformChanged(int32_t mask)
{
    Collider::TransformChanged(mask);
    FollowTransformChange(mask, m_Center);
}

void SphereCollider::GetBounds(Vector3f& center, Vector3f& extents)
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
    {
        Collider::GetBounds(center, extents);
        return;
    }
    // The box is in world space. A sphere reaches equally far along each axis, so the rotation
    // affects only the centre.
    center = transform->TransformPoint(m_Center);
    const float r = GetGlobalRadius();
    extents = Vector3f(r, r, r);
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kShapeMoved);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape != nullptr)
    {
        m_Shape->SetRadius(GetGlobalRadius());
        UpdateRigidbodyMass();
    }
}

void SphereCollider::CreateCCDSkeleton(float scale)
{
    // An octahedron of the radius without the Transform's scale.
    const float a = m_Radius * scale;
    const Vector3f& c = m_Center;
    // Point 0 is the bottom, 5 the top, and 1 to 4 form the ring between them. The first four
    // triangles fan out from the bottom and the last four from the top, all wound so that the
    // right-hand normal points outwards; keep that when reordering points.
    m_Skeleton.points = {c + Vector3f(0, -a, 0), c + Vector3f(-a, 0, 0), c + Vector3f(0, 0, -a),
                         c + Vector3f(a, 0, 0),  c + Vector3f(0, 0, a),  c + Vector3f(0, a, 0)};
    m_Skeleton.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
}
