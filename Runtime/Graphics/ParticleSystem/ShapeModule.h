#pragma once
// Where a new particle is born and in which direction it leaves: a sphere, hemisphere (volume or
// surface), cone or box in the emitter's space.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"

class Mesh;

class ShapeModule : public ParticleSystemModule
{
public:
    enum Type : int32_t
    {
        kSphere = 0,
        kSphereSurface = 1,
        kHemisphere = 2,
        kHemisphereSurface = 3,
        kCone = 4,
        kBox = 5,
        kMesh = 6,
    };

    ShapeModule();
    PARTICLE_MODULE_TRANSFER("ShapeModule")
    void CheckConsistency() override;

    // Seeds the generator with the seed, or with the next value of the module's own counter for 0.
    void Seed(uint32_t randomSeed);
    // Resolves "m_Mesh" and builds its triangle table (first submesh, strips as lists, largest
    // triangle first); called when the system wakes.
    void PrepareMesh();
    // Main thread, every frame before the step: follows a mesh that was destroyed, replaced or
    // resized since the table was built (the jobs then read only what is current).
    void RefreshMesh();
    // Places particles fromIndex .. count - 1 and turns their start direction.
    void Start(const ParticleSystemConfig& config, const ParticleSystemRuntime& runtime, ParticleArrays& particles,
               const Matrix4x4f& emissionMatrix, size_t fromIndex, float time);

    const XorShiftRandom& GetRandom() const { return m_Random; }

    int32_t type = kCone;
    float radius = 1.0f;
    float angle = 25.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    int32_t placementMode = 0;
    PPtr<Mesh> m_Mesh;
    bool randomDirection = false;

private:
    struct MeshTriangle
    {
        float area;
        uint16_t index[3];
    };

    Vector3f RandomUnitVector(bool upperHalf);
    void PlaceOnMesh(ParticleArrays& particles, size_t i, const Matrix4x4f& emissionMatrix);
    void FinishPlacement(ParticleArrays& particles, size_t i, const Vector3f& p, Vector3f d,
                         const Matrix4x4f& emissionMatrix);

    XorShiftRandom m_Random;
    Mesh* m_ResolvedMesh = nullptr;
    std::vector<MeshTriangle> m_Triangles;
    float m_TotalArea = 0.0f;
    uint32_t m_PreparedVertexCount = 0;
};
