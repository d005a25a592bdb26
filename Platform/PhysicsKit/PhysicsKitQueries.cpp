/*
 * Answers closest-hit and any-hit ray queries through Bullet's ray test. CastRay turns away
 * unusable input, shortens the ray to the world's bounds and runs the test with a callback that
 * filters by shape flags and group and keeps the best hit. If the caller wants details, the hit is
 * then converted to a distance, a point and a normal, plus a face and barycentric coordinates for
 * triangle meshes. The direction is not normalized here, so it must have unit length for distances
 * to be in world units.
 */
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

// ---------------------------------------------------------------- ray casts

namespace
{
struct KitRayCallback : btCollisionWorld::RayResultCallback
{
    uint32_t groupMask = 0;
    bool anyHit = false;
    btVector3 from{0, 0, 0}, to{0, 0, 0};
    PhysicsKitShape* shape = nullptr;
    btVector3 normal{0, 0, 0};
    int triangle = -1;

    static bool Admits(const PhysicsKitShape* shape, uint32_t mask)
    {
        // Groups map to mask bits, so group 3 needs bit value 8. Masking with 31 keeps the shift
        // below the width of the integer.
        return shape != nullptr && (shape->GetFlags() & kPhysicsKitRaycastInvisible) == 0 &&
               (mask & (1u << (shape->GetGroup() & 31))) != 0;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const ObjectInfo* info = PhysicsKitWorld::Info(object);
        if (info == nullptr)
            return false;
        // An object without a single shape of its own is let through on its actor's combined mask;
        // addSingleResult then checks the shape actually hit.
        if (info->shape != nullptr)
            return Admits(info->shape, groupMask);
        return (info->actor->m_Impl->groupMask & groupMask) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PhysicsKitShape* hitShape = PhysicsKitWorld::ShapeOf(result.m_collisionObject, child);
        if (!Admits(hitShape, groupMask))
            return m_closestHitFraction;
        btScalar fraction = result.m_hitFraction;
        // Only the rotation is applied, because a normal is a direction and must not pick up the
        // object's position.
        btVector3 hitNormal = normalInWorldSpace
                                  ? result.m_hitNormalLocal
                                  : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The library's convex cast is iterative; a sphere has a closed form.
        if (hitShape->GetType() == kPhysicsKitSphereShape)
            RefineSphereHit(*hitShape, fraction, hitNormal);
        // Tested after the refinement, which may have moved a sphere's hit behind the best one so
        // far.
        if (fraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = fraction;
        m_collisionObject = result.m_collisionObject;
        shape = hitShape;
        normal = hitNormal;
        triangle = hitShape->GetType() == kPhysicsKitTriangleMeshShape ? child : -1;
        // The library goes on with the returned fraction as its limit. In any-hit mode 0 leaves no
        // room for a nearer hit in the shape being tested, so the hit kept need not be the
        // closest.
        return anyHit ? 0.0f : fraction;
    }

    void RefineSphereHit(const PhysicsKitShape& sphere, btScalar& fraction, btVector3& hitNormal) const
    {
        const btVector3 centre = ToBt(sphere.GetGlobalPose().position);
        const btVector3 segment = to - from;
        const btVector3 offset = from - centre;
        const double a = segment.dot(segment);
        const double b = 2.0 * offset.dot(segment);
        const double c = static_cast<double>(offset.dot(offset)) - double(sphere.GetRadius()) * sphere.GetRadius();
        // Solves for the point of the segment at one radius from the centre. A segment from (0, 0,
        // 0) to (10, 0, 0) and a unit sphere at (5, 0, 0) give a = 100, b = -100, c = 24 and a
        // discriminant of 400, so t = (100 - 20) / 200 = 0.4. With no root or a zero-length
        // segment the library's result stands.
        const double discriminant = b * b - 4.0 * a * c;
        if (a <= 0.0 || discriminant < 0.0)
            return;
        double t = (-b - std::sqrt(discriminant)) / (2.0 * a);
        // The nearer root lies behind the start when the ray begins inside the sphere; the hit is
        // then placed at the start itself.
        if (t < 0.0)
            t = 0.0;
        if (t > 1.0)
            return;
        fraction = static_cast<btScalar>(t);
        const btVector3 outward = from + segment * fraction - centre;
        if (outward.length2() > 0.0f)
            hitNormal = outward.normalized();
    }
};

// The segment's length, cut down to what can reach the world's bounds; 0 when nothing can be hit.
float ClipToWorld(const btDbvtBroadphase& broadphase, const btVector3& origin, float distance)
{
    btVector3 min, max;
    broadphase.getBroadphaseAabb(min, max);
    if (min.x() > max.x())
        return 0.0f;
    float farthest = 0.0f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const btVector3 point((corner & 1) ? max.x() : min.x(), (corner & 2) ? max.y() : min.y(),
                              (corner & 4) ? max.z() : min.z());
        farthest = std::max(farthest, (point - origin).length());
    }
    // No point of the box is farther than its farthest corner, so the cut loses no hit; the extra
    // 1 is a margin. For a box from -10 to 10 on each axis and a ray from its middle, a distance
    // of 1000 becomes about 18.3. An infinite distance becomes finite too, which the end point
    // needs.
    return std::min(distance, farthest + 1.0f);
}

bool CastRay(const PhysicsKitWorld& w, const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
             uint32_t groupMask, bool anyHit, PhysicsKitRaycastHit* hit)
{
    if (groupMask == 0 || !(distance > 0.0f) || !Finite(origin) || !Finite(direction) || std::isnan(distance))
        return false;
    const btVector3 from = ToBt(origin);
    const float length = ClipToWorld(*w.broadphase, from, distance);
    if (!(length > 0.0f))
        return false;
    const btVector3 to = from + ToBt(direction) * length;
    KitRayCallback callback;
    callback.groupMask = groupMask;
    callback.anyHit = anyHit;
    callback.from = from;
    callback.to = to;
    w.world->rayTest(from, to, callback);
    if (callback.shape == nullptr)
        return false;
    if (hit != nullptr)
    {
        hit->shape = callback.shape;
        // The fraction refers to the shortened segment, so it is scaled by length and not by the
        // distance asked for.
        hit->distance = callback.m_closestHitFraction * length;
        hit->worldImpact = FromBt(from.lerp(to, callback.m_closestHitFraction));
        hit->worldNormal = FromBt(callback.normal.normalized());
        hit->faceID = 0;
        hit->u = hit->v = 0.0f;
        const PhysicsKitTriangleMesh* mesh = callback.shape->GetTriangleMesh();
        if (callback.triangle >= 0 && mesh != nullptr &&
            static_cast<size_t>(callback.triangle) * 3 + 2 < mesh->GetTriangles().size())
        {
            // The face and the barycentric coordinates of the impact on it (mesh space = shape space).
            hit->faceID = static_cast<uint32_t>(callback.triangle);
            const btTransform toLocal = ToBt(callback.shape->GetGlobalPose()).inverse();
            const btVector3 p = toLocal * ToBt(hit->worldImpact);
            const uint16_t* t = &mesh->GetTriangles()[static_cast<size_t>(callback.triangle) * 3];
            const float* points = mesh->GetPoints().data();
            const btVector3 a(points[t[0] * 3], points[t[0] * 3 + 1], points[t[0] * 3 + 2]);
            const btVector3 b(points[t[1] * 3], points[t[1] * 3 + 1], points[t[1] * 3 + 2]);
            const btVector3 c(points[t[2] * 3], points[t[2] * 3 + 1], points[t[2] * 3 + 2]);
            const btVector3 e1 = b - a, e2 = c - a, d = p - a;
            const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), dp1 = d.dot(e1), dp2 = d.dot(e2);
            // Solves d = u * e1 + v * e2, so u weighs corner b, v weighs c and a gets the rest.
            // With a = (0, 0, 0), b = (2, 0, 0), c = (0, 2, 0) and p = (0.5, 1, 0) the denominator
            // is 16, u = 4 / 16 = 0.25 and v = 8 / 16 = 0.5. A triangle without area gives 0 and
            // keeps u and v at 0.
            const float denominator = d11 * d22 - d12 * d12;
            if (denominator != 0.0f)
            {
                hit->u = (d22 * dp1 - d12 * dp2) / denominator;
                hit->v = (d11 * dp2 - d12 * dp1) / denominator;
            }
        }
    }
    return true;
}
}

bool PhysicsKitScene::RaycastClosestShape(const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
                                          uint32_t groupMask, PhysicsKitRaycastHit& hit) const
{
    return CastRay(*m_World, origin, direction, distance, groupMask, false, &hit);
}

bool PhysicsKitScene::RaycastAnyShape(const PhysicsKitVec3& origin, const PhysicsKitVec3& direction, float distance,
                                      uint32_t groupMask) const
{
    return CastRay(*m_World, origin, direction, distance, groupMask, true, nullptr);
}

