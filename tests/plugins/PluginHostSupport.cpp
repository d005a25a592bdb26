// Native set-up of the plug-in scripts' tests (class ZentroTests.PluginHost): a home folder of its
// own in a fresh temporary folder (Documents, preferences), the player's services and loop (with
// the delayed calls that carry coroutines, and input) on a clock that moves only when a test says, the audio manager on the kit's null output, the physics
// manager, the engine's log captured, and the engine's random generator seeded on request.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Classes/AppController.h"
#include "Platform/Host/Host.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/XorShiftRandom.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
constexpr int32_t kOutputRate = 48000;

TestSupport::ManualClock s_Clock;
std::string s_Home;
AudioManager* s_Audio = nullptr;

MonoString* HomeFolder() { return ScriptingStringNewFromStd(s_Home); }

float MixPeak(int32_t frames);

// Each frame moves the clock by the given seconds, runs the player loop once, then mixes as many
// output frames as the seconds hold: the null output's clock moves only when mixed, so sounds end
// in step with the real-time clock the scripts read.
void RunFrames(int32_t frames, double seconds)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        s_Clock.now += seconds;
        PlayerLoop();
        MixPeak(static_cast<int32_t>(seconds * kOutputRate + 0.5));
    }
}

void SeedRandom(uint32_t seed) { GetGlobalRandom().Seed(seed); }

// A key (or mouse button) going down or up before the next frame.
void SetKey(int32_t code, bool down) { GetInputManager()->SetKeyState(code, down); }

// The largest absolute sample of the next frames of stereo output, mixed off the main thread
// after the audio manager's update has started what was played.
float MixPeak(int32_t frames)
{
    std::vector<float> mix(static_cast<size_t>(std::max(frames, 0)) * 2);
    if (frames <= 0)
        return 0.0f;
    s_Audio->Update();
    std::thread mixer([&] { s_Audio->GetFMODSystem()->mixNullOutput(static_cast<uint32_t>(frames), mix.data()); });
    mixer.join();
    float peak = 0.0f;
    for (float sample : mix)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

void SetUpPluginHost()
{
    s_Home = ManagedTests::MakeTemporaryFolder("zentro-plugin-tests");
    Host::SetHomeFolder(s_Home);
    InstallPlayerServices(PlayerOptions());
    InstallDelayedDestroyFunction();
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers({{kTimeManagerSlot, TimeManager::kClassID},
                                   {kAnimationManagerSlot, AnimationManager::kClassID},
                                   {kNotificationManagerSlot, NotificationManager::kClassID},
                                   {kDelayedCallManagerSlot, DelayedCallManager::kClassID},
                                   {kInputManagerSlot, InputManager::kClassID}});
    Object* physics = Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    physics->Reset();
    physics->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(kPhysicsManagerSlot, static_cast<GameManager*>(physics));
    AudioManager::SetRequestedOutput(AudioKit::kOutputNoSound, kOutputRate);
    s_Audio = static_cast<AudioManager*>(Object::Produce(AudioManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    s_Audio->SetDSPBufferSize(1024);
    SetManagerSlot(kAudioManagerSlot, s_Audio);
    s_Audio->OnLoadedOrCreated(kLoadedFromFile);
    ManagedTests::CaptureLog();
    ManagedTests::InternalCalls("ZentroTests.PluginHost")
        .Add("TakeLog", &ManagedTests::TakeLog)
        .Add("HomeFolder", &HomeFolder)
        .Add("RunFrames", &RunFrames)
        .Add("SeedRandom", &SeedRandom)
        .Add("MixPeak", &MixPeak)
        .Add("SetKey", &SetKey);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpPluginHost);
