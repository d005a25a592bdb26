#pragma once
// The modules that drive a property by the particle's current speed mapped into [0, 1] through a
// range: size and colour at draw time, angular speed in every step.

#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Vector2f.h"

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("SizeBySpeedModule")
    void CheckConsistency() override;
    void Update(const ParticleArrays& particles, float* drawSize) const;

    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("RotationBySpeedModule")
    void CheckConsistency() override;
    void Update(ParticleArrays& particles, size_t fromIndex, size_t toIndex) const;

    MinMaxCurve curve;
    Vector2f range{0.0f, 1.0f};
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("ColorBySpeedModule")
    void CheckConsistency() override;
    void Update(const ParticleArrays& particles, ColorRGBA32* drawColor) const;

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};
};
