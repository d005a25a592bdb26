// GameObject: creation, components, activity, layer and tag, searches and messages.

#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingObjectLifetime.h"
#include "Runtime/Mono/ScriptingObjectSearch.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingTags.h"
#include "Runtime/Utilities/LogAssert.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Used by Internal_CreateGameObject when the managed name is null. A name that is given, even an
// empty one, is taken as it stands.
constexpr const char* kDefaultGameObjectName = "New Game Object";

// Turns the managed wrapper into the native game object. Callers use the result without a null
// check, so a receiver that can't be resolved has to end in a raise here and not in a null return.
// The two retired animation calls near the end do without it.
GameObject* Self(MonoObject* self)
{
    return ReceiverOrRaise<GameObject>(self);
}

MonoObject* GameObject_CUSTOM_CreatePrimitive(int32_t type)
{
    return ObjectToScriptingObject(CreatePrimitive(type));
}

MonoObject* GameObject_CUSTOM_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    return GetComponentOfType(*Self(self), type);
}

MonoObject* GameObject_CUSTOM_GetComponentByName(MonoObject* self, MonoString* type)
{
    // The receiver is resolved in a statement of its own, before the temporary std::string exists.
    // Mono's exception unwinding runs no C++ destructors, so a raise with the string alive would
    // leak its buffer. The message calls and AddComponent below keep the same order.
    GameObject* gameObject = Self(self);
    // The temporary string lives until the end of this statement, so the char pointer is good for
    // the length of the call and no longer.
    return GetComponentByName(*gameObject, ScriptingStringToCpp(type).c_str());
}

// Nothing is batched statically in this player.
MonoBoolean GameObject_Get_Custom_PropIsStatic(MonoObject* self)
{
    // The result is dropped; the call is here for its raise, so a bad receiver gives an exception
    // and not a plain false.
    Self(self);
    return 0;
}

// The value is accepted and ignored: after a script sets true, get_isStatic still answers 0. Only
// the receiver is checked.
void GameObject_Set_Custom_PropIsStatic(MonoObject* self, MonoBoolean /*value*/)
{
    Self(self);
}

// A constant 0 like get_isStatic, with the same receiver check. The two getters have to agree if
// either ever gets a real answer.
MonoBoolean GameObject_Get_Custom_PropIsStaticBatchable(MonoObject* self)
{
    Self(self);
    return 0;
}

MonoArray* GameObject_CUSTOM_GetComponentsInternal(MonoObject* self, MonoReflectionType* type,
                                                   MonoBoolean useSearchTypeAsArrayReturnType, MonoBoolean recursive,
                                                   MonoBoolean includeInactive)
{
    // MonoBoolean is an integer type, so each flag is compared with 0 and any nonzero value counts
    // as true.
    return GetComponentsOfType(*Self(self), type, useSearchTypeAsArrayReturnType != 0, recursive != 0,
                               includeInactive != 0);
}

// The class ID is a template parameter because a table row holds only a plain function address,
// with no room for an extra argument. Each ID used in kRows therefore gets a function of its own.
// The static type of the component is not needed, as only its wrapper goes back.
template <int32_t ClassID>
MonoObject* GameObject_Get_Custom_PropComponent(MonoObject* self)
{
    return ObjectToScriptingObject(Self(self)->FindComponentOfClass(ClassID));
}

// Same shape as the template above, but with the exact-class lookup. In the table only get_light
// uses it; swapping the two templates in a row changes which components the property can find.
template <int32_t ClassID>
MonoObject* GameObject_Get_Custom_PropComponentExact(MonoObject* self)
{
    return ObjectToScriptingObject(Self(self)->FindComponentExactClass(ClassID));
}

int32_t GameObject_Get_Custom_PropLayer(MonoObject* self)
{
    return static_cast<int32_t>(Self(self)->GetLayer());
}

// -1 becomes a large unsigned layer, which the game object refuses like 32.
void GameObject_Set_Custom_PropLayer(MonoObject* self, int32_t value)
{
    // The cast turns -1 into 4294967295, so a single upper bound check on the native side covers
    // negative values too.
    Self(self)->SetLayer(static_cast<uint32_t>(value));
}

MonoBoolean GameObject_Get_Custom_PropActive(MonoObject* self)
{
    return Self(self)->IsActive() ? 1 : 0;
}

