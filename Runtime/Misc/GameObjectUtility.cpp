/*
 * Adds components to game objects together with whatever they require, and builds game objects and
 * primitive shapes on top of that. CreatePrimitive goes through CreateGameObject, AddComponents
 * and AddComponentByName to AddComponent, which calls itself for each missing requirement before
 * it produces the requested component. Those calls share requirement tables built on first use, a
 * stack of the adds in progress that stops circular requirements, and the installed mesh and
 * material functions. Adding can run code that destroys the objects being worked on, so instance
 * IDs are saved first and looked up again after such steps. The remaining functions search by tag,
 * class or script, broadcast messages and describe objects for messages.
 */
#include "Runtime/Misc/GameObjectUtility.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <set>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
constexpr const char* kReportSource = "Runtime/Misc/GameObjectUtility";
// FindMainCamera considers only game objects that carry this tag.
constexpr uint16_t kMainCameraTag = 5;
// Hide flag of a generated prefab that may not be edited.
constexpr int32_t kNotEditableHideFlag = 8;
// Compared without regard to case when a script's requirement is resolved, while the prefix below
// is matched exactly.
constexpr const char* kEngineNamespace = "ZentroEngine";
constexpr const char* kEngineNamespacePrefix = "ZentroEngine.";
constexpr const char* kDefaultMaterialName = "Default-Diffuse.mat";

// (class, required class), in the order they are entered.
constexpr const char* kRequirementPairs[][2] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
    {"Cloth", "Transform"},
    {"ClothRenderer", "InteractiveCloth"},
    {"SkinnedCloth", "SkinnedMeshRenderer"},
};

// Unlike the pairs above, a name here covers exactly that class: BuildTables enters its ID without
// the derived classes. A derived class that may also be added repeatedly needs its own name in the
// list.
constexpr const char* kAllowedMultipleTimes[] = {
    "HingeJoint", "FixedJoint", "CharacterJoint", "ConfigurableJoint",
    "AudioSource", "Skybox",    "MonoBehaviour",  "NetworkView",
};

// One primitive: the name of the game object, the components to add in order, and the built-in
// mesh.
struct PrimitiveRow
{
    const char* name;
    // Ends with a null pointer because AddComponents reads up to it. Index 1 must be the collider:
    // CreatePrimitive takes the collider's name from there.
    const char* components[4];
    const char* mesh;
};

// Indexed directly by the primitive type, so the rows must stay in the order of the type values
// from kPrimitiveSphere to kPrimitivePlane.
constexpr PrimitiveRow kPrimitives[] = {
    {"Sphere", {"MeshFilter", "SphereCollider", "MeshRenderer", nullptr}, "New-Sphere.fbx"},
    {"Capsule", {"MeshFilter", "CapsuleCollider", "MeshRenderer", nullptr}, "New-Capsule.fbx"},
    {"Cylinder", {"MeshFilter", "CapsuleCollider", "MeshRenderer", nullptr}, "New-Cylinder.fbx"},
    {"Cube", {"MeshFilter", "BoxCollider", "MeshRenderer", nullptr}, "Cube.fbx"},
    {"Plane", {"MeshFilter", "MeshCollider", "MeshRenderer", nullptr}, "New-Plane.fbx"},
};

struct RequirementTables
{
    bool built = false;
    // Class ID to the IDs it requires, each list sorted ascending without duplicates. A class with
    // no requirements has no entry.
    std::map<int32_t, std::vector<int32_t>> required;
    std::set<int32_t> allowedMultipleTimes;
};

RequirementTables& Tables()
{
    // Allocated once and not deleted, so the tables can still be used while other statics are
    // being destroyed at exit.
    static RequirementTables* tables = new RequirementTables;
    return *tables;
}

