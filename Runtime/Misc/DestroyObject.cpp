/*
 * Destroys objects at once, in an order that survives scripts destroying other objects along the
 * way. DestroyObjectImmediately is the entry: it turns away or postpones calls that come at a bad
 * moment, then sends components and game objects down their own paths and deletes other objects
 * directly. A game object goes in two passes, the first telling the whole hierarchy and the second
 * deleting it bottom-up. Code that runs scripts may free any object, so pointers are checked again
 * by instance ID after such calls. DeleteGameObjectAndComponents is a plainer path that tells
 * nobody and leaves children alone.
 */
#include "Runtime/Misc/DestroyObject.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptBehaviourHooks.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Destruction reports under the component utilities' name.
constexpr const char* kReportSource = "Runtime/Misc/GameObjectUtility";

// Atomic because threads other than the main one read it in DestroyObjectImmediately.
std::atomic<OffMainThreadDestroyHandler> gOffMainThreadDestroy{nullptr};

constexpr const char* kDestroyedMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";

void ReportError(const std::string& message, int32_t instanceID, int line)
{
    ReportLogMessageString(message, 0, kReportSource, line, kLogModeError, instanceID, 0);
}

bool IsAlive(const Object* object, int32_t instanceID)
{
    // Compares the address without reading through it, so object may already be deleted. The
    // caller has to take the ID while the object still exists; an object without an ID counts as
    // not alive.
    return instanceID != kNullInstanceID && InstanceIDToObject(instanceID) == object;
}

GameObject* FindGameObject(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return Object::InheritsFromClass(object, GameObject::kClassID) ? static_cast<GameObject*>(object) : nullptr;
}

Transform* TransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfClass(Transform::kClassID));
}

// The instance IDs of the game objects of the transform's children, in child order.
void CollectChildGameObjects(GameObject& gameObject, std::vector<int32_t>& children)
{
    children.clear();
    Transform* transform = TransformOf(gameObject);
    if (transform == nullptr)
        return;
    for (int32_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            if (GameObject* childObject = child->GetGameObject())
                children.push_back(childObject->GetInstanceID());
}

bool IsScriptBehaviour(Component& component) { return Object::InheritsFromClass(&component, ClassID::kMonoBehaviour); }

ScriptingClassPtr ScriptClassOf(Component& behaviour, Object*& script)
{
    // Set even when null is returned: IsSameKind uses the script to compare behaviours whose
    // script has no class.
    script = nullptr;
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    if (hooks == nullptr || !IsScriptBehaviour(behaviour))
        return nullptr;
    script = hooks->GetScript(behaviour);
    return script != nullptr ? hooks->GetScriptClass(*script) : nullptr;
}

bool IsScriptBeingDestroyed(Component& component)
{
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    return hooks != nullptr && IsScriptBehaviour(component) && hooks->IsBeingDestroyed(component);
}

// Whether other is of the same kind as component: the same class, and for script behaviours the
// same script class.
bool IsSameKind(Component& component, Component& other)
{
    if (other.GetClassID() != component.GetClassID())
        return false;
    if (!IsScriptBehaviour(component))
        return true;
    Object* script = nullptr;
    Object* otherScript = nullptr;
    ScriptingClassPtr klass = ScriptClassOf(component, script);
    ScriptingClassPtr otherClass = ScriptClassOf(other, otherScript);
    // Without a script class on either side, two behaviours are the same kind only when they refer
    // to the same script object. If just one has a class, they differ.
    return klass != nullptr ? klass == otherClass : otherClass == nullptr && script == otherScript;
}

// The name of other when it depends on component, else empty.
std::string DependentName(Component& component, Component& other)
{
    const std::vector<int32_t>& required = GetRequiredComponents(other.GetClassID());
    // The search needs the required class IDs in ascending order, and it matches the exact class
    // ID of the component.
    if (std::binary_search(required.begin(), required.end(), component.GetClassID()))
        return Object::ClassNameOfInstance(&other);
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    Object* script = nullptr;
    ScriptingClassPtr klass = ScriptClassOf(other, script);
    if (hooks == nullptr || klass == nullptr)
        return std::string();
    // Native requirements belong to a class ID, but script requirements belong to the script
    // class, so they are asked for separately through the hooks.
    std::vector<RequiredScriptType> types;
    hooks->GetRequiredComponentTypes(klass, types);
    for (const RequiredScriptType& type : types)
        if (type.managedClass != nullptr && IsComponentOfManagedType(component, type.managedClass))
            return hooks->GetClassName(klass) + " (Script)";
    return std::string();
}

void DestroyComponentImmediately(Component& component, bool skipChecks)
{
    const int32_t instanceID = component.GetInstanceID();
    // Catches a script that destroys its own component again from a callback of the destruction
    // already running.
    if (IsScriptBeingDestroyed(component))
    {
        ReportError(kDestroyedMultipleTimes, instanceID, __LINE__);
        return;
    }
    GameObject* gameObject = component.GetGameObject();
    // Without a game object there is no list to leave and no dependent to check, so the component
    // is only told and deleted.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        // Telling the component may run code that has already destroyed it; deleting it again
        // would free it twice.
        if (IsAlive(&component, instanceID))
            Object::DestroyObject(&component);
        return;
    }
    // DeleteComponentsAndGameObject will delete this component along with its marked game object,
    // so a separate request is refused.
    if (gameObject->IsDestroying())
    {
        ReportError(kDestroyedMultipleTimes, instanceID, __LINE__);
        return;
    }
    if (!skipChecks)
    {
        std::string error;
        if (!CanRemoveComponent(component, &error))
        {
            // CanRemoveComponent returns false with an empty text here only when the game object's
            // list does not hold the component; its other refusals set a message.
            if (error.empty())
                error = "Can't remove " + GetComponentTypeName(component) + " because its game object does not list it";
            ReportError(error, instanceID, __LINE__);
            return;
        }
    }

    // A script may destroy the component, or its game object, while it is disabled or told.
    const int32_t gameObjectID = gameObject->GetInstanceID();
    // Deactivation comes before the component is told of its destruction, and it applies only
    // where the game object is active.
    if (gameObject->IsActive())
    {
        component.Deactivate(Zentro::kDeactivateForComponentDestruction);
        if (!IsAlive(&component, instanceID))
            return;
    }
    component.WillDestroyComponent();
    if (!IsAlive(&component, instanceID))
        return;

    // The index is looked up only now because the calls above may have changed the list. The game
    // object is checked first, as it may be gone while the component survives.
    const int32_t index = IsAlive(gameObject, gameObjectID) ? gameObject->GetComponentIndex(&component) : -1;
    if (index == -1)
    {
        ReportError("Component Removing internal failure", instanceID, __LINE__);
        return;
    }
    // Taken out of the list before it is deleted, so the game object does not keep an entry for
    // freed memory.
    gameObject->RemoveComponentAtIndex(index);
    Object::DestroyObject(&component);
}

