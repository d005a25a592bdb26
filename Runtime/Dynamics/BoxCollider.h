#pragma once
// A box shape of m_Size (full edge lengths before scale) around m_Center.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Dynamics/Collider.h"

class BoxCollider : public Collider
{
public:
    static constexpr int32_t kClassID = ClassID::kBoxCollider;

    BoxCollider(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    // Smart reset, after a script or CreatePrimitive adds the component: sized from the game
    // object's bounds.
    void ResetFromContext() override;
    ZENTRO_DECLARE_TRANSFER()

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    bool GetRelativeToParentPositionAndRotation(Transform& collider, Transform& body, PhysicsKitPose& pose) override;
    void TransformChanged(int32_t mask) override;
    void SetStaticPoseFromTransform() override;
    void CreateCCDSkeleton(float scale) override;

    // Size 2 × the extents and the centre of the given local bounds.
    void SmartReset(bool haveBounds, const Vector3f& center, const Vector3f& extents);
    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    void SetSize(const Vector3f& size);
    // Half extents with the Transform's scale.
    Vector3f GetGlobalExtents() const;

    static void RegisterClassInfo();

protected:
    ~BoxCollider() override = default;

private:
    Vector3f m_Center;
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
};
