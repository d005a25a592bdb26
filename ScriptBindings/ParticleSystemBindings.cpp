// The particle system (class 198): clearing its particles and switching its emission. The
// receiver is resolved by class ID first, so a missing system raises NullReferenceException
// whether or not operations are installed.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "ScriptBindings/RenderingComponentOps.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
ParticleSystemScriptOps g_ParticleSystemOps;

void ParticleSystem_CUSTOM_Internal_Clear(MonoObject* self)
{
    Object& system = *ScriptingObjectToNativeOrRaise(self, ClassID::kParticleSystem);
    if (g_ParticleSystemOps.clear != nullptr)
        g_ParticleSystemOps.clear(system);
}

void ParticleSystem_Set_Custom_PropEnableEmission(MonoObject* self, MonoBoolean value)
{
    Object& system = *ScriptingObjectToNativeOrRaise(self, ClassID::kParticleSystem);
    if (g_ParticleSystemOps.setEnableEmission != nullptr)
        g_ParticleSystemOps.setEnableEmission(system, value != 0);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.ParticleSystem::Internal_Clear", &ParticleSystem_CUSTOM_Internal_Clear),
    Row("ZentroEngine.ParticleSystem::set_enableEmission", &ParticleSystem_Set_Custom_PropEnableEmission),
};
}

InternalCallRows GetParticleSystemBindings()
{
    return Rows(kRows);
}

void SetParticleSystemScriptOps(const ParticleSystemScriptOps& ops) { g_ParticleSystemOps = ops; }

const ParticleSystemScriptOps& GetParticleSystemScriptOps() { return g_ParticleSystemOps; }
