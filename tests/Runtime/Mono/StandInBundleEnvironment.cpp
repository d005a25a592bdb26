// The stand-in bundle's runtime: a small engine assembly of the tests' own and the script-asset
// fixtures.

#include "MonoTestSupport.h"

namespace
{
testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment(ZENTRO_TEST_BUNDLE, nullptr));
}
