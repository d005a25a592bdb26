#include "Runtime/Mono/InternalCallTable.h"

#include <iterator>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/ScriptBehaviourBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"

namespace
{
template <class Function>
constexpr InternalCallRow Row(const char* name, Function* body)
{
    return {name, reinterpret_cast<const void*>(body)};
}

// Classes in ascending order of their full names, compared without regard to case; constructors
// last within a class.
const InternalCallRow kInternalCalls[] = {
    Row("ZentroEngine.AsyncOperation::InternalDestroy", &AsyncOperation_CUSTOM_InternalDestroy),
    Row("ZentroEngine.Coroutine::ReleaseCoroutine", &Coroutine_CUSTOM_ReleaseCoroutine),
    Row("ZentroEngine.MonoBehaviour::StartCoroutine_Auto", &MonoBehaviour_CUSTOM_StartCoroutine_Auto),
    Row("ZentroEngine.MonoBehaviour::StopAllCoroutines", &MonoBehaviour_CUSTOM_StopAllCoroutines),
    Row("ZentroEngine.MonoBehaviour::.ctor", &MonoBehaviour_CUSTOM_INTERNAL_CALL_ctor),
    Row("ZentroEngine.ScriptableObject::.ctor", &ScriptableObject_CUSTOM_INTERNAL_CALL_ctor),
};
}

const InternalCallRow* GetInternalCallTable(size_t& count)
{
    count = std::size(kInternalCalls);
    return kInternalCalls;
}

Object* ScriptingObjectToNativeOfClass(MonoObject* wrapper, int32_t classID)
{
    if (wrapper == nullptr)
        return nullptr;
    // A cached address is taken without the class test.
    if (Object* cached = GetWrapperCachedPtr(wrapper))
        return cached;
    Object* found = PPtr<Object>(GetWrapperInstanceID(wrapper)).Resolve();
    if (found == nullptr || !Object::InheritsFromClass(found, classID))
        return nullptr;
    return found;
}

Object* ScriptingObjectToNativeOrRaise(MonoObject* wrapper, int32_t classID)
{
    Object* native = ScriptingObjectToNativeOfClass(wrapper, classID);
    if (native == nullptr)
        RaiseNullException();
    return native;
}