// Marks the game object and, depth first in child order, every game object below it. The children
// are taken after their father was told, and each is found again by ID: a script told of the
// destruction may destroy a game object that is not marked yet.
void AnnounceHierarchy(GameObject& root)
{
    // A stack of IDs instead of recursion, so a deep hierarchy does not use up the call stack. IDs
    // stay valid to look up after their objects are gone.
    std::vector<int32_t> pending{root.GetInstanceID()};
    std::vector<int32_t> children;
    const int32_t rootID = root.GetInstanceID();
    // Each game object once: in damaged data a child transform may belong to a game object above it.
    std::unordered_set<int32_t> visited;
    while (!pending.empty())
    {
        const int32_t instanceID = pending.back();
        pending.pop_back();
        if (!visited.insert(instanceID).second)
            continue;
        GameObject* gameObject = FindGameObject(instanceID);
        if (gameObject == nullptr)
            continue;
        // A root that is already marked is not told again, but its children are still visited.
        if (gameObject->IsDestroying())
        {
            // Below the root, a marked game object belongs to a destruction already under way.
            if (instanceID != rootID)
                continue;
        }
        else
        {
            gameObject->WillDestroyGameObject();
            // Looked up again because a script told of the destruction may have deleted this very
            // game object.
            gameObject = FindGameObject(instanceID);
            if (gameObject == nullptr)
                continue;
        }
        CollectChildGameObjects(*gameObject, children);
        // Pushed in reverse because the stack is read from its end: children 1, 2, 3 go in as 3,
        // 2, 1, and 1 is handled first, with everything below it.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

// Removes each component from the list and deletes it, in list order (so no entry names a deleted
// component while the others' destructors run), then deletes the game object.
void DeleteComponentsAndGameObject(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    // A component's destructor may delete the game object, so its existence is checked before each
    // access to the list.
    while (IsAlive(&gameObject, instanceID) && gameObject.GetComponentCount() > 0)
    {
        Component* component = gameObject.GetComponentAt(0);
        // Removing the first entry each time moves the next one to index 0. A null entry is
        // removed as well, so the loop always gets shorter.
        gameObject.RemoveComponentAtIndex(0);
        if (component != nullptr)
            Object::DestroyObject(component);
    }
    if (IsAlive(&gameObject, instanceID))
        Object::DestroyObject(&gameObject);
}

// Bottom-up: every child's hierarchy in child order, then the game object's components, then the
// game object.
void DeleteHierarchy(GameObject& root)
{
    // An entry reaches the top of the stack twice: first to queue its children above it, then,
    // once they are gone, to be deleted itself. For A with children B and C the deletions run B,
    // C, A.
    struct Pending
    {
        int32_t instanceID;
        bool childrenQueued;
    };
    std::vector<Pending> pending{{root.GetInstanceID(), false}};
    std::vector<int32_t> children;
    // Each game object is queued once (see AnnounceHierarchy).
    std::unordered_set<int32_t> queued{root.GetInstanceID()};
    while (!pending.empty())
    {
        Pending& top = pending.back();
        GameObject* gameObject = FindGameObject(top.instanceID);
        // Already deleted by a destructor that ran earlier in this pass.
        if (gameObject == nullptr)
        {
            pending.pop_back();
            continue;
        }
        if (!top.childrenQueued)
        {
            // Set before the pushes below, which may move the vector's storage and leave top
            // dangling; top must not be used after them.
            top.childrenQueued = true;
            CollectChildGameObjects(*gameObject, children);
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (queued.insert(*child).second)
                    pending.push_back({*child, false});
            continue;
        }
        pending.pop_back();
        DeleteComponentsAndGameObject(*gameObject);
    }
}
}

bool CanRemoveComponent(Component& component, std::string* error)
{
    // Cleared first, so a false result with an empty text can be told apart from a refusal with a
    // reason.
    if (error != nullptr)
        error->clear();
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    if (Object::InheritsFromClass(&component, Transform::kClassID))
    {
        if (error != nullptr)
            *error = "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' "
                     "on the game object instead. Destroying the transform component is not allowed.";
        return false;
    }

    int32_t sameKind = 0;
    std::string dependents;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentAt(i);
        if (other == nullptr)
            continue;
        // The component counts itself here, so sameKind is 1 when it is the only one of its kind.
        if (IsSameKind(component, *other))
            ++sameKind;
        if (other == &component)
            continue;
        const std::string name = DependentName(component, *other);
        if (name.empty())
            continue;
        if (!dependents.empty())
            dependents += ", ";
        dependents += name;
    }
    // Dependents block the removal only of the last component of a kind. With two of the same
    // kind, sameKind is 2 and either may go, since the other still meets the requirement.
    if (dependents.empty() || sameKind > 1)
        return true;
    if (error != nullptr)
        *error = "Can't remove " + GetComponentTypeName(component) + " because " + dependents + " depends on it";
    return false;
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    const int32_t instanceID = gameObject.GetInstanceID();
    // The whole hierarchy is told before anything is deleted, so scripts still find the objects
    // around them, including the parent above.
    AnnounceHierarchy(gameObject);
    if (!IsAlive(&gameObject, instanceID))
        return;
    // Detached before the deletion, so the parent does not keep a child transform that is about to
    // be freed.
    if (Transform* transform = TransformOf(gameObject))
        transform->RemoveFromParent();
    DeleteHierarchy(gameObject);
}

