#include "tools/DataBuilder/BuilderScriptHost.h"

#include <filesystem>

#include "Platform/Host/Host.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "ScriptBindings/BindingTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"

bool BuilderScriptHost::Start(const std::string& managedFolder, std::string& error)
{
    if (IsScriptRuntimeStarted())
        return true;
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::path managed = fs::weakly_canonical(fs::path(managedFolder), failure);
    if (failure || !fs::is_directory(managed))
    {
        error = managedFolder + ": there is no managed assembly folder here (build the engine assembly first)";
        return false;
    }
    // The script manager finds its assemblies as Managed/<name> inside the player's Data folder.
    if (managed.filename() != "Managed" || managed.parent_path().filename() != "Data")
    {
        error = managedFolder + ": the managed assembly folder must be the folder Managed of a folder Data";
        return false;
    }
    if (!fs::is_regular_file(managed / "mscorlib.dll"))
    {
        error = managedFolder + ": the folder holds no mscorlib.dll";
        return false;
    }
    Host::SetBundleFolder(managed.parent_path().parent_path().string());
    // As in the player: the table is installed before the runtime starts, so that every internal
    // call is registered before an assembly loads.
    InstallEngineInternalCalls();
    if (!InitializeScriptRuntime({managed.string()}, managed.string()))
    {
        error = managedFolder + ": the managed runtime did not start";
        return false;
    }
    return true;
}

void BuilderScriptHost::LoadAssemblies(MonoManager& manager)
{
    SetManagerSlot(kMonoManagerSlot, &manager);
    manager.OnLoadedOrCreated(kLoadedFromFile);
}

void BuilderScriptHost::ReleaseManager()
{
    SetManagerSlot(kMonoManagerSlot, nullptr);
}
