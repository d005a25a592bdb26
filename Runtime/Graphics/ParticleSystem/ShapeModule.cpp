/*
 * Gives new particles their offset from the emitter and their direction of travel. Start draws a
 * point and a direction in the shape's own space for each new slot, and FinishPlacement carries
 * both through the emission matrix, keeping the speed already stored in the velocity. Mesh shapes
 * need a table of triangles and areas, which PrepareMesh or RefreshMesh must have built before
 * Start reads it. All draws come from the one generator m_Random, so changing their number or
 * order changes every later placement for a given seed.
 */
#include "Runtime/Graphics/ParticleSystem/ShapeModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"

namespace
{
constexpr float kTwoPi = 2.0f * 3.1415927f;
// The unseeded counter of the shape modules: independent of the Initial modules' one, from the
// same start.
uint32_t gUnseededCounter = 4919;
}

ShapeModule::ShapeModule() : ParticleSystemModule(true) {}

// The strings are the names under which the settings are stored. The triangle table is not
// transferred, so PrepareMesh has to rebuild it after loading.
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
        // Written as a negated comparison so that a NaN radius is replaced as well.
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
    // Modules without a seed still differ from each other: the first gets 4920, the next 4921.
    m_Random.Seed(randomSeed != 0 ? randomSeed : ++gUnseededCounter);
}

// Uniform over the sphere, because equal slices of z cover equal areas. A z of 0.6 leaves a planar
// radius of 0.8. For the upper half, z is folded: -0.4 becomes 0.4. The max guards the root
// against rounding below zero.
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
    // A direction of no length, such as a mesh normal that is missing, leaves the particle
    // standing still, whatever its speed was.
    d = length > 1e-5f ? d / length : Vector3f::zero;
    const float speed = Magnitude(particles.velocity[i]);
    particles.velocity[i] = emissionMatrix.MultiplyVector3(d * speed);
    // The matrix's translation is taken off again, so the position already in the slot is moved
    // only by the transformed shape offset.
    const Vector3f offset = emissionMatrix.MultiplyPoint3(p) - emissionMatrix.GetPosition();
    particles.position[i] = particles.position[i] + offset;
    if (particles.usesRotationAxis)
    {
        Vector3f axis = Cross(-d, Vector3f::zAxis);
        // A direction within about 6 degrees of the z axis gives too short a cross product (sine
        // 0.1, squared 0.01). The offset is tried next, then y, so the division below is never by
        // zero.
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Cross(-offset, Vector3f::zAxis);
        if (SqrMagnitude(axis) <= 0.01f)
            axis = Vector3f::yAxis;
        particles.rotationAxis[i] = axis / Magnitude(axis);
    }
}

void ShapeModule::RefreshMesh()
{
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh != m_ResolvedMesh || (mesh != nullptr && mesh->GetVertexCount() != m_PreparedVertexCount))
        PrepareMesh();
}

// The table is emptied first, so an early return leaves no triangles and no area, which Start
// takes as a reason not to place by triangle.
void ShapeModule::PrepareMesh()
{
    m_ResolvedMesh = m_Mesh.Resolve();
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    m_PreparedVertexCount = m_ResolvedMesh != nullptr ? m_ResolvedMesh->GetVertexCount() : 0;
    if (m_ResolvedMesh == nullptr || m_ResolvedMesh->GetSubMeshCount() == 0)
        return;
    Mesh::TriangleList indices;
    if (!m_ResolvedMesh->GetTriangles(indices, 0))
        return;
    const uint32_t vertexCount = m_ResolvedMesh->GetVertexCount();
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        // PlaceOnMesh reads vertices by these indices without a check, so triangles that point
        // past the vertices are left out here.
        if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount)
            continue;
        const Vector3f a = m_ResolvedMesh->GetPosition(indices[t]);
        const Vector3f b = m_ResolvedMesh->GetPosition(indices[t + 1]);
        const Vector3f c = m_ResolvedMesh->GetPosition(indices[t + 2]);
        MeshTriangle triangle;
        triangle.area = 0.5f * Magnitude(Cross(b - a, c - a));
        triangle.index[0] = static_cast<uint16_t>(indices[t]);
        triangle.index[1] = static_cast<uint16_t>(indices[t + 1]);
        triangle.index[2] = static_cast<uint16_t>(indices[t + 2]);
        m_Triangles.push_back(triangle);
        m_TotalArea += triangle.area;
    }
    // With the largest triangles first, the search in PlaceOnMesh tends to end early; the odds
    // stay the same.
    std::sort(m_Triangles.begin(), m_Triangles.end(),
              [](const MeshTriangle& x, const MeshTriangle& y) { return x.area > y.area; });
}

