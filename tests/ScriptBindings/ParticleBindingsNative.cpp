// Test-only internal calls of the managed particle tests (class ZentroTests.ParticleNative):
// settings the managed interface does not write, particle counts, and frames of the particle
// systems.

#include <gtest/gtest.h>

#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "support/ManagedTests.h"

namespace
{
ParticleEmitter& EmitterOf(MonoObject* emitter)
{
    return *static_cast<ParticleEmitter*>(ScriptingObjectToNativeOfClass(emitter, ParticleEmitter::kClassID));
}

ParticleSystem& SystemOf(MonoObject* system)
{
    return *static_cast<ParticleSystem*>(ScriptingObjectToNativeOfClass(system, ParticleSystem::kClassID));
}

// The emission range, with continuous emission off so that only the script emits.
void SetEmission(MonoObject* emitter, float min, float max)
{
    ParticleEmitter& e = EmitterOf(emitter);
    e.minEmission = min;
    e.maxEmission = max;
    e.SetEmit(false);
}

int32_t LegacyCount(MonoObject* emitter) { return static_cast<int32_t>(EmitterOf(emitter).GetParticles().size()); }

// count live particles of one second's life.
void Fill(MonoObject* system, int32_t count)
{
    ParticleArrays& p = SystemOf(system).GetParticles();
    p.Resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        p.lifetime[i] = p.startLifetime[i] = 1.0f;
}

int32_t SystemCount(MonoObject* system) { return static_cast<int32_t>(SystemOf(system).GetParticleCount()); }

// The emission rate, and the system playing (clearing a system stops its updates).
void SetRate(MonoObject* system, float rate)
{
    ParticleSystem& s = SystemOf(system);
    s.GetEmissionModule().rate.SetScalar(rate);
    s.Play();
}

bool EmissionEnabled(MonoObject* system) { return SystemOf(system).GetEmissionEnabled(); }

void SimulateSystems(int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        ParticleSystem::UpdateActiveSystems(ParticleSystem::GetActiveSystems(), 0.05f, false);
}

void AddParticleInternalCalls()
{
    mono_add_internal_call("ZentroTests.ParticleNative::SetEmission", reinterpret_cast<const void*>(&SetEmission));
    mono_add_internal_call("ZentroTests.ParticleNative::LegacyCount", reinterpret_cast<const void*>(&LegacyCount));
    mono_add_internal_call("ZentroTests.ParticleNative::Fill", reinterpret_cast<const void*>(&Fill));
    mono_add_internal_call("ZentroTests.ParticleNative::SystemCount", reinterpret_cast<const void*>(&SystemCount));
    mono_add_internal_call("ZentroTests.ParticleNative::SetRate", reinterpret_cast<const void*>(&SetRate));
    mono_add_internal_call("ZentroTests.ParticleNative::EmissionEnabled", reinterpret_cast<const void*>(&EmissionEnabled));
    mono_add_internal_call("ZentroTests.ParticleNative::SimulateSystems", reinterpret_cast<const void*>(&SimulateSystems));
}
ZENTRO_MANAGED_TEST_SETUP(AddParticleInternalCalls);
}
