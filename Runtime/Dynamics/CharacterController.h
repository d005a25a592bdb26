#pragma once
// The collider that moves a character by displacements: a vertical capsule on the kit's character
// controller that slides along walls, climbs steps up to m_StepOffset and refuses slopes steeper
// than m_SlopeLimit. Move reports every touched shape to the game object's scripts as
// "OnControllerColliderHit", moves the Transform and answers the collision flags; once per frame
// the physics manager puts every controller's filtered position into its Transform.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class PhysicsKitController;
class CharacterController;

// One shape touched during a move.
struct ControllerHitData
{
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

// The script layer installs this: the managed ControllerColliderHit for a hit, passed with
// "OnControllerColliderHit". Without it the message carries the ControllerHitData itself.
using ControllerHitMaker = void* (*)(CharacterController& controller, const ControllerHitData& hit);

class CharacterController : public Collider
{
public:
    static constexpr int32_t kClassID = ClassID::kCharacterController;

    CharacterController(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    // Smart reset (a component added by a script): sized from the game object's bounds.
    void ResetFromContext() override;
    ZENTRO_DECLARE_TRANSFER()

    void GetBounds(Vector3f& center, Vector3f& extents) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int32_t mask) override;

    // Collision flags: 1 sides, 2 above, 4 below; 0 without a kit controller.
    int32_t Move(const Vector3f& displacement);
    // Radius and cylinder height with the Transform's scale, each at least 0.00001.
    void GetGlobalRadiusAndHeight(float& radius, float& height) const;
    void SmartReset(bool haveBounds, const Vector3f& center, const Vector3f& extents);

    void SetRadius(float radius);
    void SetHeight(float height);
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    PhysicsKitController* GetController() const { return m_Controller; }
    // The kit is shutting down and releases its controllers itself.
    void ForgetController();

    // Every controller's Transform to its filtered position, in creation order.
    static void UpdateControllers();
    static void SetHitMaker(ControllerHitMaker maker);

    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();

protected:
    ~CharacterController() override;

private:
    // The world position of the capsule's centre from the Transform.
    Vector3f CapsuleCentre() const;
    void PlaceTransformAt(const double position[3], bool notify);

    PhysicsKitController* m_Controller = nullptr;
    float m_MinMoveDistance = 0.0f;
    float m_SkinWidth = 0.08f;
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    Vector3f m_Center;
    bool m_DetectCollisions = true;
    ListNode<CharacterController> m_ListNode;
};
