#pragma once
// The script manager (global manager slot 5): stored in the main data file with the list of script
// assemblies and the list of script assets. Its loaded-or-created hook loads the assemblies into the
// runtime's root domain and builds the class tables through which the engine finds managed classes.

#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DynamicBitset.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class MonoManager : public ScriptingManager
{
public:
    static constexpr int32_t kClassID = ClassID::kMonoManager;

    enum AssemblyLoadResult : int32_t
    {
        kEverythingLoaded = 0,
        kFailedLoadingScriptAssemblies = 1,
        kFailedLoadingEngineAssembly = 2,
    };
    // Index 0 is the engine's managed assembly; index 1 is never loaded by the player.
    static constexpr int32_t kEngineAssembly = 0;
    static constexpr int32_t kFirstScriptAssembly = 2;

    MonoManager(MemoryLabel label, ObjectCreationMode mode) : ScriptingManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    // Loads the engine assembly and every further listed assembly from index 2 on whose file exists.
    void OnLoadedOrCreated(int32_t mode) override;

    void RebuildClassTables() override;
    // A new object of the class in the current domain, no constructor run; null for null.
    virtual MonoObject* InstantiateScriptingClass(MonoClass* klass);
    // Fills the common-classes table and tells the managed stack-trace code the data folder.
    virtual void SetupCommonClasses();

    // The assemblies the load hook loads: bit 0 always, bit 1 never, bit i from 2 on when the
    // file GetAssemblyPath(i) exists in the data folder.
    DynamicBitset GetAssembliesToLoad() const;
    // Loads the assemblies whose bits are set (one bit per index of the assembly list). Runs once.
    AssemblyLoadResult ReloadAssembly(const DynamicBitset& assembliesToLoad);

    // The listed assemblies that did not load, each as "'<full path>' <why>": the engine assembly,
    // and every named one from index 2 on (the data builder lists only those it built, which the
    // scripts need). Empty when every one loaded; valid after the load hook.
    std::vector<std::string> GetUnloadedAssemblies() const;

    // "Managed/" and the name at the index.
    std::string GetAssemblyPath(int32_t index) const;
    // The index of a loaded image in the assembly list; -1 when absent.
    int32_t GetAssemblyIndex(MonoImage* image) const;
    // The loaded image at the index, or null.
    MonoImage* GetAssemblyImage(int32_t index) const;
    MonoImage* GetEngineImage() const { return GetAssemblyImage(kEngineAssembly); }

    // The class from the first loaded image, in list order, that has it; null when none.
    MonoClass* FindClass(const char* className, const char* nameSpace) const;
    // The "ZentroEngine" class of the engine assembly; a missing one is reported unless optional.
    MonoClass* FindEngineClass(const char* className, bool optional = false) const;
    // The method, by name with any parameter count, of the "ZentroEngine" class found with FindClass;
    // a missing one is reported (the silent form reports nothing).
    MonoMethod* FindEngineMethod(const char* className, const char* methodName) const;
    MonoMethod* FindEngineMethodSilent(const char* className, const char* methodName) const;
    // The class looked for in "ZentroEngine", "ZentroEditor", "ZentroEditorInternal" in order, then
    // its method by name; null when either is missing.
    MonoMethod* FindEngineOrEditorMethod(const char* className, const char* methodName) const;
    // A listed assembly is taken from the loaded images; another name is looked up among the
    // assemblies the runtime has loaded. Null when the assembly or class is not there.
    MonoClass* GetScriptClass(const std::string& assemblyName, const std::string& nameSpace,
                              const std::string& className) const;
    // True for a class of the engine assembly that does not derive from MonoBehaviour.
    bool IsEngineClass(MonoClass* klass) const;

    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    // For the data builder and the tests: the list as the main data file stores it.
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }

    static void RegisterClassInfo();

protected:
    // Clears the global copies of its tables and removes the engine's log hook.
    ~MonoManager() override;

private:
    void LoadAssemblyImage(int32_t index);
    // The assembly's path resolved against the data folder.
    std::string GetAssemblyFullPath(int32_t index) const;
    void ResetClassTables();

    std::vector<MonoImage*> m_AssemblyImages;
    // Why the load of the assembly at the index failed, where it was tried.
    std::map<int32_t, std::string> m_LoadFailures;
    std::vector<std::string> m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
};

// The manager in global manager slot 5 (GetMonoManager and GetScriptingManager are the same
// object); the Ptr form gives null when there is none.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();
ScriptingManager& GetScriptingManager();

// The class of the runtime's core library.
MonoClass* FindCoreLibraryClass(const char* nameSpace, const char* className);
// Asks every assembly the runtime has loaded in turn and keeps the last class found.
MonoClass* FindClassInAnyAssembly(const char* nameSpace, const char* className);
