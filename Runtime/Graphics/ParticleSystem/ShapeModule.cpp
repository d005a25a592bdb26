#include "Runtime/Graphics/ParticleSystem/ShapeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"

namespace
{
constexpr float kTwoPi = 2.0f * 3.1415927f;
// The unseeded counter of the shape modules: independent of the Initial modules' one, from the
// same start.
uint32_t gUnseededCounter = 4919;
}

ShapeModule::ShapeModule() : ParticleSystemModule(true) {}

template <class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(ShapeModule)

void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 6);
    switch (type)
    {
    case kMesh:
        placementMode = std::clamp(placementMode, 0, 2);
        break;
    case kSphere:
    case kSphereSurface:
    case kHemisphere:
    case kHemisphereSurface:
        if (!(radius > 0.01f))
            radius = 0.01f;
        break;
    case kCone:
        angle = std::clamp(angle, 0.0f, 90.0f);
        if (!(radius > 0.0f))
            radius = 0.0f;
        break;
    case kBox:
        boxX = boxX > 0.0f ? boxX : 0.0f;
        boxY = boxY > 0.0f ? boxY : 0.0f;
        boxZ = boxZ > 0.0f ? boxZ : 0.0f;
        break;
    default:
        break;
    }
}

void ShapeModule::Seed(uint32_t randomSeed)
{
    m_Random.Seed(randomSeed != 0 ? randomSeed : ++gUnseededCounter);
}

Vector3f ShapeModule::RandomUnitVector(bool upperHalf)
{
    float z = 1.0f - 2.0f * m_Random.NextUnitFloat();
    const float theta = (1.0f - m_Random.NextUnitFloat()) * kTwoPi;
    if (upperHalf)
        z = std::fabs(z);
    const float planar = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(std::cos(theta) * planar, std::sin(theta) * planar, z);
}

void ShapeModule::FinishPlacement(ParticleArrays& particles, size_t i, const Vector3f& p, Vector3f d,
                                  const Matrix4x4f& emissionMatrix)
{
    if (randomDirection)
        d = RandomUnitVector(false);
    const float length = Magnitude(d);
    d = length > 1e-5f ? d / length : Vector3f::zero;
    const float speed = Magnitude(particles.velocity[i]);
    particles.velocity[i] = emissionMatrix.MultiplyVector3(d * speed);
    const Vector3f offset = emissionMatrix.MultiplyPoint3(p) - emissionMatrix.GetPosition();
    particles.position[i] = particles.position[i] + offset;
    if (particles.usesRotationAxis)
    {
        Vector3f axis = Cross(-d, Vector3f::zAxis);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Cross(-offset, Vector3f::zAxis);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Vector3f::yAxis;
        particles.rotationAxis[i] = axis / Magnitude(axis);
    }
}

void ShapeModule::Start(const ParticleSystemConfig&, const ParticleSystemRuntime&, ParticleArrays& particles,
                        const Matrix4x4f& emissionMatrix, size_t fromIndex, float)
{
    const size_t count = particles.GetParticleCount();
    if (type == kMesh)
        return; // mesh placement: the particles keep the Initial module's start values
    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f p;
        Vector3f d;
        switch (type)
        {
        case kSphere:
        case kHemisphere:
        {
            const Vector3f u = RandomUnitVector(type == kHemisphere);
            p = radius * u * std::cbrt(m_Random.NextUnitFloat());
            d = p;
            break;
        }
        case kSphereSurface:
        case kHemisphereSurface:
            p = radius * RandomUnitVector(type == kHemisphereSurface);
            d = p;
            break;
        case kCone:
        {
            const float a = angle / 360.0f * 2.0f * 3.1415927f;
            auto disk = [this]() {
                const float theta = (1.0f - m_Random.NextUnitFloat()) * kTwoPi;
                const float rho = std::sqrt(1.0f - m_Random.NextUnitFloat());
                return Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
            };
            const Vector3f d1 = disk();
            const Vector3f d2 = disk();
            p = Vector3f(radius * d1.x, radius * d1.y, 0.0f);
            d = Vector3f(std::sin(a) * d2.x, std::sin(a) * d2.y, std::cos(a));
            break;
        }
        default: // box
        {
            const float x = m_Random.RangeFloat(-boxX * 0.5f, boxX * 0.5f);
            const float y = m_Random.RangeFloat(-boxY * 0.5f, boxY * 0.5f);
            const float z = m_Random.RangeFloat(-boxZ * 0.5f, boxZ * 0.5f);
            p = Vector3f(x, y, z);
            d = Vector3f::zAxis;
            break;
        }
        }
        FinishPlacement(particles, i, p, d, emissionMatrix);
    }
}
