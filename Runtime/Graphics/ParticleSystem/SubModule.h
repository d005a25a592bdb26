#pragma once
// Names up to three other particle systems that emit from particles when they are born, die or
// collide.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"

class ParticleSystem;

class SubModule : public ParticleSystemModule
{
public:
    SubModule() : ParticleSystemModule(false) {}
    PARTICLE_MODULE_TRANSFER("SubModule")

    bool HasSubEmitter(int slot) const;
    // The three resolved systems (birth, death, collision), null where absent.
    void GetSubEmitters(ParticleSystem* out[kSubEmitterSlotCount]) const;
    // The birth scan of particles fromIndex .. toIndex - 1.
    void Update(ParticleSystem& system, size_t fromIndex, size_t toIndex, float dt) const;

    PPtr<ParticleSystem> subEmitter[kSubEmitterSlotCount];
};

// A system named in several slots stays only in the last of them.
void RemoveDuplicateSubEmitters(ParticleSystem* systems[kSubEmitterSlotCount]);
