#pragma once
// The project-wide audio manager (slot 3): owns the audio kit's system, applies the project's audio
// settings, wraps the two kit calls through which clips get sounds and channels, keeps the lists
// of active, paused and scheduled sources and of enabled listeners, and drives them once per frame
// and once per fixed step. Main thread only; the kit mixes on its own thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/IntrusiveList.h"

class AudioListener;
class AudioSource;
namespace Zentro
{
class GameObject;
}

// Whether an audio component measures its velocity per fixed step or per frame.
enum VelocityUpdateMode : int32_t
{
    kVelocityUpdateModeUndetermined = 0,
    kVelocityUpdateModeFixed = 1,
    kVelocityUpdateModeDynamic = 2,
};

// The sizes the script float buffers are made with when the kit starts: the reader's capacity and
// the filter's (DSP buffer length × the larger channel count). The managed arrays themselves are
// the script host's; this record only carries what they are sized by.
struct ScriptSampleBufferSizes
{
    uint32_t readerCapacity = 0;
    uint32_t filterCapacity = 0;
};

class AudioManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioManager;

    AudioManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    // The kit output the next start asks for: kOutputNoSound (headless, tests) or kOutputSDL, and
    // its sample rate (0 keeps the kit's 44100 Hz). Set by the player from its --audio option
    // before the managers load.
    static void SetRequestedOutput(int32_t output, int32_t sampleRate = 0);
    static int32_t GetRequestedOutput();

    bool InitFMOD();
    bool InitOutput();
    void CloseFMOD();
    void RestartFMOD();

    void Update();
    // The manager's own step, without the time argument of the base class's hook (which stays visible).
    using GlobalGameManager::FixedUpdate;
    void FixedUpdate();
    void ProcessScheduledSources();
    void SetPause(bool pause);
    // Set between SetPause(true) and SetPause(false): sounds started meanwhile (scripts start them in
    // OnApplicationPause) wait, paused, for the resume.
    bool IsPaused() const { return m_Paused; }
    // A source whose main channel is paused, put where the resume plays it again.
    void HoldUntilResume(AudioSource& source);
    // What a script on the mixer thread (a filter's OnAudioFilterRead) asks of a source or an
    // object: the manager's lists, the one-shot records, the sources' settings and the objects
    // belong to the main thread, so the next Update there does it, in the order asked. A stop has
    // already silenced the source's channels.
    struct MixerThreadRequest
    {
        enum Kind : uint8_t
        {
            kStop,
            kPlay,
            kPlayOneShot,
            kDestroy,
            kPause,
            kSetVolume,
            kSetPitch,
            kSetLoop,
            kSetClip,
        };
        Kind kind = kStop;
        int32_t target = 0;       // the source, or the object to destroy
        int32_t clip = 0;         // a one-shot's clip, or the clip set
        float value = 0.0f;       // a setting's (a loop's: 0 or 1)
        float volumeScale = 1.0f; // a one-shot's
        uint64_t delay = 0;       // a play's, in output samples
        bool skipChecks = false;  // a destruction's
    };
    void QueueFromMixerThread(const MixerThreadRequest& request);

    void AddAudioListener(AudioListener& listener);
    void RemoveAudioListener(AudioListener& listener);
    AudioListener* GetFirstListener() const;
    void AddAudioSource(AudioSource& source);
    void ScheduleSource(AudioSource& source, uint64_t delay);
    void RemoveAudioSource(AudioSource& source);

    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                               const Vector3f& forward);
    static VelocityUpdateMode GetVelocityUpdateMode(Zentro::GameObject* gameObject);
    // Whether a listener's or source's velocity is updated in the given pass (per frame: dynamic,
    // per fixed step: fixed); its mode is worked out on the first pass that asks.
    static bool UpdatesVelocityIn(VelocityUpdateMode pass, VelocityUpdateMode& mode, Zentro::GameObject* gameObject);

    AudioKit::Sound* CreateSoundWithExinfo(const char* nameOrData, AudioKit::CreateSoundExInfo exinfo, uint32_t mode,
                                           bool useHardware);
    AudioKit::Channel* PlaySound(AudioKit::Sound* sound, bool paused);
    static AudioKit::Result OnDeviceListChanged(AudioKit::System* system, int32_t type, void* data1, void* data2);

    AudioKit::System* GetFMODSystem() const { return m_FMODSystem; }
    AudioKit::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    // Read by the roll-off callback on the mixing thread, without a lock.
    float GetRolloffScale() const { return m_RolloffScale; }
    // Takes effect in the kit at the next OnLoadedOrCreated, as a loaded setting does.
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    const std::string& GetLastError() const { return m_LastErrorString; }
    int32_t GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    // Null while the kit is closed.
    const ScriptSampleBufferSizes* GetScriptBufferSizes() const { return m_ScriptBuffer; }

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    int32_t GetDefaultSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetDefaultSpeakerMode(int32_t mode) { m_DefaultSpeakerMode = mode; }
    int32_t GetDSPBufferSize() const { return m_DSPBufferSize; }
    void SetDSPBufferSize(int32_t size) { m_DSPBufferSize = size; }

    static void RegisterClassInfo();

protected:
    ~AudioManager() override;

private:
    // Does what QueueFromMixerThread was asked, on the main thread.
    void RunMixerThreadRequests();
    // Stores the kit's text for a failed result and reports the step's message with it.
    bool Check(AudioKit::Result result, const char* message, bool warning = false);

    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_SpeedOfSound = 347.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_DSPBufferSize = 0;

    float m_AppliedVolume = 1.0f;
    bool m_Paused = false;
    // Asked for by QueueFromMixerThread; under the kit's lock.
    std::vector<MixerThreadRequest> m_MixerThreadRequests;
    IntrusiveList m_Sources;
    IntrusiveList m_PausedSources;
    IntrusiveList m_Listeners;
    IntrusiveList m_ScheduledSources;
    AudioKit::System* m_FMODSystem = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    AudioKit::ChannelGroup* m_ChannelGroup_Secondary = nullptr;
    int32_t m_ActiveSpeakerMode = 2;
    int32_t m_DriverSpeakerMode = 2;
    std::string m_LastErrorString;
    ScriptSampleBufferSizes* m_ScriptBuffer = nullptr;
};

// The manager in slot 3; null when none is loaded.
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();
// The player loop's audio steps and its pause, installed as player hooks.
void AudioManagerFixedUpdate();
void AudioManagerUpdate();
void AudioManagerSetPause(bool pause);
