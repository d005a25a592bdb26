#pragma once
// The tables that connect the statically linked pieces of the player: the managed modules and the
// native plug-in entries registered before the managed runtime starts, and the engine classes
// registered when the engine starts. The internal calls have their own table in the script host.

#include <cstddef>

#include "Runtime/BaseClasses/ClassTable.h"

// The seven managed modules, in registration order.
constexpr size_t kStaticModuleCount = 7;
extern const char* const kStaticModuleNames[kStaticModuleCount];

// The native plug-in entries reached by platform invoke, in registration order. The function is
// the executable's exported symbol of that name, null while no plug-in provides it.
struct PluginEntry
{
    const char* name;
    void* function;
};
constexpr size_t kPluginEntryCount = 22;
extern const char* const kPluginEntryNames[kPluginEntryCount];

// Records the module list and binds every plug-in entry by name; the managed runtime runs
// just-in-time compiled here, so there is no ahead-of-time switch. Returns the module table, whose
// address the entry point logs.
const char* const* RegisterStaticModules();
// The plug-in entries as RegisterStaticModules bound them (all null before).
const PluginEntry* GetRegisteredPluginEntries(size_t& count);

// Every engine class with a native implementation, the core classes included.
const NativeClassRegistration* GetPlayerClassRegistrations(size_t& count);
// Registers the class table with the player's natives.
void RegisterAllPlayerClasses();
