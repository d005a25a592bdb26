#pragma once
// The lifetime operations that scripts reach through the object bindings: comparing wrappers,
// destroying with a delay or at once, creating scriptable objects and adding components by managed
// type. Main thread only.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

class MonoScript;
class Object;
namespace Zentro
{
class Component;
class GameObject;
}

// Each side counts as null when it is a null reference or its native object is gone; two null sides
// are equal, one is unequal, otherwise equal instance IDs are.
bool CompareBaseObjects(MonoObject* a, MonoObject* b);

// Schedules the destruction of the object after the delay in seconds. With no delay a behaviour
// is disabled at once, and a game object has the behaviours of its own and of its direct children
// disabled (not those further down).
void DestroyObjectDelayed(int32_t instanceID, float delay);
// Destroys the object now, with every check of the destruction rules.
void DestroyImmediateFromScript(Object* object);

// The script asset whose class is klass and that makes scriptable objects; null, with the reason as
// an error, when there is none.
MonoScript* FindScriptForScriptableObject(MonoClass* klass);
// The managed object made with new ScriptableObject(): bound already, it is returned; otherwise
// warned about and bound to a new script component of its class's script. Null when its class has
// no such script.
MonoObject* ScriptableObjectConstructor(MonoObject* instance);
// The object's reset operations, then its loaded-or-created hook as an object created from code.
void FinishCreatedObject(Object& object);

// Adds a component of the managed type: an engine class by its name, any other class as a script
// component (registering a script for a class that has none). A failure is reported (log mode, the
// game object's instance ID) and gives null; a null type gives null without a report.
Zentro::Component* AddComponentByType(Zentro::GameObject& gameObject, MonoReflectionType* type);
