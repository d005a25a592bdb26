// Native set-up of the screens' managed tests (class ZentroTests.ScreensNative): a device store
// made from store-file text and installed for the purchase plug-in, pumped when a test says.

#include <mono/metadata/loader.h>

#include <memory>
#include <string>

#include "Platform/StoreKit/StoreKit.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "native/plugins/NativePlugins.h"
#include "support/ManagedTests.h"

namespace
{
std::unique_ptr<StoreKit::Store> s_Store;

// Replaces the store and empties the plug-in's holder; a bad text is the test's error.
MonoString* InstallStore(MonoString* text)
{
    ResetPurchasePlugin();
    StoreKit::SetStore(nullptr);
    std::string error;
    std::optional<StoreKit::Config> config = StoreKit::ParseConfig(ScriptingStringToCpp(text), "store text", error);
    if (!config)
        return ScriptingStringNewFromStd(error);
    s_Store = std::make_unique<StoreKit::Store>(std::move(*config));
    StoreKit::SetStore(s_Store.get());
    return ScriptingStringNewFromStd("");
}

int32_t PumpStore() { return StoreKit::PumpStore(); }

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.ScreensNative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpScreensTests()
{
    Add("InstallStore", &InstallStore);
    Add("PumpStore", &PumpStore);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpScreensTests);
