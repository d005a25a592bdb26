#pragma once
// The modules that change particles as they age. Rotation, Velocity, Force and ClampVelocity run
// in every simulation step on the stored particles; Size, Color and UV run at draw time on the
// per-draw copies, so that the stored start colour and size stay untouched.

#include <cstdint>

#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("RotationModule")
    void Update(ParticleArrays& particles, size_t fromIndex, size_t toIndex) const;

    MinMaxCurve curve;
};

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("SizeModule")
    void Update(const ParticleArrays& particles, float* drawSize) const;

    MinMaxCurve curve;
};

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("ColorModule")
    void Update(const ParticleArrays& particles, ColorRGBA32* drawColor) const;

    MinMaxGradient gradient;
};

class UVModule : public ParticleSystemModule
{
public:
    enum AnimationType : int32_t
    {
        kAllTiles = 0,
        kOneRow = 1,
    };

    UVModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("UVModule")
    void CheckConsistency() override;
    void Update(const ParticleArrays& particles, float* frame) const;

    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = kAllTiles;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
};

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("VelocityModule")
    void Update(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime, ParticleArrays& particles,
                size_t fromIndex, size_t toIndex) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
};

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false), m_Random(0) {}
    PARTICLE_MODULE_TRANSFER("ForceModule")
    // Draws from the module's own generator when randomizePerFrame is set: not const.
    void Update(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime, ParticleArrays& particles,
                size_t fromIndex, size_t toIndex, float dt);

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;

private:
    XorShiftRandom m_Random;
};

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("ClampVelocityModule")
    void CheckConsistency() override;
    void Update(ParticleArrays& particles, size_t fromIndex, size_t toIndex) const;

    MinMaxCurve x, y, z, magnitude;
    bool separateAxis = false;
    float dampen = 1.0f;
};

// The 3x3 conversion from a module's space to the system's simulation space: null when they are
// the same, else the emitter matrix (local module, world system) or its inverse (world module,
// local system); an emitter matrix that cannot be inverted gives the zero matrix.
bool GetModuleSpaceConversion(bool moduleInWorldSpace, const ParticleSystemConfig& config,
                              const ParticleSystemRuntime& runtime, Matrix4x4f& conversion);
