#pragma once
// Destroying engine objects at run time with the rules that keep a scene consistent: a component
// goes only when nothing on its game object depends on it, a transform never goes alone, a game
// object takes its whole hierarchy with it, nothing is destroyed twice, nothing is destroyed
// immediately while physics callbacks run, and asset bundles are refused. Every refusal is logged
// as an error and destroys nothing. Main thread only.

#include <cstdint>
#include <string>

class Object;
namespace Zentro
{
class Component;
class GameObject;
}

// Destroys the object now; skipChecks leaves out the removal checks of a component. An object the
// engine is using (ObjectInUseScope), or a game object holding one, is destroyed when that use ends.
// Called on another thread (a script audio filter on the mixer thread), the object is handed to the
// handler below, which destroys it on the main thread; without one it is refused with an error.
void DestroyObjectImmediately(Object* object, bool skipChecks = false);
// Takes a destruction asked for off the main thread; false when it cannot (it is refused then).
using OffMainThreadDestroyHandler = bool (*)(int32_t instanceID, bool skipChecks);
void SetOffMainThreadDestroyHandler(OffMainThreadDestroyHandler handler);
// Whether the component may be removed from its game object; the reason otherwise (error may be
// null).
bool CanRemoveComponent(Zentro::Component& component, std::string* error);
// Marks the game object and every game object below it as being destroyed (announcing it to their
// components), takes the game object out of its father's children and deletes the hierarchy
// bottom-up.
void DestroyGameObjectHierarchy(Zentro::GameObject& gameObject);
// Deletes the game object's loaded components and then the game object, without messages or
// announcements (used while unreferenced objects are collected). Takes the instance-registry lock.
void DeleteGameObjectAndComponents(Zentro::GameObject& gameObject);

// Makes delayed destruction (ScheduleDestroy) run DestroyObjectImmediately with all its checks.
void InstallDelayedDestroyFunction();
