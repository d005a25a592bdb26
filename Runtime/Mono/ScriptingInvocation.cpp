/*
 * Invokes managed methods for native code and turns failures into log entries and null results.
 * Calls with one optional argument go through InvokeScriptingMethodChecked, which validates the
 * instance or class, compares the argument with the parameter type, and then invokes directly or
 * through a managed reflection helper. Static calls take a ready argument array and meet in the
 * three-argument CallStaticMethod. InvokeDefaultConstructor and the entry-based calls leave the
 * exception in the caller's slot without logging it, so their callers must inspect it. A void
 * method also yields null, so a null result alone does not prove failure.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingMethods.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int32_t InstanceIDOf(Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// The final false leaves interfaces out of the test: a class that merely implements base does not
// match. A null on either side gives false, so a failed class lookup counts as no match.
bool IsSameOrSubclass(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, false));
}

// Whether the argument can be passed for a parameter of the type, and what to pass: the value of a
// boxed primitive or value type, the object otherwise.
bool MatchArgument(MonoType* parameterType, MonoObject* argument, void*& passed)
{
    // The argument must not be null, since its class is read at once; InvokeScriptingMethodChecked
    // ensures that. The passed pointer is written only when the result is true.
    MonoClass* argumentClass = mono_object_get_class(argument);
    const int kind = mono_type_get_type(parameterType);
    switch (kind)
    {
    case MONO_TYPE_BOOLEAN:
    case MONO_TYPE_CHAR:
    case MONO_TYPE_I1:
    case MONO_TYPE_U1:
    case MONO_TYPE_I2:
    case MONO_TYPE_U2:
    case MONO_TYPE_I4:
    case MONO_TYPE_U4:
    case MONO_TYPE_I8:
    case MONO_TYPE_U8:
    case MONO_TYPE_R4:
    case MONO_TYPE_R8:
        // The kinds must be identical because the callee reads the unboxed bytes as its own
        // parameter type. A boxed int for a float parameter (I4 against R4) is refused and goes to
        // reflection, and so is a boxed enum for an int parameter, because an enum's kind is
        // VALUETYPE.
        if (mono_type_get_type(mono_class_get_type(argumentClass)) != kind)
            return false;
        passed = mono_object_unbox(argument);
        return true;
    case MONO_TYPE_VALUETYPE:
        // Structs and enums share this kind, so the exact class decides whether the bytes fit.
        if (argumentClass != mono_class_from_mono_type(parameterType))
            return false;
        passed = mono_object_unbox(argument);
        return true;
    case MONO_TYPE_CLASS:
        // A parameter of an interface type has this kind too but fails the test, so such a call
        // takes the reflection path.
        if (!IsSameOrSubclass(argumentClass, mono_class_from_mono_type(parameterType)))
            return false;
        passed = argument;
        return true;
    case MONO_TYPE_STRING:
        if (argumentClass != mono_get_string_class())
            return false;
        passed = argument;
        return true;
    case MONO_TYPE_OBJECT:
        // A boxed value stays boxed here because the callee expects a reference.
        passed = argument;
        return true;
    default:
        // Arrays and generic instances, among others, end here and are left to reflection.
        return false;
    }
}

MonoObject* InvokeLogged(MonoMethod* method, MonoObject* instance, void** arguments)
{
    MonoObject* exception = nullptr;
    // With an exception slot given, the runtime stores a thrown exception there instead of letting
    // it unwind through native frames. A value-type result comes back boxed.
    MonoObject* result = mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, InstanceIDOfManagedObject(instance), std::string());
        return nullptr;
    }
    return result;
}

// Reflection performs the call with its own argument conversions.
MonoObject* InvokeByReflection(MonoClass* klass, MonoObject* instance, MonoMethod* method, MonoObject* argument,
                               Object* context)
{
    // InvokeScriptingMethodChecked has already cleared the instance for static methods and
    // rejected null for the others, so null identifies a static call.
    const bool isStatic = instance == nullptr;
    MonoManager* host = GetMonoManagerPtr();
    MonoMethod* helper = host != nullptr ? host->GetCommonClasses().GetMethod(isStatic ? kCommonInvokeStatic
                                                                                       : kCommonInvokeMember)
                                         : nullptr;
    if (helper == nullptr)
    {
        ZENTRO_REPORT(FormatString("Failed to call function %s of class %s\nThe argument does not match the function's "
                                   "parameter and the engine's call-by-name method is missing.",
                                   GetMethodName(method), GetClassName(klass)),
                      kLogModeError, InstanceIDOf(context));
        return nullptr;
    }
    // A static call has no object, so the helper gets the class's System.Type instead. The method
    // is handed over by name, not as a MonoMethod.
    void* target = isStatic ? static_cast<void*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)))
                            : static_cast<void*>(instance);
    void* arguments[] = {target, ScriptingStringNew(GetMethodName(method)), argument};
    MonoObject* exception = nullptr;
    // The helper is itself static, so the real instance travels in the array and the instance
    // parameter is null.
    MonoObject* result = mono_runtime_invoke(helper, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, InstanceIDOfManagedObject(instance), std::string());
        return nullptr;
    }
    return result;
}
}

ScriptingMethodEntry GetMethodEntry(MonoMethod* /*method*/)
{
    return nullptr;
}

