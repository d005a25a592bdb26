#pragma once
// The start values of every new particle (lifetime, speed, colour, size, rotation) and the gravity
// applied in every step.

#include <cstdint>

#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    PARTICLE_MODULE_TRANSFER("InitialModule")
    void CheckConsistency() override;

    // Seeds the generator with the seed, or with the next value of the module's own counter for 0.
    void Seed(uint32_t randomSeed);
    // Fills particles fromIndex .. count - 1 (the arrays are already grown).
    void Start(const ParticleSystemConfig& config, ParticleArrays& particles, const Matrix4x4f& emissionMatrix,
               size_t fromIndex, float time);
    // Gravity and the reset of the per-step accumulators of particles fromIndex .. toIndex - 1.
    void Update(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime, ParticleArrays& particles,
                size_t fromIndex, size_t toIndex, float dt) const;

    const XorShiftRandom& GetRandom() const { return m_Random; }

    // A NaN or infinite start value (in a curve's scalar or keys: lifetime, speed, size, rotation;
    // or the gravity modifier or the inherited velocity) would put NaN positions and bounds into
    // the renderer. Every such value is reset to its default; the result names the first one, or
    // is null when all are finite.
    const char* RefuseNonFiniteStartValues();

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier = 0.0f;
    float inheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;

private:
    XorShiftRandom m_Random;
};

// The first value the unseeded counters of the Initial and Shape modules give out (one more than
// their start of 4919); exposed for tests that need to know where a counter is.
uint32_t PeekNextUnseededInitialSeed();
