// Native set-up of the screens' managed tests (class ZentroTests.ScreensNative): a device store
// made from store-file text and installed for the purchase plug-in, pumped when a test says, and
// the time manager on a test clock that moves one frame of a given length at a time. The game
// data's natives (the home folder, resources, log) are GameDataTestSupport.cpp's.

#include <mono/metadata/loader.h>

#include <memory>
#include <string>

#include "Platform/StoreKit/StoreKit.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "native/plugins/NativePlugins.h"
#include "support/ManagedTests.h"
#include "support/ManualClock.h"

namespace
{
std::unique_ptr<StoreKit::Store> s_Store;
TestSupport::ManualClock s_Clock;

void AdvanceFrame(double seconds)
{
    s_Clock.now += seconds;
    GetTimeManager()->Update();
}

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

void SetTimeScale(float scale) { GetTimeManager()->SetTimeScale(scale); }

int32_t PumpStore() { return StoreKit::PumpStore(); }

template <class Function>
void AddScreensCall(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.ScreensNative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpScreensTests()
{
    AddScreensCall("InstallStore", &InstallStore);
    AddScreensCall("PumpStore", &PumpStore);
    AddScreensCall("AdvanceFrame", &AdvanceFrame);
    AddScreensCall("SetTimeScale", &SetTimeScale);
    TimeManager::SetTimeSource(&s_Clock);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpScreensTests);
