// Native set-up of the screens' managed tests (class ZentroTests.ScreensNative): a device store
// made from store-file text and installed for the purchase plug-in, pumped when a test says, the
// time scale (set and read) and the on-screen keyboard. The game data's natives (the home folder,
// resources, log, the test clock's frames) are GameDataTestSupport.cpp's.

#include <mono/metadata/loader.h>

#include <memory>
#include <string>

#include "Platform/StoreKit/StoreKit.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Runtime/Input/TimeManager.h"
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

// The on-screen keyboard as the player works it: a view that counts its appearances.
struct CountingKeyboardView final : KeyboardView
{
    int shows = 0;
    void Show(const KeyboardCompanion&, const std::string&) override { ++shows; }
    void Hide() override {}
    void TextChanged(const std::string&) override {}
} s_KeyboardView;

void KeyboardUserTypes(MonoString* text) { KeyboardTextEdited(ScriptingStringToCpp(text)); }

// Done, or the keyboard moved off screen (inactive, not done).
void KeyboardUserCloses(MonoBoolean done)
{
    if (done != 0)
        KeyboardDonePressed();
    else
        KeyboardDidChangeFrame(KeyboardRect{0.0f, 480.0f, 320.0f, 216.0f}, 480.0f);
}

int32_t KeyboardShowCount() { return s_KeyboardView.shows; }

void SetTimeScale(float scale) { GetTimeManager()->SetTimeScale(scale); }
float TimeScale() { return GetTimeManager()->GetTimeScale(); }

int32_t PumpStore() { return StoreKit::PumpStore(); }

void ForgetPurchases() { ResetPurchasePlugin(); }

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
    AddScreensCall("ForgetPurchases", &ForgetPurchases);
    AddScreensCall("SetTimeScale", &SetTimeScale);
    AddScreensCall("TimeScale", &TimeScale);
    AddScreensCall("KeyboardUserTypes", &KeyboardUserTypes);
    AddScreensCall("KeyboardUserCloses", &KeyboardUserCloses);
    AddScreensCall("KeyboardShowCount", &KeyboardShowCount);
    SetKeyboardView(&s_KeyboardView);
    KeyboardCreateDelegate();
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpScreensTests);
