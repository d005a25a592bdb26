#pragma once
// A sphere shape of m_Radius (before scale) around m_Center.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Dynamics/Collider.h"

class SphereCollider : public Collider
{
public:
    static constexpr int32_t kClassID = ClassID::kSphereCollider;

    SphereCollider(MemoryLabel label, ObjectCreationMode mode);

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
    void GetBounds(Vector3f& center, Vector3f& extents) override;

    // Radius = the largest extent and the centre of the given local bounds.
    void SmartReset(bool haveBounds, const Vector3f& center, const Vector3f& extents);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    void SetRadius(float radius);
    // The radius with the Transform's largest scale, at least 0.00001.
    float GetGlobalRadius() const;

    static void RegisterClassInfo();

protected:
    ~SphereCollider() override = default;

private:
    float m_Radius = 0.5f;
    Vector3f m_Center;
};