// Turns the class names into IDs and spreads each requirement over the derived classes, so a
// lookup needs no walk up the class hierarchy. The pair (Renderer, Transform), for example, enters
// Transform for Renderer and for each class collected as derived from it.
void BuildTables(RequirementTables& tables)
{
    tables.required.clear();
    tables.allowedMultipleTimes.clear();
    for (const auto& pair : kRequirementPairs)
    {
        const int32_t classID = Object::ClassIDFromName(pair[0]);
        const int32_t requiredID = Object::ClassIDFromName(pair[1]);
        // Classes this build does not register contribute nothing.
        if (classID == -1 || requiredID == -1)
            continue;
        std::vector<int32_t> derived;
        Object::CollectDerivedClassIDs(classID, derived, false);
        // The class itself must have an entry too; it is appended only if the collected list does
        // not already contain it.
        if (std::find(derived.begin(), derived.end(), classID) == derived.end())
            derived.push_back(classID);
        for (int32_t entered : derived)
        {
            std::vector<int32_t>& set = tables.required[entered];
            // Keeps the list sorted and unique. Entering 4 into {2, 7} finds the position of 7 and
            // gives {2, 4, 7}; entering 4 again finds it there and changes nothing. Requirements
            // are therefore added in order of class ID, not in the order of the pairs.
            const auto position = std::lower_bound(set.begin(), set.end(), requiredID);
            if (position == set.end() || *position != requiredID)
                set.insert(position, requiredID);
        }
    }
    for (const char* name : kAllowedMultipleTimes)
    {
        const int32_t classID = Object::ClassIDFromName(name);
        if (classID != -1)
            tables.allowedMultipleTimes.insert(classID);
    }
    tables.built = true;
}

// The way to read the tables: it builds them on the first query and again on the first query after
// a reset.
RequirementTables& BuiltTables()
{
    RequirementTables& tables = Tables();
    if (!tables.built)
        BuildTables(tables);
    return tables;
}

PrimitiveResourceFunctions s_PrimitiveResources;

// The line is a parameter so that the log entry carries the caller's line instead of this
// helper's.
void ReportError(const std::string& message, int32_t instanceID, int line)
{
    ReportLogMessageString(message, 0, kReportSource, line, kLogModeError, instanceID, 0);
}

// The pointer is compared and not dereferenced, so it may already be dangling. That works only if
// the caller saved the instance ID while the object still existed. Comparing the pointer also
// rejects an ID that now belongs to a different object.
bool IsAlive(const Object* object, int32_t instanceID)
{
    return instanceID != kNullInstanceID && InstanceIDToObject(instanceID) == object;
}

// An unknown class counts as abstract, so callers refuse it instead of trying to produce it.
bool IsAbstractClass(int32_t classID)
{
    const ClassInfo* info = Object::FindClassInfo(classID);
    return info == nullptr || info->isAbstract;
}

// "Adding component failed. Add required component of type 'A' or 'B' to the game object 'G' first."
std::string AbstractRequirementMessage(int32_t requiredID, const GameObject& gameObject)
{
    std::vector<int32_t> candidates;
    Object::CollectDerivedClassIDs(requiredID, candidates, true);
    std::string types;
    for (int32_t candidate : candidates)
    {
        if (!types.empty())
            types += " or ";
        types += std::string("'") + Object::ClassNameOfID(candidate) + "'";
    }
    return std::string("Adding component failed. Add required component of type ") + types +
           " to the game object '" + gameObject.GetName() + "' first.";
}

// Case-sensitive; a text shorter than the prefix does not match.
bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// A component whose class derives from klass counts too, so a requirement for a base class is met
// by a derived component. Empty component slots are skipped.
bool GameObjectHasManagedType(GameObject& gameObject, ScriptingClassPtr klass)
{
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component* component = gameObject.GetComponentAt(i))
            if (IsComponentOfManagedType(*component, klass))
                return true;
    return false;
}

// The adds in progress on this thread's call chain: a script whose requirements lead back to a
// script being added is not added a second time (the outer add adds it).
struct AddInProgress
{
    int32_t gameObject;
    int32_t classID;
    // Null for an engine component. Script behaviours all share one class ID, so the script is
    // what tells them apart.
    const Object* script;
};
std::vector<AddInProgress>& AddsInProgress()
{
    static std::vector<AddInProgress>* adds = new std::vector<AddInProgress>;
    return *adds;
}

