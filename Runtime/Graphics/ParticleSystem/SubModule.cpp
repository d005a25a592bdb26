/*
 * Holds the links to the systems spawned at a particle's birth, death or collision, and for births
 * decides in each step which living particles queue an event through RecordSubEmitterEvent;
 * nothing is spawned here.
 */
#include "Runtime/Graphics/ParticleSystem/SubModule.h"

#include <algorithm>

#include "Runtime/Graphics/ParticleSystem/ParticleModuleTransfer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"

template <class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(enabled, "enabled");
    transfer.Transfer(subEmitter[kSubEmitterBirth], "subEmitterBirth");
    transfer.Transfer(subEmitter[kSubEmitterDeath], "subEmitterDeath");
    transfer.Transfer(subEmitter[kSubEmitterCollision], "subEmitterCollision");
}
PARTICLE_MODULE_IMPLEMENT_TRANSFER(SubModule)

bool SubModule::HasSubEmitter(int slot) const
{
    return slot >= 0 && slot < kSubEmitterSlotCount && subEmitter[slot].Resolve() != nullptr;
}

void SubModule::GetSubEmitters(ParticleSystem* out[kSubEmitterSlotCount]) const
{
    for (int slot = 0; slot < kSubEmitterSlotCount; ++slot)
        out[slot] = subEmitter[slot].Resolve();
}

// Keeps the last slot of a repeated system, so its events are replayed once: {A, A, B} becomes
// {null, A, B}.
void RemoveDuplicateSubEmitters(ParticleSystem* systems[kSubEmitterSlotCount])
{
    for (int slot = 0; slot < kSubEmitterSlotCount; ++slot)
        for (int later = slot + 1; later < kSubEmitterSlotCount; ++later)
            if (systems[slot] != nullptr && systems[slot] == systems[later])
                systems[slot] = nullptr;
}

void SubModule::Update(ParticleSystem& system, size_t fromIndex, size_t toIndex, float dt) const
{
    const ParticleSystemRuntime& rt = system.GetRuntime();
    if (!rt.hasSubEmitter[kSubEmitterBirth] || rt.birthSubLifetime < rt.accumulatedTime)
        return;
    ParticleArrays& p = system.GetParticles();
    if (!p.usesBirthEmitFraction)
        return;
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        // The age at the start of the step: a start lifetime of 5 with 4.9 left and dt 0.02 gives
        // 0.08.
        const float age = std::max(p.startLifetime[i] - p.lifetime[i] - dt, 0.0f);
        const float f = age - rt.birthSubDelay;
        if (f < 0.0f || f >= rt.birthSubDuration || !rt.SubEmitBufferHasRoom())
            continue;
        EmissionPair pair{0.0f, p.birthEmitFraction[i]};
        system.RecordSubEmitterEvent(pair, kSubEmitterBirth, i, f, dt, rt.birthSubDuration);
        // Carried to the particle's next step, so emission stays evenly spaced across steps.
        p.birthEmitFraction[i] = pair.fraction;
    }
}
