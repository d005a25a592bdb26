#pragma once
// The base of the shape-giving components. A collider owns one kit shape: on the actor of the
// nearest active Rigidbody on its game object or an ancestor, else on a static actor of its own.
// Scale never enters a kit pose: the derived classes bake it into the shape's dimensions.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"

class PhysicsKitShape;
struct PhysicsKitShapeDesc;
struct PhysicsKitPose;
class Rigidbody;
class Transform;

class Collider : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kCollider;

    Collider(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void SupportedMessagesDidChange(int32_t mask) override;
    void Deactivate(int32_t mode) override;
    void WillDestroyComponent() override;

    // --- Virtual operations of colliders ---
    virtual void SetEnabled(bool enabled);
    // World-space bounds as centre and extents.
    virtual void GetBounds(Vector3f& center, Vector3f& extents);
    virtual void Create(Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    // The shape's pose in the body's frame; false (with the error) when not finite.
    virtual bool GetRelativeToParentPositionAndRotation(Transform& collider, Transform& body, PhysicsKitPose& pose);
    virtual void TransformChanged(int32_t mask);
    virtual void SetStaticPoseFromTransform();
    // The closed triangle mesh, in the shape's local space, that stands for the shape in
    // continuous collision; the kit sweeps a sphere of the shape's size, the skeleton is kept with
    // the shape. None in the base class.
    virtual void CreateCCDSkeleton(float scale);

    struct CCDSkeleton
    {
        std::vector<Vector3f> points;
        std::vector<uint32_t> triangles; // three indices each
    };
    const CCDSkeleton& GetCCDSkeleton() const { return m_Skeleton; }

    bool GetEnabled() const { return m_Enabled; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool trigger);
    void SetMaterial(PPtr<Object> material);
    PhysicsKitShape* GetShape() const { return m_Shape; }
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignore);
    Rigidbody* GetAttachedRigidbody() const;
    int32_t GetMaterialIndex() const;
    void UpdateRigidbodyMass();
    void CreateIfNeeded();
    void UpdateLayer();
    // The kit is shutting down and releases its objects itself.
    void ForgetShape() { m_Shape = nullptr; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    // The colliders' own transform-change bit: a shape parameter changed.
    static constexpr int32_t kShapeChanged = static_cast<int32_t>(0x80000000u);

    ~Collider() override;

    // The shared last step of every Create.
    void CreateShape(PhysicsKitShapeDesc& desc, bool useMaterial, Rigidbody* ignore);
    bool GetRelativePoseWithOffset(Transform& collider, Transform& body, const Vector3f& offset, PhysicsKitPose& pose);
    void SetStaticPoseWithOffset(const Vector3f& offset);
    // A shape placed at a centre offset from its transform follows a transform change: its pose in
    // the body (and the body's mass) or its static pose, then its size when the scale changed.
    void FollowTransformChange(int32_t mask, const Vector3f& center);
    Transform* GetTransformPtr() const;
    // The game object's renderer or mesh bounds in its own space (centre and extents); false and
    // zeros when it has neither or the collider has no game object.
    bool GetSmartResetBounds(Vector3f& center, Vector3f& extents) const;

    PhysicsKitShape* m_Shape = nullptr;
    CCDSkeleton m_Skeleton;

private:
    PPtr<Object> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
};
