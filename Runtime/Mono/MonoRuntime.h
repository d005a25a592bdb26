#pragma once
// Starting and stopping the managed runtime inside the engine. The runtime starts once per process:
// the root domain is created, the calling thread becomes the runtime's main thread and every
// internal call is registered before any assembly loads. The script assemblies are loaded later,
// by the script manager (MonoManager).

#include <string>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

// Starts the runtime with the assembly search paths (the first is also the runtime's assembly
// folder) and the configuration folder. False when the runtime can't start: no path, no core
// library in the paths, the root domain refused, or the runtime already started.
bool InitializeScriptRuntime(const std::vector<std::string>& searchPaths, const std::string& configurationFolder);
// The player's start: the data folder's "Managed" folder is the one search path and the
// configuration folder. On failure prints "   mono intialization failed\n" and returns false; the
// player then exits with code 1.
bool InitializePlayerScriptRuntime(const std::string& dataFolder);
bool IsScriptRuntimeStarted();
// The paths the runtime was started with.
const std::vector<std::string>& GetScriptRuntimeSearchPaths();

// Asked by the runtime for each assembly image it checks: an image whose folder ("/" separators)
// is one of the search paths is a platform assembly. Prints which it is.
bool IsPlatformAssemblyPath(const char* imagePath);
void InstallPlatformAssemblyCallback();

// At quit: removes the engine's log hook and shuts the runtime down with its threads. Nothing may
// call into the runtime afterwards.
void CleanupScriptingThreads();
