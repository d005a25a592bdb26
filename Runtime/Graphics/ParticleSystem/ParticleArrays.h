#pragma once
// The live particles of one particle system as parallel arrays, one per property, all of one
// length. Particles have no identity: a dead one is replaced by the last, and sorting reorders
// them. Two arrays are optional and switched on lazily (rotation axes for mesh drawing, the birth
// sub-emitter's carried fraction); once on they follow every resize.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"

struct ParticleArrays
{
    ParticleArrays();
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;

    size_t GetParticleCount() const { return position.size(); }
    // Every present array gets the new length; growing keeps the old contents.
    void Resize(size_t count);
    void EnableRotationAxis();
    void EnableBirthEmitFraction();
    void CopyParticle(size_t from, size_t to);
    void SwapParticles(size_t a, size_t b);
    // All particles into the destination's arrays from firstIndex on (the optional arrays when the
    // destination carries them; this system's missing axes become (0, 1, 0), fractions 0).
    void CopyInto(ParticleArrays& destination, size_t firstIndex) const;
    // Points the arrays at a block of BytesPerParticle() x capacity bytes (owned by the caller),
    // with a length of capacity.
    void SetUpView(void* block, size_t capacity);
    size_t BytesPerParticle() const
    {
        return 80 + (usesRotationAxis ? sizeof(Vector3f) : 0) + (usesBirthEmitFraction ? sizeof(float) : 0);
    }

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> addedVelocity;
    dynamic_array<Vector3f> rotationAxis;
    dynamic_array<float> rotation;
    dynamic_array<float> angularSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<float> randomValue;
    dynamic_array<float> lifetime;
    dynamic_array<float> startLifetime;
    dynamic_array<float> birthEmitFraction;
    bool usesRotationAxis = false;
    bool usesBirthEmitFraction = false;
};
