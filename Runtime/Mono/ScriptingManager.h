#pragma once
// The part of the script manager that does not depend on the runtime's loading: the list of script
// assets, the common-classes table and the managed class of each engine class ID.

#include <set>
#include <string>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoTypes.h"

class MonoScript;

class ScriptingManager : public GlobalGameManager
{
public:
    struct InstanceIDLess
    {
        bool operator()(const PPtr<MonoScript>& a, const PPtr<MonoScript>& b) const
        {
            return a.GetInstanceID() < b.GetInstanceID();
        }
    };
    using ScriptSet = std::set<PPtr<MonoScript>, InstanceIDLess, STLAllocator<PPtr<MonoScript>, kMemScriptManager>>;

    ScriptingManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Script list operations. The finds walk the list in instance-ID order, drop entries whose
    // script no longer exists and return the first match, or null.
    void AddScript(MonoScript* script);
    MonoScript* FindScriptByClassName(const std::string& className);
    MonoScript* FindScriptByClass(MonoClass* klass);
    const ScriptSet& GetScripts() const { return m_Scripts; }

    const CommonScriptingClasses& GetCommonClasses() const { return m_CommonClasses; }
    // The managed class of the engine class ID; null where none (or out of range).
    MonoClass* GetClassForClassID(int32_t classID) const;

    // Refills the class-ID table: each registered class ID maps to the managed class of its own
    // name, or of its nearest base that has one, among the classes deriving from the engine's
    // managed Object.
    virtual void RebuildClassTables();

protected:
    ~ScriptingManager() override = default;

    ScriptSet m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<MonoClass*> m_ClassIDToClass;
};
