// Transform: local and world pose, matrices, space conversions, rotations and the hierarchy.
//
// Value types cross by address; a value-type result is returned by value, which the runtime's
// native call receives the way this machine's C calling convention returns such a record (small
// ones in registers, larger ones through a hidden result address).

#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// Axes and directions of this length squared (or length) or less do not turn anything.
constexpr float kRotationAxisEpsilon = 0.00001f;

// Used for the receiver and, in IsChildOf, for an argument that must exist as well. Callers use
// the result without a null test and rely on the raise.
Transform* Self(MonoObject* self)
{
    return ReceiverOrRaise<Transform>(self);
}

// The getters of this form write the result through an address supplied by the managed caller. If
// the receiver raises, nothing is written there.
void Transform_CUSTOM_INTERNAL_get_position(MonoObject* self, Vector3f* value)
{
    *value = Self(self)->GetPosition();
}

// The address is read without a test, so the managed side must always pass a real vector.
void Transform_CUSTOM_INTERNAL_set_position(MonoObject* self, const Vector3f* value)
{
    Self(self)->SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self)->GetLocalPosition();
}

void Transform_CUSTOM_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value)
{
    Self(self)->SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value)
{
    *value = Self(self)->GetLocalEulerAngles();
}

void Transform_CUSTOM_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value)
{
    Self(self)->SetLocalEulerAngles(*value);
}

void Transform_CUSTOM_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self)->GetRotation();
}

// The quaternion is handed on as the script gave it; unlike RotateAround, this function does not
// normalise it.
void Transform_CUSTOM_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value)
{
    Self(self)->SetRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self)->GetLocalRotation();
}

void Transform_CUSTOM_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value)
{
    Self(self)->SetLocalRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localScale(MonoObject* self, Vector3f* value)
{
    *value = Self(self)->GetLocalScale();
}

void Transform_CUSTOM_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value)
{
    Self(self)->SetLocalScale(*value);
}

// The parent of a root is not treated specially here: whatever GetParent gives goes through the
// bridge.
MonoObject* Transform_CUSTOM_get_parent(MonoObject* self)
{
    return ObjectToScriptingObject(Self(self)->GetParent());
}

// A null or destroyed parent makes the transform a root.
void Transform_CUSTOM_set_parent(MonoObject* self, MonoObject* parent)
{
    // The receiver is resolved first, so a missing one raises before the parent is looked at.
    Transform* transform = Self(self);
    // Unlike the receiver, the parent is resolved without raising, because null is a meaningful
    // value here. The lookup asks for the Transform class, which is what the cast relies on.
    auto* father = static_cast<Transform*>(ScriptingObjectToNativeOfClass(parent, Transform::kClassID));
    // The world pose is asked to stay, so the local values change: a root at x 5 put under an
    // unturned, unscaled parent at x 2 ends with local x 3. The result is dropped, so a refused
    // move is not reported to the script.
    transform->SetParent(father, Transform::kWorldPositionStays);
}

void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self)->GetWorldToLocalMatrix();
}

void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self)->GetLocalToWorldMatrixCopy();
}

// Target and up are world-space vectors, and the result is set as the world rotation.
void Transform_CUSTOM_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* target, const Vector3f* up)
{
    Transform* transform = Self(self);
    // A target at the transform's own position gives a zero direction, which has no heading to
    // turn to.
    const Vector3f direction = *target - transform->GetPosition();
    Quaternionf rotation;
    // The rotation is used only when the helper reports success; otherwise the transform keeps the
    // one it has.
    if (LookRotationOrTurnToQuaternion(direction, *up, kRotationAxisEpsilon, rotation))
        transform->SetRotation(rotation);
}

// This and the three conversions after it return the vector itself, while the INTERNAL_get_
// accessors write through a pointer. The managed declaration has to use the matching form, or the
// arguments are read from the wrong places.
Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f* direction)
{
    return Self(self)->TransformDirection(*direction);
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f* direction)
{
    return Self(self)->InverseTransformDirection(*direction);
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self)->TransformPoint(*point);
}

Vector3f Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f* point)
{
    return Self(self)->InverseTransformPoint(*point);
}

MonoObject* Transform_CUSTOM_get_root(MonoObject* self)
{
    return ObjectToScriptingObject(Self(self)->GetRoot());
}

// Registered under two names, get_childCount and GetChildCount, so a change to its signature
// affects both.
int32_t Transform_CUSTOM_get_childCount(MonoObject* self)
{
    return Self(self)->GetChildrenCount();
}

