#pragma once
// Finding engine objects and components by managed type or by name for the script bindings: the
// search over all loaded objects, the component searches of a game object (and its hierarchy) and
// the lookup of a component by class name. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

namespace Zentro
{
class Component;
class GameObject;
}

enum FindObjectsMode : int32_t
{
    // Every loaded object of the type.
    kFindAnyObject = 0,
    // Object.FindObjectsOfType: no persistent or hidden (hide flag 4) objects and nothing of an
    // inactive game object; scriptable objects pass.
    kFindSceneObjects = 1,
    // Resources.FindObjectsOfTypeAll: everything, hidden objects included.
    kFindAllLoadedObjects = 2,
};

// A new array of the type's class holding the wrappers of the loaded objects of that engine class
// (or a derived one) that the mode keeps, in ascending instance-ID order. Null (and an error) for a
// type that is no managed class or does not stand for an engine class.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode);

// The first component of the game object of the type (inactive or not, no children), wrapped, or
// null. An engine class of the engine assembly matches by class ID, any other class as a script.
MonoObject* GetComponentOfType(Zentro::GameObject& gameObject, MonoReflectionType* type);
// All matches as an array; its element class is the type's class with typedArray, else Component.
MonoArray* GetComponentsOfType(Zentro::GameObject& gameObject, MonoReflectionType* type, bool typedArray, bool recurse,
                               bool includeInactive);
// The first component of a registered engine component class of that name; otherwise the first
// script component with an instance of the script class of that name (or a subclass); else null.
MonoObject* GetComponentByName(Zentro::GameObject& gameObject, const char* name);

// The managed class a System.Type stands for; null for null.
MonoClass* ClassOfManagedType(MonoReflectionType* type);
