#pragma once
// Bounces particles off up to six planes, each given by a scene Transform, and kills them on
// impact when they lose their lifetime or speed.

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"

class Transform;
class ParticleSystem;

class CollisionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxPlanes = 6;

    CollisionModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("CollisionModule")
    void CheckConsistency() override;

    // Rebuilds the plane cache from the current transforms (main thread, once per frame).
    void UpdatePlanes(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime);
    // Tests particles fromIndex .. toIndex - 1 against the cached planes; may kill particles
    // through the system, lowering toIndex and the logical particle count (the caller resizes).
    void Update(ParticleSystem& system, size_t fromIndex, size_t& toIndex, size_t& count, float dt) const;

    int32_t GetPlaneCount() const { return m_PlaneCount; }

    int32_t type = 0;
    PPtr<Transform> plane[kMaxPlanes];
    float dampen = 0.0f;
    float bounce = 1.0f;
    float energyLossOnCollision = 0.0f;
    float minKillSpeed = 0.0f;

private:
    // (normal, d) with normal . p + d = 0 on the plane.
    float m_Planes[kMaxPlanes][4] = {};
    int32_t m_PlaneCount = 0;
};