// All three values must match. If script A requires B and B requires A, adding A pushes A and then
// B; when B's requirements reach A, the entry is found and the add is skipped. B is then attached
// first and A after it.
bool IsAddInProgress(const GameObject& gameObject, int32_t classID, const Object* script)
{
    for (const AddInProgress& add : AddsInProgress())
        if (add.gameObject == gameObject.GetInstanceID() && add.classID == classID && add.script == script)
            return true;
    return false;
}

// Pushes the add for the lifetime of the scope, so every return path of AddComponent removes it
// again. Scopes have to end in reverse order of creation, because the destructor removes whatever
// entry is last.
struct AddInProgressScope
{
    AddInProgressScope(const GameObject& gameObject, int32_t classID, const Object* script)
    {
        AddsInProgress().push_back({gameObject.GetInstanceID(), classID, script});
    }
    ~AddInProgressScope() { AddsInProgress().pop_back(); }
    // A copy would pop a second entry, one belonging to an outer add.
    AddInProgressScope(const AddInProgressScope&) = delete;
    AddInProgressScope& operator=(const AddInProgressScope&) = delete;
};

// Takes just the class name: when it is used, the game object is gone and its name can no longer
// be read.
const char* kGameObjectDestroyedMessage =
    "Can't add component '%s' because the game object was destroyed while its required components were added.";
const char* kComponentDestroyedMessage = "Can't add component '%s' to %s because it was destroyed while it was added.";

// Adds what the script class requires; refusals are logged and the add goes on. False when the
// game object was destroyed meanwhile.
bool AddScriptRequirements(GameObject& gameObject, ScriptBehaviourHooks& hooks, ScriptingClassPtr klass)
{
    // Saved up front because the adds below can destroy the game object; afterwards both the
    // liveness check and the error report use this ID.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    std::vector<RequiredScriptType> types;
    hooks.GetRequiredComponentTypes(klass, types);
    for (const RequiredScriptType& type : types)
    {
        // Checked again for each type, since an earlier requirement may already have brought this
        // one along.
        if (type.managedClass == nullptr || GameObjectHasManagedType(gameObject, type.managedClass))
            continue;
        std::string failure;
        const int32_t classID = Object::ClassIDFromName(type.name.c_str());
        // The name counts as an engine class only with the engine namespace and if it is a
        // component. "Camera" in ZentroEngine is added by class ID, while a "Camera" in another
        // namespace goes to the script branch below. A type that fits neither branch is passed
        // over without a message.
        if (strcasecmp(type.nameSpace.c_str(), kEngineNamespace) == 0 && classID != -1 &&
            Object::IsClassDerivedFrom(classID, Component::kClassID))
        {
            if (IsAbstractClass(classID))
                failure = AbstractRequirementMessage(classID, gameObject);
            else if (!IsAddInProgress(gameObject, classID, nullptr))
                AddComponent(gameObject, classID, nullptr, &failure);
        }
        else if (type.definingScript != nullptr && !IsAddInProgress(gameObject, ClassID::kMonoBehaviour, type.definingScript))
            AddComponent(gameObject, ClassID::kMonoBehaviour, type.definingScript, &failure);
        // Must come before the next use of gameObject, including the check at the top of the loop.
        if (!IsAlive(&gameObject, gameObjectID))
            return false;
        // Still empty when the requirement was added or is already in progress further out. A
        // refused script requirement is just logged, whereas a refused engine requirement in
        // AddComponent stops the whole add.
        if (!failure.empty())
            ReportError(failure, gameObjectID, __LINE__);
    }
    return true;
}

