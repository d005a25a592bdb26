// Native set-up of the online scripts' managed tests (class ZentroTests.OnlineNative): the part of a
// player-loop frame after the clock step (GameDataTestSupport.cpp's AdvanceFrame moves the test
// clock and the time manager): the behaviours' Start and Update, the coroutines resumed at frame
// rate (downloads among them), and LateUpdate; objects destroyed by script go at those passes.

#include <mono/metadata/loader.h>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/DestroyObject.h"
#include "support/ManagedTests.h"

namespace
{
void RunBehaviours()
{
    BehaviourManager::Instance().Update();
    DelayedCallManager::Instance()->Update(kRunAtFrameRate);
    LateBehaviourManager::Instance().Update();
    DelayedCallManager::Instance()->Update(kRunAtFrameRate);
}

// The frame's delayed calls alone (the objects destroyed by script go), without the behaviours.
void RunDelayedCalls() { DelayedCallManager::Instance()->Update(kRunAtFrameRate); }

void SetUpOnlineTests()
{
    InstallDelayedDestroyFunction();
    SetManagerSlot(kDelayedCallManagerSlot, static_cast<DelayedCallManager*>(Object::Produce(
                                                DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    mono_add_internal_call("ZentroTests.OnlineNative::RunBehaviours", reinterpret_cast<const void*>(&RunBehaviours));
    mono_add_internal_call("ZentroTests.OnlineNative::RunDelayedCalls", reinterpret_cast<const void*>(&RunDelayedCalls));
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpOnlineTests);
