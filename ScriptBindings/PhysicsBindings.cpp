// Physics: ray casts and gravity, collider enabling, forces, and the managed collision record that
// scripts' collision methods receive.

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A direction of this length or shorter counts as no direction, which keeps the division in the
// ray cast away from zero.
constexpr float kSmallestDirection = 0.00001f;

// The managed RaycastHit, field for field.
struct ScriptingRaycastHit
{
    // The ray cast writes straight into the script's struct, so order and sizes must match the
    // managed side. Two 12-byte vectors and four 4-byte values fill 40 bytes, so the 8-byte
    // reference follows without padding.
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    float u, v;
    MonoObject* collider;
};

// The managed ContactPoint, field for field.
struct ScriptingContactPoint
{
    // The vectors take 24 bytes and the two references follow at 24 and 32, 40 bytes in all. The
    // copy into the managed array goes by the managed class's size, so both declarations must
    // change together.
    Vector3f point;
    Vector3f normal;
    MonoObject* thisCollider;
    MonoObject* otherCollider;
};

bool Collider_CUSTOM_get_enabled(MonoObject* self)
{
    return ReceiverOrRaise<Collider>(self)->GetEnabled();
}

void Collider_CUSTOM_set_enabled(MonoObject* self, bool enabled)
{
    ReceiverOrRaise<Collider>(self)->SetEnabled(enabled);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, int32_t mode)
{
    Rigidbody* body = ReceiverOrRaise<Rigidbody>(self);
    // The receiver is resolved before this test, so a missing body raises even when the force is
    // bad too. A NaN or infinite component is reported against the body's instance ID and no force
    // is added.
    if (!IsFiniteVector(*force))
    {
        ZENTRO_REPORT(kInvalidParameterMessage, kLogModeError, body->GetInstanceID());
        return;
    }
    body->AddForce(*force, mode);
}

void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f* value)
{
    // The output is written in either case: without a manager the script reads a default Vector3f.
    const PhysicsManager* manager = GetPhysicsManager();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f();
}

bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                   ScriptingRaycastHit* hitInfo, float distance, int32_t layerMask)
{
    // Cleared before any test, so every return of false leaves a null collider. The other fields
    // then keep whatever the caller passed in.
    hitInfo->collider = nullptr;
    // The distance is tested for NaN only, so an infinite distance is accepted as an unlimited
    // ray.
    if (!IsFiniteVector(*origin) || !IsFiniteVector(*direction) || std::isnan(distance))
    {
        ZENTRO_REPORT(kInvalidParameterMessage, kLogModeError, 0);
        return false;
    }
    const float length = std::sqrt(direction->x * direction->x + direction->y * direction->y + direction->z * direction->z);
    // A direction too short to normalise is a plain miss with no report: (0, 0, 0) has length 0,
    // which is not above the limit.
    if (!(length > kSmallestDirection))
        return false;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager == nullptr)
        return false;
    RaycastHit hit;
    // Scaling by 1/length gives a unit direction, so distances are measured in world units and not
    // in multiples of the script's vector: (0, 0, 2) has length 2 and becomes (0, 0, 1). The mask
    // keeps its bits in the cast, so -1 becomes 0xFFFFFFFF, every layer.
    if (!manager->RaycastClosest(Ray(*origin, *direction * (1.0f / length)), distance, hit, static_cast<uint32_t>(layerMask)))
        return false;
    hitInfo->point = hit.point;
    hitInfo->normal = hit.normal;
    hitInfo->faceID = static_cast<int32_t>(hit.faceID);
    hitInfo->distance = hit.distance;
    hitInfo->u = hit.barycentricU;
    hitInfo->v = hit.barycentricV;
    hitInfo->collider = ObjectToScriptingObject(hit.collider);
    return true;
}

// The runtime expects the address of the data for a value-type field but the reference itself for
// a reference field, so callers pass &velocity but plain collider. A field the class lacks is
// skipped without a report.
void SetField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}