// Only this game object changes; its children keep their own flags.
void GameObject_Set_Custom_PropActive(MonoObject* self, MonoBoolean value)
{
    // Resolved once, ahead of the branch, so that both directions raise alike on a bad receiver.
    GameObject* gameObject = Self(self);
    if (value != 0)
        gameObject->Activate();
    else
        gameObject->MakeInactive(Zentro::kDeactivateByRequest);
}

// Unlike set_active, this hands the state to the recursive call, so it is the one to use when the
// children's own flags should change as well.
void GameObject_CUSTOM_SetActiveRecursively(MonoObject* self, MonoBoolean state)
{
    Self(self)->SetActiveRecursively(state != 0);
}

MonoString* GameObject_Get_Custom_PropTag(MonoObject* self)
{
    const uint16_t tag = Self(self)->GetTag();
    {
        // The inner braces matter: they destroy the string before the raise below, which leaves
        // the function without running C++ destructors. With a name found, the managed copy is
        // made and returned while the string is still alive.
        const std::string name = TagToName(tag);
        // An empty name is how a number with no defined tag shows up, and it falls through to the
        // raise.
        if (!name.empty())
            return ScriptingStringNewFromStd(name);
    }
    // Nothing is returned after this, so the function depends on the raise never coming back.
    RaiseZentroException("GameObject has undefined tag!");
}

void GameObject_Set_Custom_PropTag(MonoObject* self, MonoString* value)
{
    GameObject* gameObject = Self(self);
    // The argument is worked out before SetTag is entered, so an undefined tag raises and the game
    // object keeps its old tag. The number is narrowed to the 16 bits in which a game object
    // stores it.
    gameObject->SetTag(static_cast<uint16_t>(TagFromManagedString(value)));
}

// The tag is checked before the receiver: an undefined tag raises even on a destroyed game object.
MonoBoolean GameObject_CUSTOM_CompareTag(MonoObject* self, MonoString* tag)
{
    const int32_t number = TagFromManagedString(tag);
    // The number is narrowed the same way as in set_tag, so the comparison is between two values
    // of the stored width.
    return Self(self)->GetTag() == static_cast<uint16_t>(number) ? 1 : 0;
}

MonoObject* GameObject_CUSTOM_FindGameObjectWithTag(MonoString* tag)
{
    // The name is resolved to a number first, so an undefined tag raises before any search starts.
    return ObjectToScriptingObject(FindGameObjectWithTag(static_cast<uint16_t>(TagFromManagedString(tag))));
}

// One list for every call, made on first use and emptied at the start of each.
std::vector<GameObject*>& TaggedGameObjectsScratch()
{
    // Allocated once and never deleted, so no destructor runs at exit, and the capacity grown by
    // one call serves the next. The contents are good only until the next call clears them.
    static std::vector<GameObject*>* scratch = new std::vector<GameObject*>;
    return *scratch;
}

MonoArray* GameObject_CUSTOM_FindGameObjectsWithTag(MonoString* tag)
{
    // Resolved before the shared list is touched: a raise here leaves nothing half done and no
    // local vector behind.
    const uint16_t number = static_cast<uint16_t>(TagFromManagedString(tag));
    std::vector<GameObject*>& found = TaggedGameObjectsScratch();
    found.clear();
    // From clear() to the copy below the list is in use, so nothing in between may call this
    // binding again.
    FindGameObjectsWithTag(number, found);
    MonoManager* host = GetMonoManagerPtr();
    // The array's element class comes from the class ID. Without a manager, or without a class for
    // the ID, the array is built with System.Object elements instead.
    MonoClass* elementClass = host != nullptr ? host->GetClassForClassID(GameObject::kClassID) : nullptr;
    // A vector of GameObject pointers does not convert to a vector of Object pointers, so the
    // range constructor converts them one by one. The copy also frees the array building from the
    // shared list.
    std::vector<Object*> objects(found.begin(), found.end());
    return ScriptingArrayFromObjects(elementClass != nullptr ? elementClass : mono_get_object_class(), objects);
}

// The options are not used; nobody is told when no script had the method.
void GameObject_CUSTOM_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value,
                                          int32_t /*options*/)
{
    GameObject* gameObject = Self(self);
    // Scripts run inside this call and may destroy the game object, so its pointer must not be
    // used afterwards. The same holds for the two message calls below, which differ only in the
    // helper they use.
    SendScriptMessageUpwards(*gameObject, ScriptingStringToCpp(methodName).c_str(), value);
}

