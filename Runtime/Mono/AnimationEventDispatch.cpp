#include "Runtime/Mono/AnimationEventDispatch.h"

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The origin flag of a managed event made here: 0, which its finalizer leaves alone (the record
// belongs to the clip).
constexpr int32_t kEngineMadeEvent = 0;

MonoClass* Common(int32_t index)
{
    return GetMonoManager().GetCommonClasses().GetClass(index);
}

void SetOriginFlag(MonoObject* wrapper, int32_t flag)
{
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(wrapper), "m_Source"))
        mono_field_set_value(wrapper, field, &flag);
}

// Calls the handler with the argument its one parameter asks for; a signature the event cannot
// serve is reported and skipped. The event is the state's copy of the clip's record, so a handler
// may change the clip's events or destroy the clip; after the call the behaviour is touched only
// while alive.
void CallHandler(MonoBehaviour& behaviour, MonoMethod* method, AnimationEvent& event, AnimationState& state)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoMethodSignature* signature = mono_method_signature(method);
    const uint32_t count = signature != nullptr ? mono_signature_get_param_count(signature) : 2;
    void* arguments[1] = {nullptr};
    float floatValue = event.floatParameter;
    int32_t intValue = event.intParameter;
    MonoObject* eventWrapper = nullptr;
    bool supported = count == 0;
    if (count == 1)
    {
        void* iterator = nullptr;
        MonoType* type = mono_signature_get_params(signature, &iterator);
        const int typeCode = mono_type_get_type(type);
        MonoClass* parameterClass = mono_class_from_mono_type(type);
        MonoClass* eventClass = Common(kCommonAnimationEvent);
        MonoClass* objectClass = Common(kCommonObject);
        if (typeCode == MONO_TYPE_R4)
        {
            arguments[0] = &floatValue;
            supported = true;
        }
        else if (typeCode == MONO_TYPE_I4 ||
                 (typeCode == MONO_TYPE_VALUETYPE && parameterClass != nullptr && mono_class_is_enum(parameterClass) &&
                  mono_class_value_size(parameterClass, nullptr) == 4))
        {
            arguments[0] = &intValue;
            supported = true;
        }
        else if (typeCode == MONO_TYPE_STRING)
        {
            arguments[0] = mono_string_new(mono_domain_get(), event.data.c_str());
            supported = true;
        }
        else if (typeCode == MONO_TYPE_CLASS && parameterClass != nullptr && parameterClass == eventClass)
        {
            eventWrapper = mono_object_new(mono_domain_get(), eventClass);
            if (eventWrapper != nullptr)
            {
                SetPlainHandle(eventWrapper, &event);
                SetOriginFlag(eventWrapper, kEngineMadeEvent);
                event.stateSender = &state;
                arguments[0] = eventWrapper;
                supported = true;
            }
        }
        else if (typeCode == MONO_TYPE_CLASS && parameterClass != nullptr && objectClass != nullptr &&
                 (parameterClass == objectClass || mono_class_is_subclass_of(parameterClass, objectClass, false)))
        {
            arguments[0] = ObjectToScriptingObject(event.objectReferenceParameter.Resolve());
            supported = true;
        }
    }
    if (!supported)
    {
        ReportLogMessageString(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have "
                                            "either 0 or 1 parameters and the parameter can only be: string, float, "
                                            "int, enum, Object and AnimationEvent.",
                                            event.functionName.c_str(), behaviour.GetScriptClassName().c_str()),
                               0, "Runtime/Animation/AnimationEvent", 140, kLogModeError, behaviour.GetInstanceID(), 0);
        return;
    }
    MonoObject* exception = nullptr;
    const ObjectAliveCheck alive(&behaviour);
    MonoObject* result = mono_runtime_invoke(method, instance, count == 0 ? nullptr : arguments, &exception);
    if (eventWrapper != nullptr)
    {
        // The script object no longer reaches the event after the call.
        SetPlainHandle(eventWrapper, nullptr);
        event.stateSender = nullptr;
    }
    if (exception != nullptr)
        LogScriptingException(exception, alive.GetInstanceID(), "");
    else if (result != nullptr && alive.IsAlive())
        StartCoroutineIfEnumerator(behaviour, method, result);
}
} // namespace

AnimationEventResult DispatchAnimationEvent(AnimationEvent& event, AnimationState& state, Behaviour* animation)
{
    if (animation == nullptr)
        return AnimationEventResult::kInactive;
    Zentro::GameObject* gameObject = animation->GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return AnimationEventResult::kInactive;
    const ObjectAliveCheck animationAlive(animation);
    const ObjectAliveCheck clipAlive(state.GetClip());
    const AnimationStateWatch stateAlive(state);
    // A handler may add or destroy components, or the whole object: the walk goes by the instance
    // IDs taken before the first call and resolves each one when its turn comes.
    std::vector<int32_t> components;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        if (gameObject->GetComponentClassIDAt(i) == MonoBehaviour::kClassID)
            components.push_back(gameObject->GetComponentInstanceIDAt(i));
    const std::string functionName = event.functionName;
    for (int32_t id : components)
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr || object->GetClassID() != MonoBehaviour::kClassID)
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        if (behaviour.GetInstance() == nullptr)
            continue;
        MonoMethod* method = behaviour.FindMethod(functionName.c_str());
        if (method == nullptr)
            continue;
        CallHandler(behaviour, method, event, state);
        if (!animationAlive.IsAlive())
            return AnimationEventResult::kAnimationDestroyed;
        // The other handlers are not handed a state that is gone.
        if (stateAlive.IsDeleted())
            return AnimationEventResult::kStateDeleted;
        // The event went with its clip: the other handlers have nothing left to be told.
        if (!clipAlive.IsAlive())
            return AnimationEventResult::kDelivered;
    }
    return AnimationEventResult::kDelivered;
}

void InstallAnimationEventDispatcher()
{
    SetAnimationEventDispatcher(&DispatchAnimationEvent);
}
