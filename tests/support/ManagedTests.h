#pragma once
// The host of the managed tests (ManagedTestMain.cpp): native set-up that a test program adds runs
// after the engine classes are registered and before any assembly loads, so it may fill manager
// slots and register test-only internal calls.

namespace ManagedTests
{
void AddSetUp(void (*setUp)());

// The program's bundle folder and test assembly; each program defines them (a file that
// zentro_managed_tests writes), so the host itself is compiled once for all programs.
extern const char* const kBundle;
extern const char* const kAssembly;
// Further script assemblies the script manager loads after the test assembly, separated by ';'
// (empty for none): those whose components the tests add.
extern const char* const kScriptAssemblies;
}

#define ZENTRO_MANAGED_TEST_SETUP(function) \
    static const bool zentroManagedTestSetUp_##function = (ManagedTests::AddSetUp(&function), true)
