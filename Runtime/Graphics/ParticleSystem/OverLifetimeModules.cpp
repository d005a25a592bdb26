/*
 * Applies the modules that change particles over their life, each driven by a particle's
 * normalized age and, where values are random, by its stored random value or a fresh draw.
 * Rotation, velocity, force and clamping change the particle arrays for the range fromIndex up to
 * but not including toIndex; size, colour and texture frame leave the particles alone and write to
 * a caller's array for the whole set. Velocity is kept in two parts: the velocity module adds to
 * addedVelocity, the force module to velocity, and the clamp limits their sum. The clamp therefore
 * covers only what was added before it runs. The consistency checks bring settings into the ranges
 * the updates rely on.
 */
#include "Runtime/Graphics/ParticleSystem/OverLifetimeModules.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"
#include "Runtime/Graphics/ParticleSystem/TextureSheet.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

// As in the transfers below, the order of the calls is the order of the stored fields. A curve
// rebuilds its own polynomials when read, so the modules do not have to.
template <class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(curve, "curve");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(RotationModule)

template <class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(curve, "curve");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(SizeModule)

template <class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(gradient, "gradient");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(ColorModule)

template <class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(randomRow, "randomRow");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(UVModule)

template <class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(VelocityModule)

template <class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(ForceModule)

template <class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(dampen, "dampen");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(ClampVelocityModule)

void UVModule::CheckConsistency()
{
    // The tile counts are settled before rowIndex is clamped: with tilesY at 0 the upper bound
    // would be -1, below the lower one, which std::clamp does not allow. UVModule::Update also
    // divides by tilesY.
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    if (!IsTextureSheetWithinLimit(tilesX, tilesY))
    {
        // Reported before the reset, so that the message shows the rejected counts.
        ErrorString(FormatString("CheckConsistency: ParticleSystem UVModule has a sheet of %d x %d tiles (at most "
                                 "%lld). Using 1 x 1.",
                                 tilesX, tilesY, static_cast<long long>(kMaxTextureSheetTiles)));
        tilesX = tilesY = 1;
    }
    // Whole cycles, at least one: 2.7 becomes 2, 0.4 becomes 1, and NaN or infinity becomes 1.
    cycles = std::isfinite(cycles) ? std::max(std::trunc(cycles), 1.0f) : 1.0f;
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    // NaN becomes 0 (std::clamp passes it on).
    frameOverTime.scalar = Clamp01(frameOverTime.scalar);
    // The polynomials contain the scalar, so they are rebuilt after it was clamped.
    frameOverTime.BuildPolynomials();
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
    {
        // The negated test also catches NaN, for which a plain "less than 0" would be false.
        if (!(curve->scalar > 0.0f))
            curve->scalar = 0.0f;
        curve->BuildPolynomials();
    }
}

// Returns false, with conversion untouched, when module and system already share a space; callers
// use the matrix only on true. A system that moves with its transform simulates in local space,
// any other in world space.
bool GetModuleSpaceConversion(bool moduleInWorldSpace, const ParticleSystemConfig& config,
                              const ParticleSystemRuntime& runtime, Matrix4x4f& conversion)
{
    const bool systemInWorldSpace = !config.moveWithTransform;
    if (moduleInWorldSpace == systemInWorldSpace)
        return false;
    // Local values in a world-space system need the emitter matrix, the opposite case its inverse.
    // If the matrix cannot be inverted, a default-constructed one is used and the result is still
    // true.
    if (!moduleInWorldSpace)
        conversion = runtime.emitterMatrix;
    else if (!Matrix4x4f::InvertAffine(runtime.emitterMatrix, conversion))
        conversion = Matrix4x4f();
    return true;
}

void RotationModule::Update(ParticleArrays& particles, size_t fromIndex, size_t toIndex) const
{
    AddCurveToAngularSpeed(curve, AgeKey(), particles, fromIndex, toIndex);
}

// Adds to addedVelocity and leaves velocity alone. Each call adds again, so a value left over from
// an earlier update would pile up.
void VelocityModule::Update(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime,
                            ParticleArrays& particles, size_t fromIndex, size_t toIndex) const
{
    Matrix4x4f conversion;
    const bool convert = GetModuleSpaceConversion(inWorldSpace, config, runtime, conversion);
    // Constant axes give the same vector for each particle, so it is built and converted once,
    // outside the loop.
    if (AxesAreConstant(x, y, z))
    {
        Vector3f v(x.scalar, y.scalar, z.scalar);
        if (convert)
            v = conversion.MultiplyVector3(v);
        for (size_t i = fromIndex; i < toIndex; ++i)
            particles.addedVelocity[i] = particles.addedVelocity[i] + v;
        return;
    }
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(particles, i);
        // The random triple is derived from the stored randomValue, not drawn anew, so a particle
        // keeps its place between two curves for as long as that value stays.
        Vector3f v = EvaluateAxes(x, y, z, t, GetRandomTriple(particles.randomValue[i]));
        if (convert)
            v = conversion.MultiplyVector3(v);
        particles.addedVelocity[i] = particles.addedVelocity[i] + v;
    }
}

