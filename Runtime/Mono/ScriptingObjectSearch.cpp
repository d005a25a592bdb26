#include "Runtime/Mono/ScriptingObjectSearch.h"

#include <array>
#include <cstring>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/ManagedTypeClassID.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Small results are gathered on the stack: below this many bytes of object pointers.
constexpr size_t kStackScratchBytes = 2000;
constexpr size_t kStackScratchEntries = (kStackScratchBytes - 15) / sizeof(Object*);

bool IsSubclass(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || mono_class_is_subclass_of(klass, base, true));
}

// Mode 1's filter for an object that is not hidden.
bool IsSceneObject(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.GetClassID() == GameObject::kClassID)
        return static_cast<GameObject&>(object).IsActive();
    if (Object::InheritsFromClass(&object, MonoBehaviour::kClassID))
    {
        auto& behaviour = static_cast<MonoBehaviour&>(object);
        MonoScript* script = behaviour.GetScript();
        if (script != nullptr && script->GetScriptType() == MonoScript::kScriptTypeScriptableObjectDerived)
            return true;
        return behaviour.IsGameObjectActive();
    }
    if (Object::InheritsFromClass(&object, Component::kClassID))
        return static_cast<Component&>(object).IsGameObjectActive();
    return true;
}

bool IsKept(Object& object, FindObjectsMode mode)
{
    if ((object.GetHideFlags() & kDontSave) != 0)
        return mode == kFindAllLoadedObjects;
    return mode != kFindSceneObjects || IsSceneObject(object);
}

// A script component's wrapper is its instance, whose class may be anything derived from the asked
// class's engine class; a cubemap's wrapper class need not derive from Texture2D.
bool WrapperMatches(Object& object, MonoObject* wrapper, MonoClass* asked)
{
    const int32_t classID = object.GetClassID();
    if (classID != MonoBehaviour::kClassID && classID != ClassID::kCubemap)
        return true;
    return IsSubclass(mono_object_get_class(wrapper), asked);
}

MonoArray* CollectWrappers(MonoClass* klass, const std::vector<int32_t>& ids, Object** scratch, FindObjectsMode mode)
{
    size_t kept = 0;
    for (int32_t id : ids)
    {
        Object* object = PPtr<Object>(id).Resolve();
        if (object != nullptr && IsKept(*object, mode))
            scratch[kept++] = object;
    }
    // The array is on this frame's stack while the wrappers are made, which the collector scans.
    MonoArray* array = mono_array_new(mono_domain_get(), klass, kept);
    size_t filled = 0;
    for (size_t i = 0; i < kept; ++i)
    {
        MonoObject* wrapper = ObjectToScriptingObject(scratch[i]);
        if (wrapper == nullptr || !WrapperMatches(*scratch[i], wrapper, klass))
            continue;
        mono_array_setref(array, filled, wrapper);
        ++filled;
    }
    if (filled == kept)
        return array;
    MonoArray* shorter = mono_array_new(mono_domain_get(), klass, filled);
    for (size_t i = 0; i < filled; ++i)
        mono_array_setref(shorter, i, mono_array_get(array, MonoObject*, i));
    return shorter;
}

// Where the core library's Type keeps the runtime's type (its _impl handle), and the class of the
// runtime's own type objects, read once per core library.
struct RuntimeTypeLayout
{
    MonoImage* corlib = nullptr;
    MonoClass* runtimeType = nullptr;
    int32_t implOffset = -1;
};

// The type a RuntimeType (what typeof gives) stands for, read in place; null for other Type
// objects, which take the runtime's general lookup. GetComponent<T> asks for its class on every
// call, and that lookup (handle frames and thread-state changes) cost more than the search.
MonoType* TypeOfRuntimeType(MonoReflectionType* type)
{
    static RuntimeTypeLayout layout;
    MonoImage* corlib = mono_get_corlib();
    if (layout.corlib != corlib)
    {
        layout = RuntimeTypeLayout();
        layout.corlib = corlib;
        MonoClass* typeClass = corlib != nullptr ? mono_class_from_name(corlib, "System", "Type") : nullptr;
        MonoClassField* impl = typeClass != nullptr ? mono_class_get_field_from_name(typeClass, "_impl") : nullptr;
        layout.runtimeType = corlib != nullptr ? mono_class_from_name(corlib, "System", "RuntimeType") : nullptr;
        if (impl != nullptr && layout.runtimeType != nullptr)
            layout.implOffset = static_cast<int32_t>(mono_field_get_offset(impl));
    }
    if (layout.implOffset < 0 || mono_object_get_class(reinterpret_cast<MonoObject*>(type)) != layout.runtimeType)
        return nullptr;
    MonoType* result;
    std::memcpy(&result, reinterpret_cast<char*>(type) + layout.implOffset, sizeof(result));
    return result;
}

// Engine classes match by the class ID of their name; other classes are script classes.
struct ComponentQuery
{
    int32_t classID = -1;
    MonoClass* scriptClass = nullptr;
};

