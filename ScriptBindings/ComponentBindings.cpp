// Component: the other components of its game object, its activity and messages sent through it.

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingObjectSearch.h"
#include "Runtime/Mono/ScriptingStrings.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Accepts a component without a game object. Bodies that need the game object go through
// SelfGameObject instead.
Component* Self(MonoObject* self)
{
    return ReceiverOrRaise<Component>(self);
}

// The receiver's game object; a component that belongs to none raises ZentroException.
GameObject& SelfGameObject(MonoObject* self)
{
    GameObject* gameObject = Self(self)->GetGameObject();
    // The raise must not return, because the pointer is dereferenced on the next line.
    if (gameObject == nullptr)
        RaiseZentroException("The component is not attached to any game object!");
    return *gameObject;
}

// The class ID is a template argument because the script call carries none: each property row
// takes the address of its own instantiation. A game object without such a component hands the
// lookup's result on as it is.
template <int32_t ClassID>
MonoObject* Component_Get_Custom_PropComponent(MonoObject* self)
{
    return ObjectToScriptingObject(SelfGameObject(self).FindComponentOfClass(ClassID));
}

MonoObject* Component_Get_Custom_PropGameObject(MonoObject* self)
{
    // Uses Self, so an unattached component passes a null game object to the conversion instead of
    // raising, unlike the component lookups.
    return ObjectToScriptingObject(Self(self)->GetGameObject());
}

MonoObject* Component_CUSTOM_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentOfType(SelfGameObject(self), type);
}

MonoArray* Component_CUSTOM_GetComponentsWithCorrectReturnType(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentsOfType(SelfGameObject(self), type, true, false, true);
}

// Also goes through Self, leaving the answer for an unattached component to IsGameObjectActive.
MonoBoolean Component_Get_Custom_PropActive(MonoObject* self)
{
    return Self(self)->IsGameObjectActive() ? 1 : 0;
}

// The options are not used; nobody is told when no script had the method.
void Component_CUSTOM_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t /*options*/)
{
    GameObject& gameObject = SelfGameObject(self);
    // The string is a named local because c_str() points into it and must stay valid until
    // SendScriptMessage returns.
    const std::string name = ScriptingStringToCpp(methodName);
    SendScriptMessage(gameObject, name.c_str(), value);
}

// The raw rows are the transform, game object, GetComponent and activity queries, whose bodies run
// without the runtime's thread-state transitions. Keep that in mind before adding work to them.
// SendMessage, which can run script code, uses a plain Row.
const InternalCallRow kRows[] = {
    RawRow("ZentroEngine.Component::get_transform", &Component_Get_Custom_PropComponent<ClassID::kTransform>),
    Row("ZentroEngine.Component::get_rigidbody", &Component_Get_Custom_PropComponent<ClassID::kRigidbody>),
    Row("ZentroEngine.Component::get_camera", &Component_Get_Custom_PropComponent<ClassID::kCamera>),
    Row("ZentroEngine.Component::get_animation", &Component_Get_Custom_PropComponent<ClassID::kAnimation>),
    Row("ZentroEngine.Component::get_audio", &Component_Get_Custom_PropComponent<ClassID::kAudioSource>),
    RawRow("ZentroEngine.Component::get_gameObject", &Component_Get_Custom_PropGameObject),
    RawRow("ZentroEngine.Component::GetComponent", &Component_CUSTOM_GetComponent),
    Row("ZentroEngine.Component::GetComponentsWithCorrectReturnType",
        &Component_CUSTOM_GetComponentsWithCorrectReturnType),
    RawRow("ZentroEngine.Component::get_active", &Component_Get_Custom_PropActive),
    Row("ZentroEngine.Component::SendMessage", &Component_CUSTOM_SendMessage),
};
}

InternalCallRows GetComponentBindings()
{
    return Rows(kRows);
}
