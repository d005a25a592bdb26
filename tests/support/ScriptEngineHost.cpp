/*
 * Starts the managed runtime and the player's classes, then in a second call builds a script
 * manager by hand. The second call needs the first to have returned true, as it produces an object
 * of a class registered there.
 */
#include "tests/support/ScriptEngineHost.h"

#include <cstdio>

#include "Classes/RegistrationTables.h"
#include "Platform/Host/Host.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "ScriptBindings/BindingTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/PathNameUtility.h"

bool StartScriptEngine(const std::string& bundle)
{
    // Must come first: the managed path below lies inside this bundle.
    Host::SetBundleFolder(bundle);
    const std::string managed = PathJoin(GetDataPath(), "Managed");
    InstallEngineInternalCalls();
    if (!InitializeScriptRuntime({managed}, managed))
    {
        fprintf(stderr, "The managed runtime did not start over %s\n", managed.c_str());
        return false;
    }
    RegisterAllPlayerClasses();
    Object::InitializeAllClasses();
    // Message IDs precede the classes' own set-up; the dispatch tables come last.
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();
    return true;
}

MonoManager* LoadScriptAssemblies(const std::vector<std::string>& names)
{
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    manager->SetAssemblyNames(names);
    SetManagerSlot(kMonoManagerSlot, manager);
    // The manager is produced, not read from a file, so its load callback is called here, once
    // names and slot are set.
    manager->OnLoadedOrCreated(kLoadedFromFile);
    return manager;
}
