/*
 * Copies vectors and quaternions component by component, with no change of axes, sign or scale,
 * and adds the rotation and finiteness helpers that go with them.
 */
#pragma once
// Engine math values to and from the physics kit's.

#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

inline PhysicsKitVec3 ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
inline Vector3f FromKit(const PhysicsKitVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline PhysicsKitQuat ToKit(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}
inline Quaternionf FromKit(const PhysicsKitQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
inline PhysicsKitPose ToKitPose(const Vector3f& position, const Quaternionf& rotation)
{
    // The kit's pose takes the rotation first, the reverse of the parameters here.
    return {ToKit(rotation), ToKit(position)};
}

// q v q^-1 for a unit quaternion.
inline Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f uv(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const Vector3f uuv(u.y * uv.z - u.z * uv.y, u.z * uv.x - u.x * uv.z, u.x * uv.y - u.y * uv.x);
    // A quarter turn about z, q = (0, 0, 0.707, 0.707), applied to v = (1, 0, 0) gives uv = (0,
    // 0.707, 0) and uuv = (-0.5, 0, 0), hence (0, 1, 0).
    return v + (uv * q.w + uuv) * 2.0f;
}

inline bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFiniteQuaternion(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The message for non-finite values from scripts and poses.
inline constexpr char kInvalidParameterMessage[] = "Invalid parameter because it was infinity or nan.";