namespace
{
// Whether the object, or for a game object anything at or below it, is in use by the engine
// (ObjectInUseScope); the open scopes are few (the cameras rendering now).
bool HoldsObjectInUse(const Object& object)
{
    const int32_t instanceID = object.GetInstanceID();
    const bool isGameObject = Object::InheritsFromClass(&object, GameObject::kClassID);
    for (int32_t used : GetObjectsInUse())
    {
        // For anything but a game object this ID comparison is the whole test.
        if (used == instanceID)
            return true;
        if (!isGameObject)
            continue;
        Object* user = InstanceIDToObject(used);
        GameObject* holder = nullptr;
        if (Object::InheritsFromClass(user, Component::kClassID))
            holder = static_cast<Component*>(user)->GetGameObject();
        else if (Object::InheritsFromClass(user, GameObject::kClassID))
            holder = static_cast<GameObject*>(user);
        // Climbs from the used object to the top of its hierarchy. If a camera on Eye is in use
        // and Eye is below Player, destroying Player has to wait, while a sibling of Eye can be
        // destroyed now.
        for (Transform* transform = holder != nullptr ? TransformOf(*holder) : nullptr; transform != nullptr;
             transform = transform->GetParent())
            if (transform->GetGameObject() == &object)
                return true;
        // Covers a holder without a transform, for which the climb above has no steps.
        if (holder == &object)
            return true;
    }
    return false;
}

void RunPostponedDestroy(int32_t instanceID, bool skipChecks)
{
    // Found by ID because the object may have been destroyed while it waited. All checks of the
    // immediate path run again, so the request can be refused or postponed once more.
    DestroyObjectImmediately(InstanceIDToObject(instanceID), skipChecks);
}
}

