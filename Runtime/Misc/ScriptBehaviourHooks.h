#pragma once
// What the component utilities and the destruction rules ask of the script host about script
// behaviours (class MonoBehaviour) and their script assets. The host installs itself at start-up;
// with nothing installed no script can be examined, so no script behaviour can be added and no
// component counts as being of a managed type.

#include <cstdint>
#include <string>
#include <vector>

class Object;
namespace Zentro
{
class Component;
}

// A managed class, opaque here.
struct ScriptingClass;
using ScriptingClassPtr = ScriptingClass*;

// One type that a script class requires on its game object.
struct RequiredScriptType
{
    std::string nameSpace;
    std::string name;
    ScriptingClassPtr managedClass = nullptr;
    // The script asset whose class is this type, or null.
    Object* definingScript = nullptr;
};

class ScriptBehaviourHooks
{
public:
    // Script states: 0 ready, -1 still being compiled, 4 file name and class name differ, 5 abstract
    // class or interface; any other value: not derived from MonoBehaviour.
    enum ScriptState : int32_t
    {
        kScriptReady = 0,
        kScriptCompiling = -1,
        kScriptNameMismatch = 4,
        kScriptAbstract = 5,
    };

    virtual ~ScriptBehaviourHooks() = default;

    // --- Script assets ---
    virtual int32_t GetScriptState(Object& script) = 0;
    virtual bool IsEditorScript(Object& script) = 0;
    // The script's class, or null when it has none.
    virtual ScriptingClassPtr GetScriptClass(Object& script) = 0;
    // The script asset whose class has this name, or null.
    virtual Object* FindScriptByClassName(const char* name) = 0;
    // The types of the class's required-component attributes (nulls left out).
    virtual void GetRequiredComponentTypes(ScriptingClassPtr klass, std::vector<RequiredScriptType>& types) = 0;

    // --- Managed classes ---
    virtual std::string GetClassName(ScriptingClassPtr klass) = 0;
    virtual bool IsGenericClass(ScriptingClassPtr klass) = 0;
    // The class carries the interface attribute (0x20).
    virtual bool IsInterfaceClass(ScriptingClassPtr klass) = 0;
    // klass is base or derives from it.
    virtual bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) = 0;
    // The managed class bound to an engine class, or null.
    virtual ScriptingClassPtr GetManagedClassForClassID(int32_t classID) = 0;

    // --- Script behaviours ---
    virtual Object* GetScript(Zentro::Component& behaviour) = 0;
    virtual void SetScript(Zentro::Component& behaviour, Object* script) = 0;
    // Set while the behaviour runs its own destruction (its OnDisable and OnDestroy calls).
    virtual bool IsBeingDestroyed(Zentro::Component& behaviour) = 0;
};

// Installs the script host's hooks (null removes them).
void SetScriptBehaviourHooks(ScriptBehaviourHooks* hooks);
ScriptBehaviourHooks* GetScriptBehaviourHooks();
