/*
 * Turns each particle's speed into a position from 0 to 1 and hands that mapping to the shared
 * curve and gradient helpers. The three Update methods build a SpeedMapping from their range; it
 * divides by the range's width, so CheckConsistency has to keep the two ends apart beforehand.
 * Speed is the length of velocity and addedVelocity together.
 */
#include "Runtime/Graphics/ParticleSystem/BySpeedModules.h"

#include <algorithm>

#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"

template <class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(SizeBySpeedModule)

template <class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(RotationBySpeedModule)

template <class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(ColorBySpeedModule)

namespace
{
// Keeps range.y at least 0.001 above range.x by lowering x.
void LowerRangeStart(Vector2f& range)
{
    if (range.y - 0.001f < range.x)
        range.x = range.y - 0.001f;
}

// The speed of particle i mapped through the range and clamped to [0, 1].
struct SpeedMapping
{
    // A range of 2 to 6 gives scale 0.25 and offset -0.5, so speed 3 maps to 0.25. The offset is
    // computed from scale, so scale must stay declared before it.
    explicit SpeedMapping(const Vector2f& range) : scale(1.0f / (range.y - range.x)), offset(-range.x * scale) {}
    float operator()(const ParticleArrays& particles, size_t i) const
    {
        const float speed = Magnitude(particles.velocity[i] + particles.addedVelocity[i]);
        return std::clamp(offset + scale * speed, 0.0f, 1.0f);
    }
    float scale;
    float offset;
};
}

void SizeBySpeedModule::CheckConsistency() { LowerRangeStart(range); }
void ColorBySpeedModule::CheckConsistency() { LowerRangeStart(range); }
void RotationBySpeedModule::CheckConsistency()
{
    // Here the upper end moves instead: a range of (1, 1) becomes (1, 1.001), where the size and
    // colour modules would make it (0.999, 1).
    if (!(range.x + 0.001f < range.y))
        range.y = range.x + 0.001f;
}

void SizeBySpeedModule::Update(const ParticleArrays& particles, float* drawSize) const
{
    ScaleSizesByCurve(curve, SpeedMapping(range), particles, drawSize);
}

void RotationBySpeedModule::Update(ParticleArrays& particles, size_t fromIndex, size_t toIndex) const
{
    AddCurveToAngularSpeed(curve, SpeedMapping(range), particles, fromIndex, toIndex);
}

void ColorBySpeedModule::Update(const ParticleArrays& particles, ColorRGBA32* drawColor) const
{
    TintColorsByGradient(gradient, SpeedMapping(range), particles, drawColor);
}