void ShapeModule::PlaceOnMesh(ParticleArrays& particles, size_t i, const Matrix4x4f& emissionMatrix)
{
    const Mesh& mesh = *m_ResolvedMesh;
    const VertexData& data = mesh.GetVertexData();
    const auto* normals = static_cast<const unsigned char*>(data.GetChannelPointer(kVertexChannelNormal));
    const auto* colors = static_cast<const unsigned char*>(data.GetChannelPointer(kVertexChannelColor));
    auto normalOf = [&](uint32_t v) {
        return normals != nullptr ? *reinterpret_cast<const Vector3f*>(normals + v * data.GetChannelStride(kVertexChannelNormal))
                                  : Vector3f::zero;
    };
    auto colorOf = [&](uint32_t v) {
        return colors != nullptr ? *reinterpret_cast<const ColorRGBA32*>(colors + v * data.GetChannelStride(kVertexChannelColor))
                                 : ColorRGBA32(255, 255, 255, 255);
    };
    Vector3f position, normal;
    ColorRGBA32 color;
    if (placementMode == 0)
    {
        const uint32_t k = m_Random.Next() % mesh.GetVertexCount();
        position = mesh.GetPosition(k);
        normal = normalOf(k);
        color = colorOf(k);
    }
    else
    {
        // The triangle by area: the first whose running sum reaches the target.
        const float target = (1.0f - m_Random.NextUnitFloat()) * m_TotalArea;
        // The default covers rounding: the total was summed in another order, so the running sum
        // may fall just short of target. With areas 6, 3 and 1, a target of 7 picks the second
        // triangle.
        const MeshTriangle* chosen = &m_Triangles.front();
        float sum = 0.0f;
        for (const MeshTriangle& triangle : m_Triangles)
        {
            sum += triangle.area;
            if (sum >= target)
            {
                chosen = &triangle;
                break;
            }
        }
        float a = m_Random.NextUnitFloat();
        float b = m_Random.NextUnitFloat();
        // Folds the unit square onto the triangle, which keeps the spread even and the third
        // weight from going negative: 0.7 and 0.6 become 0.3 and 0.4.
        if (a + b > 1.0f)
        {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        float weights[3] = {a, b, 1.0f - a - b};
        if (placementMode == 1)
        {
            // On the edge opposite one vertex, chosen with equal chance.
            const uint32_t drop = m_Random.Next() % 3;
            // The dropped weight is shared out so that the sum stays 1: {0.2, 0.3, 0.5} with drop
            // 2 becomes {0.45, 0.55, 0}.
            const float half = weights[drop] * 0.5f;
            weights[drop] = 0.0f;
            weights[(drop + 1) % 3] += half;
            weights[(drop + 2) % 3] += half;
        }
        position = normal = Vector3f::zero;
        ColorRGBAf sumColor(0, 0, 0, 0);
        for (int c = 0; c < 3; ++c)
        {
            const uint32_t v = chosen->index[c];
            position = position + weights[c] * mesh.GetPosition(v);
            normal = normal + weights[c] * normalOf(v);
            const ColorRGBA32 vc = colorOf(v);
            sumColor = sumColor + weights[c] * ColorRGBAf(vc.r / 255.0f, vc.g / 255.0f, vc.b / 255.0f, vc.a / 255.0f);
        }
        color = ColorToBytes(sumColor);
    }
    FinishPlacement(particles, i, position, normal, emissionMatrix);
    particles.color[i] = MultiplyColors(particles.color[i], color);
}

void ShapeModule::Start(const ParticleSystemConfig&, const ParticleSystemRuntime&, ParticleArrays& particles,
                        const Matrix4x4f& emissionMatrix, size_t fromIndex, float)
{
    const size_t count = particles.GetParticleCount();
    if (type == kMesh)
    {
        // Without a mesh, vertices or (for Triangle and Edge) triangles the particles keep the
        // Initial module's start values.
        if (m_ResolvedMesh == nullptr || m_ResolvedMesh->GetVertexCount() == 0 ||
            (placementMode != 0 && (m_Triangles.empty() || !(m_TotalArea > 0.0f))))
            return;
        for (size_t i = fromIndex; i < count; ++i)
            PlaceOnMesh(particles, i, emissionMatrix);
        return;
    }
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
            // The cube root spreads points evenly through the volume: a draw of 0.125 lands at
            // half the radius, inside which lies an eighth of the volume.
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
                // The square root does the same for a disc's area: a remainder of 0.25 gives half
                // the radius.
                const float rho = std::sqrt(1.0f - m_Random.NextUnitFloat());
                return Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
            };
            const Vector3f d1 = disk();
            // A second, independent draw, so the direction is not tied to the start point. The
            // further d2 lies from the centre, the nearer the direction comes to the full angle.
            const Vector3f d2 = disk();
            p = Vector3f(radius * d1.x, radius * d1.y, 0.0f);
            d = Vector3f(std::sin(a) * d2.x, std::sin(a) * d2.y, std::cos(a));
            break;
        }
        default: // box
        {
            // The box is centred on the emitter: a boxX of 2 gives x from -1 to 1.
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