// Treats the force as an acceleration: a force of -10 on y with dt = 0.02 changes velocity.y by
// -0.2 per call. Not const, because per-frame random values advance m_Random.
void ForceModule::Update(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime,
                         ParticleArrays& particles, size_t fromIndex, size_t toIndex, float dt)
{
    Matrix4x4f conversion;
    const bool convert = GetModuleSpaceConversion(inWorldSpace, config, runtime, conversion);
    // Constant axes need no random values; per-frame ones are still drawn, which moves the generator.
    if (AxesAreConstant(x, y, z) && !randomizePerFrame)
    {
        Vector3f f(x.scalar, y.scalar, z.scalar);
        if (convert)
            f = conversion.MultiplyVector3(f);
        const Vector3f step = dt * f;
        for (size_t i = fromIndex; i < toIndex; ++i)
            particles.velocity[i] = particles.velocity[i] + step;
        return;
    }
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(particles, i);
        RandomTriple random;
        if (randomizePerFrame)
        {
            // Three draws per particle, in index order. Changing their number or order changes the
            // results that follow from the same generator state.
            random.r = m_Random.NextUnitFloat();
            random.g1 = m_Random.NextUnitFloat();
            random.g2 = m_Random.NextUnitFloat();
        }
        else
            random = GetRandomTriple(particles.randomValue[i]);
        Vector3f f = EvaluateAxes(x, y, z, t, random);
        if (convert)
            f = conversion.MultiplyVector3(f);
        particles.velocity[i] = particles.velocity[i] + dt * f;
    }
}

namespace
{
// sign(s) x (|s| > limit ? limit + (|s| - limit) x (1 - dampen) : |s|), with sign(0) = +1.
float Limit(float s, float limit, float dampen)
{
    // For s = -10, limit 4 and dampen 0.25 the excess of 6 shrinks to 4.5 and the result is -8.5.
    // A dampen of 1 cuts to the limit, 0 leaves s as it is.
    const float magnitude = std::fabs(s);
    const float limited = magnitude > limit ? limit + (magnitude - limit) * (1.0f - dampen) : magnitude;
    return s < 0.0f ? -limited : limited;
}
}

// No delta time enters here: the excess over the limit shrinks by the factor 1 - dampen at each
// call.
void ClampVelocityModule::Update(ParticleArrays& particles, size_t fromIndex, size_t toIndex) const
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        const float t = NormalizedAge(particles, i);
        const Vector3f added = particles.addedVelocity[i];
        const Vector3f v = particles.velocity[i] + added;
        Vector3f clamped;
        if (separateAxis)
        {
            // Each axis is limited on its own, which can turn the direction: (10, 2, 0) with
            // limits of 5 and dampen 1 becomes (5, 2, 0).
            const Vector3f limit = EvaluateAxes(x, y, z, t, GetRandomTriple(particles.randomValue[i]));
            clamped = Vector3f(Limit(v.x, limit.x, dampen), Limit(v.y, limit.y, dampen), Limit(v.z, limit.z, dampen));
        }
        else
        {
            const float length = Magnitude(v);
            const float speed = Limit(length, magnitude.EvaluateCurve(t, particles.randomValue[i]), dampen);
            // Rescaling keeps the direction. A length near zero has no usable direction and would
            // make the division blow up, so the sum becomes zero.
            clamped = length > 1e-5f ? v / length * speed : Vector3f::zero;
        }
        // Only velocity is written, so the added part is taken out again; otherwise it would count
        // twice in the sum. With velocity 6, added 4, limit 5 and dampen 1, velocity becomes 1 and
        // the sum 5. It can change sign: velocity 0 and added 8 give -3.
        particles.velocity[i] = clamped - added;
    }
}

// The particles are const here: the curve acts on the caller's drawSize, so the scaling does not
// build up in the stored sizes from frame to frame.
void SizeModule::Update(const ParticleArrays& particles, float* drawSize) const
{
    ScaleSizesByCurve(curve, AgeKey(), particles, drawSize);
}

void ColorModule::Update(const ParticleArrays& particles, ColorRGBA32* drawColor) const
{
    TintColorsByGradient(gradient, AgeKey(), particles, drawColor);
}

void UVModule::Update(const ParticleArrays& particles, float* frame) const
{
    const size_t count = particles.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        const float r = particles.randomValue[i];
        const float v = frameOverTime.Evaluate(NormalizedAge(particles, i), r);
        // Keeps the fractional part, so the animation restarts with each cycle: 2 cycles at v =
        // 0.75 give 1.5, hence 0.5. At v = 1 whole cycles wrap to 0, the first frame.
        const float p = cycles * v - std::floor(cycles * v);
        if (animationType == kOneRow)
        {
            // The random row uses the same r as the curve blend, so it needs no storage: 4 rows
            // and r = 0.6 give row 2. With p = 0.5 the frame is (2 + 0.5) / 4 = 0.625, a position
            // within the whole sheet.
            const float row = randomRow ? std::floor(static_cast<float>(tilesY) * r) : static_cast<float>(rowIndex);
            frame[i] = (row + p) / static_cast<float>(tilesY);
        }
        else
            frame[i] = p;
    }
}
