// Native side of the script filter tests: an audio manager on the kit's null output in slot 3,
// and a test-only internal call that plays a constant through a game object's audio source and
// mixes it on a thread of its own, as an output device would.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "support/ManagedTests.h"

namespace
{
AudioManager* gManager = nullptr;
AudioClip* gClip = nullptr;

// A mono 32-bit float WAV of frames samples of value.
std::vector<uint8_t> ConstantWav(float value, uint32_t frames)
{
    std::vector<uint8_t> bytes(44 + frames * 4);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    std::memcpy(&bytes[0], "RIFF", 4);
    put32(4, static_cast<uint32_t>(bytes.size() - 8));
    std::memcpy(&bytes[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 3); // IEEE float
    put16(22, 1);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 32);
    std::memcpy(&bytes[36], "data", 4);
    put32(40, frames * 4);
    for (uint32_t i = 0; i < frames; ++i)
        std::memcpy(&bytes[44 + i * 4], &value, 4);
    return bytes;
}

float RenderPeak(MonoObject* gameObjectWrapper, int32_t frames)
{
    auto* gameObject = static_cast<Zentro::GameObject*>(InstanceIDToObject(InstanceIDOfManagedObject(gameObjectWrapper)));
    if (gameObject == nullptr || gManager == nullptr || frames <= 0)
        return -1.0f;
    if (gClip == nullptr)
    {
        gClip = static_cast<AudioClip*>(Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gClip->SetName("constant");
    }
    // A decoded clip lets its bytes go; one made here, not read from a file, has none to re-read
    // after a kit restart, so they are given again.
    if (gClip->GetSound() == nullptr)
    {
        gClip->SetAudioData(ConstantWav(0.25f, 44100), AudioKit::kSoundTypeWAV, 0, 0, false);
        gClip->OnLoadedOrCreated(kLoadedFromFile);
    }
    auto* source = static_cast<AudioSource*>(gameObject->FindComponentOfClass(AudioSource::kClassID));
    if (source == nullptr)
    {
        source = static_cast<AudioSource*>(Object::Produce(AudioSource::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        source->Reset();
        source->SetPlayOnAwake(false);
        source->SetLoop(true);
        source->SetAudioClip(gClip);
        gameObject->AddComponentInternal(source);
    }
    source->Play(0);
    gManager->Update();
    std::vector<float> mix(static_cast<size_t>(frames) * 2);
    std::thread mixer([&] { gManager->GetFMODSystem()->mixNullOutput(static_cast<uint32_t>(frames), mix.data()); });
    mixer.join();
    float peak = 0.0f;
    for (size_t i = 0; i < mix.size(); i += 2)
        peak = std::max(peak, std::fabs(mix[i]));
    return peak;
}

// The speaker mode changes and the manager applies it: the kit closes and starts again.
void RestartKit()
{
    if (gManager == nullptr)
        return;
    gManager->SetDefaultSpeakerMode(gManager->GetDefaultSpeakerMode() == 2 ? 1 : 2);
    gManager->OnLoadedOrCreated(0);
}

// The audio manager's update on this (the main) thread, as the player loop's audio step runs it.
void UpdateAudio()
{
    if (gManager != nullptr)
        gManager->Update();
}

// "playing" or "stopped", and the number of one-shot records, of the game object's source.
MonoString* SourceState(MonoObject* gameObjectWrapper)
{
    auto* gameObject = static_cast<Zentro::GameObject*>(InstanceIDToObject(InstanceIDOfManagedObject(gameObjectWrapper)));
    auto* source = gameObject != nullptr
                       ? static_cast<AudioSource*>(gameObject->FindComponentOfClass(AudioSource::kClassID))
                       : nullptr;
    if (source == nullptr)
        return mono_string_new(mono_domain_get(), "no source");
    const std::string state = std::string(source->IsPlaying() ? "playing" : "stopped") + ", " +
                              std::to_string(source->GetOneShots().size()) + " one-shots";
    return mono_string_new(mono_domain_get(), state.c_str());
}

void SetUpAudio()
{
    AudioManager::SetRequestedOutput(AudioKit::kOutputNoSound);
    gManager = static_cast<AudioManager*>(Object::Produce(AudioManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gManager->SetDSPBufferSize(1024);
    SetManagerSlot(kAudioManagerSlot, gManager);
    gManager->OnLoadedOrCreated(kLoadedFromFile);
    InstallAudioScriptFilters();
    mono_add_internal_call("ZentroTests.AudioNative::RenderPeak", reinterpret_cast<const void*>(&RenderPeak));
    mono_add_internal_call("ZentroTests.AudioNative::RestartKit", reinterpret_cast<const void*>(&RestartKit));
    mono_add_internal_call("ZentroTests.AudioNative::UpdateAudio", reinterpret_cast<const void*>(&UpdateAudio));
    mono_add_internal_call("ZentroTests.AudioNative::SourceState", reinterpret_cast<const void*>(&SourceState));
}
ZENTRO_MANAGED_TEST_SETUP(SetUpAudio);
}