void SetOffMainThreadDestroyHandler(OffMainThreadDestroyHandler handler) { gOffMainThreadDestroy = handler; }

void DestroyObjectImmediately(Object* object, bool skipChecks)
{
    if (object != nullptr && !Thread::CurrentThreadIsMainThread())
    {
        // Copied once, so the null test and the call use the same handler even if another thread
        // replaces it in between.
        const OffMainThreadDestroyHandler handler = gOffMainThreadDestroy;
        // The handler returns true when it has taken over the request. Without one, or when it
        // declines, the error is reported; in both cases this thread destroys nothing itself.
        if (handler == nullptr || !handler(object->GetInstanceID(), skipChecks))
            ReportError("Destroying object immediately is only possible on the main thread.", object->GetInstanceID(),
                        __LINE__);
        return;
    }
    // Tested before the null check, so even a null object is reported during these callbacks.
    if (IsDestructionDisallowed())
    {
        ReportError("Destroying object immediately is not permitted during physics trigger and contact callbacks. You "
                    "must use Destroy instead.",
                    object != nullptr ? object->GetInstanceID() : kNullInstanceID, __LINE__);
        return;
    }
    if (object == nullptr)
        return;
    // Comes before the split by class because any kind of object can be in use. The request keeps
    // its skipChecks value for the later attempt.
    if (HoldsObjectInUse(*object))
    {
        PostponeDestroy(object->GetInstanceID(), skipChecks, &RunPostponedDestroy);
        return;
    }
    // This is the only branch below that uses skipChecks; it skips the transform and dependency
    // tests of CanRemoveComponent.
    if (Object::InheritsFromClass(object, Component::kClassID))
    {
        DestroyComponentImmediately(*static_cast<Component*>(object), skipChecks);
        return;
    }
    if (Object::InheritsFromClass(object, GameObject::kClassID))
    {
        GameObject& gameObject = *static_cast<GameObject*>(object);
        // The mark is set while the hierarchy is being told, so a script that destroys the same
        // game object from its callback ends up here instead of starting a second pass.
        if (gameObject.IsDestroying())
            ReportError(kDestroyedMultipleTimes, gameObject.GetInstanceID(), __LINE__);
        else
            DestroyGameObjectHierarchy(gameObject);
        return;
    }
    if (Object::InheritsFromClass(object, ClassID::kAssetBundle))
    {
        ReportError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset "
                    "bundle.",
                    object->GetInstanceID(), __LINE__);
        return;
    }
    Object::DestroyObject(object);
}

void DeleteGameObjectAndComponents(GameObject& gameObject)
{
    // Held across the whole deletion, which is why the lookups below use the variant for a
    // registry that is already locked.
    MutexLock lock(Object::GetRegistryMutex());
    // Read before any component is deleted, since the game object may be gone when the ID is
    // needed. One without an ID cannot be looked up and is deleted without that check.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    // The IDs first: deleting a component leaves its entry naming freed memory.
    std::vector<int32_t> components;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        components.push_back(gameObject.GetComponentInstanceIDAt(i));
    // A component that an earlier destructor has already deleted is no longer found and is
    // skipped.
    for (int32_t instanceID : components)
        if (Object* component = Object::FindByInstanceIDLocked(instanceID))
            Object::DeleteObject(component);
    // A component's destructor notifies its subscribers, which may have deleted the game object.
    if (gameObjectID == kNullInstanceID || Object::FindByInstanceIDLocked(gameObjectID) == &gameObject)
        Object::DeleteObject(&gameObject);
}

void InstallDelayedDestroyFunction()
{
    // Passes false, so a delayed destruction goes through the dependency checks at the time it
    // runs, not when it was requested.
    SetDelayedDestroyFunction([](Object* object) { DestroyObjectImmediately(object, false); });
}
