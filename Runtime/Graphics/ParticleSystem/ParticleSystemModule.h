#pragma once
// The base of the fifteen particle modules, and what they share: the per-particle normalized age
// and the per-particle random triple.

#include <cstring>

#include "Runtime/Graphics/ParticleSystem/MinMaxCurve.h"
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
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
