#pragma once
// Putting components on game objects: the table of required components (adding a collider first
// adds a transform, adding a joint first adds a rigidbody), the classes of which a game object may
// carry several, adding a component by class, script or name with every refusal and its message,
// creating game objects and the five primitive shapes, the searches by tag and for the main camera,
// one message to every active game object, and the texts that name objects in messages.
// Refusals are returned as text; the callers log them. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Misc/ScriptBehaviourHooks.h"

class MessageIdentifier;
class Object;
struct MessageData;
namespace Zentro
{
class Component;
class GameObject;
}

// The classes the class requires, ascending. The tables are built from the class registry on the
// first query.
const std::vector<int32_t>& GetRequiredComponents(int32_t classID);
bool IsAllowedMultipleTimes(int32_t classID);
// Drops the tables, so that the next query builds them from the classes registered then (for a
// registry that is set up again).
void ResetComponentRequirementTables();

// Adds a component of the class (MonoBehaviour with its script) after the components it requires.
// A refusal writes its message to error (when given) and returns null.
Zentro::Component* AddComponent(Zentro::GameObject& gameObject, int32_t classID, Object* script, std::string* error);
// By class name (a leading "ZentroEngine." is dropped) or by script class name.
Zentro::Component* AddComponentByName(Zentro::GameObject& gameObject, const char* name, std::string* error);
// AddComponentByName for each name of the null-terminated list; each refusal is logged.
void AddComponents(Zentro::GameObject& gameObject, const char* const* names);
// A new active game object with the components of the null-terminated list, added in order.
Zentro::GameObject* CreateGameObject(const char* name, const char* const* componentNames);

enum PrimitiveType : int32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
};
// The primitive's game object, or null for a type outside 0-4. Parts whose classes this build does
// not have are reported as not available and left out.
Zentro::GameObject* CreatePrimitive(int32_t type);

// The renderer side of the primitives, installed by the layer that owns meshes and materials: gives
// the mesh filter the built-in mesh of that name (null when the resource is missing) and stores the
// built-in material of that name in slot 0 of the renderer.
struct PrimitiveResourceFunctions
{
    void (*setBuiltinMesh)(Zentro::Component& meshFilter, const char* meshName) = nullptr;
    void (*setBuiltinMaterial)(Zentro::Component& renderer, const char* materialName) = nullptr;
};
void SetPrimitiveResourceFunctions(const PrimitiveResourceFunctions& functions);

// The first active game object with the tag, or null; untagged game objects are never found.
Zentro::GameObject* FindGameObjectWithTag(uint16_t tag);
void FindGameObjectsWithTag(uint16_t tag, std::vector<Zentro::GameObject*>& found);
// The first enabled camera on an active game object tagged as the main camera, or null.
Zentro::Component* FindMainCamera();
// Sends the message to every game object active when the call starts, in ascending instance-ID
// order; those destroyed or deactivated by an earlier receiver are skipped.
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data);

// For a class other than MonoBehaviour the first component derived from it; for MonoBehaviour the
// first script behaviour whose class is the script's class or derives from it.
Zentro::Component* GetComponentOfClassOrScript(Zentro::GameObject& gameObject, int32_t classID, Object* script);
// The component's managed class (its script's class for a script behaviour) is klass or derives
// from it.
bool IsComponentOfManagedType(Zentro::Component& component, ScriptingClassPtr klass);
// "name (type)": the script's class name for a script behaviour, "ZentroEngine." and the class name
// otherwise; "null" for no object.
std::string GetObjectDescription(Object* object);
// "script (Script)" for a script behaviour with a script, else the class name.
std::string GetComponentTypeName(Zentro::Component& component);
// Reset, ResetFromContext, then woken as made by the engine.
void ResetAndWakeComponent(Zentro::Component& component);

// Installs the class-ID form of AddComponent for the game objects' load-time repair.
void InstallAddComponentFunction();
