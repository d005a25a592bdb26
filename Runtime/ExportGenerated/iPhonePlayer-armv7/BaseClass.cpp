// Resources and runtime services: the coroutine handle's release and the scriptable object.

#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingObjectLifetime.h"

namespace
{
// The managed handle's finalizer: its first field is the record's address.
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
{
    if (self == nullptr)
        return;
    CleanupCoroutineWrapper(GetPlainHandle<Coroutine>(self));
}

// A scriptable object made with new (not through the engine's create-instance path, which binds it
// before its constructor runs): warned about, then given a script behaviour when its class has a
// script asset.
void ScriptableObject_CUSTOM_INTERNAL_CALL_ctor(MonoObject* self)
{
    ScriptableObjectConstructor(self);
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Coroutine::ReleaseCoroutine", &Coroutine_CUSTOM_ReleaseCoroutine),
    Row("ZentroEngine.ScriptableObject::.ctor", &ScriptableObject_CUSTOM_INTERNAL_CALL_ctor),
};
}

InternalCallRows GetBaseClassBindings()
{
    return Rows(kRows);
}
