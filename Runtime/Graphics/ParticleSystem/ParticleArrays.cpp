/*
 * Keeps the parallel arrays of a particle system in step while particles are added, replaced,
 * reordered or copied to another system. Resize sets the common length and brings the arrays back
 * to one length when memory runs out. Copies and swaps touch an optional array only when its flag
 * is on, so flag and array have to agree. SetUpView lays the same arrays over one external block
 * instead, and there the flags decide the layout.
 */
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"

#include <utility>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ParticleArrays::ParticleArrays()
    : position(kMemParticles), velocity(kMemParticles), addedVelocity(kMemParticles), rotationAxis(kMemParticles),
      rotation(kMemParticles), angularSpeed(kMemParticles), size(kMemParticles), color(kMemParticles),
      randomValue(kMemParticles), lifetime(kMemParticles), startLifetime(kMemParticles),
      birthEmitFraction(kMemParticles)
{
}

namespace
{
// Grows to exactly the length asked for: particle arrays change size once per emission, and the
// geometric growth of push_back would keep up to twice the memory of every system.
template <class T>
void ResizeExactly(dynamic_array<T>& array, size_t count)
{
    // Shrinking never reaches reserve, so it needs no memory. After a failed reserve the array
    // keeps its old length, which Resize detects by comparing lengths.
    if (count > array.capacity() && !array.reserve(count))
        return;
    array.resize(count);
}

// A view's arrays point into the block one after another.
template <class T>
unsigned char* View(dynamic_array<T>& array, unsigned char* cursor, size_t capacity)
{
    array.assign_external(reinterpret_cast<T*>(cursor), capacity);
    // The capacity counts elements but the cursor moves in bytes: 100 floats move it 400 bytes on,
    // to where the next array starts.
    return cursor + sizeof(T) * capacity;
}
}

void ParticleArrays::Resize(size_t count)
{
    ResizeExactly(position, count);
    ResizeExactly(velocity, count);
    ResizeExactly(addedVelocity, count);
    ResizeExactly(rotation, count);
    ResizeExactly(angularSpeed, count);
    ResizeExactly(size, count);
    ResizeExactly(color, count);
    ResizeExactly(randomValue, count);
    ResizeExactly(lifetime, count);
    ResizeExactly(startLifetime, count);
    if (usesRotationAxis)
        ResizeExactly(rotationAxis, count);
    if (usesBirthEmitFraction)
        ResizeExactly(birthEmitFraction, count);
    // Out of memory leaves an array shorter than the others; keep them all at the shortest.
    size_t shortest = position.size();
    for (size_t n : {velocity.size(), addedVelocity.size(), rotation.size(), angularSpeed.size(), size.size(),
                     color.size(), randomValue.size(), lifetime.size(), startLifetime.size()})
        shortest = n < shortest ? n : shortest;
    if (usesRotationAxis && rotationAxis.size() < shortest)
        shortest = rotationAxis.size();
    if (usesBirthEmitFraction && birthEmitFraction.size() < shortest)
        shortest = birthEmitFraction.size();
    // If one reserve fails while growing from 100 to 200, that array stays at 100 and the second
    // call cuts the others back to it. That call needs no memory, since each array already holds
    // at least the shortest length, so the recursion ends there.
    if (shortest != count)
    {
        ErrorString(FormatString("Particle storage could not grow to %zu particles; keeping %zu", count, shortest));
        Resize(shortest);
    }
}

