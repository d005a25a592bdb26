#pragma once
// The host of the managed tests (ManagedTestMain.cpp): native set-up that a test program adds runs
// after the engine classes are registered and before any assembly loads, so it may fill manager
// slots and register test-only internal calls.

namespace ManagedTests
{
void AddSetUp(void (*setUp)());
}

#define ZENTRO_MANAGED_TEST_SETUP(function) \
    static const bool zentroManagedTestSetUp_##function = (ManagedTests::AddSetUp(&function), true)
