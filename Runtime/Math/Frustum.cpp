/*
 * Maps the eight corners of the clip cube through one matrix.
 */
#include "Runtime/Math/Frustum.h"

#include "Runtime/Math/Matrix4x4f.h"

void GetFrustumPoints(const Matrix4x4f& clipToWorld, Vector3f* points)
{
    static const Vector3f kClipCorners[8] = {
        Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
        Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1),
    };
    // Writes eight entries in table order, so points must have room for eight.
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kClipCorners[i], points[i]);
}