ComponentQuery QueryForClass(MonoClass* klass)
{
    ComponentQuery query;
    MonoManager* host = GetMonoManagerPtr();
    if (host != nullptr && host->IsEngineClass(klass))
        query.classID = Object::ClassIDFromName(mono_class_get_name(klass));
    else
        query.scriptClass = klass;
    return query;
}

// The component at index i when it matches the query, else null.
Component* MatchingComponentAt(GameObject& gameObject, int32_t i, const ComponentQuery& query)
{
    const int32_t classID = gameObject.GetComponentClassIDAt(i);
    if (query.scriptClass != nullptr)
    {
        if (!Object::IsClassDerivedFrom(classID, MonoBehaviour::kClassID))
            return nullptr;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAt(i));
        return behaviour != nullptr && IsSubclass(behaviour->GetClass(), query.scriptClass) ? behaviour : nullptr;
    }
    if (query.classID == -1 || !Object::IsClassDerivedFrom(classID, query.classID))
        return nullptr;
    return gameObject.GetComponentAt(i);
}

// Appends the matching components of the game object (when active, or with includeInactive), then
// with recurse those below each child, depth first, also below an inactive one.
void SearchGameObject(GameObject& gameObject, const ComponentQuery& query, std::vector<Object*>& found, bool recurse,
                      bool includeInactive)
{
    if (includeInactive || gameObject.IsActive())
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Component* component = MatchingComponentAt(gameObject, i, query))
                found.push_back(component);
    if (!recurse)
        return;
    auto* transform = static_cast<Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
    if (transform == nullptr)
        return;
    for (int32_t i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject == nullptr)
            continue;
        SearchGameObject(*childObject, query, found, recurse, includeInactive);
    }
}
}

MonoClass* ClassOfManagedType(MonoReflectionType* type)
{
    if (type == nullptr)
        return nullptr;
    MonoType* managedType = TypeOfRuntimeType(type);
    if (managedType == nullptr)
        managedType = mono_reflection_type_get_type(type);
    return managedType != nullptr ? mono_class_from_mono_type(managedType) : nullptr;
}

MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode)
{
    MonoClass* klass = ClassOfManagedType(type);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int32_t classID = ClassIDOfManagedType(klass);
    if (classID == -1)
    {
        ErrorString(FormatString("FindAllObjectsOfType: The type has to be derived from ZentroEngine.Object. Type is %s.",
                                 mono_class_get_name(klass)));
        return nullptr;
    }
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(classID, &ids, true);
    if (ids.size() <= kStackScratchEntries)
    {
        std::array<Object*, kStackScratchEntries> scratch;
        return CollectWrappers(klass, ids, scratch.data(), mode);
    }
    std::vector<Object*, STLAllocator<Object*, kMemTempAlloc>> scratch(ids.size());
    return CollectWrappers(klass, ids, scratch.data(), mode);
}

MonoObject* GetComponentOfType(GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = ClassOfManagedType(type);
    if (klass == nullptr)
        return nullptr;
    // Called by scripts every frame: the first match, without collecting.
    const ComponentQuery query = QueryForClass(klass);
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component* component = MatchingComponentAt(gameObject, i, query))
            return ObjectToScriptingObject(component);
    return nullptr;
}

MonoArray* GetComponentsOfType(GameObject& gameObject, MonoReflectionType* type, bool typedArray, bool recurse,
                               bool includeInactive)
{
    MonoClass* klass = ClassOfManagedType(type);
    MonoManager* host = GetMonoManagerPtr();
    // Without a type (nothing is found then) the array is an empty Component array either way.
    MonoClass* elementClass = typedArray ? klass : nullptr;
    if (elementClass == nullptr && host != nullptr)
        elementClass = host->GetClassForClassID(Component::kClassID);
    if (elementClass == nullptr)
        elementClass = mono_get_object_class();
    std::vector<Object*> found;
    if (klass != nullptr)
        SearchGameObject(gameObject, QueryForClass(klass), found, recurse, includeInactive);
    return ScriptingArrayFromObjects(elementClass, found);
}

MonoObject* GetComponentByName(GameObject& gameObject, const char* name)
{
    const int32_t classID = Object::ClassIDFromName(name);
    if (classID != -1 && Object::IsClassDerivedFrom(classID, Component::kClassID))
        return ObjectToScriptingObject(gameObject.FindComponentOfClass(classID));
    MonoManager* host = GetMonoManagerPtr();
    MonoScript* script = host != nullptr ? host->FindScriptByClassName(name) : nullptr;
    MonoClass* klass = script != nullptr ? script->GetScriptClass() : nullptr;
    if (klass == nullptr)
        return nullptr;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::IsClassDerivedFrom(gameObject.GetComponentClassIDAt(i), MonoBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAt(i));
        if (behaviour == nullptr)
            continue;
        MonoObject* instance = behaviour->GetInstance();
        if (instance != nullptr && IsSubclass(mono_object_get_class(instance), klass))
            return instance;
    }
    return nullptr;
}
