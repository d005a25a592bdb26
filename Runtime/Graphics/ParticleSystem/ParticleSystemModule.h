#pragma once
// The base of the fifteen particle modules, and what they share: the per-particle normalized age,
// the per-particle random triple, and the curve steps the lifetime and speed modules run.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/Graphics/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/XorShiftRandom.h"

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;
    // Clamps the module's fields into their legal ranges after a transfer.
    virtual void CheckConsistency() {}
    virtual const char* GetName() const = 0;

    bool enabled;
};

// Transfer of a module: its name is its type name; "enabled" comes first.
#define PARTICLE_MODULE_TRANSFER(NAME)                     \
    static const char* GetTypeString() { return NAME; }    \
    const char* GetName() const override { return NAME; }  \
    template <class TransferFunction>                      \
    void Transfer(TransferFunction& transfer);

// (startLifetime - lifetime) / startLifetime; a particle born with no lifetime is at the end of
// its life (1) rather than a division by zero.
inline float NormalizedAge(const ParticleArrays& particles, size_t i)
{
    const float start = particles.startLifetime[i];
    if (!(start > 0.0f))
        return 1.0f;
    return (start - particles.lifetime[i]) / start;
}

// The particle's random value r and the first two floats of a generator seeded with r's bits:
// three axes that vary independently but stay fixed for the particle's life.
struct RandomTriple
{
    float r, g1, g2;
};
inline RandomTriple GetRandomTriple(float r)
{
    uint32_t bits;
    std::memcpy(&bits, &r, sizeof(bits));
    XorShiftRandom random(bits);
    const float g1 = random.NextUnitFloat();
    const float g2 = random.NextUnitFloat();
    return {r, g1, g2};
}

// The x, y and z curves at t, each with its own of the particle's three random values.
inline Vector3f EvaluateAxes(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, float t,
                             const RandomTriple& random)
{
    return Vector3f(x.Evaluate(t, random.r), y.Evaluate(t, random.g1), z.Evaluate(t, random.g2));
}

// Whether the three curves are constants, the same for every particle and age.
inline bool AxesAreConstant(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    return x.minMaxState == kMinMaxScalar && y.minMaxState == kMinMaxScalar && z.minMaxState == kMinMaxScalar;
}

// The key of the lifetime modules' curves: the particle's normalized age.
struct AgeKey
{
    float operator()(const ParticleArrays& particles, size_t i) const { return NormalizedAge(particles, i); }
};

// The curve steps of the lifetime and speed modules: each evaluates its curve or gradient for
// every particle at key(particles, i) (an AgeKey, or the speed mapped through a range) with the
// particle's random value.

// Adds the curve to the angular speed of the particles [fromIndex, toIndex).
template <class Key>
void AddCurveToAngularSpeed(const MinMaxCurve& curve, const Key& key, ParticleArrays& particles, size_t fromIndex,
                            size_t toIndex)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
        particles.angularSpeed[i] += curve.EvaluateCurve(key(particles, i), particles.randomValue[i]);
}

// Scales every particle's draw size by the curve, a negative value counting as 0.
template <class Key>
void ScaleSizesByCurve(const MinMaxCurve& curve, const Key& key, const ParticleArrays& particles, float* drawSize)
{
    const size_t count = particles.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
        drawSize[i] *= std::max(curve.EvaluateCurve(key(particles, i), particles.randomValue[i]), 0.0f);
}

// Multiplies every particle's draw colour by the gradient.
template <class Key>
void TintColorsByGradient(const MinMaxGradient& gradient, const Key& key, const ParticleArrays& particles,
                          ColorRGBA32* drawColor)
{
    const size_t count = particles.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
        drawColor[i] = MultiplyColors(drawColor[i], gradient.Evaluate32(key(particles, i), particles.randomValue[i]));
}
