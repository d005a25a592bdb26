// Script behaviour: the script component's constructor and its coroutines.

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// Every script class's constructor calls its base's: the script component makes the instance, so
// there is nothing to do here.
void MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor(MonoObject* /*self*/)
{
}

MonoObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    if (routine == nullptr)
        RaiseNullExceptionWithMessage("(null)");
    MonoBehaviour* behaviour = ReceiverOrRaise<MonoBehaviour>(self);
    return StartCoroutineManaged(*behaviour, routine);
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(MonoObject* self)
{
    StopAllCoroutines(*ReceiverOrRaise<MonoBehaviour>(self));
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.MonoBehaviour::StartCoroutine_Auto", &MonoBehaviour_CUSTOM_StartCoroutine_Auto),
    Row("ZentroEngine.MonoBehaviour::StopAllCoroutines", &MonoBehaviour_CUSTOM_StopAllCoroutines),
    Row("ZentroEngine.MonoBehaviour::.ctor", &MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor),
};
}

InternalCallRows GetScriptBehaviourBindings()
{
    return Rows(kRows);
}
