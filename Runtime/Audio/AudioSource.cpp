/*
 * Plays sounds for a game object through the audio kit: one main channel for the assigned clip or
 * a script filter, plus a list of heap-allocated one-shot records that each own a channel. Play
 * and PlayOneShot set up the dry and wet groups, create a channel, tie it to the source through
 * its user data, wire the filters into the wet group and push the settings through ApplySettings.
 * Update or FixedUpdate then moves the channels, derives velocity from m_LastPosition and frees
 * finished one-shots, until Stop tears everything down. Calls from the mixer thread to play, stop,
 * pause or change certain settings become requests that the main thread carries out later.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationCurveTransfer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kPlayOnAwakeFieldFlag = 2048;
constexpr const char* kSourceFile = "Runtime/Audio/AudioSource";
constexpr uint32_t kChannelLoopOff = 1;
constexpr uint32_t kChannelLoopNormal = 2;

// Runs when a component joins the game object, so that a filter added during playback enters the
// wet group without waiting for the next Play.
void OnDidAddComponent(Object* receiver, int32_t, MessageData*) { static_cast<AudioSource*>(receiver)->ConnectFilters(); }

// Gives a manager only when its kit system exists too, so callers can use GetFMODSystem() on the
// result without a second test.
AudioManager* RunningManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetFMODSystem() != nullptr ? manager : nullptr;
}

// The kit's lock, held where the main thread changes the one-shot records (and by the setters that
// walk them): a script filter's OnAudioFilterRead runs on the mixer thread under that lock and may
// stop the source, walking the records. Nothing under it resolves an object: the object registry's
// lock comes first (objects are deleted under it, and a clip's or a source's destructor takes the
// kit's lock), so clips are resolved before it is taken.
class OneShotListLock
{
public:
    // Without a running manager there is nothing to lock and the object does nothing. The system
    // is remembered so that the destructor unlocks the same one it locked, even if the manager has
    // changed in between.
    OneShotListLock()
    {
        if (AudioManager* manager = RunningManager())
            m_System = manager->GetFMODSystem();
        if (m_System != nullptr)
            m_System->lockDSP();
    }
    ~OneShotListLock()
    {
        if (m_System != nullptr)
            m_System->unlockDSP();
    }
    // A copy would unlock a second time for a single lock.
    OneShotListLock(const OneShotListLock&) = delete;
    OneShotListLock& operator=(const OneShotListLock&) = delete;

private:
    AudioKit::System* m_System = nullptr;
};

// The curve's value at t clamped to its key range; the only key's value for a one-key curve.
float EvaluateClampedToRange(const AnimationCurve& curve, float t)
{
    // An empty curve has no range to clamp to, so it counts as 0. A single key is read directly,
    // which makes the curve a constant at every t.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    const std::pair<float, float> range = curve.GetRange();
    // A NaN distance (max distance 0 and the listener on the source) counts as the range's start.
    t = t >= range.first ? std::min(t, range.second) : range.first;
    return curve.Evaluate(t);
}

// A curve value as a fraction for the kit: a damaged curve's NaN or infinity never reaches the
// mixer, where it would spoil every sample of the group.
float Fraction(float value) { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }

// Replaces all keys with one, which EvaluateClampedToRange reads as a constant. The time therefore
// has no effect on the result.
void SetSingleKey(AnimationCurve& curve, float time, float value)
{
    Keyframe key(time, value);
    key.inSlope = key.outSlope = 0.0f;
    curve.SetKeys(&key, 1);
}

AudioKit::Vector KitVector(const Vector3f& v) { return AudioKit::Vector{v.x, v.y, v.z}; }
}

// Finds the owner of a channel from its user data, which holds one of two pointers. A clear lowest
// bit means the source itself (set in Play), a set bit means a OneShot record (set in
// PlayOneShot), so 0x1001 stands for the record at 0x1000. This relies on both types being aligned
// to at least two bytes. Null user data, as StopChannelsLocked leaves it, yields no source.
AudioSource* GetAudioSourceFromChannel(AudioKit::Channel* channel)
{
    if (channel == nullptr)
        return nullptr;
    void* userdata = nullptr;
    if (channel->getUserData(&userdata) != AudioKit::kOK || userdata == nullptr)
        return nullptr;
    const uintptr_t word = reinterpret_cast<uintptr_t>(userdata);
    if ((word & 1u) != 0)
        return reinterpret_cast<OneShot*>(word & ~uintptr_t(1))->source;
    return static_cast<AudioSource*>(userdata);
}

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_Node(this), m_ScheduledNode(this)
{
    // Starts with full 3D panning and no spread at any distance, the same defaults
    // CheckConsistency restores for empty curves.
    SetSingleKey(m_PanLevelCustomCurve, 0.0f, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f, 0.0f);
    ApplySettings();
}

AudioSource::~AudioSource()
{
    // The channels go first: their user data points at this object or its records, and they play
    // inside the groups released next. Unlinking the nodes takes the source out of any list that
    // still holds it.
    StopChannelsLocked();
    ReleaseChannelGroups();
    m_Node.Unlink();
    m_ScheduledNode.Unlink();
}

// The order, the names and the Align calls define the stored layout, so changing any of them
// changes which saved data can be read. The bools are followed by an Align before wider values.
// The cone settings and the velocity update mode are not stored here.
template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(AudioBehaviour, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kPlayOnAwakeFieldFlag);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
}
ZENTRO_IMPLEMENT_TRANSFER(AudioSource)

void AudioSource::RegisterClassInfo()
{
    // The base class is registered first because the entry added below refers to it by ID.
    if (Object::FindClassInfo(AudioBehaviour::kClassID) == nullptr)
        AudioBehaviour::RegisterClassInfo();
    Object::AddClassInfo(kClassID, AudioBehaviour::kClassID, "AudioSource", static_cast<int32_t>(sizeof(AudioSource)),
                         &Object::ProduceInstance<AudioSource>, false);
}

// Routes the component-added message for this class to OnDidAddComponent, which rewires the
// filters.
void AudioSource::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(kClassID, kOnDidAddComponent, &OnDidAddComponent, 2);
}

// Logs the kit's text for the result against this source's instance ID and returns; the callers
// decide whether to carry on.
void AudioSource::ReportKitError(AudioKit::Result result, int32_t line) const
{
    ReportLogMessageString(AudioKit::ErrorText(result), 0, kSourceFile, line, kLogModeError, GetInstanceID(), 0);
}

AudioClip* AudioSource::GetAudioClip() const { return m_AudioClip.Resolve(); }

// --- roll-off ------------------------------------------------------------------------------

float AudioSource::RolloffCallback(AudioKit::Channel* channel, float distance)
{
    // One callback serves main channels and one-shots alike, since both lead back to a source
    // through the user data. A channel with no source gets gain 0 and is silent.
    AudioSource* source = GetAudioSourceFromChannel(channel);
    return source != nullptr ? source->GetRolloffGain(distance) : 0.0f;
}

// Turns a distance into a gain from 0 to 1 according to the roll-off mode. The cases may compute
// values outside that range, and the last line bounds them, so a listener inside the minimum
// distance hears full volume.
float AudioSource::GetRolloffGain(float distance)
{
    const float minDistance = m_MinDistance;
    const float maxDistance = m_MaxDistance;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        const AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
        float d = distance;
        // The global scale stretches just the part beyond the minimum distance, so the full-volume
        // zone keeps its size. With minimum 1, distance 4 and scale 2, d becomes 1 + 3 * 2 = 7 and
        // the gain 1/7; with scale 1 it would be 1/4.
        if (d > minDistance && scale != 1.0f)
            d = minDistance + (d - minDistance) * scale;
        // Keeps the division below defined when the listener sits on the source.
        if (d < 0.000001f)
            d = 0.000001f;
        gain = minDistance / d;
        break;
    }
    case kRolloffLinear:
        // With no span between the two distances there is nothing to fade over, and the division
        // below would be by zero.
        if (maxDistance - minDistance <= 0.0f)
            return 1.0f;
        // Falls in a straight line from 1 at the minimum to 0 at the maximum. With 1 and 500, a
        // distance of 250.5 gives 249.5 / 499 = 0.5. Beyond the maximum the value is negative and
        // ends up as 0.
        gain = (maxDistance - distance) / (maxDistance - minDistance);
        break;
    case kRolloffCustom:
    {
        // Written as a negation so that a NaN maximum takes this exit as well as zero or a
        // negative one.
        if (!(maxDistance > 0.0f))
            return 1.0f;
        if (m_RolloffCustomCurve.GetKeyCount() == 0)
            return 0.0f;
        const std::pair<float, float> range = m_RolloffCustomCurve.GetRange();
        // The curve's time axis is the distance as a fraction of the maximum distance, so 1 means
        // the maximum. Outside its keys the curve holds its first or last value.
        float t = distance / maxDistance;
        t = t >= range.first ? std::min(t, range.second) : range.first;
        gain = m_RolloffCustomCurve.Evaluate(t);
        break;
    }
    default:
        return 1.0f;
    }
    // NaN (a damaged setting) is silent rather than passed to the mixer.
    return gain > 0.0f ? std::min(gain, 1.0f) : 0.0f;
}

// --- channel groups and filters ------------------------------------------------------------------

void AudioSource::SetupChannelGroups()
{
    // Can be called before every play: it creates just the groups that are absent and attaches
    // them to the master group when the dry group is not there yet. Without a running kit the
    // groups stay null and channels remain in the group they were created in.
    AudioManager* manager = RunningManager();
    if (manager == nullptr)
        return;
    AudioKit::System* system = manager->GetFMODSystem();
    AudioKit::Result result;
    // The null test comes first, so an existing group is neither created again nor overwritten.
    // After a failure the pointer is set back to null, which lets a later call try again.
    if (m_DryGroup == nullptr && (result = system->createChannelGroup("Dry Group", &m_DryGroup)) != AudioKit::kOK)
    {
        m_DryGroup = nullptr;
        ReportKitError(result, 232);
    }
    if (m_WetGroup == nullptr && (result = system->createChannelGroup("Wet Group", &m_WetGroup)) != AudioKit::kOK)
    {
        m_WetGroup = nullptr;
        ReportKitError(result, 238);
    }
    AudioKit::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
    // Stays null when there is no dry group, so the test below then goes on to attach whatever
    // group exists.
    AudioKit::ChannelGroup* parent = nullptr;
    if (m_DryGroup != nullptr)
        m_DryGroup->getParentGroup(&parent);
    if (parent == master || master == nullptr)
        return;
    if (m_DryGroup != nullptr && (result = master->addGroup(m_DryGroup)) != AudioKit::kOK)
        ReportKitError(result, 262);
    if (m_WetGroup != nullptr && (result = master->addGroup(m_WetGroup)) != AudioKit::kOK)
        ReportKitError(result, 264);
}

// The pointers are cleared even when the release fails, so a later SetupChannelGroups creates new
// groups instead of using old handles.
void AudioSource::ReleaseChannelGroups()
{
    AudioKit::Result result;
    if (m_DryGroup != nullptr && (result = m_DryGroup->release()) != AudioKit::kOK)
        ReportKitError(result, 281);
    m_DryGroup = nullptr;
    if (m_WetGroup != nullptr && (result = m_WetGroup->release()) != AudioKit::kOK)
        ReportKitError(result, 287);
    m_WetGroup = nullptr;
}

// Picks the dry group when effects are bypassed and the wet group, which carries the filters,
// otherwise. A channel already in the right group is left alone, which makes the repeated calls
// from ApplySettings cheap.
void AudioSource::AssignChannelGroup(AudioKit::Channel* channel)
{
    AudioKit::ChannelGroup* target = m_BypassEffects ? m_DryGroup : m_WetGroup;
    AudioKit::ChannelGroup* current = nullptr;
    if (channel == nullptr || target == nullptr || channel->getChannelGroup(&current) != AudioKit::kOK || current == target)
        return;
    if (const AudioKit::Result result = channel->setChannelGroup(target); result != AudioKit::kOK)
        ReportKitError(result, 309);
}

// Gathers the DSPs of the game object's filters in component order, both built-in filters and
// scripts that provide one through the hooks. With create set, a filter may make its DSP on
// request; without it just existing ones are returned, so Stop does not build DSPs merely to
// remove them.
bool AudioSource::CollectFilterDSPs(bool create, std::vector<AudioKit::DSP*>& dsps)
{
    Zentro::GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return false;
    const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks();
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zentro::Component* component = gameObject->GetComponentAt(i);
        if (component == nullptr)
            continue;
        AudioKit::DSP* dsp = nullptr;
        if (Object::InheritsFromClass(component, AudioFilter::kClassID))
            dsp = create ? static_cast<AudioFilter*>(component)->GetDSP() : static_cast<AudioFilter*>(component)->GetExistingDSP();
        else if (Object::InheritsFromClass(component, ClassID::kMonoBehaviour) && hooks != nullptr && hooks->getDSP != nullptr)
            dsp = hooks->getDSP(*component, create);
        if (dsp != nullptr)
            dsps.push_back(dsp);
    }
    // Tells whether the list holds anything, which Play uses to decide if a source without a clip
    // has something to play.
    return !dsps.empty();
}

void AudioSource::ConnectFilters()
{
    // Filters act on the wet group, so without it there is nothing to connect them to.
    if (m_WetGroup == nullptr)
        return;
    std::vector<AudioKit::DSP*> dsps;
    CollectFilterDSPs(true, dsps);
    for (AudioKit::DSP* dsp : dsps)
    {
        // The DSP that Play runs as the sound itself feeds the channel, so it must not also be
        // inserted as an effect on that channel's group.
        if (dsp == m_PlayedDSP)
            continue;
        // Each DSP is taken out of its present place before it is added, so repeated calls do not
        // insert it twice and the chain follows the current component order.
        AudioKit::Result result = dsp->remove();
        if (result != AudioKit::kOK)
            ReportKitError(result, 1212);
        if ((result = m_WetGroup->addDSP(dsp, nullptr)) != AudioKit::kOK)
            ReportKitError(result, 1214);
    }
}

// --- settings ------------------------------------------------------------------------------

// A setting or a pause asked by a script filter's OnAudioFilterRead on the mixer thread: the main
// thread's next audio update makes it (the settings belong to that thread, which reads them
// without a lock). True when the caller is not the main thread, queued or not.
bool AudioSource::QueuedFromMixerThread(int32_t kind, float value, int32_t clip)
{
    if (Thread::CurrentThreadIsMainThread())
        return false;
    // Without a running manager the request is dropped. The result is still true, so the setter
    // leaves without touching members that belong to the main thread.
    if (AudioManager* manager = RunningManager())
    {
        AudioManager::MixerThreadRequest request;
        request.kind = static_cast<AudioManager::MixerThreadRequest::Kind>(kind);
        // The source is named by instance ID rather than by pointer, because the request is
        // handled later, when the object may be gone.
        request.target = GetInstanceID();
        request.clip = clip;
        request.value = value;
        manager->QueueFromMixerThread(request);
    }
    return true;
}

// Limits the volume to 0 to 1, with NaN becoming 0. One-shots get the product with their own
// scale, so volume 0.5 and scale 0.8 play at 0.4.
void AudioSource::SetVolume(float volume)
{
    if (QueuedFromMixerThread(AudioManager::MixerThreadRequest::kSetVolume, volume, 0))
        return;
    const OneShotListLock oneShots;
    m_Volume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
    if (m_Channel != nullptr)
        m_Channel->setVolume(m_Volume);
    for (OneShot* shot : m_OneShots)
        shot->channel->setVolume(m_Volume * shot->volumeScale);
}

void AudioSource::SetPitch(float pitch)
{
    if (QueuedFromMixerThread(AudioManager::MixerThreadRequest::kSetPitch, pitch, 0))
        return;
    // The clips are resolved before the one-shot lock is taken (see OneShotListLock); only this
    // thread changes the records. Each one-shot's clip by its ID: one destroyed since (its voices
    // ended with it) is skipped.
    const AudioClip* mainClip = m_Channel != nullptr ? GetAudioClip() : nullptr;
    std::vector<std::pair<AudioKit::Channel*, float>> shots;
    for (OneShot* shot : m_OneShots)
        if (AudioClip* clip = shot->clip.Resolve())
            shots.emplace_back(shot->channel, static_cast<float>(clip->GetFrequency()));
    const OneShotListLock oneShots;
    // Stored as given; CheckConsistency is where the range of -3 to 3 is applied. The pitch works
    // as a factor on the clip's sample rate, so 0.5 on a 44100 Hz clip sets 22050 Hz.
    m_Pitch = pitch;
    if (mainClip != nullptr)
        m_Channel->setFrequency(m_Pitch * static_cast<float>(mainClip->GetFrequency()));
    for (const auto& [channel, frequency] : shots)
        channel->setFrequency(m_Pitch * frequency);
}

void AudioSource::SetLoop(bool loop)
{
    if (QueuedFromMixerThread(AudioManager::MixerThreadRequest::kSetLoop, loop ? 1.0f : 0.0f, 0))
        return;
    const OneShotListLock oneShots;
    m_Loop = loop;
    if (m_Channel != nullptr)
        m_Channel->setMode(loop ? kChannelLoopNormal : kChannelLoopOff);
    // One-shots stay unlooped whatever the source's setting. A looping one would not finish, and
    // UpdateChannels would not free its record.
    for (OneShot* shot : m_OneShots)
        shot->channel->setMode(kChannelLoopOff);
}

void AudioSource::SetMute(bool mute)
{
    const OneShotListLock oneShots;
    m_Mute = mute;
    if (m_Channel != nullptr)
        m_Channel->setMute(mute);
    for (OneShot* shot : m_OneShots)
        shot->channel->setMute(mute);
}

// Keeps the priority within 0 to 255, the same bounds CheckConsistency uses.
void AudioSource::SetPriority(int32_t priority)
{
    const OneShotListLock oneShots;
    m_Priority = std::clamp(priority, 0, 255);
    if (m_Channel != nullptr)
        m_Channel->setPriority(m_Priority);
    for (OneShot* shot : m_OneShots)
        shot->channel->setPriority(m_Priority);
}

// Limits the level to 0 to 5, with NaN becoming 0.
void AudioSource::SetDopplerLevel(float level)
{
    const OneShotListLock oneShots;
    m_DopplerLevel = level >= 0.0f ? std::min(level, 5.0f) : 0.0f;
    if (m_Channel != nullptr)
        m_Channel->set3DDopplerLevel(m_DopplerLevel);
    for (OneShot* shot : m_OneShots)
        shot->channel->set3DDopplerLevel(m_DopplerLevel);
}

// Sends both distances at once because the kit takes them as a pair; each of the two setters ends
// here.
void AudioSource::ApplyMinMaxDistance()
{
    const OneShotListLock oneShots;
    if (m_Channel != nullptr)
        m_Channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    for (OneShot* shot : m_OneShots)
        shot->channel->set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance >= 0.0f ? distance : 0.0f;
    ApplyMinMaxDistance();
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum may not fall below the minimum, so 5 with a minimum of 10 is stored as 10. NaN
    // also becomes the minimum.
    m_MaxDistance = distance >= m_MinDistance ? distance : m_MinDistance;
    ApplyMinMaxDistance();
}

void AudioSource::SetPan2D(float pan)
{
    const OneShotListLock oneShots;
    // Runs from -1 to 1, and NaN lands on -1.
    m_Pan2D = pan >= -1.0f ? std::min(pan, 1.0f) : -1.0f;
    if (m_Channel != nullptr)
        m_Channel->setPan(m_Pan2D);
    for (OneShot* shot : m_OneShots)
        shot->channel->setPan(m_Pan2D);
}

// The kit takes the three cone values in one call, so changing one of them sends the other two
// again.
void AudioSource::ApplyCone()
{
    const OneShotListLock oneShots;
    if (m_Channel != nullptr)
        m_Channel->set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
    for (OneShot* shot : m_OneShots)
        shot->channel->set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
}

void AudioSource::SetConeInsideAngle(float angle)
{
    m_ConeInsideAngle = angle;
    ApplyCone();
}

void AudioSource::SetConeOutsideAngle(float angle)
{
    m_ConeOutsideAngle = angle;
    ApplyCone();
}

void AudioSource::SetConeOutsideVolume(float volume)
{
    m_ConeOutsideVolume = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
    ApplyCone();
}

// Takes effect on sounds that are already playing, by moving their channels between the wet and
// dry groups.
void AudioSource::SetBypassEffects(bool bypass)
{
    const OneShotListLock oneShots;
    m_BypassEffects = bypass;
    AssignChannelGroup(m_Channel);
    for (OneShot* shot : m_OneShots)
        AssignChannelGroup(shot->channel);
}

// Passes each member through its own setter, which limits the value where that setter has bounds
// and sends it to the main channel and all one-shots. A new channel has to be in m_Channel or
// m_OneShots before this call to receive anything.
void AudioSource::ApplySettings()
{
    SetConeOutsideAngle(m_ConeOutsideAngle);
    SetConeInsideAngle(m_ConeInsideAngle);
    SetConeOutsideVolume(m_ConeOutsideVolume);
    SetBypassEffects(m_BypassEffects);
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // The minimum goes before the maximum, because SetMaxDistance compares against the minimum
    // just stored.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan2D(m_Pan2D);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    // Panning in 2D or 3D depends on the clip, not on a setting of the source. A channel that
    // plays a filter has no clip and keeps the 3D mode Play gave it.
    if (m_Channel != nullptr)
        if (AudioClip* clip = GetAudioClip())
            m_Channel->setMode(clip->Is3D() ? AudioKit::kMode3D : AudioKit::kMode2D);
}

// --- playing ------------------------------------------------------------------------------

uint64_t AudioSource::ConvertScriptDelay(uint64_t delay)
{
    // Script delays count samples at 44100 Hz, while the result counts samples at the mixer's
    // output rate. At 48000 Hz, a delay of 22050 becomes 24000. Without a running kit the rate
    // stays 0 and so does the result.
    if (delay == 0)
        return 0;
    int32_t rate = 0;
    if (AudioManager* manager = RunningManager())
        manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr);
    const double samples = static_cast<double>(delay) * (static_cast<double>(rate) / 44100.0);
    // 2^64 is the first double past the unsigned range.
    if (!(samples < 18446744073709551616.0))
        return samples > 0.0 ? std::numeric_limits<uint64_t>::max() : 0;
    return samples > 0.0 ? static_cast<uint64_t>(samples) : 0;
}

// The origin is returned when there is no game object or transform, so callers need no test of
// their own.
Vector3f AudioSource::GetWorldPosition()
{
    Zentro::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector3f AudioSource::ComputeVelocity(const Vector3f& position)
{
    // A body on the source's own game object moves it: its velocity is the physics kit's. Sources
    // on a body's children measure their position change per fixed step.
    Zentro::GameObject* gameObject = GetGameObject();
    if (Zentro::Component* body = gameObject != nullptr ? gameObject->FindComponentOfClass(Rigidbody::kClassID) : nullptr)
        return static_cast<Rigidbody*>(body)->GetVelocity();
    // Position change since the last update times the inverse time step: 0.2 units at 50 steps per
    // second gives 10 units per second. The callers store m_LastPosition after this call; storing
    // it earlier would make the result zero.
    const TimeManager* time = GetTimeManager();
    return (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
}

// A play or a stop asked for by a script filter's OnAudioFilterRead on the mixer thread, for the
// main thread's next audio update.
void AudioSource::QueueFromMixerThread(AudioManager& manager, int32_t kind, int32_t clip, float volumeScale,
                                       uint64_t delay)
{
    AudioManager::MixerThreadRequest request;
    request.kind = static_cast<AudioManager::MixerThreadRequest::Kind>(kind);
    // Only IDs and plain values go into the request, so it holds no pointer that could go stale
    // before the main thread reads it.
    request.target = GetInstanceID();
    request.clip = clip;
    request.volumeScale = volumeScale;
    request.delay = delay;
    manager.QueueFromMixerThread(request);
}

// Resumes the main channel if it is paused, otherwise stops what is playing and starts from the
// beginning. The sound comes from the clip or, without one, from the first filter DSP on the game
// object. A disabled source or an inactive game object gets a warning and no sound.
void AudioSource::Play(uint64_t delay)
{
    if (!Thread::CurrentThreadIsMainThread())
    {
        if (AudioManager* manager = RunningManager())
            QueueFromMixerThread(*manager, AudioManager::MixerThreadRequest::kPlay, 0, 1.0f, delay);
        return;
    }
    if (!GetEnabled() || !IsGameObjectActive())
    {
        ReportLogMessageString("Can not play a disabled audio source", 0, kSourceFile, 318, kLogModeScriptingWarning,
                               GetInstanceID(), 0);
        return;
    }
    // The groups must exist before the channel does, since AssignChannelGroup and ConnectFilters
    // do nothing without them.
    SetupChannelGroups();
    AudioClip* clip = GetAudioClip();
    AudioManager* manager = GetAudioManagerPtr();
    if (m_Channel != nullptr)
    {
        bool paused = false;
        // A paused channel continues from where it stopped, and the delay is not used. Settings
        // are sent again before the channel is heard.
        if (m_Channel->getPaused(&paused) == AudioKit::kOK && paused)
        {
            ApplySettings();
            // While the player is paused the source resumes with the others.
            if (manager != nullptr && manager->IsPaused())
            {
                manager->HoldUntilResume(*this);
                return;
            }
            m_Channel->setPaused(false);
            if (manager != nullptr)
                manager->AddAudioSource(*this);
            return;
        }
        // This also ends the source's one-shots, not just its main channel.
        Stop();
    }
    if (clip != nullptr)
        m_Channel = clip->CreateChannel();
    else
    {
        // With no clip, the first DSP in component order has to produce the sound. Without any
        // filter there is nothing to play and the call ends silently.
        std::vector<AudioKit::DSP*> dsps;
        if (!CollectFilterDSPs(true, dsps))
            return;
        void* userdata = nullptr;
        dsps.front()->getUserData(&userdata);
        const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks();
        // A DSP without user data is not accepted as a custom filter, so a built-in effect placed
        // first leads to the warning below.
        if (userdata == nullptr || hooks == nullptr || hooks->setPlayingSource == nullptr || manager == nullptr ||
            manager->GetFMODSystem() == nullptr)
        {
            Zentro::GameObject* gameObject = GetGameObject();
            ReportLogMessageString(FormatString("Only custom filters can be played. Please add a custom filter or an "
                                                "audioclip to the audiosource (%s).",
                                                gameObject != nullptr ? gameObject->GetName() : ""),
                                   0, kSourceFile, 371, kLogModeScriptingWarning, GetInstanceID(), 0);
            return;
        }
        // The script side learns which source is playing its DSP before the kit starts it. The DSP
        // is then taken out of any chain it was in, as it is about to feed a channel instead.
        hooks->setPlayingSource(*dsps.front(), this);
        m_PlayedDSP = dsps.front();
        m_PlayedDSP->remove();
        AudioKit::Result result = manager->GetFMODSystem()->playDSP(-1, m_PlayedDSP, true, &m_Channel);
        if (result != AudioKit::kOK)
        {
            // A failed start leaves no channel, so the test below ends the call before anything is
            // set on it.
            m_Channel = nullptr;
            ReportKitError(result, 366);
        }
        else if ((result = m_Channel->setMode(AudioKit::kMode3D)) != AudioKit::kOK)
            ReportKitError(result, 368);
    }
    if (m_Channel == nullptr)
        return;
    // Comes after m_PlayedDSP is set, so that ConnectFilters can leave that DSP out of the wet
    // group.
    ConnectFilters();
    // The plain pointer, with its lowest bit clear, marks this as the main channel for
    // GetAudioSourceFromChannel.
    m_Channel->setUserData(this);
    AssignChannelGroup(m_Channel);
    ApplySettings();
    const Vector3f position = GetWorldPosition();
    // Places the channel before it is heard. The velocity is measured from the previous position,
    // which is why m_LastPosition is replaced afterwards.
    Update3D(m_Channel, position, ComputeVelocity(position));
    m_LastPosition = position;
    m_Channel->setPosition(0, AudioKit::kTimeUnitPCM);
    // The new channel is not unpaused here; its start is handed to the manager together with the
    // delay.
    if (manager != nullptr)
        manager->ScheduleSource(*this, delay);
    m_Paused = false;
}

// Plays a clip on a channel of its own beside the main one, so calls can overlap and the source's
// own clip is untouched. The source owns the new record until Stop, UpdateChannels or the
// destructor deletes it.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (!Thread::CurrentThreadIsMainThread())
    {
        // The clip travels by instance ID and is looked up again on the main thread.
        if (AudioManager* manager = RunningManager())
            QueueFromMixerThread(*manager, AudioManager::MixerThreadRequest::kPlayOneShot, clip.GetInstanceID(),
                                 volumeScale, 0);
        return;
    }
    if (!GetEnabled() || !IsGameObjectActive())
    {
        ReportLogMessageString("Can not play a disabled audio source", 0, kSourceFile, 1248, kLogModeScriptingWarning,
                               GetInstanceID(), 0);
        return;
    }
    SetupChannelGroups();
    auto* shot = new OneShot;
    shot->channel = clip.CreateChannel();
    ConnectFilters();
    // The missing channel is tested before anything is set on it.
    if (shot->channel == nullptr)
    {
        delete shot;
        return;
    }
    // The record is whole before its channel names it (the mixer's roll-off callback reads it).
    shot->clip = PPtr<AudioClip>(&clip);
    shot->volumeScale = volumeScale;
    shot->source = this;
    // The set lowest bit tells GetAudioSourceFromChannel that this is a record and not a source.
    shot->channel->setUserData(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(shot) | 1u));
    const AudioKit::Vector position = KitVector(GetWorldPosition());
    // Gives a position without a velocity; the next UpdateChannels supplies both.
    shot->channel->set3DAttributes(&position, nullptr);
    {
        // The lock covers just the change to the list. It has to be released before ApplySettings,
        // because SetPitch resolves clips.
        const OneShotListLock oneShots;
        m_OneShots.push_back(shot);
    }
    // Follows the insertion, so the loops in the setters reach the new record and apply its volume
    // scale.
    ApplySettings();
    // Started while the player is paused, it waits for the resume (which resumes the one-shots of
    // every active source).
    AudioManager* manager = GetAudioManagerPtr();
    // Comes after all settings, so the sound does not start with the kit's defaults.
    shot->channel->setPaused(manager != nullptr && manager->IsPaused());
    if (manager != nullptr)
        manager->AddAudioSource(*this);
}

// Ends the main channel and all one-shots, takes the filters out of the mixer and removes the
// source from the manager's lists.
void AudioSource::Stop()
{
    // From a script filter's OnAudioFilterRead on the mixer thread: the channels stop at once (the
    // kit's lock is held), and the main thread, which owns the records, the filter chain and the
    // manager's lists, finishes the stop at its next audio update.
    if (!Thread::CurrentThreadIsMainThread())
    {
        if (AudioManager* manager = RunningManager())
        {
            const OneShotListLock oneShots;
            // The pointer and the records are kept here; the queued stop clears and deletes them
            // on the main thread.
            if (m_Channel != nullptr)
                m_Channel->stop();
            for (OneShot* shot : m_OneShots)
                shot->channel->stop();
            QueueFromMixerThread(*manager, AudioManager::MixerThreadRequest::kStop, 0, 1.0f, 0);
        }
        return;
    }
    // Held to the end of the method, so the mixer thread does not see a half-cleared list or a
    // record that is being deleted.
    const OneShotListLock oneShots;
    if (m_Channel != nullptr)
        m_Channel->stop();
    m_Channel = nullptr;
    for (OneShot* shot : m_OneShots)
    {
        shot->channel->stop();
        delete shot;
    }
    m_OneShots.clear();
    // Undoes what Play set up for a source without a clip: the DSP leaves the mixer and the script
    // side forgets this source. Clearing the member lets ConnectFilters treat the DSP as an
    // ordinary effect again.
    if (m_PlayedDSP != nullptr)
    {
        m_PlayedDSP->remove();
        if (const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks(); hooks != nullptr && hooks->setPlayingSource != nullptr)
            hooks->setPlayingSource(*m_PlayedDSP, nullptr);
        m_PlayedDSP = nullptr;
    }
    // Removes the filters from the chain but keeps their DSPs, so the next ConnectFilters can put
    // them back.
    std::vector<AudioKit::DSP*> dsps;
    CollectFilterDSPs(false, dsps);
    for (AudioKit::DSP* dsp : dsps)
        if (const AudioKit::Result result = dsp->remove(); result != AudioKit::kOK)
            ReportKitError(result, 505);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(*this);
    else
    {
        // Without a manager to update its lists, the source takes itself out of them.
        m_Node.Unlink();
        m_ScheduledNode.Unlink();
    }
}

// The destructor's shorter form of Stop: it ends the channels and frees the records but leaves the
// game object, the filters and the manager's lists alone.
void AudioSource::StopChannelsLocked()
{
    if (m_Channel == nullptr && m_OneShots.empty())
        return;
    AudioManager* manager = RunningManager();
    if (manager != nullptr)
        manager->GetFMODSystem()->lockDSP();
    if (m_Channel != nullptr)
    {
        // Cleared before the stop, so a callback for this channel finds no source instead of one
        // that is being destroyed.
        m_Channel->setUserData(nullptr);
        m_Channel->stop();
    }
    m_Channel = nullptr;
    for (OneShot* shot : m_OneShots)
    {
        shot->channel->setUserData(nullptr);
        shot->channel->stop();
        delete shot;
    }
    m_OneShots.clear();
    if (manager != nullptr)
        manager->GetFMODSystem()->unlockDSP();
}

// Pauses just the main channel; one-shots have PauseOneShots. The flag is recorded even without a
// channel, and IsPlaying reads it.
void AudioSource::Pause()
{
    if (QueuedFromMixerThread(AudioManager::MixerThreadRequest::kPause, 0.0f, 0))
        return;
    m_Paused = true;
    if (m_Channel != nullptr)
        m_Channel->setPaused(true);
}

bool AudioSource::IsPlaying() const
{
    if (m_Channel == nullptr)
        return false;
    bool playing = false, paused = false;
    m_Channel->isPlaying(&playing);
    // The call fails once the channel's handle is no longer valid, so a sound that has ended
    // counts as not playing even before UpdateChannels drops the pointer.
    if (m_Channel->getPaused(&paused) != AudioKit::kOK)
        return false;
    // A source that was not paused counts as playing while its channel is valid, even if the
    // channel itself is held, for example while waiting for its delay.
    if (!m_Paused)
        return true;
    // Resuming through Play leaves m_Paused set, so after a pause the channel's own state gives
    // the answer.
    return playing && !paused;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int32_t id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (QueuedFromMixerThread(AudioManager::MixerThreadRequest::kSetClip, 0.0f, id))
        return;
    // Assigning the same clip again does not interrupt the sound. IDs are compared, so the current
    // clip need not be resolved.
    if (id == m_AudioClip.GetInstanceID())
        return;
    // The old sound ends before the clip changes, because SetPitch and ApplySettings read the clip
    // to set up the running channel. One-shots end as well.
    Stop();
    const OneShotListLock oneShots;
    m_AudioClip = PPtr<AudioClip>(clip);
}

void AudioSource::PauseOneShots()
{
    const OneShotListLock oneShots;
    for (OneShot* shot : m_OneShots)
        shot->channel->setPaused(true);
}

// Unpauses every one-shot and leaves the main channel and m_Paused alone.
void AudioSource::ResumeOneShots()
{
    const OneShotListLock oneShots;
    for (OneShot* shot : m_OneShots)
        shot->channel->setPaused(false);
}

// --- per-frame passes ----------------------------------------------------------------------

void AudioSource::Update()
{
    // This and FixedUpdate ask the same question for different modes, so the channels are moved at
    // the rate that suits how the object moves.
    if (AudioManager::UpdatesVelocityIn(kVelocityUpdateModeDynamic, m_VelocityUpdateMode, GetGameObject()))
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    if (AudioManager::UpdatesVelocityIn(kVelocityUpdateModeFixed, m_VelocityUpdateMode, GetGameObject()))
        UpdateChannels();
}

// Sends position and velocity to the live channels, deletes one-shots that have finished and lets
// go of a main channel whose handle has expired.
void AudioSource::UpdateChannels()
{
    const OneShotListLock oneShots;
    if (!GetEnabled() || !IsGameObjectActive())
        return;
    const Vector3f position = GetWorldPosition();
    const Vector3f velocity = ComputeVelocity(position);
    bool updated = false;
    // The index advances only past records that stay. With A, B and C where B has finished,
    // erasing index 1 moves C there, and the next pass looks at C.
    for (size_t i = 0; i < m_OneShots.size();)
    {
        OneShot* shot = m_OneShots[i];
        bool playing = true;
        shot->channel->isPlaying(&playing);
        if (playing && Update3D(shot->channel, position, velocity))
        {
            updated = true;
            ++i;
            continue;
        }
        shot->channel->stop();
        delete shot;
        m_OneShots.erase(m_OneShots.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (m_Channel != nullptr)
    {
        bool paused = false;
        const AudioKit::Result result = m_Channel->getPaused(&paused);
        // The kit has ended the channel. Dropping the pointer makes IsPlaying false and lets the
        // next Play create a new channel.
        if (result == AudioKit::kErrInvalidHandle)
            m_Channel = nullptr;
        else if (result == AudioKit::kOK && !paused)
            updated = Update3D(m_Channel, position, velocity) || updated;
    }
    // Moves the reference point for ComputeVelocity just when some channel has received the new
    // position.
    if (updated)
        m_LastPosition = position;
}

// Returns whether the channel's handle is still valid, not whether it is audible. UpdateChannels
// frees a one-shot when this is false.
bool AudioSource::Update3D(AudioKit::Channel* channel, const Vector3f& position, const Vector3f& velocity)
{
    if (channel == nullptr)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) == AudioKit::kErrInvalidHandle)
        return false;
    Zentro::GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
    // The cone points along the transform's local z axis in world space; without a transform it is
    // a zero vector.
    const AudioKit::Vector forward =
        KitVector(transform != nullptr ? NormalizeOrZero(transform->TransformDirection(Vector3f(0, 0, 1))) : Vector3f(0, 0, 0));
    channel->set3DConeOrientation(&forward);
    const AudioKit::Vector p = KitVector(position);
    const AudioKit::Vector v = KitVector(velocity);
    channel->set3DAttributes(&p, &v);
    AudioManager* manager = GetAudioManagerPtr();
    const AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    // The curves below depend on the distance to a listener. Without one the channel keeps its
    // last values and still counts as updated.
    if (listener == nullptr)
        return true;
    // The curves share one time axis, distance over maximum distance: 125 units away with a
    // maximum of 500 reads them at 0.25.
    const float t = Magnitude(position - listener->GetLastPosition()) / m_MaxDistance;
    channel->set3DPanLevel(Fraction(EvaluateClampedToRange(m_PanLevelCustomCurve, t)));
    // The curve gives a fraction of a full circle, so 0.5 spreads the sound over 180 degrees. It
    // is skipped for a source that plays a filter instead of a clip.
    if (!m_AudioClip.IsNull())
        channel->set3DSpread(Fraction(EvaluateClampedToRange(m_SpreadCustomCurve, t)) * 360.0f);
    if (gameObject != nullptr)
        if (Zentro::Component* found = gameObject->FindComponentOfClass(AudioLowPassFilter::kClassID))
        {
            auto* lowPass = static_cast<AudioLowPassFilter*>(found);
            // A curve with one key does not vary with distance, so the filter's own cutoff stands.
            // Otherwise level 0 gives 22000 Hz, 1 gives 10 Hz and 0.5 gives 11005 Hz.
            if (lowPass->GetCustomLowpassLevelCurve().GetKeyCount() > 1)
            {
                const float level = Fraction(EvaluateClampedToRange(lowPass->GetCustomLowpassLevelCurve(), t));
                lowPass->SetCutoffFrequency(22000.0f - 21990.0f * level);
                lowPass->Update();
            }
        }
    return true;
}

// --- life cycle ----------------------------------------------------------------------------

void AudioSource::OnLoadedOrCreated(int32_t mode)
{
    const bool active = IsGameObjectActive();
    // An inactive object gets no groups yet; Play creates them when they are needed. The settings
    // are applied in either case.
    if (active)
        SetupChannelGroups();
    ApplySettings();
    // Sets the starting point for ComputeVelocity, so the first update does not measure a jump
    // from an outdated position.
    if (active && (mode & (kLoadedFromFile | kCreatedAtRuntime | kGameObjectActivated)) != 0)
        m_LastPosition = GetWorldPosition();
    AudioBehaviour::OnLoadedOrCreated(mode);
}

void AudioSource::AddToManager()
{
    // The test of IsPlaying keeps a sound that is already running from being restarted when the
    // source is added again.
    if (m_PlayOnAwake && IsPlayModeActive() && !IsPlaying() && GetEnabled() && IsGameObjectActive())
        Play(0);
}

void AudioSource::RemoveFromManager() { Stop(); }

void AudioSource::Deactivate(int32_t mode)
{
    // A level change's deactivation keeps a kept object's sound running through the load.
    if (mode == 1)
        return;
    AudioBehaviour::Deactivate(mode);
    ReleaseChannelGroups();
}

// Stop comes first so that the filters' DSPs are out of the mixer before they are released, and
// the groups go last, once nothing plays in them.
void AudioSource::Cleanup()
{
    Stop();
    if (Zentro::GameObject* gameObject = GetGameObject())
    {
        const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks();
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Zentro::Component* component = gameObject->GetComponentAt(i);
            if (component == nullptr)
                continue;
            // Releases the DSPs of all filters on the game object. A later CollectFilterDSPs with
            // create set asks the filters for them again.
            if (Object::InheritsFromClass(component, AudioFilter::kClassID))
                static_cast<AudioFilter*>(component)->ReleaseDSP();
            else if (Object::InheritsFromClass(component, ClassID::kMonoBehaviour) && hooks != nullptr && hooks->cleanup != nullptr)
                hooks->cleanup(*component);
        }
    }
    ReleaseChannelGroups();
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_Priority = 128;
    m_Pan2D = 0.0f;
    m_MaxDistance = 500.0f;
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Loop = false;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_ConeInsideAngle = 360.0f;
    m_ConeOutsideAngle = 360.0f;
    m_ConeOutsideVolume = 1.0f;
    m_Mute = false;
    m_PlayOnAwake = true;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    // Emptied on purpose: CheckConsistency, called at the end, fills each empty curve with its
    // default.
    m_RolloffCustomCurve.SetKeys(nullptr, 0);
    m_PanLevelCustomCurve.SetKeys(nullptr, 0);
    m_SpreadCustomCurve.SetKeys(nullptr, 0);
    CheckConsistency();
}

// Brings loaded or reset settings into the ranges the rest of the class expects, and gives empty
// curves their defaults.
void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    // Comparisons written so that a NaN setting lands on a bound.
    m_Volume = m_Volume >= 0.0f ? std::min(m_Volume, 1.0f) : 0.0f;
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = m_Pitch >= -3.0f ? std::min(m_Pitch, 3.0f) : -3.0f;
    m_DopplerLevel = m_DopplerLevel >= 0.0f ? std::min(m_DopplerLevel, 5.0f) : 0.0f;
    m_MinDistance = m_MinDistance >= 0.0f ? m_MinDistance : 0.0f;
    // With a minimum of 0, the maximum becomes at least 0.000001, so Update3D does not divide by
    // zero. The negated test also replaces a NaN maximum.
    if (!(m_MaxDistance >= m_MinDistance + 0.000001f))
        m_MaxDistance = m_MinDistance + 0.000001f;
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        // The default runs from full volume at the source to silence at the maximum distance, with
        // flat slopes at both ends.
        Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
        for (Keyframe& key : keys)
            key.inSlope = key.outSlope = 0.0f;
        m_RolloffCustomCurve.SetKeys(keys, 2);
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_PanLevelCustomCurve, 0.0f, 1.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_SpreadCustomCurve, 0.0f, 0.0f);
    // A one-key curve is a constant, so its value can be limited in the data. Curves with more
    // keys are left as they are and bounded where they are read, by Fraction or GetRolloffGain.
    for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
        if (curve->GetKeyCount() == 1)
        {
            Keyframe key = curve->GetKey(0);
            key.value = key.value >= 0.0f ? std::min(key.value, 1.0f) : 0.0f;
            curve->SetKeys(&key, 1);
        }
}
