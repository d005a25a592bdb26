// Behaviour: the enabled switch.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
Behaviour* Self(MonoObject* self)
{
    return ReceiverOrRaise<Behaviour>(self);
}

MonoBoolean Behaviour_Get_Custom_PropEnabled(MonoObject* self)
{
    return Self(self)->GetEnabled() ? 1 : 0;
}

// Joins or leaves the update lists as the flag and the game object's activity say.
void Behaviour_Set_Custom_PropEnabled(MonoObject* self, MonoBoolean value)
{
    Self(self)->SetEnabled(value != 0);
}

const InternalCallRow kRows[] = {
    RawRow("ZentroEngine.Behaviour::get_enabled", &Behaviour_Get_Custom_PropEnabled),
    Row("ZentroEngine.Behaviour::set_enabled", &Behaviour_Set_Custom_PropEnabled),
};
}

InternalCallRows GetBehaviourBindings()
{
    return Rows(kRows);
}
