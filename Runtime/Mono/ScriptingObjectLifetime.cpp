/*
 * Carries out what scripts ask of engine objects: comparing wrappers, destroying objects, and
 * creating scriptable objects and components. Disabling a behaviour can run script code that
 * destroys the objects involved, so delayed destruction works with instance IDs and resolves them
 * again after such a step instead of keeping pointers. Creation starts from a managed class and,
 * unless it is an engine class, looks up its MonoScript for a new MonoBehaviour. A creation that
 * fails gives null.
 */
#include "Runtime/Mono/ScriptingObjectLifetime.h"

#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingObjectSearch.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// A wrapper can outlive its native object, so a non-null reference still counts as null once the
// native lookup fails.
bool IsNullWrapper(MonoObject* wrapper)
{
    return wrapper == nullptr || ScriptingObjectToNative(wrapper) == nullptr;
}

// The behaviours are collected first and looked up again one by one: an OnDisable may destroy the
// game object or remove its components.
void DisableBehavioursOf(GameObject& gameObject)
{
    std::vector<int32_t> behaviours;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Object::IsClassDerivedFrom(gameObject.GetComponentClassIDAt(i), Behaviour::kClassID))
            if (Component* component = gameObject.GetComponentAt(i))
                behaviours.push_back(component->GetInstanceID());
    for (int32_t behaviourID : behaviours)
        if (auto* behaviour = static_cast<Behaviour*>(PPtr<Object>(behaviourID).Resolve()))
            behaviour->SetEnabled(false);
}

// Disabling runs scripts (OnDisable), which may destroy what is being walked: every step looks its
// object up again by instance ID.
void DisableBeforeDestruction(Object& object)
{
    if (Object::InheritsFromClass(&object, Behaviour::kClassID))
    {
        // Nothing may touch the object after this call, since its OnDisable may have destroyed it.
        static_cast<Behaviour&>(object).SetEnabled(false);
        return;
    }
    if (object.GetClassID() != GameObject::kClassID)
        return;
    const int32_t gameObjectID = object.GetInstanceID();
    DisableBehavioursOf(static_cast<GameObject&>(object));
    // Resolved afresh because the scripts just run may have destroyed the game object; without it,
    // or without a Transform, there are no children to handle.
    auto* gameObject = static_cast<GameObject*>(PPtr<Object>(gameObjectID).Resolve());
    auto* transform = gameObject != nullptr
                          ? static_cast<Transform*>(gameObject->FindComponentOfClass(Transform::kClassID))
                          : nullptr;
    if (transform == nullptr)
        return;
    // The child IDs are taken before any child's scripts run, so children removed or reparented
    // meanwhile don't upset the walk over indices. A child destroyed by then resolves to null and
    // is skipped.
    std::vector<int32_t> children;
    for (int32_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            children.push_back(child->GetGameObjectInstanceID());
    for (int32_t childID : children)
        if (auto* child = static_cast<GameObject*>(PPtr<Object>(childID).Resolve()))
            DisableBehavioursOf(*child);
}
}

bool CompareBaseObjects(MonoObject* a, MonoObject* b)
{
    const bool aIsNull = IsNullWrapper(a);
    const bool bIsNull = IsNullWrapper(b);
    // A destroyed wrapper against a null reference gives true, against a live wrapper false. IDs
    // are compared only when both sides are live: 42 and 42 are equal, 42 and 43 are not.
    if (aIsNull || bIsNull)
        return aIsNull && bIsNull;
    return GetWrapperInstanceID(a) == GetWrapperInstanceID(b);
}

void DestroyObjectDelayed(int32_t instanceID, float delay)
{
    if (!IsPlayModeActive())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = PPtr<Object>(instanceID).Resolve();
    if (object == nullptr)
        return;
    // Zero and negative delays count as none. With a delay of 2.5 the behaviours are left enabled
    // here and only the destruction is scheduled.
    if (delay <= 0.0f)
    {
        DisableBeforeDestruction(*object);
        // The pointer from before may dangle once OnDisable has run; if the object is already gone
        // there is nothing left to schedule.
        object = PPtr<Object>(instanceID).Resolve();
        if (object == nullptr)
            return;
    }
    ScheduleDestroy(object, delay);
}

void DestroyImmediateFromScript(Object* object)
{
    DestroyObjectImmediately(object, false);
}

MonoScript* FindScriptForScriptableObject(MonoClass* klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* host = GetMonoManagerPtr();
    MonoScript* script = host != nullptr ? host->FindScriptByClass(klass) : nullptr;
    const char* name = mono_class_get_name(klass);
    if (script == nullptr)
    {
        ErrorString(FormatString("Instance of %s couldn't be created because there is no script with that name.", name));
        return nullptr;
    }
    const int32_t type = script->GetScriptType();
    if (type == MonoScript::kScriptTypeScriptableObjectDerived ||
        type == MonoScript::kScriptTypeEditorScriptableObjectDerived)
    {
        // A script of the right kind can still have no class to instantiate, which is reported as
        // a compile problem rather than a wrong base class.
        if (script->GetScriptClass() != nullptr)
            return script;
        ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", name));
        return nullptr;
    }
    ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                             name));
    return nullptr;
}

MonoObject* ScriptableObjectConstructor(MonoObject* instance)
{
    if (instance == nullptr)
        return nullptr;
    // An ID other than 0 shows that the wrapper is already bound, so neither the warning nor a
    // second native object follows.
    if (GetWrapperInstanceID(instance) != 0)
        return instance;
    MonoClass* klass = mono_object_get_class(instance);
    const char* nameSpace = mono_class_get_namespace(klass);
    const char* name = mono_class_get_name(klass);
    // Class Config in namespace Game is reported as Game.Config; without a namespace the dot is
    // dropped too.
    WarningString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                               nameSpace, nameSpace[0] != '\0' ? "." : "", name, name));
    MonoScript* script = FindScriptForScriptableObject(klass);
    if (script == nullptr)
        return nullptr;
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, kNullInstanceID, kMemBaseObject, kCreationModeNormal));
    if (behaviour == nullptr)
        return nullptr;
    // The existing managed instance is handed over along with the script, before
    // FinishCreatedObject, so that the resets and the creation hook run on a behaviour that has
    // already been given both.
    behaviour->CheckScriptReference(script, instance);
    FinishCreatedObject(*behaviour);
    return instance;
}

void FinishCreatedObject(Object& object)
{
    object.Reset();
    object.ResetFromContext();
    object.OnLoadedOrCreated(kCreatedAtRuntime);
}

Component* AddComponentByType(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = ClassOfManagedType(type);
    if (klass == nullptr)
        return nullptr;
    MonoManager* host = GetMonoManagerPtr();
    std::string error;
    Component* added = nullptr;
    // The new script's Awake may destroy the game object: the report takes the ID from before.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    // Without a MonoManager no class can be recognised as an engine class, so each is treated as a
    // script class.
    if (host != nullptr && host->IsEngineClass(klass))
        added = AddComponentByName(gameObject, mono_class_get_name(klass), &error);
    else
    {
        MonoScript* script = host != nullptr ? host->FindScriptByClass(klass) : nullptr;
        if (script == nullptr)
            script = MonoScript::CreateRuntimeScript(klass);
        added = AddComponent(gameObject, MonoBehaviour::kClassID, script, &error);
    }
    // A null result whose error text was left empty is returned without a log entry.
    if (added == nullptr && !error.empty())
        ZENTRO_REPORT(error, kLogModeLog, gameObjectID);
    return added;
}