// The refusals of a script behaviour's script; empty when it can be added.
std::string ScriptRefusal(Object* script, ScriptBehaviourHooks* hooks, ScriptingClassPtr& klass)
{
    klass = nullptr;
    // Missing hooks are refused here, which is why AddComponent may dereference its hooks pointer
    // once the refusal comes back empty.
    if (script == nullptr || hooks == nullptr)
        return "Can't add script behaviour because the script couldn't be found.";
    const char* name = script->GetName();
    const int32_t state = hooks->GetScriptState(*script);
    klass = hooks->GetScriptClass(*script);
    if (state == ScriptBehaviourHooks::kScriptNameMismatch)
        return FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class "
                            "defined in the script!",
                            name);
    // The first matching reason wins: an editor script is reported as such even while it is
    // compiling. States without a message of their own end in the general MonoBehaviour refusal.
    if (state != ScriptBehaviourHooks::kScriptReady)
    {
        if (hooks->IsEditorScript(*script))
            return FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it "
                                "needs to be outside the 'Editor' folder.",
                                name);
        if (state == ScriptBehaviourHooks::kScriptCompiling)
            return FormatString("Script %s has not finished compilation yet. Please wait until compilation of the "
                                "script has finished and try again.",
                                name);
        // The class may be missing in this state, so it is tested before asking whether it is an
        // interface.
        if (state == ScriptBehaviourHooks::kScriptAbstract)
            return klass != nullptr && hooks->IsInterfaceClass(klass)
                       ? FormatString("Can't add script behaviour %s. The script can't be an interface!", name)
                       : FormatString("Can't add script behaviour %s. The script class can't be abstract!", name);
        return FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
    // A ready script can still come without a class. The caller goes on to read the class's
    // requirements, so an empty refusal guarantees that klass is not null.
    if (klass == nullptr)
        return FormatString("Can't add script behaviour '%s'. The script needs to derive from MonoBehaviour!", name);
    if (hooks->IsGenericClass(klass))
        return FormatString("Can't add script behaviour '%s'. Generic MonoBehaviours are not supported.", name);
    return std::string();
}

// AddComponent in the form GameObject accepts as its add function. That form has no error string,
// so the refusal is logged here.
Component* AddComponentForRepair(GameObject& gameObject, int32_t classID)
{
    std::string error;
    Component* component = AddComponent(gameObject, classID, nullptr, &error);
    if (component == nullptr && !error.empty())
        ReportError(error, gameObject.GetInstanceID(), __LINE__);
    return component;
}

// Logs an error without stopping CreatePrimitive, which carries on with the parts it has.
void ReportNotAvailable(const std::string& what, const char* primitive, int32_t instanceID)
{
    ReportError(what + " is not available in this build: the primitive " + primitive + " is made without it.",
                instanceID, __LINE__);
}

// A class that is not registered gives null, just like a component that is not there.
Component* FindComponentByClassName(GameObject& gameObject, const char* className)
{
    const int32_t classID = Object::ClassIDFromName(className);
    return classID != -1 ? gameObject.FindComponentOfClass(classID) : nullptr;
}
}

// The reference points into the tables and becomes invalid when they are reset, so copy the list
// before running code that might do that. Classes without requirements share one empty list.
const std::vector<int32_t>& GetRequiredComponents(int32_t classID)
{
    static const std::vector<int32_t>* none = new std::vector<int32_t>;
    RequirementTables& tables = BuiltTables();
    const auto found = tables.required.find(classID);
    return found != tables.required.end() ? found->second : *none;
}

bool IsAllowedMultipleTimes(int32_t classID) { return BuiltTables().allowedMultipleTimes.count(classID) != 0; }

// Needed after the set of registered classes changes, because BuildTables leaves out names it
// cannot resolve at that moment. The next query rebuilds the tables.
void ResetComponentRequirementTables()
{
    RequirementTables& tables = Tables();
    tables.required.clear();
    tables.allowedMultipleTimes.clear();
    tables.built = false;
}

