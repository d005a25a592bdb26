// Math: the rotation, matrix and power-of-two helpers that the managed value types hand to the
// engine's math library. None has a receiver; values arrive by address.
//
// Value-type results are returned by value: the runtime calls a body with the platform's C
// convention, which on x86-64 brings the 12- and 16-byte vector and quaternion records back in
// registers and the matrix through an address the caller passes first. Returning the record lets the
// compiler meet either form.

#include <cmath>
#include <cstdint>

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The angle-axis threshold is tighter than the engine's general epsilon.
constexpr float kAngleAxisEpsilon = 0.000001f;

uint8_t Mathf_CUSTOM_IsPowerOfTwo(int32_t value)
{
    // In unsigned arithmetic, where value - 1 cannot overflow; 0 and -2^31 count as powers of two.
    const uint32_t bits = static_cast<uint32_t>(value);
    return (bits & (bits - 1u)) == 0u ? 1 : 0;
}

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* matrix)
{
    // A singular matrix leaves 16 zeros.
    Matrix4x4f result = *matrix;
    Matrix4x4f::InvertFull(result, result);
    return result;
}

uint8_t Matrix4x4_CUSTOM_get_isIdentity(const Matrix4x4f* self)
{
    return self->IsIdentity(kMathEpsilon) ? 1 : 0;
}

Matrix4x4f Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation,
                                              const Vector3f* scale)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    return result;
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis)
{
    const float radians = angle / 360.0f * 2.0f * 3.1415927f;
    const float length = Magnitude(*axis);
    if (length > kAngleAxisEpsilon)
    {
        const float half = radians * 0.5f;
        const float s = std::sin(half) / length;
        return Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
    }
    return Quaternionf::identity;
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to)
{
    return FromToQuaternionSafe(*from, *to);
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* up)
{
    Quaternionf rotation = Quaternionf::identity;
    if (!LookRotationOrTurnToQuaternion(*forward, *up, kMathEpsilon, rotation))
        LogString("Look rotation viewing vector is zero");
    return rotation;
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Slerp(const Quaternionf* from, const Quaternionf* to, float t)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Slerp(*from, *to, clamped);
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation)
{
    return Conjugate(*rotation);
}

Vector3f Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation)
{
    return QuaternionToEuler(Quaternionf::NormalizeSafe(*rotation));
}

Quaternionf Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler)
{
    return EulerToQuaternion(*euler);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Mathf::IsPowerOfTwo", &Mathf_CUSTOM_IsPowerOfTwo),
    Row("ZentroEngine.Matrix4x4::INTERNAL_CALL_Inverse", &Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse),
    Row("ZentroEngine.Matrix4x4::get_isIdentity", &Matrix4x4_CUSTOM_get_isIdentity),
    Row("ZentroEngine.Matrix4x4::INTERNAL_CALL_TRS", &Matrix4x4_CUSTOM_INTERNAL_CALL_TRS),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_AngleAxis", &Quaternion_CUSTOM_INTERNAL_CALL_AngleAxis),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_FromToRotation", &Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_LookRotation", &Quaternion_CUSTOM_INTERNAL_CALL_LookRotation),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_Slerp", &Quaternion_CUSTOM_INTERNAL_CALL_Slerp),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_Inverse", &Quaternion_CUSTOM_INTERNAL_CALL_Inverse),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", &Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad),
    Row("ZentroEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", &Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad),
};
}

InternalCallRows GetMathBindings()
{
    return Rows(kRows);
}
