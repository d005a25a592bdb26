#pragma once
// The managed runtime inside the data builder: started over a built Managed folder (the folder
// "Managed" of a folder called "Data", as the player has it), with the engine's internal calls,
// so that script components are made the way the player makes them: their script assets bind
// their classes through the script manager, and each component gets an instance of its class
// whose serialized fields the engine's transfer passes write.

#include <string>

class MonoManager;

class BuilderScriptHost
{
public:
    // Starts the runtime once per process. False, with the reason, when the folder is not a
    // Data/Managed folder holding the core library or the runtime refuses to start.
    static bool Start(const std::string& managedFolder, std::string& error);

    // Puts the manager in its slot and loads its assemblies from the Managed folder.
    static void LoadAssemblies(MonoManager& manager);
    // Takes the manager out of its slot again (before it is destroyed).
    static void ReleaseManager();
};
