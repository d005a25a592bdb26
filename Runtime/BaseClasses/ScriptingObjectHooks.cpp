/*
 * Keeps the installed script host and uses it to find a managed wrapper's native object.
 */
#include "Runtime/BaseClasses/ScriptingObjectHooks.h"

#include "Runtime/BaseClasses/PPtr.h"

namespace
{
ScriptingObjectHooks* s_ScriptingObjectHooks = nullptr;
}

void SetScriptingObjectHooks(ScriptingObjectHooks* hooks) { s_ScriptingObjectHooks = hooks; }
ScriptingObjectHooks* GetScriptingObjectHooks() { return s_ScriptingObjectHooks; }

Object* ScriptingObjectToNative(ScriptingObjectPtr wrapper)
{
    ScriptingObjectHooks* hooks = s_ScriptingObjectHooks;
    if (wrapper == nullptr || hooks == nullptr)
        return nullptr;
    if (Object* native = hooks->GetNativePointerField(wrapper))
        return native;
    // Without a cached pointer the wrapper's ID decides; this function does not write the result
    // back.
    return PPtr<Object>(hooks->GetInstanceIDField(wrapper)).Resolve();
}
