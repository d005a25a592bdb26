/*
 * Starts, drives and shuts down the audio kit, and moves sources between the active, paused and
 * scheduled lists. OnLoadedOrCreated starts the kit through InitFMOD and InitOutput, restarts it
 * when the default speaker mode has changed, then applies volume and 3D settings. Each frame
 * Update carries out what scripts asked for on the mixer thread, releases scheduled sources into
 * the active list, updates listeners and then sources, and lets the kit update last. The request
 * queue is shared with the mixer thread and guarded by the kit's DSP lock; the lists belong to the
 * main thread. CloseFMOD must let go of kit objects before the system closes.
 */
#include "Runtime/Audio/AudioManager.h"

#include <algorithm>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The meta flag the master volume carries in the data (kept as written).
constexpr int32_t kAudioSettingFieldFlag = 2048;
// A default speaker mode of this value is kept even when the driver reports a lower one; see
// InitOutput.
constexpr int32_t kSpeakerModeNeverLowered = 7;
constexpr uint32_t kScriptReaderCapacity = 4096;
constexpr const char* kManagerFile = "Runtime/Audio/AudioManager";

// Both are read when InitFMOD creates the system, and not again on a restart, because the system
// object is kept. A choice made after that reaches the kit only if a new system is created.
int32_t gRequestedOutput = AudioKit::kOutputNoSound;
int32_t gRequestedSampleRate = 0;

// The kit's driver record on the handheld; passed as the init's extra driver data here too, where
// the outputs ignore it.
struct AudioKitDriverRecord
{
    // The fields add up to 4 + 1 + 1 + 26 = 32 bytes; a field added here has to come out of the
    // reserved bytes to keep that size.
    int32_t audioCategory = 0;
    uint8_t forceSpeakerOutput = 0;
    uint8_t mixWithOthers = 0;
    uint8_t reserved[26] = {};
};

// A DestroyImmediate from a script on the mixer thread: the running manager's next Update does it.
bool DestroyFromMixerThread(int32_t instanceID, bool skipChecks)
{
    // False tells the caller that nothing was queued, as there is no running kit whose Update
    // would carry it out.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return false;
    AudioManager::MixerThreadRequest request;
    request.kind = AudioManager::MixerThreadRequest::kDestroy;
    request.target = instanceID;
    request.skipChecks = skipChecks;
    manager->QueueFromMixerThread(request);
    return true;
}

// Finds objects by class instead of walking the manager's lists, so components that are in none of
// them are reached too. The objects are gathered before the first visit; a visit must therefore
// not delete any object still waiting in the vector.
template <class Visit>
void ForEachLoaded(int32_t classID, Visit&& visit)
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(classID, &objects, false);
    for (Object* object : objects)
        visit(object);
}
}

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

AudioManager::~AudioManager()
{
    // Kit objects are let go while the system still exists; only then is the system itself
    // released. CloseFMOD alone closes the system but keeps it for a restart.
    CloseFMOD();
    if (m_FMODSystem != nullptr)
        m_FMODSystem->release();
    m_FMODSystem = nullptr;
    m_Sources.Clear();
    m_PausedSources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
}

void AudioManager::SetRequestedOutput(int32_t output, int32_t sampleRate)
{
    gRequestedOutput = output;
    gRequestedSampleRate = sampleRate;
}
int32_t AudioManager::GetRequestedOutput() { return gRequestedOutput; }

template <class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    // The strings are the keys in the stored data, some with spaces and some with the member's
    // name. Changing one cuts the setting off from data already saved under it.
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.Transfer(m_Volume, "m_Volume", kAudioSettingFieldFlag);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
}
ZENTRO_IMPLEMENT_TRANSFER(AudioManager)

void AudioManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "AudioManager", static_cast<int32_t>(sizeof(AudioManager)),
                         &Object::ProduceInstance<AudioManager>, false);
}

