// Test-only internal calls of the managed audio tests (class ZentroTests.AudioNative): an audio
// manager on the kit's null output at 48000 Hz in its slot, with the script host's audio hooks
// installed as the player installs them; what a source scheduled and played, the mix rendered on
// a thread of its own, as an output device would, and the engine's reports.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"

namespace
{
constexpr int32_t kOutputRate = 48000;
AudioManager* gManager = nullptr;
using ManagedTests::BeginReports;
using ManagedTests::EndReports;

AudioSource* SourceOf(MonoObject* wrapper)
{
    return static_cast<AudioSource*>(ScriptingObjectToNativeOfClass(wrapper, AudioSource::kClassID));
}

uint64_t ScheduledDelay(MonoObject* source)
{
    AudioSource* native = SourceOf(source);
    return native != nullptr ? native->GetScheduledDelay() : 0;
}

float LastOneShotVolume(MonoObject* source)
{
    AudioSource* native = SourceOf(source);
    if (native == nullptr || native->GetOneShots().empty())
        return -1.0f;
    return native->GetOneShots().back()->volumeScale;
}

// The manager's update starts what was played; then frames of stereo output are mixed off the
// main thread.
MonoArray* Mix(int32_t frames)
{
    std::vector<float> mix(static_cast<size_t>(std::max(frames, 0)) * 2);
    if (gManager != nullptr && frames > 0)
    {
        gManager->Update();
        std::thread mixer([&] { gManager->GetFMODSystem()->mixNullOutput(static_cast<uint32_t>(frames), mix.data()); });
        mixer.join();
    }
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        mono_array_set(array, float, i, mix[i]);
    return array;
}

bool IsKeptOnLevelLoad(MonoObject* object)
{
    Object* native = ScriptingObjectToNativeOfClass(object, 0);
    return native != nullptr && GetKeptObjects().count(native->GetInstanceID()) != 0;
}

void SetUpAudio()
{
    AudioManager::SetRequestedOutput(AudioKit::kOutputNoSound, kOutputRate);
    gManager = static_cast<AudioManager*>(Object::Produce(AudioManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gManager->SetDSPBufferSize(1024);
    SetManagerSlot(kAudioManagerSlot, gManager);
    gManager->OnLoadedOrCreated(kLoadedFromFile);
    InstallAudioScriptFilters();
    mono_add_internal_call("ZentroTests.AudioNative::BeginReports", reinterpret_cast<const void*>(&BeginReports));
    mono_add_internal_call("ZentroTests.AudioNative::EndReports", reinterpret_cast<const void*>(&EndReports));
    mono_add_internal_call("ZentroTests.AudioNative::ScheduledDelay", reinterpret_cast<const void*>(&ScheduledDelay));
    mono_add_internal_call("ZentroTests.AudioNative::LastOneShotVolume", reinterpret_cast<const void*>(&LastOneShotVolume));
    mono_add_internal_call("ZentroTests.AudioNative::Mix", reinterpret_cast<const void*>(&Mix));
    mono_add_internal_call("ZentroTests.AudioNative::IsKeptOnLevelLoad", reinterpret_cast<const void*>(&IsKeptOnLevelLoad));
}
ZENTRO_MANAGED_TEST_SETUP(SetUpAudio);
}
