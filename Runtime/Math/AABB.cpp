#include "Runtime/Math/AABB.h"

#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"

namespace
{
// Extents of the box e moved by the linear map r (given by element accessor): for each row the
// absolute contributions of the three axes. Exact when r maps axes onto axes, a bound otherwise.
template <class Matrix>
Vector3f RotateExtents(const Vector3f& e, const Matrix& r)
{
    Vector3f result;
    for (int i = 0; i < 3; ++i)
        result[i] = Abs(r.Get(i, 2) * e.z) + (Abs(r.Get(i, 0) * e.x) + Abs(r.Get(i, 1) * e.y));
    return result;
}
}

AABB TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    return AABB(r.MultiplyVector3(box.m_Center) + position, RotateExtents(box.m_Extent, r));
}

AABB TransformAABB(const AABB& box, const Matrix4x4f& m)
{
    return AABB(m.MultiplyPoint3(box.m_Center), RotateExtents(box.m_Extent, m));
}

AABB InverseTransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f r;
    QuaternionToMatrix(Conjugate(rotation), r);
    return AABB(r.MultiplyVector3(box.m_Center - position), RotateExtents(box.m_Extent, r));
}
