#pragma once
// Destroying engine objects at run time with the rules that keep a scene consistent: a component
// goes only when nothing on its game object depends on it, a transform never goes alone, a game
// object takes its whole hierarchy with it, nothing is destroyed twice, nothing is destroyed
// immediately while physics callbacks run, and asset bundles are refused. Every refusal is logged
// as an error and destroys nothing. Main thread only.

#include <string>

class Object;
namespace Zentro
{
class Component;
class GameObject;
}

// Destroys the object now; skipChecks leaves out the removal checks of a component. An object the
// engine is using (ObjectInUseScope), or a game object holding one, is destroyed when that use ends.
void DestroyObjectImmediately(Object* object, bool skipChecks = false);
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