// Returns the component still alive and attached, or null with the reason in error, which is left
// untouched on success and may be null. Requirements are added by recursion before the component
// itself. Those already added stay on the game object if a later step refuses.
Component* AddComponent(GameObject& gameObject, int32_t classID, Object* script, std::string* error)
{
    auto refuse = [error](std::string message) -> Component* {
        if (error != nullptr)
            *error = std::move(message);
        return nullptr;
    };
    const char* className = Object::ClassNameOfID(classID);
    const int32_t gameObjectID = gameObject.GetInstanceID();

    // 1-3.
    if (!Object::IsClassDerivedFrom(classID, Component::kClassID))
        return refuse(FormatString("Can't add component because '%s' is not derived from Component.", className));
    // Several scripts on one game object get past this check because MonoBehaviour is in the list
    // of classes allowed multiple times.
    if (gameObject.CountComponentsOfClass(classID) != 0 && !IsAllowedMultipleTimes(classID))
        return refuse(FormatString("Can't add component '%s' to %s because such a component is already added to the "
                                   "game object!",
                                   className, gameObject.GetName()));
    // Both conditions are needed, and the flag is tested as a bit: hide flags 12 (8 + 4) match, 7
    // does not.
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kNotEditableHideFlag) != 0)
        return refuse(FormatString("Can't add component '%s' to %s because the game object is a generated prefab and "
                                   "can only be modified through an AssetPostprocessor.",
                                   className, gameObject.GetName()));

    // Entered after the first checks and held until return, so it covers the requirements as well
    // as code run while the component is attached and woken.
    AddInProgressScope inProgress(gameObject, classID, script);

    // 4. The engine components it requires, first. The list is copied: the adds below may run code
    // that queries the tables.
    const std::vector<int32_t> required = GetRequiredComponents(classID);
    // Adding GUILayer to a game object with neither Camera nor Transform first adds Camera, and
    // that nested call first adds Transform. The order of attachment is Transform, Camera,
    // GUILayer.
    for (int32_t requiredID : required)
    {
        // Counted anew on each pass, because an earlier requirement may have pulled this one in.
        // One that is being added further out is skipped and attached by that outer call.
        if (gameObject.CountComponentsOfClass(requiredID) != 0 || IsAddInProgress(gameObject, requiredID, nullptr))
            continue;
        std::string failure;
        Component* added = nullptr;
        // No concrete class is picked on the caller's behalf; the message names the candidates
        // instead.
        if (IsAbstractClass(requiredID))
            failure = AbstractRequirementMessage(requiredID, gameObject);
        else
            added = AddComponent(gameObject, requiredID, nullptr, &failure);
        // Comes before the fallback message below, which reads the game object's name.
        if (!IsAlive(&gameObject, gameObjectID))
            return refuse(FormatString(kGameObjectDestroyedMessage, className));
        if (added != nullptr)
            continue;
        if (failure.empty())
            failure = FormatString("Adding component failed. The required component %s could not be added to the "
                                   "game object '%s'.",
                                   Object::ClassNameOfID(requiredID), gameObject.GetName());
        // Logged as well as returned, so the reason is visible even when the caller passed no
        // error string.
        ReportError(failure, gameObjectID, __LINE__);
        return refuse(failure);
    }

    // 5. A script behaviour's script and what its class requires.
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    if (classID == ClassID::kMonoBehaviour)
    {
        ScriptingClassPtr klass = nullptr;
        std::string refusal = ScriptRefusal(script, hooks, klass);
        if (!refusal.empty())
            return refuse(std::move(refusal));
        if (!AddScriptRequirements(gameObject, *hooks, klass))
            return refuse(FormatString(kGameObjectDestroyedMessage, className));
    }

    // 6.
    if (IsAbstractClass(classID))
        return refuse(FormatString("Cannot add component of type '%s' because it is abstract. Add component of type "
                                   "that is derived from '%s' instead.",
                                   className, className));

    // 7. Produce and attach. The wake-ups and messages below may run code that destroys the new
    // component (or its game object with it): it is looked up again after each.
    Object* produced = Object::Produce(classID, kNullInstanceID, kMemBaseObject, kCreationModeNormal);
    if (produced == nullptr)
        return refuse(FormatString("Can't add component because the component '%s' can't be produced.", className));
    // Valid because the first check established that the class derives from Component.
    Component* component = static_cast<Component*>(produced);
    // Read while the component certainly exists; each IsAlive check below depends on it.
    const int32_t componentID = component->GetInstanceID();
    // Copied because the game object may be gone by the time the refusal message is formatted.
    const std::string gameObjectName = gameObject.GetName();
    auto destroyedMeanwhile = [&]() {
        return refuse(FormatString(kComponentDestroyedMessage, className, gameObjectName.c_str()));
    };
    // Reset before attaching, since attaching can already run code that sees the component.
    component->Reset();
    gameObject.AddComponentInternal(component);
    if (!IsAlive(component, componentID))
        return destroyedMeanwhile();
    // Setting the script makes its instance and joins the lists: its Awake and OnEnable run there.
    if (classID == ClassID::kMonoBehaviour && hooks != nullptr)
    {
        hooks->SetScript(*component, script);
        if (!IsAlive(component, componentID))
            return destroyedMeanwhile();
    }
    // This second Reset runs with the game object and, for a script behaviour, the script in
    // place, which the first one did not have.
    component->Reset();
    if (!IsAlive(component, componentID))
        return destroyedMeanwhile();
    component->ResetFromContext();
    if (!IsAlive(component, componentID))
        return destroyedMeanwhile();
    component->OnLoadedOrCreated(kCreatedAtRuntime);
    if (!IsAlive(component, componentID))
        return destroyedMeanwhile();
    return component;
}