int32_t InstanceIDOfManagedObject(MonoObject* object)
{
    if (object == nullptr)
        return 0;
    MonoManager* host = GetMonoManagerPtr();
    MonoClass* engineObject = host != nullptr ? host->GetCommonClasses().GetClass(kCommonObject) : nullptr;
    // In an unrelated object the first field would be other data, so the class is tested before
    // the read. Without a manager engineObject is null, the test fails and the result is 0.
    if (!IsSameOrSubclass(mono_object_get_class(object), engineObject))
        return 0;
    return GetWrapperInstanceID(object);
}

MonoObject* InvokeScriptingMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                         MonoObject* argument, Object* context)
{
    const int32_t contextID = InstanceIDOf(context);
    // This must precede IsStaticMethod, which answers false for null and would treat a missing
    // method as an instance method.
    if (method == nullptr)
    {
        ZENTRO_REPORT("Failed to call function because it was null", kLogModeError, contextID);
        return nullptr;
    }
    if (!IsStaticMethod(method))
    {
        if (instance == nullptr)
        {
            ZENTRO_REPORT(FormatString("Failed to call function %s because the instance was null", GetMethodName(method)),
                          kLogModeError, contextID);
            return nullptr;
        }
        // The object's real class replaces the one passed in; it is what the error text and
        // InvokeByReflection use.
        klass = mono_object_get_class(instance);
    }
    else
    {
        if (klass == nullptr)
        {
            ZENTRO_REPORT(FormatString("Failed to call function %s because the class was null", GetMethodName(method)),
                          kLogModeError, contextID);
            return nullptr;
        }
        // An instance supplied for a static method is dropped rather than rejected.
        instance = nullptr;
    }

    const int32_t parameterCount = GetMethodParameterCount(method);
    // An argument supplied to a method that takes none is ignored, and the call still runs.
    if (parameterCount == 0)
        return InvokeLogged(method, instance, nullptr);
    if (parameterCount == 1 && argument != nullptr)
    {
        void* iterator = nullptr;
        // The iterator must start as null; its first step gives the type of the sole parameter.
        MonoType* parameterType = mono_signature_get_params(mono_method_signature(method), &iterator);
        void* passed = nullptr;
        if (parameterType == nullptr || !MatchArgument(parameterType, argument, passed))
            return InvokeByReflection(klass, instance, method, argument, context);
        void* arguments[] = {passed};
        return InvokeLogged(method, instance, arguments);
    }
    // This point is reached with two or more parameters, or with one parameter and a null
    // argument. Null counts as no argument, so the latter reports "no parameters but the function
    // requires 1".
    const char* name = GetMethodName(method);
    const std::string reason =
        argument != nullptr
            ? FormatString("Calling function %s with 1 parameter but the function requires %d.", name, parameterCount)
            : FormatString("Calling function %s with no parameters but the function requires %d.", name, parameterCount);
    ZENTRO_REPORT(FormatString("Failed to call function %s of class %s\n", name, GetClassName(klass)) + reason,
                  kLogModeError, contextID);
    return nullptr;
}