void GameObject_CUSTOM_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t /*options*/)
{
    GameObject* gameObject = Self(self);
    SendScriptMessage(*gameObject, ScriptingStringToCpp(methodName).c_str(), value);
}

void GameObject_CUSTOM_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* parameter,
                                        int32_t /*options*/)
{
    GameObject* gameObject = Self(self);
    BroadcastScriptMessage(*gameObject, ScriptingStringToCpp(methodName).c_str(), parameter);
}

MonoObject* GameObject_CUSTOM_AddComponent(MonoObject* self, MonoString* className)
{
    GameObject* gameObject = Self(self);
    std::string error;
    // The new script's Awake may destroy the game object: the report takes the ID from before.
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // On failure the result is null and the reason, if there is one, is in error. The game object
    // pointer is not used after this call.
    Component* added = AddComponentByName(*gameObject, ScriptingStringToCpp(className).c_str(), &error);
    if (added == nullptr)
    {
        // A failure without text stays silent; with text it is logged under the saved ID. Either
        // way the script gets null and no exception.
        if (!error.empty())
            ZENTRO_REPORT(error, kLogModeLog, gameObjectID);
        return nullptr;
    }
    return ObjectToScriptingObject(added);
}

MonoObject* GameObject_CUSTOM_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* componentType)
{
    // This route takes no error string, so unlike AddComponent nothing is reported here.
    return ObjectToScriptingObject(AddComponentByType(*Self(self), componentType));
}

// The managed object under construction becomes the new game object's wrapper.
void GameObject_CUSTOM_Internal_CreateGameObject(MonoObject* mono, MonoString* name)
{
    // The list has no count, so the closing nullptr marks its end; a further component name has to
    // go before it.
    static const char* const kComponents[] = {"Transform", nullptr};
    // Both branches yield a std::string that owns its text, which keeps the pointer passed to
    // CreateGameObject valid.
    const std::string text = name != nullptr ? ScriptingStringToCpp(name) : std::string(kDefaultGameObjectName);
    GameObject* gameObject = CreateGameObject(text.c_str(), kComponents);
    // If creation fails, the managed object is left unbound.
    if (gameObject != nullptr)
        BindScriptingObject(mono, gameObject);
}

// Poses the game object's hierarchy from one clip at the time (no Animation component needed).
void GameObject_CUSTOM_SampleAnimation(MonoObject* self, MonoObject* animation, float time)
{
    GameObject* gameObject = Self(self);
    // The static_cast to AnimationClip rests on the class ID given here; the ID and the cast type
    // have to change together.
    auto* clip = static_cast<AnimationClip*>(ScriptingObjectToNativeOrRaise(animation, ClassID::kAnimationClip));
    if (gameObject != nullptr && clip != nullptr)
        SampleAnimation(*gameObject, *clip, time);
}

// Neither argument is looked at, so a destroyed receiver logs the same error and raises nothing.
void GameObject_CUSTOM_PlayAnimation(MonoObject* /*self*/, MonoObject* /*animation*/)
{
    ErrorString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Play();");
}

void GameObject_CUSTOM_StopAnimation(MonoObject* /*self*/)
{
    ErrorString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}

MonoObject* GameObject_CUSTOM_Find(MonoString* name)
{
    // The path search yields a transform, so the result is its game object, or null if nothing was
    // found.
    Transform* found = FindTransformByAbsolutePath(ScriptingStringToCpp(name).c_str());
    return ObjectToScriptingObject(found != nullptr ? found->GetGameObject() : nullptr);
}