// The engine prefix is dropped first, so "ZentroEngine.Camera" and "Camera" are the same request.
// Engine components win over scripts of the same name, and an engine class that is not a component
// still falls through to the script search.
Component* AddComponentByName(GameObject& gameObject, const char* name, std::string* error)
{
    // Null becomes an empty string so that the comparisons and messages below have valid text.
    if (name == nullptr)
        name = "";
    if (StartsWith(name, kEngineNamespacePrefix))
        name += strlen(kEngineNamespacePrefix);
    const int32_t classID = Object::ClassIDFromName(name);
    if (classID != -1 && Object::IsClassDerivedFrom(classID, Component::kClassID))
        return AddComponent(gameObject, classID, nullptr, error);
    if (ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks())
        if (Object* script = hooks->FindScriptByClassName(name))
            return AddComponent(gameObject, ClassID::kMonoBehaviour, script, error);
    if (error != nullptr)
        *error = classID == -1 ? FormatString("Can't add component because class '%s' doesn't exist!", name)
                               : FormatString("Can't add component because '%s' is not derived from Component.", name);
    return nullptr;
}

// The names end with a null pointer, and a null array adds nothing. A refused name is logged and
// the next one is tried; the loop ends early only if the game object is destroyed.
void AddComponents(GameObject& gameObject, const char* const* names)
{
    if (names == nullptr)
        return;
    const int32_t gameObjectID = gameObject.GetInstanceID();
    for (; *names != nullptr; ++names)
    {
        std::string error;
        if (AddComponentByName(gameObject, *names, &error) == nullptr && !error.empty())
            ReportError(error, gameObjectID, __LINE__);
        if (!IsAlive(&gameObject, gameObjectID))
            return;
    }
}

GameObject* CreateGameObject(const char* name, const char* const* componentNames)
{
    void* memory = memory_allocate(sizeof(GameObject), alignof(GameObject), kMemBaseObject, kAllocateOptionNone,
                                   kReportSource, __LINE__);
    if (memory == nullptr)
        return nullptr;
    GameObject* gameObject = ::new (memory) GameObject(kMemBaseObject, kCreationModeNormal);
    // Has to precede the remaining steps: the error reports and the final IsAlive check identify
    // the game object by this ID.
    Object::AllocateAndRegisterInstanceID(gameObject);
    const int32_t gameObjectID = gameObject->GetInstanceID();
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->OnLoadedOrCreated(kCreatedAtRuntime);
    // Activated before the components are added, so they are attached after activation rather than
    // woken by it.
    gameObject->Activate();
    AddComponents(*gameObject, componentNames);
    // Code run by the added components may have destroyed the game object, so callers must handle
    // null even when the allocation succeeded.
    return IsAlive(gameObject, gameObjectID) ? gameObject : nullptr;
}

// Replaces the whole set at once. Until a function is installed, CreatePrimitive logs an error and
// leaves out the mesh or material it would have set.
void SetPrimitiveResourceFunctions(const PrimitiveResourceFunctions& functions) { s_PrimitiveResources = functions; }

