#pragma once
// The engine host of the benchmarks that run C# workloads on the player's classes, in two steps
// so that a benchmark can install its devices and managers in between.

#include <string>
#include <vector>

class MonoManager;

// The bundle folder, the engine's internal calls, the managed runtime over the bundle's
// Data/Managed folder and the player's classes registered and initialised. False, with the reason
// printed, when the runtime does not start.
bool StartManagedBench(const std::string& bundle);

// A script manager in its slot, loaded with the assemblies of Data/Managed named (the engine's
// first, as the script manager's names list them).
MonoManager* LoadBenchAssemblies(const std::vector<std::string>& names);