// Unparents the children present at the call, first child first; the first one that refuses to
// move ends it.
void Transform_CUSTOM_DetachChildren(MonoObject* self)
{
    Transform* transform = Self(self);
    // Taken before any child moves, because the transform may be gone after a move. The check in
    // the loop then compares addresses only and never reads through the old pointer; an ID of zero
    // skips it.
    const int32_t instanceID = transform->GetInstanceID();
    // Fixed at the start, so children added by receivers during the loop do not lengthen it: with
    // three children there are at most three rounds. The second test in the loop ends it early
    // when receivers have removed some themselves.
    const int32_t count = transform->GetChildrenCount();
    for (int32_t i = 0; i < count && transform->GetChildrenCount() > 0; ++i)
    {
        // Index 0 every time, since a detached child leaves the list and the next one moves to the
        // front: A, B, C are met as A, B, C. Counting the index up would skip B.
        Transform* child = transform->GetChild(0);
        if (child == nullptr)
        {
            // An entry that cannot be loaded: the transform's own detaching drops such entries.
            transform->DetachChildren();
            // Nothing is left to do one by one once the transform has detached the rest itself.
            return;
        }
        // A child that refuses stays at index 0, so going on would only try the same one again.
        if (!child->SetParent(nullptr, Transform::kWorldPositionStays))
            return;
        // The child's receivers may have destroyed the transform.
        if (instanceID != 0 && InstanceIDToObject(instanceID) != transform)
            return;
    }
}

// The temporary string lives until the end of the full expression, so the pointer from c_str stays
// valid for the whole of Find.
MonoObject* Transform_CUSTOM_Find(MonoObject* self, MonoString* path)
{
    Transform* transform = Self(self);
    Transform* found = transform->Find(ScriptingStringToCpp(path).c_str());
    return ObjectToScriptingObject(found);
}

void Transform_CUSTOM_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value)
{
    *value = Self(self)->GetLossyScale();
}

// Both objects go through Self, so a null or destroyed parent raises here, whereas set_parent
// accepts one.
MonoBoolean Transform_CUSTOM_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform* transform = Self(self);
    Transform* other = Self(parent);
    return transform->IsChildOf(*other) ? 1 : 0;
}

// Turns about a world axis by changing only the local rotation; the position is not touched. The
// angle is in radians, as std::sin and std::cos take it.
void Transform_CUSTOM_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* worldAxis, float angle)
{
    Transform* transform = Self(self);
    // The turn is multiplied on the right of the local rotation, where it acts in the transform's
    // own axes, so the world axis has to be brought into that space first.
    const Vector3f axis = transform->InverseTransformDirection(*worldAxis);
    const float squaredLength = SqrMagnitude(axis);
    // The limit is on the squared length, so it lies near a length of 0.0032: an axis of length
    // 0.003 (squared 0.000009) is ignored, one of 0.004 (0.000016) turns. Written as a negated
    // greater-than so that a NaN axis is ignored too.
    if (!(squaredLength > kRotationAxisEpsilon))
        return;
    // The axis must have length one, or the quaternion below would not be a pure rotation. The
    // test above keeps the divisor away from zero.
    const Vector3f unitAxis = axis / std::sqrt(squaredLength);
    const float sine = std::sin(angle * 0.5f);
    // Half the angle goes into the quaternion, with the scalar part last. An axis of (0, 2, 0) and
    // an angle of pi give the unit axis (0, 1, 0), sine 1 and cosine 0, so about (0, 1, 0, 0).
    const Quaternionf turn(unitAxis.x * sine, unitAxis.y * sine, unitAxis.z * sine, std::cos(angle * 0.5f));
    // Normalised after each product, so rounding errors do not build up over many small turns.
    transform->SetLocalRotation(Quaternionf::NormalizeSafe(transform->GetLocalRotation() * turn));
}

// Axis and angle go straight to the transform; the short-axis test of RotateAround is not made
// here.
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float angle)
{
    Self(self)->RotateAroundLocal(*axis, angle);
}

MonoObject* Transform_CUSTOM_GetChild(MonoObject* self, int32_t index)
{
    Transform* transform = Self(self);
    // Valid indices run from 0 to the count less one: with three children, 2 is accepted while 3
    // and -1 raise. The raise leaves the function, so GetChild is never given a bad index.
    if (index < 0 || index >= transform->GetChildrenCount())
        RaiseZentroException("Transform child out of bounds");
    // An entry in range can still come back null, the case DetachChildren also provides for.
    return ObjectToScriptingObject(transform->GetChild(index));
}