// Returns null for an unknown type, a failed creation or a game object destroyed on the way. A
// missing component or resource function is logged and the incomplete primitive is still returned.
GameObject* CreatePrimitive(int32_t type)
{
    // Guards the table access below; a type past kPrimitivePlane would read beyond the last row.
    if (type < kPrimitiveSphere || type > kPrimitivePlane)
        return nullptr;
    const PrimitiveRow& row = kPrimitives[type];
    GameObject* gameObject = CreateGameObject(row.name, row.components);
    if (gameObject == nullptr)
        return nullptr;
    const int32_t gameObjectID = gameObject->GetInstanceID();

    // Every step looks its component up again: the steps before may run code that removes it.
    Component* meshFilter = FindComponentByClassName(*gameObject, "MeshFilter");
    if (meshFilter == nullptr)
        ReportNotAvailable("MeshFilter", row.name, gameObjectID);
    else if (s_PrimitiveResources.setBuiltinMesh == nullptr)
        ReportNotAvailable(std::string("The built-in mesh ") + row.mesh, row.name, gameObjectID);
    else
        s_PrimitiveResources.setBuiltinMesh(*meshFilter, row.mesh);
    if (!IsAlive(gameObject, gameObjectID))
        return nullptr;

    // The collider sizes itself from the new mesh's bounds.
    const char* colliderName = row.components[1];
    // Must follow the mesh step: the collider was already added and woken by CreateGameObject,
    // before any mesh was set.
    if (Component* collider = FindComponentByClassName(*gameObject, colliderName))
        ResetAndWakeComponent(*collider);
    else
        ReportNotAvailable(colliderName, row.name, gameObjectID);
    if (!IsAlive(gameObject, gameObjectID))
        return nullptr;

    Component* renderer = FindComponentByClassName(*gameObject, "Renderer");
    if (renderer == nullptr)
        ReportNotAvailable("MeshRenderer", row.name, gameObjectID);
    else if (s_PrimitiveResources.setBuiltinMaterial == nullptr)
        ReportNotAvailable(std::string("The built-in material ") + kDefaultMaterialName, row.name, gameObjectID);
    else
        s_PrimitiveResources.setBuiltinMaterial(*renderer, kDefaultMaterialName);
    return IsAlive(gameObject, gameObjectID) ? gameObject : nullptr;
}

// Returns the first match in list order, or null. Just the game objects in the active tagged list
// are seen.
GameObject* FindGameObjectWithTag(uint16_t tag)
{
    IntrusiveList& list = GameObject::GetActiveTaggedGameObjects();
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
    {
        GameObject* gameObject = static_cast<ListNode<GameObject>*>(node)->GetData();
        if (gameObject->GetTag() == tag)
            return gameObject;
    }
    return nullptr;
}

// Matches are appended and found is not cleared: a vector holding 2 entries ends with 5 after 3
// matches.
void FindGameObjectsWithTag(uint16_t tag, std::vector<GameObject*>& found)
{
    IntrusiveList& list = GameObject::GetActiveTaggedGameObjects();
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
    {
        GameObject* gameObject = static_cast<ListNode<GameObject>*>(node)->GetData();
        if (gameObject->GetTag() == tag)
            found.push_back(gameObject);
    }
}

