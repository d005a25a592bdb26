#pragma once
// Every call from native code into managed code. No managed exception crosses into native code:
// a call that throws has its exception captured, logged once (message, stack trace, file and line)
// and returns null.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

class Object;

// The direct entry of a method called often (message methods, coroutine steps): its compiled code,
// called with the instance and the exception slot's address. The runtime runs JIT-compiled here,
// never in full ahead-of-time mode, so GetMethodEntry gives null and calls go through the
// runtime's invoke. An entry is of a method that returns a reference or nothing.
using ScriptingMethodEntry = MonoObject* (*)(MonoObject* instance, MonoObject** exception);
ScriptingMethodEntry GetMethodEntry(MonoMethod* method);

// Calls the method (of the instance's class, or a static method of the class) with no argument
// or one. An argument that doesn't match the parameter goes to the engine's call-by-name helper
// (SetupCoroutine.InvokeMember / InvokeStatic), which converts it by reflection. Errors carry the
// context object's instance ID.
MonoObject* InvokeScriptingMethodChecked(MonoClass* klass, MonoObject* instance, MonoMethod* method,
                                         MonoObject* argument, Object* context);
// The instance method of that name, called through InvokeScriptingMethodChecked.
MonoObject* CallInstanceMethod(MonoObject* instance, const char* methodName, MonoObject* argument, Object* context);
// The runtime's invoke without instance. The second form also leaves the exception in the slot.
MonoObject* CallStaticMethod(MonoMethod* method, void** arguments);
MonoObject* CallStaticMethod(MonoMethod* method, void** arguments, MonoObject** exception);
// The method by name with any parameter count.
MonoObject* CallStaticMethodByName(MonoClass* klass, const char* methodName, void** arguments);
// The class looked up in the engine (and editor) namespaces, then its method by name.
MonoObject* CallMethodByClassName(const char* className, const char* methodName, void** arguments);
// Runs the object's class's own parameterless constructor (parents are not searched); without one
// nothing runs and the slot stays null.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception);
void InvokeDefaultConstructorLogged(MonoObject* object);
// With an entry the entry is called directly, else the runtime's invoke with no arguments.
MonoObject* InvokeWithEntry(MonoMethod* method, ScriptingMethodEntry entry, MonoObject* instance,
                            MonoObject** exception);
// For enumerator steps: true when the call returned true and set no exception.
bool InvokeWithEntryReturnsTrue(MonoMethod* method, ScriptingMethodEntry entry, MonoObject* instance,
                                MonoObject** exception);

// The instance ID in a managed engine object's first field; 0 for null and for objects that are
// not engine objects.
int32_t InstanceIDOfManagedObject(MonoObject* object);