// Each row ties a managed method name to its native function. The name carries no parameter types,
// so a changed signature must be changed on the managed side by hand. get_active alone goes
// through RawRow.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.GameObject::CreatePrimitive", &GameObject_CUSTOM_CreatePrimitive),
    Row("ZentroEngine.GameObject::GetComponent", &GameObject_CUSTOM_GetComponent),
    Row("ZentroEngine.GameObject::GetComponentByName", &GameObject_CUSTOM_GetComponentByName),
    Row("ZentroEngine.GameObject::get_isStatic", &GameObject_Get_Custom_PropIsStatic),
    Row("ZentroEngine.GameObject::set_isStatic", &GameObject_Set_Custom_PropIsStatic),
    Row("ZentroEngine.GameObject::get_isStaticBatchable", &GameObject_Get_Custom_PropIsStaticBatchable),
    Row("ZentroEngine.GameObject::GetComponentsInternal", &GameObject_CUSTOM_GetComponentsInternal),
    Row("ZentroEngine.GameObject::get_transform", &GameObject_Get_Custom_PropComponent<4>),
    Row("ZentroEngine.GameObject::get_rigidbody", &GameObject_Get_Custom_PropComponent<54>),
    Row("ZentroEngine.GameObject::get_camera", &GameObject_Get_Custom_PropComponent<20>),
    Row("ZentroEngine.GameObject::get_light", &GameObject_Get_Custom_PropComponentExact<108>),
    Row("ZentroEngine.GameObject::get_animation", &GameObject_Get_Custom_PropComponent<111>),
    Row("ZentroEngine.GameObject::get_constantForce", &GameObject_Get_Custom_PropComponent<75>),
    Row("ZentroEngine.GameObject::get_renderer", &GameObject_Get_Custom_PropComponent<25>),
    Row("ZentroEngine.GameObject::get_audio", &GameObject_Get_Custom_PropComponent<82>),
    Row("ZentroEngine.GameObject::get_guiText", &GameObject_Get_Custom_PropComponent<132>),
    Row("ZentroEngine.GameObject::get_networkView", &GameObject_Get_Custom_PropComponent<148>),
    Row("ZentroEngine.GameObject::get_guiElement", &GameObject_Get_Custom_PropComponent<133>),
    Row("ZentroEngine.GameObject::get_guiTexture", &GameObject_Get_Custom_PropComponent<131>),
    Row("ZentroEngine.GameObject::get_collider", &GameObject_Get_Custom_PropComponent<56>),
    Row("ZentroEngine.GameObject::get_hingeJoint", &GameObject_Get_Custom_PropComponent<59>),
    Row("ZentroEngine.GameObject::get_particleEmitter", &GameObject_Get_Custom_PropComponent<88>),
    Row("ZentroEngine.GameObject::get_layer", &GameObject_Get_Custom_PropLayer),
    Row("ZentroEngine.GameObject::set_layer", &GameObject_Set_Custom_PropLayer),
    RawRow("ZentroEngine.GameObject::get_active", &GameObject_Get_Custom_PropActive),
    Row("ZentroEngine.GameObject::set_active", &GameObject_Set_Custom_PropActive),
    Row("ZentroEngine.GameObject::SetActiveRecursively", &GameObject_CUSTOM_SetActiveRecursively),
    Row("ZentroEngine.GameObject::get_tag", &GameObject_Get_Custom_PropTag),
    Row("ZentroEngine.GameObject::set_tag", &GameObject_Set_Custom_PropTag),
    Row("ZentroEngine.GameObject::CompareTag", &GameObject_CUSTOM_CompareTag),
    Row("ZentroEngine.GameObject::FindGameObjectWithTag", &GameObject_CUSTOM_FindGameObjectWithTag),
    Row("ZentroEngine.GameObject::FindGameObjectsWithTag", &GameObject_CUSTOM_FindGameObjectsWithTag),
    Row("ZentroEngine.GameObject::SendMessageUpwards", &GameObject_CUSTOM_SendMessageUpwards),
    Row("ZentroEngine.GameObject::SendMessage", &GameObject_CUSTOM_SendMessage),
    Row("ZentroEngine.GameObject::BroadcastMessage", &GameObject_CUSTOM_BroadcastMessage),
    Row("ZentroEngine.GameObject::AddComponent", &GameObject_CUSTOM_AddComponent),
    Row("ZentroEngine.GameObject::Internal_AddComponentWithType", &GameObject_CUSTOM_Internal_AddComponentWithType),
    Row("ZentroEngine.GameObject::Internal_CreateGameObject", &GameObject_CUSTOM_Internal_CreateGameObject),
    Row("ZentroEngine.GameObject::SampleAnimation", &GameObject_CUSTOM_SampleAnimation),
    Row("ZentroEngine.GameObject::PlayAnimation", &GameObject_CUSTOM_PlayAnimation),
    Row("ZentroEngine.GameObject::StopAnimation", &GameObject_CUSTOM_StopAnimation),
    Row("ZentroEngine.GameObject::Find", &GameObject_CUSTOM_Find),
};
}

// The one function here visible outside the file; the bindings are reached only through its rows.
// The table has static storage, so its rows last as long as the program.
InternalCallRows GetZentroEngineGameObjectBindings()
{
    return Rows(kRows);
}
