/*
 * Lets a script pack or unpack a network view's state by calling its serialize method with a
 * managed stream that points at the caller's StatePacker. The pointer is valid for that one call,
 * so the managed object is pinned, filled, used, cleared and released in that order.
 */
#include "Runtime/Network/NetworkScriptState.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Network/StatePacker.h"

static_assert(sizeof(NetworkMessageInfo) == 24, "the managed NetworkMessageInfo mirrors this layout");

bool SerializeMonoBehaviourState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfo& info)
{
    MonoScript* script = behaviour.GetScript();
    MonoObject* instance = behaviour.GetInstance();
    MonoManager* host = GetMonoManagerPtr();
    if (!behaviour.IsGameObjectActive() || script == nullptr || instance == nullptr || host == nullptr)
        return false;
    MonoMethod* method = script->GetMethod(MonoScript::kSerializeNetView);
    MonoClass* streamClass = host->GetCommonClasses().GetClass(kCommonBitStream);
    if (method == nullptr || streamClass == nullptr)
        return false;
    MonoClassField* pointerField = mono_class_get_field_from_name(streamClass, "m_Ptr");
    if (pointerField == nullptr)
        return false;
    MonoObject* stream = mono_object_new(mono_domain_get(), streamClass);
    // Pinned for the call: the collector must neither move nor free it while native code holds it.
    const uint32_t handle = mono_gchandle_new(stream, true);
    // The field setter takes the address of the value to store, hence a pointer to this local
    // rather than the packer itself.
    void* native = &packer;
    mono_field_set_value(stream, pointerField, &native);
    // The script gets the address of this copy, so what it writes there does not reach the
    // caller's const info.
    NetworkMessageInfo copy = info;
    void* arguments[2] = {stream, &copy};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, behaviour.GetInstance(), arguments, &exception);
    native = nullptr;
    mono_field_set_value(mono_gchandle_get_target(handle), pointerField, &native);
    mono_gchandle_free(handle);
    // Logged after the clean-up, so a throwing script still loses its pointer and the handle is
    // freed.
    if (exception != nullptr)
        LogScriptingException(exception, behaviour.GetInstanceID(), "");
    return packer.HasChanged();
}