MonoObject* CallInstanceMethod(MonoObject* instance, const char* methodName, MonoObject* argument, Object* context)
{
    if (instance == nullptr)
    {
        ZENTRO_REPORT(FormatString("Failed to call function %s because the instance was null", methodName),
                      kLogModeError, InstanceIDOf(context));
        return nullptr;
    }
    MonoClass* klass = mono_object_get_class(instance);
    // Parameters are not compared, so among overloads the first one found is used. A failed lookup
    // is reported by the checked call below.
    MonoMethod* method = FindMethodByNameAndKind(klass, methodName, false);
    return InvokeScriptingMethodChecked(klass, instance, method, argument, context);
}

MonoObject* CallStaticMethod(MonoMethod* method, void** arguments)
{
    MonoObject* exception = nullptr;
    // The other overload logs the exception; the local slot is then discarded, so callers of this
    // form see just null.
    return CallStaticMethod(method, arguments, &exception);
}

MonoObject* CallStaticMethod(MonoMethod* method, void** arguments, MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, exception);
    if (*exception != nullptr)
    {
        // There is no instance to attribute the error to, hence ID 0. The slot stays set for the
        // caller, who should not log it a second time.
        LogScriptingException(*exception, 0, std::string());
        return nullptr;
    }
    return result;
}

MonoObject* CallStaticMethodByName(MonoClass* klass, const char* methodName, void** arguments)
{
    // A count of -1 accepts any overload, and the array is not checked against the signature, so
    // the caller must supply what the found method expects.
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ErrorString(FormatString("Couldn't call method %s in class %s because it wasn't found.", methodName,
                                 GetClassName(klass)));
        return nullptr;
    }
    return CallStaticMethod(method, arguments);
}

MonoObject* CallMethodByClassName(const char* className, const char* methodName, void** arguments)
{
    MonoManager* host = GetMonoManagerPtr();
    MonoMethod* method = host != nullptr ? host->FindEngineOrEditorMethod(className, methodName) : nullptr;
    if (method == nullptr)
    {
        ErrorString(FormatString("Couldn't call method %s because the method %s couldn't be found.", methodName,
                                 methodName));
        return nullptr;
    }
    return CallStaticMethod(method, arguments);
}

void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    *exception = nullptr;
    if (object == nullptr)
        return;
    void* iterator = nullptr;
    MonoClass* klass = mono_object_get_class(object);
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        // The static constructor is named .cctor and constructors with parameters fail the count
        // test, so at most one method can match.
        if (!IsStaticMethod(method) && GetMethodParameterCount(method) == 0 &&
            strcmp(mono_method_get_name(method), ".ctor") == 0)
        {
            mono_runtime_invoke(method, object, nullptr, exception);
            return;
        }
    }
}

void InvokeDefaultConstructorLogged(MonoObject* object)
{
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, InstanceIDOfManagedObject(object), std::string());
}

MonoObject* InvokeWithEntry(MonoMethod* method, ScriptingMethodEntry entry, MonoObject* instance,
                            MonoObject** exception)
{
    *exception = nullptr;
    // Neither path logs. The caller has to read the slot, since null is also the normal result of
    // a void method.
    if (entry != nullptr)
        return entry(instance, exception);
    return mono_runtime_invoke(method, instance, nullptr, exception);
}

bool InvokeWithEntryReturnsTrue(MonoMethod* method, ScriptingMethodEntry entry, MonoObject* instance,
                                MonoObject** exception)
{
    if (entry != nullptr)
    {
        // The entry of a method returning bool returns the value itself.
        *exception = nullptr;
        // A compiled bool method returns a raw value, not an object pointer, so the entry must be
        // called through a matching signature. Unboxing that value would dereference 0 or 1.
        const auto step = reinterpret_cast<MonoBoolean (*)(MonoObject*, MonoObject**)>(reinterpret_cast<void (*)()>(entry));
        const bool stepped = step(instance, exception) != 0;
        // After a throw the returned value means nothing, so the exception overrides it.
        return stepped && *exception == nullptr;
    }
    // The null entry selects the runtime's invoke, which boxes the bool; hence the unboxing below.
    // A null result, as from a void method, counts as false.
    MonoObject* result = InvokeWithEntry(method, nullptr, instance, exception);
    if (*exception != nullptr || result == nullptr)
        return false;
    return *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}