// Lets start-up steps be chained as "if (!Check(...)) return false". With warning set the failure
// is logged as a scripting warning, and the caller may ignore the result and go on, as the speaker
// mode step does.
bool AudioManager::Check(AudioKit::Result result, const char* message, bool warning)
{
    if (result == AudioKit::kOK)
        return true;
    m_LastErrorString = AudioKit::ErrorText(result);
    ReportLogMessageString(std::string(message) + m_LastErrorString, 0, kManagerFile, 0,
                           warning ? kLogModeScriptingWarning : kLogModeError, GetInstanceID(), 0);
    return false;
}

// Creates the system on the first call only. After CloseFMOD the pointer is still set, so a
// restart skips the output choice, the mix lock and the software format, and goes straight to
// InitOutput. Channel groups and script buffer sizes are made anew each time, since CloseFMOD
// drops them.
bool AudioManager::InitFMOD()
{
    AudioKit::Debug_SetLevel(0);
    if (m_FMODSystem == nullptr)
    {
        if (!Check(AudioKit::System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            // Callers test this pointer to learn whether there is a system, so a failed creation
            // must leave it null.
            m_FMODSystem = nullptr;
            return false;
        }
        // Which output this machine plays through is the player's choice (--audio); the start-up
        // below then runs as on the handheld, the null output reporting no drivers.
        m_FMODSystem->setOutput(gRequestedOutput);
        // The mixer holds the object registry around each block, before the kit's lock: the
        // registry's lock comes first (objects are deleted under it, and a clip's or a source's
        // destructor takes the kit's lock), and a script filter's OnAudioFilterRead looks objects
        // up under the kit's. No object is deleted while a filter runs.
        AudioKit::System::MixLock registry;
        registry.tryLock = [](void*) { return Object::TryHoldRegistryOffMainThread(); };
        registry.unlock = [](void*) { Object::ReleaseRegistryOffMainThread(); };
        m_FMODSystem->setMixLock(registry);
        SetOffMainThreadDestroyHandler(&DestroyFromMixerThread);
        if (gRequestedSampleRate > 0)
            m_FMODSystem->setSoftwareFormat(gRequestedSampleRate, 2, 6);
    }
    if (!InitOutput())
        return false;
    if (!Check(m_FMODSystem->setStreamBufferSize(64000, AudioKit::kTimeUnitRawBytes), "FMOD failed to initialize ... "))
        return false;
    if (!Check(m_FMODSystem->setCallback(&AudioManager::OnDeviceListChanged), "FMOD failed to setup system callbacks ... "))
        return false;
    if (!Check(m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback),
               "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!Check(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), "FMOD failed to setup channel groups ... "))
        return false;
    if (!Check(m_FMODSystem->createChannelGroup(nullptr, &m_ChannelGroup_Secondary), "FMOD failed to setup channel groups ... "))
        return false;
    m_ChannelGroup_Secondary->setVolume(1.0f);
    // Replaces the mode InitOutput may have lowered, so that OnLoadedOrCreated compares default
    // with default. With default 6 and driver 2 the kit is set to 2 but 6 is recorded; had 2
    // stayed here, each load would see a difference and restart the kit.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;

    uint32_t bufferLength = 0;
    m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    int32_t outputChannels = 0, maxInputChannels = 0;
    m_FMODSystem->getSoftwareFormat(nullptr, &outputChannels, &maxInputChannels);
    // The filter capacity has room for one DSP block at the larger channel count: a block of 1024
    // with 2 output and 6 input channels gives 6144. The inner floor of 0 keeps a negative count
    // from wrapping to a huge unsigned size.
    delete m_ScriptBuffer;
    m_ScriptBuffer = new ScriptSampleBufferSizes{
        kScriptReaderCapacity, bufferLength * static_cast<uint32_t>(std::max(std::max(outputChannels, maxInputChannels), 0))};
    return true;
}

// Chooses driver, speaker mode and buffer size and then opens the output. These settings come
// before init because the kit is opened with them; a later change needs RestartFMOD.
bool AudioManager::InitOutput()
{
    int32_t drivers = 0;
    if (!Check(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to getting number of drivers fails ... "))
        return false;
    // A machine without drivers falls back to the silent output, so start-up can go on and the
    // rest of the code finds a working system.
    if (drivers == 0 && !Check(m_FMODSystem->setOutput(AudioKit::kOutputNoSound), "FMOD failed to initialize nosound device... "))
        return false;
    int32_t driver = 0;
    m_FMODSystem->getDriver(&driver);
    uint32_t caps = 0;
    if (!Check(m_FMODSystem->getDriverCaps(driver, &caps, nullptr, &m_DriverSpeakerMode), "FMOD failed to get driver capabilities ... "))
        return false;
    // The lower of the two modes wins: default 6 with driver 2 gives 2, default 2 with driver 6
    // stays 2, and default 7 stays 7 whatever the driver reports.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != kSpeakerModeNeverLowered)
        m_ActiveSpeakerMode = m_DriverSpeakerMode;
    Check(m_FMODSystem->setSpeakerMode(m_ActiveSpeakerMode), "FMOD failed to set speaker mode ... ", true);

    const PlayerSettings* settings = GetPlayerSettings();
    const bool overrideMusic = settings != nullptr && settings->GetOverrideIPodMusic();
    AudioKitDriverRecord record;
    // Overriding the user's music picks category 2 and turns mixing off; otherwise, and also
    // without player settings, category 1 mixes with other sound.
    record.audioCategory = overrideMusic ? 2 : 1;
    record.forceSpeakerOutput = 0;
    record.mixWithOthers = overrideMusic ? 0 : 1;

    // A size of 0 leaves the kit's own buffer size in place.
    if (m_DSPBufferSize != 0 &&
        !Check(m_FMODSystem->setDSPBufferSize(static_cast<uint32_t>(m_DSPBufferSize), 4), "FMOD failed to set DSP Buffer size ... "))
        return false;
    return Check(m_FMODSystem->init(100, 0, &record), "FMOD failed to initialize ... ");
}

void AudioManager::OnLoadedOrCreated(int32_t mode)
{
    GlobalGameManager::OnLoadedOrCreated(mode);
    if (m_FMODSystem == nullptr)
    {
        InitFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    // True when the default mode was changed, by loaded data or by SetDefaultSpeakerMode, after
    // the kit had started with another. The speaker mode is set during start-up, so the kit has to
    // go down and up again.
    if (m_ActiveSpeakerMode != m_DefaultSpeakerMode)
    {
        RestartFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    // SetVolume and SetRolloffScale only store their values; this is where they reach the kit. It
    // comes after the possible restart, which fetches the master group anew.
    m_AppliedVolume = m_Volume;
    AudioKit::ChannelGroup* master = nullptr;
    if (m_FMODSystem->getMasterChannelGroup(&master) == AudioKit::kOK && master != nullptr)
        master->setVolume(m_AppliedVolume);
    m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

// The order matters: sources give up their channels and filters their units first, then the groups
// go, then the clips' sounds, and the system closes last. Without a system only the script buffer
// sizes are dropped. The system pointer stays set, so InitFMOD can open the same system again.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem != nullptr)
    {
        ForEachLoaded(AudioSource::kClassID, [](Object* o) { static_cast<AudioSource*>(o)->Cleanup(); });
        ForEachLoaded(AudioListener::kClassID, [](Object* o) { static_cast<AudioListener*>(o)->ReleaseFilters(); });
        // A filter on a game object with neither a source nor a listener holds a DSP too; the kit
        // frees every unit when it is released, so none may outlive it.
        ForEachLoaded(AudioFilter::kClassID, [](Object* o) { static_cast<AudioFilter*>(o)->ReleaseDSP(); });
        if (const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks(); hooks != nullptr && hooks->kitClosed != nullptr)
            hooks->kitClosed();
        if (m_ChannelGroup_Secondary != nullptr)
            m_ChannelGroup_Secondary->release();
        if (m_ChannelGroup_FMODMaster != nullptr)
            m_ChannelGroup_FMODMaster->release();
        m_ChannelGroup_Secondary = nullptr;
        m_ChannelGroup_FMODMaster = nullptr;
        ForEachLoaded(AudioClip::kClassID, [](Object* o) { static_cast<AudioClip*>(o)->ReleaseSounds(); });
        m_FMODSystem->close();
    }
    delete m_ScriptBuffer;
    m_ScriptBuffer = nullptr;
}

void AudioManager::RestartFMOD()
{
    CloseFMOD();
    InitFMOD();
    // Clips get their data back before the sources are loaded again, since sources play the clips'
    // sounds. Listeners come last and hang their filters in the new master group.
    ForEachLoaded(AudioClip::kClassID, [](Object* o) { static_cast<AudioClip*>(o)->ReloadFromDiskIfNeeded(); });
    // Script filters are the script layer's: its hook sets their bypass from their behaviours.
    if (const AudioScriptFilterHooks* hooks = GetAudioScriptFilterHooks(); hooks != nullptr && hooks->afterKitRestart != nullptr)
        hooks->afterKitRestart();
    ForEachLoaded(AudioSource::kClassID, [](Object* o) { static_cast<AudioSource*>(o)->OnLoadedOrCreated(0); });
    for (IntrusiveListNode* node = m_Listeners.Front(); node != m_Listeners.End(); node = node->m_Next)
        static_cast<ListNode<AudioListener>*>(node)->GetData()->ApplyFilters();
}

// Runs on the mixer thread. The lock keeps the push apart from the swap in RunMixerThreadRequests;
// without a system there is neither a lock nor an Update to serve the request, so it is dropped.
void AudioManager::QueueFromMixerThread(const MixerThreadRequest& request)
{
    if (m_FMODSystem == nullptr)
        return;
    m_FMODSystem->lockDSP();
    m_MixerThreadRequests.push_back(request);
    m_FMODSystem->unlockDSP();
}

void AudioManager::RunMixerThreadRequests()
{
    // The swap keeps the lock short and leaves an empty queue behind. Requests that arrive while
    // this batch runs wait for the next Update. The caller has already checked that the system
    // exists.
    std::vector<MixerThreadRequest> requests;
    m_FMODSystem->lockDSP();
    requests.swap(m_MixerThreadRequests);
    m_FMODSystem->unlockDSP();
    // Objects are resolved here, outside the kit's lock: the registry's lock comes before it.
    std::vector<int32_t> played;
    for (const MixerThreadRequest& request : requests)
    {
        // Handled before the lookup below, because the target of a destruction may be any object
        // and not just a source.
        if (request.kind == MixerThreadRequest::kDestroy)
        {
            DestroyObjectImmediately(PPtr<Object>(request.target).Resolve(), request.skipChecks);
            continue;
        }
        AudioSource* source = PPtr<AudioSource>(request.target).Resolve();
        if (source == nullptr)
            continue;
        switch (request.kind)
        {
        // Example: play then stop of source 7 in one batch finds 7 in the played list and stops
        // it. With only the stop in the batch, a source 7 that is playing was started by the main
        // thread afterwards, and the stop is skipped.
        case MixerThreadRequest::kStop:
            // A source started again meanwhile on this thread keeps playing; one the script itself
            // played before it stopped it stops.
            if (!source->IsPlaying() || std::find(played.begin(), played.end(), request.target) != played.end())
                source->Stop();
            break;
        case MixerThreadRequest::kPlay:
            source->Play(request.delay);
            played.push_back(request.target);
            break;
        case MixerThreadRequest::kPlayOneShot:
            if (AudioClip* clip = PPtr<AudioClip>(request.clip).Resolve())
                source->PlayOneShot(*clip, request.volumeScale);
            played.push_back(request.target);
            break;
        case MixerThreadRequest::kPause: source->Pause(); break;
        case MixerThreadRequest::kSetVolume: source->SetVolume(request.value); break;
        case MixerThreadRequest::kSetPitch: source->SetPitch(request.value); break;
        case MixerThreadRequest::kSetLoop: source->SetLoop(request.value != 0.0f); break;
        case MixerThreadRequest::kSetClip: source->SetAudioClip(PPtr<AudioClip>(request.clip).Resolve()); break;
        case MixerThreadRequest::kDestroy: break;
        }
    }
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    // Requests run first and scheduled sources join the active list next, so both are seen by the
    // walks below in the same frame. Listeners go before sources, which measure their distance
    // from the first listener, and the kit updates last with this frame's values.
    RunMixerThreadRequests();
    ProcessScheduledSources();
    // The walk reads m_Next after the call, so an Update must leave its own node in the list. The
    // same holds for the source walk and for both walks in FixedUpdate.
    for (IntrusiveListNode* node = m_Listeners.Front(); node != m_Listeners.End(); node = node->m_Next)
        static_cast<ListNode<AudioListener>*>(node)->GetData()->Update();
    for (IntrusiveListNode* node = m_Sources.Front(); node != m_Sources.End(); node = node->m_Next)
        static_cast<ListNode<AudioSource>*>(node)->GetData()->Update();
    m_FMODSystem->update();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (IntrusiveListNode* node = m_Listeners.Front(); node != m_Listeners.End(); node = node->m_Next)
        static_cast<ListNode<AudioListener>*>(node)->GetData()->FixedUpdate();
    for (IntrusiveListNode* node = m_Sources.Front(); node != m_Sources.End(); node = node->m_Next)
        static_cast<ListNode<AudioSource>*>(node)->GetData()->FixedUpdate();
}

void AudioManager::ProcessScheduledSources()
{
    if (m_FMODSystem == nullptr)
        return;
    // The lock is held over the whole list so that all start times are measured from one clock
    // reading. Two sources scheduled with the same delay in one frame then start on the same
    // sample.
    m_FMODSystem->lockDSP();
    uint32_t high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    const uint64_t clock = (static_cast<uint64_t>(high) << 32) | low;
    for (IntrusiveListNode* node = m_ScheduledSources.Front(); node != m_ScheduledSources.End(); node = node->m_Next)
    {
        AudioSource& source = *static_cast<ListNode<AudioSource>*>(node)->GetData();
        AudioKit::Channel* channel = source.GetMainChannel();
        if (channel != nullptr)
        {
            if (source.GetScheduledDelay() != 0)
            {
                // The sum is made in 64 bits and split again, so a carry out of the low word is
                // kept: clock 4294967040 plus delay 512 is 4294967552, sent as high 1 and low 256.
                // A delay of 0 sets no start time.
                const uint64_t start = clock + source.GetScheduledDelay();
                channel->setDelay(AudioKit::kDelayDSPClockStart, static_cast<uint32_t>(start >> 32),
                                  static_cast<uint32_t>(start & 0xFFFFFFFFu));
            }
            // Started while the player is paused: the channel waits for the resume.
            channel->setPaused(source.GetPausedFlag() || m_Paused);
        }
        // Appending to the active list leaves the scheduled node where it is: it is walked on.
        if (m_Paused && channel != nullptr && !source.GetPausedFlag())
            HoldUntilResume(source);
        else
            m_Sources.PushBack(source.GetListNode());
    }
    m_FMODSystem->unlockDSP();
    // Cleared only after the walk, which still needs the scheduled links of the nodes it has
    // passed.
    m_ScheduledSources.Clear();
}

void AudioManager::HoldUntilResume(AudioSource& source)
{
    source.Pause();
    m_PausedSources.PushBack(source.GetListNode());
}

void AudioManager::SetPause(bool pause)
{
    // Set before the walks, so that code they call which asks IsPaused gets the new state; on
    // resume, Play must no longer find the player paused.
    m_Paused = pause;
    if (pause)
    {
        for (IntrusiveListNode* node = m_Sources.Front(); node != m_Sources.End();)
        {
            // Taken first because PushBack links the node into the paused list and changes its
            // m_Next.
            IntrusiveListNode* next = node->m_Next;
            AudioSource& source = *static_cast<ListNode<AudioSource>*>(node)->GetData();
            // A source that is not playing stays in the active list, and so the resume does not
            // start it. One-shots are paused either way.
            if (source.IsPlaying())
            {
                source.Pause();
                m_PausedSources.PushBack(source.GetListNode());
            }
            source.PauseOneShots();
            node = next;
        }
        return;
    }
    for (IntrusiveListNode* node = m_PausedSources.Front(); node != m_PausedSources.End();)
    {
        // Read before Play, which may move the source to another list.
        IntrusiveListNode* next = node->m_Next;
        static_cast<ListNode<AudioSource>*>(node)->GetData()->Play(0);
        node = next;
    }
    for (IntrusiveListNode* node = m_Sources.Front(); node != m_Sources.End(); node = node->m_Next)
        static_cast<ListNode<AudioSource>*>(node)->GetData()->ResumeOneShots();
}

// Appending keeps the listener enabled earliest at the front, and that is the one heard. When it
// is removed, the next in line takes over.
void AudioManager::AddAudioListener(AudioListener& listener) { m_Listeners.PushBack(listener.GetListNode()); }
void AudioManager::RemoveAudioListener(AudioListener& listener) { listener.GetListNode().Unlink(); }

AudioListener* AudioManager::GetFirstListener() const
{
    if (m_Listeners.IsEmpty())
        return nullptr;
    return static_cast<ListNode<AudioListener>*>(m_Listeners.Front())->GetData();
}

void AudioManager::AddAudioSource(AudioSource& source) { m_Sources.PushBack(source.GetListNode()); }

// Takes the source out of the active or paused list, so it is in the scheduled one alone until
// ProcessScheduledSources sets its channel's start. The delay is in output samples.
void AudioManager::ScheduleSource(AudioSource& source, uint64_t delay)
{
    source.GetListNode().Unlink();
    source.SetScheduledDelay(delay);
    m_ScheduledSources.PushBack(source.GetScheduledNode());
}

void AudioManager::RemoveAudioSource(AudioSource& source)
{
    // The active and paused lists share the first node and the scheduled list has its own, so both
    // must go for the source to be in none.
    source.GetListNode().Unlink();
    source.GetScheduledNode().Unlink();
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                                         const Vector3f& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    const AudioKit::Vector p{position.x, position.y, position.z};
    const AudioKit::Vector v{velocity.x, velocity.y, velocity.z};
    const AudioKit::Vector f{forward.x, forward.y, forward.z};
    const AudioKit::Vector u{up.x, up.y, up.z};
    // The kit takes forward before up, the reverse of this method's parameters. Swapping them
    // would compile, as both have the same type.
    m_FMODSystem->set3DListenerAttributes(0, &p, &v, &f, &u);
}

bool AudioManager::UpdatesVelocityIn(VelocityUpdateMode pass, VelocityUpdateMode& mode, Zentro::GameObject* gameObject)
{
    // The result is written back through the reference, so the hierarchy is searched once per
    // component. Each component then answers true in just one of the two passes: with a rigidbody
    // above it, fixed gives true and dynamic false.
    if (mode == kVelocityUpdateModeUndetermined)
        mode = GetVelocityUpdateMode(gameObject);
    return mode == pass;
}

// A rigidbody on the object itself or on any ancestor selects the fixed pass, since physics moves
// such objects in fixed steps and a per-frame measure would see uneven jumps. A null object, or
// one without a transform, gets the dynamic pass.
VelocityUpdateMode AudioManager::GetVelocityUpdateMode(Zentro::GameObject* gameObject)
{
    // Bounded by the transform hierarchy's depth; a damaged chain cannot loop forever.
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
    for (int32_t depth = 0; transform != nullptr && depth < 100000; ++depth)
    {
        Zentro::GameObject* owner = transform->GetGameObject();
        if (owner != nullptr && owner->FindComponentOfClass(ClassID::kRigidbody) != nullptr)
            return kVelocityUpdateModeFixed;
        transform = transform->GetParent();
    }
    return kVelocityUpdateModeDynamic;
}

// Returns null on failure and leaves the reason in GetLastError without logging it. The
// description is passed by value, so the changes made here do not reach the caller's copy.
AudioKit::Sound* AudioManager::CreateSoundWithExinfo(const char* nameOrData, AudioKit::CreateSoundExInfo exinfo,
                                                     uint32_t mode, bool useHardware)
{
    if (m_FMODSystem == nullptr)
    {
        m_LastErrorString = AudioKit::ErrorText(AudioKit::kErrUninitialized);
        return nullptr;
    }
    if ((mode & AudioKit::kModeCreateStream) != 0)
    {
        // MPEG streams are first offered to the audio queue. If the kit rejects the format, the
        // retry below asks for plain MPEG, so such a stream is tried as audio queue and then as
        // MPEG.
        if (exinfo.suggestedsoundtype == AudioKit::kSoundTypeMPEG)
            exinfo.suggestedsoundtype = AudioKit::kSoundTypeAudioQueue;
        exinfo.audioqueuepolicy = useHardware ? 0 : 1;
    }
    AudioKit::Sound* sound = nullptr;
    AudioKit::Result result = m_FMODSystem->createSound(nameOrData, mode, &exinfo, &sound);
    if (result == AudioKit::kErrFormat)
    {
        exinfo.suggestedsoundtype = AudioKit::kSoundTypeMPEG;
        result = m_FMODSystem->createSound(nameOrData, mode, &exinfo, &sound);
    }
    if (result != AudioKit::kOK)
    {
        m_LastErrorString = AudioKit::ErrorText(result);
        return nullptr;
    }
    sound->setMode(AudioKit::kModeLoopOff);
    return sound;
}

// Starting paused lets the caller set up the channel before it is heard. Null means no channel;
// the error text is updated only when the kit itself refused.
AudioKit::Channel* AudioManager::PlaySound(AudioKit::Sound* sound, bool paused)
{
    if (m_FMODSystem == nullptr)
        return nullptr;
    AudioKit::Channel* channel = nullptr;
    const AudioKit::Result result = m_FMODSystem->playSound(-1, sound, paused, &channel);
    if (result != AudioKit::kOK)
    {
        m_LastErrorString = AudioKit::ErrorText(result);
        return nullptr;
    }
    return channel;
}

// Called by the kit, with no manager at hand, so failures are logged with instance ID 0. Other
// callback types are answered with success, and when no driver is left the current one is not
// touched.
AudioKit::Result AudioManager::OnDeviceListChanged(AudioKit::System* system, int32_t type, void*, void*)
{
    if (type != AudioKit::kSystemCallbackDeviceListChanged)
        return AudioKit::kOK;
    int32_t drivers = 0;
    AudioKit::Result result = system->getNumDrivers(&drivers);
    if (result != AudioKit::kOK || drivers == 0)
        return result;
    result = system->setDriver(0);
    if (result != AudioKit::kOK)
        ReportLogMessageString(FormatString("FMOD failed to initialize default device...(%s)", AudioKit::ErrorText(result)), 0,
                               "Runtime/Audio/AudioManager.Callbacks", 0, kLogModeError, 0, 0);
    return result;
}

AudioManager* GetAudioManagerPtr()
{
    GameManager* manager = GetManagerSlot(kAudioManagerSlot);
    // The class is checked before the cast, so a different kind of manager in the slot also gives
    // null.
    return Object::InheritsFromClass(manager, AudioManager::kClassID) ? static_cast<AudioManager*>(manager) : nullptr;
}

// Only for callers that know the manager is loaded: the pointer is dereferenced without a test.
// Others use GetAudioManagerPtr, as the player hooks below do.
AudioManager& GetAudioManager() { return *GetAudioManagerPtr(); }

void AudioManagerFixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void AudioManagerUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
}

void AudioManagerSetPause(bool pause)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(pause);
}
