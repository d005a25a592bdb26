#pragma once
// How many particles a system emits in one step: a rate per second of system time or per unit of
// distance travelled, plus up to four bursts at fixed times of the cycle.

#include <cstdint>

#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"

// The caller's emission state: the spacing of two rate particles as a fraction of the step, and
// the part of a particle not yet emitted.
struct EmissionPair
{
    float spacing = 0.0f;
    float fraction = 0.0f;
};

struct EmissionCount
{
    int32_t rateCount = 0;
    int32_t totalCount = 0;
};

class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 4;
    // The most particles one step's rate asks for (the fraction is clamped to it before it becomes
    // a count): more than any system holds, far below the int range.
    static constexpr float kMaxEmissionPerStep = 1000000.0f;
    enum Type : int32_t
    {
        kEmissionTime = 0,
        kEmissionDistance = 1,
    };

    EmissionModule();
    PARTICLE_MODULE_TRANSFER("EmissionModule")
    void CheckConsistency() override;

    // t0 and t1 are the step's cycle times, already wrapped into [0, lengthInSec]; t1 < t0 means
    // the cycle wrapped during the step.
    EmissionCount CalculateEmissionCount(EmissionPair& pair, const Vector3f& emitterVelocity, float t0, float t1,
                                         float dt, float lengthInSec) const;
    // The particles of the bursts k < m_BurstCount whose time lies in [from, to).
    int32_t BurstCount(float from, float to) const;

    int32_t m_Type = kEmissionTime;
    MinMaxCurve rate;
    uint16_t cnt[kMaxBursts] = {30, 30, 30, 30};
    float time[kMaxBursts] = {0, 0, 0, 0};
    uint8_t m_BurstCount = 0;
};
