#pragma once
// The engine host of the programs that run C# on the player's classes outside the player (the
// managed tests' host, the benchmarks with C# workloads), in two steps so that a program can
// install its devices, managers and internal calls in between.

#include <string>
#include <vector>

class MonoManager;

// The bundle folder, the engine's internal calls, the managed runtime over the bundle's
// Data/Managed folder and the player's classes registered and initialised. False, with the reason
// printed, when the runtime does not start.
bool StartScriptEngine(const std::string& bundle);

// A script manager in its slot, loaded with the assemblies of Data/Managed named (the engine's
// first, as the script manager's names list them).
MonoManager* LoadScriptAssemblies(const std::vector<std::string>& names);
