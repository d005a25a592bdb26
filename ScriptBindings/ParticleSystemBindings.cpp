// The particle system (class 198): clearing its particles and switching its emission. The
// receiver is resolved by class ID first: a missing system raises NullReferenceException.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
ParticleSystem& SystemOf(MonoObject* self)
{
    return static_cast<ParticleSystem&>(*ScriptingObjectToNativeOrRaise(self, ClassID::kParticleSystem));
}

void ParticleSystem_CUSTOM_Internal_Clear(MonoObject* self)
{
    SystemOf(self).Clear();
}

void ParticleSystem_Set_Custom_PropEnableEmission(MonoObject* self, MonoBoolean value)
{
    SystemOf(self).SetEmissionEnabled(value != 0);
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
