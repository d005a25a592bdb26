/*
 * Keeps the set of script assets and maps native class IDs to managed classes. Scripts are held as
 * PPtr references, so an entry can outlive its script; both finds resolve entries as they go and
 * prune dead ones, which means a lookup may change the set. Until the class table is filled,
 * GetClassForClassID returns null.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"

namespace
{
constexpr const char* kEngineNamespace = "ZentroEngine";
constexpr const char* kEditorNamespace = "ZentroEditor";

// The managed class of this name in a loaded assembly that derives from the managed Object.
MonoClass* FindWrapperClass(const char* name, MonoClass* managedObject)
{
    // The engine namespace wins when both have the name. A class that does not derive from
    // managedObject is passed over and the search goes on.
    for (const char* nameSpace : {kEngineNamespace, kEditorNamespace})
    {
        MonoClass* klass = FindClassInAnyAssembly(nameSpace, name);
        if (klass != nullptr && (klass == managedObject || mono_class_is_subclass_of(klass, managedObject, false)))
            return klass;
    }
    return nullptr;
}
}

void ScriptingManager::AddScript(MonoScript* script)
{
    if (script != nullptr)
        m_Scripts.insert(PPtr<MonoScript>(script));
}

MonoScript* ScriptingManager::FindScriptByClassName(const std::string& className)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = it->Resolve();
        if (script == nullptr)
        {
            // The erase returns the following iterator, so the loop must not advance again.
            // Entries behind the first match are not visited and may still be dead.
            it = m_Scripts.erase(it);
            continue;
        }
        if (script->GetScriptClassName() == className)
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* ScriptingManager::FindScriptByClass(MonoClass* klass)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = it->Resolve();
        if (script == nullptr)
        {
            it = m_Scripts.erase(it);
            continue;
        }
        if (script->GetScriptClass() == klass)
            return script;
        ++it;
    }
    return nullptr;
}

MonoClass* ScriptingManager::GetClassForClassID(int32_t classID) const
{
    if (classID < 0 || static_cast<size_t>(classID) >= m_ClassIDToClass.size())
        return nullptr;
    return m_ClassIDToClass[static_cast<size_t>(classID)];
}

void ScriptingManager::RebuildClassTables()
{
    std::vector<int32_t> classIDs;
    Object::CollectDerivedClassIDs(Object::kClassID, classIDs, false);
    int32_t largest = -1;
    for (int32_t classID : classIDs)
        largest = std::max(largest, classID);
    // The table is sized by the largest ID and gaps stay null: IDs 1, 4 and 9 give ten slots. With
    // no IDs the size is 0. Old pointers are cleared even when the lookup below fails.
    m_ClassIDToClass.assign(static_cast<size_t>(largest + 1), nullptr);

    MonoClass* managedObject = FindClassInAnyAssembly(kEngineNamespace, "Object");
    if (managedObject == nullptr)
        return;
    for (int32_t classID : classIDs)
    {
        // The class's own name, else the nearest base's, up to Object itself.
        for (int32_t walk = classID; walk >= 0; walk = walk == Object::kClassID ? -1 : Object::GetBaseClassID(walk))
        {
            if (Object::FindClassInfo(walk) == nullptr)
                break;
            if (MonoClass* klass = FindWrapperClass(Object::ClassNameOfID(walk), managedObject))
            {
                // The slot is that of the starting ID, not of the walk: if 9 has no managed class
                // but its base 4 does, slot 9 receives the class of 4.
                m_ClassIDToClass[static_cast<size_t>(classID)] = klass;
                break;
            }
        }
    }
}