// The record as the receiving side sees it: the other side's body and collider, the velocity
// relative to the receiver, and every contact with the receiver's collider first.
MonoObject* CollisionToScripting(const void* record)
{
    // The untyped parameter fits the hook set in GetPhysicsBindings; the pointer must be to a
    // CollisionData.
    const auto& collision = *static_cast<const CollisionData*>(record);
    const CommonScriptingClasses& classes = GetMonoManager().GetCommonClasses();
    MonoClass* collisionClass = classes.GetClass(kCommonCollision);
    MonoClass* contactClass = classes.GetClass(kCommonContactPoint);
    // Both classes are looked up before anything is created, so a missing one gives null and never
    // a half-filled record.
    if (collisionClass == nullptr || contactClass == nullptr)
        return nullptr;
    // When flipped is set the receiver is side B, so the other side is A; otherwise it is the
    // reverse. Velocity and normals are stored for opposite viewpoints: a stored velocity of (0,
    // -3, 0) reaches side A as (0, 3, 0) and side B unchanged, while a normal reaches A unchanged
    // and B negated.
    const bool secondSide = collision.flipped != 0;
    Vector3f relativeVelocity = secondSide ? collision.relativeVelocity : -collision.relativeVelocity;
    MonoObject* rigidbody = ObjectToScriptingObject(secondSide ? collision.bodyA : collision.bodyB);
    MonoObject* collider = ObjectToScriptingObject(secondSide ? collision.colliderA : collision.colliderB);

    // A collision with no contacts gets an empty array, not null.
    MonoArray* contacts = mono_array_new(mono_domain_get(), contactClass, collision.contacts.size());
    const int32_t elementSize = mono_class_array_element_size(contactClass);
    for (size_t i = 0; i < collision.contacts.size(); ++i)
    {
        const ContactData& contact = collision.contacts[i];
        ScriptingContactPoint point;
        point.point = contact.point;
        point.normal = secondSide ? -contact.normal : contact.normal;
        point.thisCollider = ObjectToScriptingObject(secondSide ? contact.colliderB : contact.colliderA);
        point.otherCollider = ObjectToScriptingObject(secondSide ? contact.colliderA : contact.colliderB);
        // The element holds object references, so it is copied through the runtime, which lets the
        // garbage collector see them; a plain memcpy would bypass that.
        mono_value_copy(mono_array_addr_with_size(contacts, elementSize, i), &point, contactClass);
    }

    MonoObject* managed = mono_object_new(mono_domain_get(), collisionClass);
    SetField(managed, collisionClass, "m_RelativeVelocity", &relativeVelocity);
    SetField(managed, collisionClass, "m_Rigidbody", rigidbody);
    SetField(managed, collisionClass, "m_Collider", collider);
    SetField(managed, collisionClass, "m_Contacts", contacts);
    return managed;
}

int32_t CharacterController_CUSTOM_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* motion)
{
    CharacterController* controller = ReceiverOrRaise<CharacterController>(self);
    // A non-finite motion is reported and answered with 0, without calling Move.
    if (!IsFiniteVector(*motion))
    {
        ZENTRO_REPORT(kInvalidParameterMessage, kLogModeError, controller->GetInstanceID());
        return 0;
    }
    return controller->Move(*motion);
}

// The managed ControllerColliderHit of one touched shape (push 0); null without the class.
void* ControllerHitToScripting(CharacterController& controller, const ControllerHitData& hit)
{
    MonoClass* hitClass = GetMonoManager().GetCommonClasses().GetClass(kCommonControllerColliderHit);
    if (hitClass == nullptr)
        return nullptr;
    MonoObject* managed = mono_object_new(mono_domain_get(), hitClass);
    // SetField takes a non-const pointer and the hit is const, so the values are copied to locals
    // whose addresses can be passed.
    Vector3f point = hit.point, normal = hit.normal, direction = hit.moveDirection;
    float length = hit.moveLength;
    int32_t push = 0;
    // References are passed as they are, while the fields from m_Point on are value types and go
    // by address.
    SetField(managed, hitClass, "m_Controller", ObjectToScriptingObject(&controller));
    SetField(managed, hitClass, "m_Collider", ObjectToScriptingObject(hit.collider));
    SetField(managed, hitClass, "m_Point", &point);
    SetField(managed, hitClass, "m_Normal", &normal);
    SetField(managed, hitClass, "m_MoveDirection", &direction);
    SetField(managed, hitClass, "m_MoveLength", &length);
    SetField(managed, hitClass, "m_Push", &push);
    return managed;
}

// CollisionToScripting and ControllerHitToScripting are absent here because engine code calls them
// through hooks, not scripts.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.CharacterController::INTERNAL_CALL_Move", &CharacterController_CUSTOM_INTERNAL_CALL_Move),
    Row("ZentroEngine.Collider::get_enabled", &Collider_CUSTOM_get_enabled),
    Row("ZentroEngine.Collider::set_enabled", &Collider_CUSTOM_set_enabled),
    Row("ZentroEngine.Rigidbody::INTERNAL_CALL_AddForce", &Rigidbody_CUSTOM_INTERNAL_CALL_AddForce),
    Row("ZentroEngine.Physics::INTERNAL_CALL_Internal_Raycast", &Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast),
    Row("ZentroEngine.Physics::INTERNAL_get_gravity", &Physics_CUSTOM_INTERNAL_get_gravity),
};
}

// Besides returning the rows, this installs the two record makers, so it must run before
// collisions or controller hits are to reach scripts. Calling it again only sets the same
// pointers.
InternalCallRows GetPhysicsBindings()
{
    // The collision methods of scripts receive their record from here on.
    SetCollisionToScripting(&CollisionToScripting);
    CharacterController::SetHitMaker(&ControllerHitToScripting);
    return Rows(kRows);
}
