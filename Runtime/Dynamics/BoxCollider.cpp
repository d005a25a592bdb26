/*
 * Keeps a physics box shape in step with the collider's serialized size and centre and its
 * Transform. Create builds the shape from the scaled half extents; afterwards the setters,
 * ScaleChanged and TransformChanged push changes into it. The size reaches the shape as
 * dimensions, while the centre acts only as an offset of its pose. With no shape, the setters just
 * store the value for later use.
 */
#include "Runtime/Dynamics/BoxCollider.h"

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
// Position, rotation and the colliders' own notice that a shape parameter changed.
constexpr int32_t kShapeMoved = static_cast<int32_t>(0x80000003u);
}

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

void BoxCollider::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Collider::kClassID, "BoxCollider", static_cast<int32_t>(sizeof(BoxCollider)),
                         &Object::ProduceInstance<BoxCollider>, false);
}

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    // The order and names of these calls define the stored layout, with the alignment between the
    // base's data and m_Size; changing them would misread saved data.
    ZENTRO_TRANSFER_BASE(Collider, transfer);
    transfer.Align();
    transfer.Transfer(m_Size, "m_Size", kSettingFieldFlag);
    transfer.Transfer(m_Center, "m_Center");
}
ZENTRO_IMPLEMENT_TRANSFER(BoxCollider)

void BoxCollider::Reset()
{
    Collider::Reset();
    // Writes the fields directly, so an existing shape is not updated here; SmartReset goes
    // through the setters, which do update it.
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f();
}

void BoxCollider::ResetFromContext()
{
    Vector3f center, extents;
    const bool haveBounds = GetSmartResetBounds(center, extents);
    SmartReset(haveBounds, center, extents);
}

void BoxCollider::SmartReset(bool haveBounds, const Vector3f& center, const Vector3f& extents)
{
    if (haveBounds)
    {
        // The bounds come as half extents, the size is the full edge: extents (0.5, 1, 0.5) give
        // size (1, 2, 1).
        SetSize(extents * 2.0f);
        SetCenter(center);
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f());
    }
}

void BoxCollider::OnLoadedOrCreated(int32_t mode)
{
    // A shape that already exists may predate the values just loaded, so its dimensions, the
    // body's mass and its pose are renewed before the base class runs.
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        UpdateRigidbodyMass();
        TransformChanged(kShapeMoved);
    }
    Collider::OnLoadedOrCreated(mode);
}

// Half extents in world scale, made positive because a mirrored Transform has negative scale: size
// (1, 3, 4) under scale (2, 1, -1) gives (1, 1.5, 2). Without a Transform the scale counts as 1.
Vector3f BoxCollider::GetGlobalExtents() const
{
    Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    return Vector3f(std::fabs(scale.x * m_Size.x * 0.5f), std::fabs(scale.y * m_Size.y * 0.5f),
                    std::fabs(scale.z * m_Size.z * 0.5f));
}

void BoxCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    PhysicsKitShapeDesc desc;
    desc.type = kPhysicsKitBoxShape;
    // A negative size stays negative here so that the validity test refuses it.
    const Vector3f extents = GetGlobalExtents();
    // GetGlobalExtents drops the sign, so a negative or non-finite size is passed on raw, without
    // the scale: size -2 under scale 3 gives -2 here, not 3.
    desc.halfExtents = ToKit(Vector3f(m_Size.x < 0.0f || !std::isfinite(m_Size.x) ? m_Size.x : extents.x,
                                      m_Size.y < 0.0f || !std::isfinite(m_Size.y) ? m_Size.y : extents.y,
                                      m_Size.z < 0.0f || !std::isfinite(m_Size.z) ? m_Size.z : extents.z));
    CreateShape(desc, true, ignore);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->SetDimensions(ToKit(GetGlobalExtents()));
}

bool BoxCollider::GetRelativeToParentPositionAndRotation(Transform& collider, Transform& body, PhysicsKitPose& pose)
{
    return GetRelativePoseWithOffset(collider, body, m_Center, pose);
}

void BoxCollider::SetStaticPoseFromTransform()
{
    SetStaticPoseWithOffset(m_Center);
}

void BoxCollider::TransformChanged(int32_t mask)
{
    Collider::TransformChanged(mask);
    FollowTransformChange(mask, m_Center);
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    // An exact comparison, so setting the same value again costs no physics update.
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kShapeMoved);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size.x == m_Size.x && size.y == m_Size.y && size.z == m_Size.z)
        return;
    m_Size = size;
    if (m_Shape != nullptr)
    {
        // A new size changes the volume, so the body's mass data must follow the new dimensions.
        m_Shape->SetDimensions(ToKit(GetGlobalExtents()));
        UpdateRigidbodyMass();
    }
}

// Builds a box around m_Center whose size is multiplied by scale: size 2 with scale 0.8 puts the
// corners 0.8 from the centre. The centre itself isn't scaled. Earlier points are replaced, so
// repeated calls don't pile up.
void BoxCollider::CreateCCDSkeleton(float scale)
{
    // Eight corners of the box without the Transform's scale: x positive for the first four, y for
    // value 2 of the index, z for value 1.
    const Vector3f h = m_Size * (0.5f * scale);
    m_Skeleton.points.clear();
    for (int i = 0; i < 8; ++i)
        m_Skeleton.points.push_back(m_Center + Vector3f(i < 4 ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 1) ? h.z : -h.z));
    // Two triangles per face, in the order +x, +y, +z, -x, -y, -z. All share one winding: for a,
    // b, c the cross product (b - a) x (c - a) points into the box, and edits to the corner
    // numbering must keep that.
    m_Skeleton.triangles = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                            4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
}
