#pragma once
// The component that makes a game object sound: its clip on one main channel of the audio kit,
// further clips once each on one-shot channels, all placed in 3-D at the game object's transform.
// The source owns a dry and a wet channel group under the kit's master group; the filters of its
// game object hang in the wet group. Once per frame (or per fixed step under a Rigidbody) it feeds
// the kit its position and velocity and derives pan level, spread and a low-pass cutoff from its
// distance to the listener. The kit's roll-off callback reads the distance settings from the
// mixing thread. Main thread only otherwise.

#include <cstdint>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class AudioClip;
class AudioSource;

// One clip played once beside the main channel.
struct OneShot
{
    AudioKit::Channel* channel = nullptr;
    // Resolved at each use: scripts may destroy the clip while the one-shot is listed.
    PPtr<AudioClip> clip;
    float volumeScale = 1.0f;
    AudioSource* source = nullptr;
};

// The source a channel belongs to, by its user data: the source itself, or, with bit 0 set, the
// address of one of its OneShot records. Null for a channel no source started.
AudioSource* GetAudioSourceFromChannel(AudioKit::Channel* channel);

class AudioSource : public AudioBehaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioSource;

    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    AudioSource(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Starts the clip (or a script filter) delay output samples after the manager's next update.
    // Called on the mixer thread (a script filter's OnAudioFilterRead), Play, PlayOneShot, Pause
    // and the setters of the volume, the pitch, the loop and the clip are done by the manager's
    // next update on the main thread (the getters answer the settings made so far); Stop silences
    // the channels at once and leaves the rest to that update. The main thread writes the settings
    // under the kit's lock, which the mixer holds.
    void Play(uint64_t delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop();
    void Pause();
    bool IsPlaying() const;
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;

    void PauseOneShots();
    void ResumeOneShots();
    void Cleanup();
    void ApplySettings();

    // The script's delay (samples at 44100 Hz) in output samples: trunc(delay × rate ÷ 44100),
    // saturating at the largest count. 0 stays 0 without asking the kit.
    static uint64_t ConvertScriptDelay(uint64_t delay);

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetMute() const { return m_Mute; }
    void SetMute(bool mute);
    int32_t GetPriority() const { return m_Priority; }
    void SetPriority(int32_t priority);
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    float GetPan2D() const { return m_Pan2D; }
    void SetPan2D(float pan);
    void SetConeInsideAngle(float angle);
    void SetConeOutsideAngle(float angle);
    void SetConeOutsideVolume(float volume);
    bool GetBypassEffects() const { return m_BypassEffects; }
    void SetBypassEffects(bool bypass);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    int32_t GetRolloffMode() const { return m_RolloffMode; }
    void SetRolloffMode(int32_t mode) { m_RolloffMode = mode; }
    AnimationCurve& GetRolloffCustomCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCustomCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCustomCurve() { return m_SpreadCustomCurve; }

    // The kit's roll-off callback and the gain it answers (both read only distance settings).
    static float RolloffCallback(AudioKit::Channel* channel, float distance);
    float GetRolloffGain(float distance);

    // For the manager's lists and scheduled starts.
    AudioKit::Channel* GetMainChannel() const { return m_Channel; }
    const std::vector<OneShot*>& GetOneShots() const { return m_OneShots; }
    bool GetPausedFlag() const { return m_Paused; }
    uint64_t GetScheduledDelay() const { return m_ScheduledDelay; }
    void SetScheduledDelay(uint64_t delay) { m_ScheduledDelay = delay; }
    ListNode<AudioSource>& GetListNode() { return m_Node; }
    ListNode<AudioSource>& GetScheduledNode() { return m_ScheduledNode; }
    AudioKit::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    AudioKit::ChannelGroup* GetWetGroup() const { return m_WetGroup; }

    void ConnectFilters();

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~AudioSource() override;

private:
    void QueueFromMixerThread(AudioManager& manager, int32_t kind, int32_t clip, float volumeScale, uint64_t delay);
    bool QueuedFromMixerThread(int32_t kind, float value, int32_t clip);
    void SetupChannelGroups();
    void ReleaseChannelGroups();
    void AssignChannelGroup(AudioKit::Channel* channel);
    bool CollectFilterDSPs(bool create, std::vector<AudioKit::DSP*>& dsps);
    void UpdateChannels();
    bool Update3D(AudioKit::Channel* channel, const Vector3f& position, const Vector3f& velocity);
    Vector3f GetWorldPosition();
    Vector3f ComputeVelocity(const Vector3f& position);
    void ApplyMinMaxDistance();
    void ApplyCone();
    // Ends every channel that names this source in its user data, under the kit's DSP lock, so the
    // mixing thread's roll-off callback never reads a dead source.
    void StopChannelsLocked();
    void ReportKitError(AudioKit::Result result, int32_t line) const;

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;

    float m_ConeInsideAngle = 360.0f;
    float m_ConeOutsideAngle = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    AudioKit::Channel* m_Channel = nullptr;
    std::vector<OneShot*> m_OneShots;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    AudioKit::DSP* m_PlayedDSP = nullptr;
    bool m_Paused = true;
    uint64_t m_ScheduledDelay = 0;
    VelocityUpdateMode m_VelocityUpdateMode = kVelocityUpdateModeUndetermined;
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    ListNode<AudioSource> m_Node;
    ListNode<AudioSource> m_ScheduledNode;
};
