/*
 * Answers the engine's questions about script components, script assets and managed classes by
 * forwarding them to the Mono runtime and the script manager. One object without state of its own
 * implements the hook interface, and installing it registers its address for callers to use.
 * Opaque class pointers are cast to Mono classes on the way in and back on the way out. Script and
 * component arguments are downcast without a check, so callers must pass objects of the matching
 * kind. Lookups that need the script manager give null, or add nothing, while there is none.
 */
#include "Runtime/Mono/MonoScriptBehaviourHooks.h"

#include <cstring>

#include "Runtime/Misc/ScriptBehaviourHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// Just the pointer's type changes, so null stays null and both directions name the same runtime
// class.
MonoClass* ToMonoClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}

ScriptingClassPtr ToScriptingClass(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}

class MonoScriptBehaviourHooks final : public ScriptBehaviourHooks
{
public:
    // The script types of a script asset are the states the utilities test for.
    int32_t GetScriptState(Object& script) override { return static_cast<MonoScript&>(script).GetScriptType(); }
    bool IsEditorScript(Object& script) override { return static_cast<MonoScript&>(script).IsEditorScript(); }
    ScriptingClassPtr GetScriptClass(Object& script) override
    {
        return ToScriptingClass(static_cast<MonoScript&>(script).GetScriptClass());
    }
    Object* FindScriptByClassName(const char* name) override
    {
        MonoManager* host = GetMonoManagerPtr();
        return host != nullptr ? host->FindScriptByClassName(name) : nullptr;
    }

    // Asks the managed attribute helper; its three-element form may hold nulls, which are left out.
    void GetRequiredComponentTypes(ScriptingClassPtr klass, std::vector<RequiredScriptType>& types) override
    {
        MonoManager* host = GetMonoManagerPtr();
        MonoMethod* method = host != nullptr ? host->GetCommonClasses().GetMethod(kCommonGetRequiredComponents) : nullptr;
        // On an early return here or below, the caller's list keeps what it already held, since
        // entries are appended and the list is not cleared first.
        if (method == nullptr || klass == nullptr)
            return;
        // The managed helper takes a type object, so the class is wrapped in its reflection
        // object. That is a reference, so its pointer goes into the argument array directly.
        MonoReflectionType* type = mono_type_get_object(mono_domain_get(), mono_class_get_type(ToMonoClass(klass)));
        void* arguments[] = {type};
        auto* required = reinterpret_cast<MonoArray*>(CallStaticMethod(method, arguments));
        if (required == nullptr)
            return;
        for (uintptr_t i = 0; i < mono_array_length(required); ++i)
        {
            auto* element = mono_array_get(required, MonoReflectionType*, i);
            if (element == nullptr)
                continue;
            MonoClass* requiredClass = mono_class_from_mono_type(mono_reflection_type_get_type(element));
            if (requiredClass == nullptr)
                continue;
            RequiredScriptType entry;
            entry.nameSpace = mono_class_get_namespace(requiredClass);
            entry.name = mono_class_get_name(requiredClass);
            entry.managedClass = ToScriptingClass(requiredClass);
            // A script class that no asset names yet gets a script, as adding it by type would.
            MonoScript* script = host->FindScriptByClass(requiredClass);
            MonoClass* behaviourClass = host->GetCommonClasses().GetClass(kCommonMonoBehaviour);
            // A new script is made just for strict subclasses of MonoBehaviour. Another class
            // without a script, MonoBehaviour itself included, is still listed, with a null
            // definingScript.
            if (script == nullptr && behaviourClass != nullptr && requiredClass != behaviourClass &&
                mono_class_is_subclass_of(requiredClass, behaviourClass, false))
                script = MonoScript::CreateRuntimeScript(requiredClass);
            entry.definingScript = script;
            types.push_back(entry);
        }
    }

    std::string GetClassName(ScriptingClassPtr klass) override
    {
        return klass != nullptr ? mono_class_get_name(ToMonoClass(klass)) : "";
    }
    // An open generic class keeps its arity in its name ("Name`1").
    bool IsGenericClass(ScriptingClassPtr klass) override
    {
        return klass != nullptr && strchr(mono_class_get_name(ToMonoClass(klass)), '`') != nullptr;
    }
    bool IsInterfaceClass(ScriptingClassPtr klass) override
    {
        return klass != nullptr && (mono_class_get_flags(ToMonoClass(klass)) & MONO_TYPE_ATTR_INTERFACE) != 0;
    }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base) override
    {
        if (klass == nullptr || base == nullptr)
            return false;
        // A class counts as its own subclass. The final true also accepts interfaces that klass
        // implements, which the false in GetRequiredComponentTypes leaves out.
        return klass == base || mono_class_is_subclass_of(ToMonoClass(klass), ToMonoClass(base), true);
    }
    ScriptingClassPtr GetManagedClassForClassID(int32_t classID) override
    {
        MonoManager* host = GetMonoManagerPtr();
        return host != nullptr ? ToScriptingClass(host->GetClassForClassID(classID)) : nullptr;
    }

    Object* GetScript(Zentro::Component& behaviour) override { return static_cast<MonoBehaviour&>(behaviour).GetScript(); }
    void SetScript(Zentro::Component& behaviour, Object* script) override
    {
        // A null script stays null through the cast; a non-null one must be a MonoScript.
        static_cast<MonoBehaviour&>(behaviour).SetScript(static_cast<MonoScript*>(script));
    }
    bool IsBeingDestroyed(Zentro::Component& behaviour) override
    {
        return static_cast<MonoBehaviour&>(behaviour).IsDestroying();
    }
};

// Its address is also the identity that UninstallScriptBehaviourHooks compares before clearing the
// registration.
MonoScriptBehaviourHooks s_Hooks;
}

void InstallScriptBehaviourHooks()
{
    SetScriptBehaviourHooks(&s_Hooks);
}

void UninstallScriptBehaviourHooks()
{
    // Hooks that other code has registered since the install stay in place.
    if (GetScriptBehaviourHooks() == &s_Hooks)
        SetScriptBehaviourHooks(nullptr);
}
