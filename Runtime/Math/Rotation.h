#pragma once
// Conversions between quaternions, rotation matrices and Euler angles, and the look and from-to
// rotations. Angles are radians; Euler angles (x, y, z) describe qy * qx * qz: a vector is turned
// about Z first, then X, then Y.

#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

struct Matrix3x3f;
struct Matrix4x4f;

// The rotation matrix of q, as QuaternionToMatrix writes it, into the top three rows of the first
// three columns of a column-major matrix with the given column stride, each column times its
// scale: every entry is rounded as the rotation's and then multiplied, so a scale of 1 leaves it.
inline void WriteScaledRotation(const Quaternionf& q, float sx, float sy, float sz, float* m, int stride)
{
    const float x2 = q.x * 2.0f;
    const float y2 = q.y * 2.0f;
    const float z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    float* c0 = m;
    float* c1 = m + stride;
    float* c2 = m + 2 * stride;
    c0[0] = (1.0f - (yy + zz)) * sx;
    c0[1] = (xy + wz) * sx;
    c0[2] = (xz - wy) * sx;
    c1[0] = (xy - wz) * sy;
    c1[1] = (1.0f - (xx + zz)) * sy;
    c1[2] = (yz + wx) * sy;
    c2[0] = (xz + wy) * sz;
    c2[1] = (yz - wx) * sz;
    c2[2] = (1.0f - (xx + yy)) * sz;
}

// The rotation matrix of q as written for a unit quaternion; q is not normalised first. The 4x4
// form gets zero translation and the last row (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
// The unit quaternion of a rotation matrix.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);

Quaternionf EulerToQuaternion(const Vector3f& euler);
Vector3f QuaternionToEuler(const Quaternionf& q);
// False near gimbal lock (|m(1,2)| >= 0.999), where the angles are still usable with z = 0.
// The angles are brought into [-0.0001, 2pi - 0.0001].
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);
// Moves each angle by one turn into [-0.0001, 2pi - 0.0001] when it lies just outside.
void MakePositive(Vector3f& euler);

// The rotation taking the unit vector from onto the unit vector to.
void FromToRotation(const Vector3f& from, const Vector3f& to, Matrix3x3f& m);
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
// Accepts vectors of any length; the identity when either is shorter than kMathEpsilon.
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);

// The rotation whose Z axis points along view and whose Y axis lies in the plane of view and up.
// False, leaving the output unchanged, for a zero view or an up parallel to it.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m);
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q);
// LookRotationToQuaternion, and for an up parallel to view the turn of the Z axis onto view (the
// roll left where it falls). False, leaving q unchanged, for a view not longer than minLength.
bool LookRotationOrTurnToQuaternion(const Vector3f& view, const Vector3f& up, float minLength, Quaternionf& q);
