/*
 * Gives new particles their start values and applies gravity in each step. Seed sets the generator
 * that Start draws from; Start fills the slots from fromIndex to the end of arrays that have
 * already grown, and Update later works on a range of live particles. CheckConsistency floors the
 * lifetime and size scalars and builds the curve polynomials, while RefuseNonFiniteStartValues
 * swaps NaN or infinite settings for defaults. The counter for unseeded systems is shared by all
 * modules in the process.
 */
#include "Runtime/Graphics/ParticleSystem/InitialModule.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"

namespace
{
// Seeds handed to systems whose "randomSeed" is 0: incremented before each use, so the first is
// 4920. Main thread only (systems are set up there).
uint32_t gUnseededCounter = 4919;
}

uint32_t PeekNextUnseededInitialSeed() { return gUnseededCounter + 1; }

InitialModule::InitialModule() : ParticleSystemModule(true) {}

template <class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(gravityModifier, "gravityModifier");
    transfer.Transfer(inheritVelocity, "inheritVelocity");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(InitialModule)

void InitialModule::CheckConsistency()
{
    // The negated test also catches NaN, which fails any comparison: 0.01 and NaN both become
    // 0.05.
    if (!(startLifetime.scalar > 0.05f))
        startLifetime.scalar = 0.05f;
    if (!(startSize.scalar > 0.0f))
        startSize.scalar = 0.0f;
    // Built after the scalars are corrected, so the polynomials never come from a rejected scalar.
    startLifetime.BuildPolynomials();
    startSpeed.BuildPolynomials();
    startSize.BuildPolynomials();
    startRotation.BuildPolynomials();
}

namespace
{
bool CurveIsFinite(const AnimationCurve& curve)
{
    // All four numbers of a key count, slopes included; a curve with no keys passes as finite.
    for (const auto& key : curve.GetKeys())
        if (!std::isfinite(key.time) || !std::isfinite(key.value) || !std::isfinite(key.inSlope) ||
            !std::isfinite(key.outSlope))
            return false;
    return true;
}

bool IsFinite(const MinMaxCurve& curve)
{
    return std::isfinite(curve.scalar) && CurveIsFinite(curve.maxCurve) && CurveIsFinite(curve.minCurve);
}
}

const char* InitialModule::RefuseNonFiniteStartValues()
{
    const char* first = nullptr;
    // This instance has only been constructed, without CheckConsistency, so a curve copied from it
    // needs its polynomials built below.
    const InitialModule defaults;
    for (auto [curve, fallback, name] :
         {std::tuple{&startLifetime, &defaults.startLifetime, "startLifetime"},
          std::tuple{&startSpeed, &defaults.startSpeed, "startSpeed"},
          std::tuple{&startSize, &defaults.startSize, "startSize"},
          std::tuple{&startRotation, &defaults.startRotation, "startRotation"}})
        if (!IsFinite(*curve))
        {
            *curve = *fallback;
            curve->BuildPolynomials();
            // Keeps the earliest name in list order, curves before the two floats: with startSize
            // and gravityModifier both bad, both are reset but "startSize" is returned.
            first = first != nullptr ? first : name;
        }
    for (auto [value, name] : {std::pair{&gravityModifier, "gravityModifier"}, std::pair{&inheritVelocity, "inheritVelocity"}})
        if (!std::isfinite(*value))
        {
            *value = 0.0f;
            first = first != nullptr ? first : name;
        }
    return first;
}

void InitialModule::Seed(uint32_t randomSeed)
{
    // A seed of 0 advances the counter on each call, so seeding the same system twice with 0 gives
    // two different sequences, while a nonzero seed repeats its own.
    m_Random.Seed(randomSeed != 0 ? randomSeed : ++gUnseededCounter);
}

void InitialModule::Start(const ParticleSystemConfig& config, ParticleArrays& particles,
                          const Matrix4x4f& emissionMatrix, size_t fromIndex, float time)
{
    // Position in the cycle for the curves: time 2.5 in a 5 second cycle gives 0.5.
    const float t = time / config.lengthInSec;
    const Vector3f origin = emissionMatrix.GetPosition();
    const Vector3f forward = emissionMatrix.MultiplyVector3(Vector3f::zAxis);
    const size_t count = particles.GetParticleCount();
    for (size_t i = fromIndex; i < count; ++i)
    {
        // One draw serves the whole particle, so its colour, size, lifetime and rotation vary
        // together. It is also stored in randomValue; an extra draw here would change all
        // particles that follow for a given seed.
        const float r = m_Random.NextUnitFloat();
        const ColorRGBA32 colour = startColor.Evaluate32(t, r);
        const float size = std::max(startSize.Evaluate(t, r), 0.0f);
        const float lifetime = std::max(startLifetime.Evaluate(t, r), 0.0f);
        const float rotation = startRotation.Evaluate(t, r);
        particles.position[i] = origin;
        // Just the emission direction: startSpeed is not applied in this loop.
        particles.velocity[i] = forward;
        particles.addedVelocity[i] = Vector3f::zero;
        particles.lifetime[i] = lifetime;
        particles.startLifetime[i] = lifetime;
        particles.size[i] = size;
        particles.rotation[i] = rotation;
        particles.angularSpeed[i] = 0.0f;
        particles.color[i] = colour;
        particles.randomValue[i] = r;
        if (particles.usesRotationAxis)
            particles.rotationAxis[i] = Vector3f::zAxis;
        if (particles.usesBirthEmitFraction)
            particles.birthEmitFraction[i] = 0.0f;
    }
}

void InitialModule::Update(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime,
                           ParticleArrays& particles, size_t fromIndex, size_t toIndex, float dt) const
{
    Vector3f gravity = gravityModifier * runtime.gravity;
    // With moveWithTransform the velocities are relative to the emitter, so world gravity is
    // turned into its space before it is added.
    if (config.moveWithTransform)
    {
        Matrix4x4f inverse;
        if (!Matrix4x4f::InvertAffine(runtime.emitterMatrix, inverse))
            inverse = Matrix4x4f();
        gravity = inverse.MultiplyVector3(gravity);
    }
    const Vector3f step = dt * gravity;
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        // The added velocity and angular speed start from zero in each step, while gravity
        // accumulates in velocity.
        particles.addedVelocity[i] = Vector3f::zero;
        particles.velocity[i] = particles.velocity[i] + step;
        particles.angularSpeed[i] = 0.0f;
    }
}
