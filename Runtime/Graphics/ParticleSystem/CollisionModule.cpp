/*
 * Bounces particles off up to kMaxPlanes planes taken from transforms. UpdatePlanes caches the
 * planes in the space the particles are simulated in, and Update reads only that cache, so it must
 * run again after a transform or the emitter has moved. Update handles one plane after another, so
 * a later plane sees the position and velocity an earlier one left behind.
 */
#include "Runtime/Graphics/ParticleSystem/CollisionModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/Transform.h"

template <class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    // Each plane is serialized as a field of its own, so this list needs one name for each of the
    // kMaxPlanes entries.
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(type, "type");
    for (int k = 0; k < kMaxPlanes; ++k)
        transfer.Transfer(plane[k], kPlaneNames[k]);
    transfer.Transfer(dampen, "dampen");
    transfer.Transfer(bounce, "bounce");
    transfer.Transfer(energyLossOnCollision, "energyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(CollisionModule)

void CollisionModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 2.0f);
    bounce = std::clamp(bounce, 0.0f, 2.0f);
    energyLossOnCollision = std::clamp(energyLossOnCollision, 0.0f, 1.0f);
}

void CollisionModule::UpdatePlanes(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime)
{
    m_PlaneCount = 0;
    Matrix4x4f toLocal;
    if (config.moveWithTransform && !Matrix4x4f::InvertAffine(runtime.emitterMatrix, toLocal))
        toLocal = Matrix4x4f();
    // Missing transforms and normals without length are skipped and the rest packed together, so
    // cache index k need not match plane[k].
    for (int k = 0; k < kMaxPlanes; ++k)
    {
        Transform* transform = plane[k];
        if (transform == nullptr)
            continue;
        Vector3f point = transform->GetPosition();
        Vector3f normal = transform->TransformDirection(Vector3f::yAxis);
        if (config.moveWithTransform)
        {
            point = toLocal.MultiplyPoint3(point);
            normal = toLocal.MultiplyVector3(normal);
        }
        const float length = Magnitude(normal);
        if (!(length > 0.0f))
            continue;
        float* cached = m_Planes[m_PlaneCount++];
        cached[0] = normal.x / length;
        cached[1] = normal.y / length;
        cached[2] = normal.z / length;
        // Completes the plane equation: Dot(n, x) + d is the signed distance of x from the plane.
        cached[3] = -Dot(normal, point) / length;
    }
}

namespace
{
float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }
Vector3f Reflect(const Vector3f& x, const Vector3f& n) { return x - 2.0f * Dot(n, x) * n; }
}

void CollisionModule::Update(ParticleSystem& system, size_t fromIndex, size_t& toIndex, size_t& count,
                             float dt) const
{
    if (type != 0)
        return;
    ParticleArrays& p = system.GetParticles();
    const ParticleSystemRuntime& rt = system.GetRuntime();
    const float b = 1.0f - bounce;
    const float q = 1.0f - dampen;
    const float killSpeed2 = minKillSpeed * minKillSpeed;
    for (int32_t k = 0; k < m_PlaneCount; ++k)
    {
        const Vector3f n(m_Planes[k][0], m_Planes[k][1], m_Planes[k][2]);
        const float d = m_Planes[k][3];
        for (size_t i = fromIndex; i < toIndex;)
        {
            const Vector3f position = p.position[i];
            const Vector3f v = p.velocity[i] + p.addedVelocity[i];
            // The position before this step is rebuilt from the total velocity; a crossing shows
            // as a change of sign between a and m, from either side.
            const Vector3f start = position - dt * v;
            const float m = Dot(n, position) + d;
            const float a = Dot(n, start) + d;
            if (Sign(m) == Sign(a))
            {
                ++i;
                continue;
            }
            // Differing signs mean one distance is below zero, so the divisor is positive. With m
            // = -1 and a = 3, c is 0.25 and hit lies three quarters of the way from start to
            // position.
            const float c = std::fabs(m) / (std::fabs(m) + std::fabs(a));
            const Vector3f hit = c * start + (1.0f - c) * position;
            const Vector3f facing = m < 0.0f ? -n : n;
            const Vector3f r = q * Reflect(position - hit, facing);
            p.position[i] = hit + r - b * Dot(facing, r) * facing;
            // With dampen 0.2 and bounce 0.5, a velocity of (3, -4) against a floor reflects to
            // (3, 4), shrinks to (2.4, 3.2) and ends as (2.4, 1.6).
            Vector3f w = q * Reflect(v, facing);
            w = w - b * Dot(facing, w) * facing;
            // Only the particle's own part is stored, so that adding addedVelocity again gives w.
            p.velocity[i] = w - p.addedVelocity[i];
            if (rt.hasSubEmitter[kSubEmitterCollision] && rt.SubEmitBufferHasRoom())
            {
                EmissionPair pair;
                // Recorded before the kill below, while index i still refers to this particle.
                system.RecordSubEmitterEvent(pair, kSubEmitterCollision, i, 0.0f, 1e-4f, 1.0f);
            }
            // The loss is a share of the start lifetime: 0.25 of 8 seconds takes 2 seconds per
            // hit.
            p.lifetime[i] -= energyLossOnCollision * p.startLifetime[i];
            if (p.lifetime[i] < 0.0f || SqrMagnitude(p.velocity[i] + p.addedVelocity[i]) < killSpeed2)
            {
                system.KillParticle(i, count);
                toIndex = std::min(toIndex, count);
                continue; // the particle moved into i meets the same plane next
            }
            ++i;
        }
    }
}