// Gives the particles already alive a default axis. A second call returns early, so axes set in
// the meantime are not overwritten.
void ParticleArrays::EnableRotationAxis()
{
    if (usesRotationAxis)
        return;
    usesRotationAxis = true;
    ResizeExactly(rotationAxis, GetParticleCount());
    for (Vector3f& axis : rotationAxis)
        axis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ParticleArrays::EnableBirthEmitFraction()
{
    if (usesBirthEmitFraction)
        return;
    usesBirthEmitFraction = true;
    ResizeExactly(birthEmitFraction, GetParticleCount());
    for (float& fraction : birthEmitFraction)
        fraction = 0.0f;
}

// Overwrites the slot at to and leaves from as it was. Both indices must lie below the particle
// count.
void ParticleArrays::CopyParticle(size_t from, size_t to)
{
    position[to] = position[from];
    velocity[to] = velocity[from];
    addedVelocity[to] = addedVelocity[from];
    rotation[to] = rotation[from];
    angularSpeed[to] = angularSpeed[from];
    size[to] = size[from];
    color[to] = color[from];
    randomValue[to] = randomValue[from];
    lifetime[to] = lifetime[from];
    startLifetime[to] = startLifetime[from];
    if (usesRotationAxis)
        rotationAxis[to] = rotationAxis[from];
    if (usesBirthEmitFraction)
        birthEmitFraction[to] = birthEmitFraction[from];
}

// Moves a particle as a whole; a new per-particle array needs its line here and in CopyParticle,
// CopyInto, Resize and SetUpView alike.
void ParticleArrays::SwapParticles(size_t a, size_t b)
{
    std::swap(position[a], position[b]);
    std::swap(velocity[a], velocity[b]);
    std::swap(addedVelocity[a], addedVelocity[b]);
    std::swap(rotation[a], rotation[b]);
    std::swap(angularSpeed[a], angularSpeed[b]);
    std::swap(size[a], size[b]);
    std::swap(color[a], color[b]);
    std::swap(randomValue[a], randomValue[b]);
    std::swap(lifetime[a], lifetime[b]);
    std::swap(startLifetime[a], startLifetime[b]);
    if (usesRotationAxis)
        std::swap(rotationAxis[a], rotationAxis[b]);
    if (usesBirthEmitFraction)
        std::swap(birthEmitFraction[a], birthEmitFraction[b]);
}

// The destination must already be long enough, because nothing is resized here: 30 particles from
// firstIndex 50 on fill slots 50 to 79.
void ParticleArrays::CopyInto(ParticleArrays& destination, size_t firstIndex) const
{
    const size_t count = GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        const size_t d = firstIndex + i;
        destination.position[d] = position[i];
        destination.velocity[d] = velocity[i];
        destination.addedVelocity[d] = addedVelocity[i];
        destination.rotation[d] = rotation[i];
        destination.angularSpeed[d] = angularSpeed[i];
        destination.size[d] = size[i];
        destination.color[d] = color[i];
        destination.randomValue[d] = randomValue[i];
        destination.lifetime[d] = lifetime[i];
        destination.startLifetime[d] = startLifetime[i];
        // The destination's flag decides whether a value is written, the source's flag only
        // whether it is the stored one or the default.
        if (destination.usesRotationAxis)
            destination.rotationAxis[d] = usesRotationAxis ? rotationAxis[i] : Vector3f(0.0f, 1.0f, 0.0f);
        if (destination.usesBirthEmitFraction)
            destination.birthEmitFraction[d] = usesBirthEmitFraction ? birthEmitFraction[i] : 0.0f;
    }
}

// The order of these calls, the capacity and the two flags fix where each array starts, so whoever
// fills a block and whoever reads it must agree on all three. The flags are read here and not
// changed, so they have to be set before the call.
void ParticleArrays::SetUpView(void* block, size_t capacity)
{
    unsigned char* cursor = static_cast<unsigned char*>(block);
    cursor = View(position, cursor, capacity);
    cursor = View(velocity, cursor, capacity);
    cursor = View(addedVelocity, cursor, capacity);
    cursor = View(rotation, cursor, capacity);
    cursor = View(angularSpeed, cursor, capacity);
    cursor = View(size, cursor, capacity);
    cursor = View(color, cursor, capacity);
    cursor = View(randomValue, cursor, capacity);
    cursor = View(lifetime, cursor, capacity);
    cursor = View(startLifetime, cursor, capacity);
    if (usesRotationAxis)
        cursor = View(rotationAxis, cursor, capacity);
    if (usesBirthEmitFraction)
        View(birthEmitFraction, cursor, capacity);
}