// A tagged game object whose camera is missing or disabled does not end the search; the next one
// is tried.
Component* FindMainCamera()
{
    IntrusiveList& list = GameObject::GetActiveTaggedGameObjects();
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
    {
        GameObject* gameObject = static_cast<ListNode<GameObject>*>(node)->GetData();
        if (gameObject->GetTag() != kMainCameraTag)
            continue;
        Component* camera = gameObject->FindComponentOfClass(ClassID::kCamera);
        // The inheritance check is what makes the cast to Behaviour valid for reading the enabled
        // state.
        if (camera != nullptr && Object::InheritsFromClass(camera, Behaviour::kClassID) &&
            static_cast<Behaviour*>(camera)->GetEnabled())
            return camera;
    }
    return nullptr;
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects, false);
    // IDs are kept instead of pointers because a message handler may destroy game objects that are
    // still waiting their turn. The set also fixes the order to ascending instance ID, and game
    // objects created during the broadcast do not receive the message.
    std::set<int32_t> active;
    for (Object* object : gameObjects)
        if (static_cast<GameObject*>(object)->IsActive())
            active.insert(object->GetInstanceID());
    for (int32_t instanceID : active)
    {
        Object* object = InstanceIDToObject(instanceID);
        if (!Object::InheritsFromClass(object, GameObject::kClassID))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        // Tested again because an earlier handler may have deactivated this game object since the
        // IDs were collected.
        if (gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

// Engine classes are found by class ID. For MonoBehaviour the managed classes are compared, so
// asking for a base script also finds a component with a derived script; the first one in
// component order is returned.
Component* GetComponentOfClassOrScript(GameObject& gameObject, int32_t classID, Object* script)
{
    if (classID != ClassID::kMonoBehaviour)
        return gameObject.FindComponentOfClass(classID);
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    if (hooks == nullptr || script == nullptr)
        return nullptr;
    ScriptingClassPtr klass = hooks->GetScriptClass(*script);
    if (klass == nullptr)
        return nullptr;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::IsClassDerivedFrom(gameObject.GetComponentClassIDAt(i), ClassID::kMonoBehaviour))
            continue;
        Component* component = gameObject.GetComponentAt(i);
        Object* componentScript = component != nullptr ? hooks->GetScript(*component) : nullptr;
        ScriptingClassPtr componentClass = componentScript != nullptr ? hooks->GetScriptClass(*componentScript) : nullptr;
        if (componentClass != nullptr && hooks->IsSubclassOf(componentClass, klass))
            return component;
    }
    return nullptr;
}

// The managed class comes from the script for a script behaviour and from the class ID for an
// engine component. Without hooks, a requested class or a managed class for the component, the
// answer is false.
bool IsComponentOfManagedType(Component& component, ScriptingClassPtr klass)
{
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    if (hooks == nullptr || klass == nullptr)
        return false;
    ScriptingClassPtr managed = nullptr;
    if (Object::InheritsFromClass(&component, ClassID::kMonoBehaviour))
    {
        if (Object* script = hooks->GetScript(component))
            managed = hooks->GetScriptClass(*script);
    }
    else
        managed = hooks->GetManagedClassForClassID(component.GetClassID());
    return managed != nullptr && hooks->IsSubclassOf(managed, klass);
}

// A light named "Lamp" gives "Lamp (ZentroEngine.Light)". For a script behaviour the parentheses
// hold the name of its managed class.
std::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string type;
    ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks();
    if (hooks != nullptr && Object::InheritsFromClass(object, ClassID::kMonoBehaviour))
        if (Object* script = hooks->GetScript(*static_cast<Component*>(object)))
            if (ScriptingClassPtr klass = hooks->GetScriptClass(*script))
                type = hooks->GetClassName(klass);
    // Also reached by a script behaviour whose script or class cannot be found, which is then
    // described by its engine class.
    if (type.empty())
        type = std::string(kEngineNamespacePrefix) + Object::ClassNameOfInstance(object);
    return std::string(object->GetName()) + " (" + type + ")";
}

// Uses the name of the script object, not of its class: a script named "Door" gives "Door
// (Script)". A behaviour without a script falls back to the engine class name.
std::string GetComponentTypeName(Component& component)
{
    if (Object::InheritsFromClass(&component, ClassID::kMonoBehaviour))
        if (ScriptBehaviourHooks* hooks = GetScriptBehaviourHooks())
            if (Object* script = hooks->GetScript(component))
                return std::string(script->GetName()) + " (Script)";
    return Object::ClassNameOfInstance(&component);
}

// Repeats the closing steps of AddComponent for a component that is already attached, but wakes it
// with the engine startup mode. It does not report whether the component survived, so callers have
// to check that themselves, as CreatePrimitive does.
void ResetAndWakeComponent(Component& component)
{
    const int32_t instanceID = component.GetInstanceID();
    component.Reset();
    if (!IsAlive(&component, instanceID))
        return;
    component.ResetFromContext();
    if (!IsAlive(&component, instanceID))
        return;
    component.OnLoadedOrCreated(kCreatedByEngineAtStartup);
}

// Components that GameObject adds through this function pass the same checks and bring the same
// requirements as any other AddComponent call.
void InstallAddComponentFunction() { GameObject::SetAddComponentFunction(&AddComponentForRepair); }