// The string is the lookup key and the function's signature is not checked against the managed
// one, so both sides must be changed together.
const InternalCallRow kRows[] = {
    RawRow("ZentroEngine.Transform::INTERNAL_get_position", &Transform_CUSTOM_INTERNAL_get_position),
    Row("ZentroEngine.Transform::INTERNAL_set_position", &Transform_CUSTOM_INTERNAL_set_position),
    Row("ZentroEngine.Transform::INTERNAL_get_localPosition", &Transform_CUSTOM_INTERNAL_get_localPosition),
    Row("ZentroEngine.Transform::INTERNAL_set_localPosition", &Transform_CUSTOM_INTERNAL_set_localPosition),
    Row("ZentroEngine.Transform::INTERNAL_get_localEulerAngles", &Transform_CUSTOM_INTERNAL_get_localEulerAngles),
    Row("ZentroEngine.Transform::INTERNAL_set_localEulerAngles", &Transform_CUSTOM_INTERNAL_set_localEulerAngles),
    Row("ZentroEngine.Transform::INTERNAL_get_rotation", &Transform_CUSTOM_INTERNAL_get_rotation),
    Row("ZentroEngine.Transform::INTERNAL_set_rotation", &Transform_CUSTOM_INTERNAL_set_rotation),
    Row("ZentroEngine.Transform::INTERNAL_get_localRotation", &Transform_CUSTOM_INTERNAL_get_localRotation),
    Row("ZentroEngine.Transform::INTERNAL_set_localRotation", &Transform_CUSTOM_INTERNAL_set_localRotation),
    Row("ZentroEngine.Transform::INTERNAL_get_localScale", &Transform_CUSTOM_INTERNAL_get_localScale),
    Row("ZentroEngine.Transform::INTERNAL_set_localScale", &Transform_CUSTOM_INTERNAL_set_localScale),
    Row("ZentroEngine.Transform::get_parent", &Transform_CUSTOM_get_parent),
    Row("ZentroEngine.Transform::set_parent", &Transform_CUSTOM_set_parent),
    RawRow("ZentroEngine.Transform::INTERNAL_get_worldToLocalMatrix", &Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix),
    RawRow("ZentroEngine.Transform::INTERNAL_get_localToWorldMatrix", &Transform_CUSTOM_INTERNAL_get_localToWorldMatrix),
    Row("ZentroEngine.Transform::INTERNAL_CALL_LookAt", &Transform_CUSTOM_INTERNAL_CALL_LookAt),
    Row("ZentroEngine.Transform::INTERNAL_CALL_TransformDirection", &Transform_CUSTOM_INTERNAL_CALL_TransformDirection),
    Row("ZentroEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
        &Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection),
    Row("ZentroEngine.Transform::INTERNAL_CALL_TransformPoint", &Transform_CUSTOM_INTERNAL_CALL_TransformPoint),
    Row("ZentroEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
        &Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint),
    Row("ZentroEngine.Transform::get_root", &Transform_CUSTOM_get_root),
    RawRow("ZentroEngine.Transform::get_childCount", &Transform_CUSTOM_get_childCount),
    Row("ZentroEngine.Transform::DetachChildren", &Transform_CUSTOM_DetachChildren),
    Row("ZentroEngine.Transform::Find", &Transform_CUSTOM_Find),
    Row("ZentroEngine.Transform::INTERNAL_get_lossyScale", &Transform_CUSTOM_INTERNAL_get_lossyScale),
    Row("ZentroEngine.Transform::IsChildOf", &Transform_CUSTOM_IsChildOf),
    Row("ZentroEngine.Transform::INTERNAL_CALL_RotateAround", &Transform_CUSTOM_INTERNAL_CALL_RotateAround),
    Row("ZentroEngine.Transform::INTERNAL_CALL_RotateAroundLocal", &Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal),
    RawRow("ZentroEngine.Transform::GetChild", &Transform_CUSTOM_GetChild),
    Row("ZentroEngine.Transform::GetChildCount", &Transform_CUSTOM_get_childCount),
};
}

// Hands out the static table above; the rows outlive the call.
InternalCallRows GetTransformBindings()
{
    return Rows(kRows);
}
