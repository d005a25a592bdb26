/*
 * Runs a script's audio read method as a unit in the kit's mixing graph. GetAudioCustomFilterDSP
 * gives a behaviour its filter, whose DSP carries the filter as user data, and ReadCallback gets
 * back to the script through it for each block. Samples travel through managed arrays that filters
 * and PCM clips share by element count. Joining and leaving behaviours only switch the bypass; the
 * DSP goes when the behaviour is destroyed or the kit closes. On close the DSPs must be released
 * before the arrays.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr const char* kFilterFile = "Runtime/Audio/AudioCustomFilter";
constexpr const char* kReadMethod = "OnAudioFilterRead";

// The raw pointer is good only while the handle is held: the handle pins the array, so the
// collector neither moves nor frees it.
struct PinnedArray
{
    MonoArray* array;
    uint32_t handle;
};
// Touched by the read callbacks, which the kit runs one at a time under its DSP lock, and by the
// kit's close on the main thread, which takes that lock.
std::map<uint32_t, PinnedArray>& ScriptArrays()
{
    // Allocated once and not deleted, so no static destructor can take the map away from a late
    // caller.
    static auto* arrays = new std::map<uint32_t, PinnedArray>;
    return *arrays;
}

// A manager can exist while the kit is not running; both cases come back as null, so callers need
// one test.
AudioManager* RunningManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetFMODSystem() != nullptr ? manager : nullptr;
}

// The cast is unchecked: the DSP must be one that Init made, with the filter as its user data, or
// have none.
AudioCustomFilter* FilterOfDSP(AudioKit::DSP& dsp)
{
    void* userdata = nullptr;
    dsp.getUserData(&userdata);
    return static_cast<AudioCustomFilter*>(userdata);
}

void Joined(MonoBehaviour& behaviour)
{
    if (AudioKit::DSP* dsp = GetAudioCustomFilterDSP(behaviour, true))
        dsp->setBypass(false);
}

// Works on an existing filter only, so leaving never makes one. The DSP is kept, bypassed, for the
// next join.
void Left(MonoBehaviour& behaviour)
{
    if (AudioCustomFilter* filter = behaviour.GetAudioCustomFilterPtr(); filter != nullptr && filter->GetDSP() != nullptr)
        filter->GetDSP()->setBypass(true);
}

void Destroyed(MonoBehaviour& behaviour)
{
    // The pointer is cleared before the delete because the destructor's Cleanup may stop a source,
    // and nothing reached from there should find a dying filter on the behaviour.
    AudioCustomFilter* filter = behaviour.GetAudioCustomFilterPtr();
    behaviour.SetAudioCustomFilterPtr(nullptr);
    delete filter;
}

AudioKit::DSP* HookGetDSP(Object& behaviour, bool create)
{
    return GetAudioCustomFilterDSP(static_cast<MonoBehaviour&>(behaviour), create);
}

void HookCleanup(Object& object)
{
    if (AudioCustomFilter* filter = static_cast<MonoBehaviour&>(object).GetAudioCustomFilterPtr())
        filter->Cleanup();
}

void HookAfterKitRestart()
{
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(MonoBehaviour::kClassID, &behaviours, false);
    for (Object* object : behaviours)
    {
        auto& behaviour = *static_cast<MonoBehaviour*>(object);
        // Init makes each unit bypassed, so the enabled state has to be applied again after a
        // restart.
        if (AudioKit::DSP* dsp = GetAudioCustomFilterDSP(behaviour, true))
            dsp->setBypass(!behaviour.GetEnabled());
    }
}

void HookSetPlayingSource(AudioKit::DSP& dsp, AudioSource* source)
{
    if (AudioCustomFilter* filter = FilterOfDSP(dsp))
        filter->SetPlayingSource(source);
}

// Every script filter lets its DSP go with the kit, also one on a game object that has neither a
// source nor a listener to clean it up: the kit frees its units when it is released.
void HookKitClosed()
{
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(MonoBehaviour::kClassID, &behaviours, false);
    for (Object* object : behaviours)
        if (AudioCustomFilter* filter = static_cast<MonoBehaviour*>(object)->GetAudioCustomFilterPtr())
            filter->Cleanup();
    // Last, when no filter's read callback can still be holding one of the arrays.
    ReleaseScriptSampleArrays();
}

const ScriptAudioFilterHooks kBehaviourHooks{&Joined, &Left, &Destroyed};
// Static, because SetAudioScriptFilterHooks keeps the pointer and not a copy.
AudioScriptFilterHooks gAudioHooks;
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour) { Init(); }

AudioCustomFilter::~AudioCustomFilter() { Cleanup(); }

void AudioCustomFilter::Init()
{
    // Without a running kit m_DSP stays null, and GetOrCreateDSP comes back here at the next
    // request.
    AudioManager* manager = RunningManager();
    if (manager == nullptr)
        return;
    AudioKit::DSPDescription description;
    description.read = &AudioCustomFilter::ReadCallback;
    description.userdata = this;
    const AudioKit::Result result = manager->GetFMODSystem()->createDSP(&description, &m_DSP);
    if (result != AudioKit::kOK)
    {
        m_DSP = nullptr;
        ReportLogMessageString(AudioKit::ErrorText(result), 0, kFilterFile, 65, kLogModeError,
                               m_Behaviour != nullptr ? m_Behaviour->GetInstanceID() : 0, 0);
    }
    else
        m_DSP->setBypass(true);
    // Taken from the thread that makes the filter; ReadCallback needs it to attach the mixing
    // thread to the same domain.
    m_Domain = mono_domain_get();
}

AudioKit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    // Makes a second call harmless, as when the kit closes first and the destructor runs later.
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop();
    m_PlayingSource = nullptr;
    const AudioKit::Result result = m_DSP->release();
    if (result != AudioKit::kOK)
        ReportLogMessageString(AudioKit::ErrorText(result), 0, kFilterFile, 84, kLogModeError,
                               m_Behaviour != nullptr ? m_Behaviour->GetInstanceID() : 0, 0);
    // Dropped even when the release failed, so the unit is not released twice and a later request
    // makes a new one.
    m_DSP = nullptr;
}

AudioKit::Result AudioCustomFilter::ReadCallback(AudioKit::DSPState* state, float* in, float* out, uint32_t length,
                                                 int32_t inChannels, int32_t)
{
    void* userdata = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userdata) != AudioKit::kOK ||
        userdata == nullptr || inChannels <= 0)
        return AudioKit::kOK;
    auto* filter = static_cast<AudioCustomFilter*>(userdata);
    // length counts frames, so 1024 frames of 2 channels are 2048 floats.
    const size_t n = static_cast<size_t>(length) * static_cast<size_t>(inChannels);
    MonoBehaviour* behaviour = filter->m_Behaviour;
    // A block the script does not write (a disabled or missing script, or one that threw) passes
    // through unchanged rather than leaving the unit's output as it was.
    bool written = false;
    // The thread is attached last, so a disabled behaviour costs the mixer no call into the
    // runtime.
    if (behaviour != nullptr && behaviour->GetEnabled() && EnsureScriptingThread(filter->m_Domain, "OnAudioFilterRead"))
    {
        MonoObject* instance = behaviour->GetInstance();
        MonoMethod* method = instance != nullptr ? behaviour->FindMethod(kReadMethod) : nullptr;
        MonoArray* array = method != nullptr ? GetScriptSampleArray(static_cast<uint32_t>(n)) : nullptr;
        if (array != nullptr)
        {
            float* samples = mono_array_addr(array, float, 0);
            // The script edits the samples in place; this copy also overwrites what the last user
            // of an equally long array left there.
            std::memcpy(samples, in, n * sizeof(float));
            int32_t channels = inChannels;
            // The runtime takes a reference object as its own pointer but a value type by address,
            // hence array and &channels.
            void* arguments[2] = {array, &channels};
            MonoObject* exception = nullptr;
            mono_runtime_invoke(method, instance, arguments, &exception);
            // A script that threw may have changed only part of the array, so the array is copied
            // out only after a clean return.
            if (exception != nullptr)
                LogScriptingException(exception, behaviour->GetInstanceID(), "");
            else
            {
                std::memcpy(out, samples, n * sizeof(float));
                written = true;
            }
        }
    }
    if (!written)
        std::memcpy(out, in, n * sizeof(float));
    return AudioKit::kOK;
}

AudioKit::DSP* GetAudioCustomFilterDSP(MonoBehaviour& behaviour, bool create)
{
    AudioCustomFilter* filter = behaviour.GetAudioCustomFilterPtr();
    if (filter == nullptr)
    {
        // The active check guards only the making of a filter; one that exists gets its DSP back
        // even on an inactive game object.
        if (!create || !behaviour.IsGameObjectActive() || behaviour.FindMethod(kReadMethod) == nullptr)
            return nullptr;
        filter = new AudioCustomFilter(&behaviour);
        behaviour.SetAudioCustomFilterPtr(filter);
    }
    // Without create the result can be null though the filter exists, for instance after Cleanup.
    return create ? filter->GetOrCreateDSP() : filter->GetDSP();
}

MonoArray* GetScriptSampleArray(uint32_t count)
{
    // Keyed by the exact count, not by a capacity, so the array's length in the script equals the
    // samples it is given: 2048 and 1024 floats use two arrays.
    std::map<uint32_t, PinnedArray>& arrays = ScriptArrays();
    if (auto found = arrays.find(count); found != arrays.end())
        return found->second.array;
    // This is the calling thread's domain, so a mixing thread must have passed
    // EnsureScriptingThread first.
    MonoDomain* domain = mono_domain_get();
    if (domain == nullptr)
        return nullptr;
    MonoArray* array = mono_array_new(domain, mono_get_single_class(), count);
    if (array == nullptr)
        return nullptr;
    // The 1 asks for a pinned handle; callers keep a raw pointer to the elements across the script
    // call.
    arrays[count] = PinnedArray{array, mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 1)};
    return array;
}

void ReleaseScriptSampleArrays()
{
    // Looked up once, so that lock and unlock go to the same manager or are both skipped.
    AudioManager* manager = RunningManager();
    if (manager != nullptr)
        manager->GetFMODSystem()->lockDSP();
    // Freed before the map is cleared, as it holds the only copy of each handle. The DSP lock
    // spans both steps, so no read callback finds an array that has lost its pin.
    for (auto& [count, pinned] : ScriptArrays())
        mono_gchandle_free(pinned.handle);
    ScriptArrays().clear();
    if (manager != nullptr)
        manager->GetFMODSystem()->unlockDSP();
}

void InstallAudioScriptFilters()
{
    // The table is filled before its address is handed over, so no caller sees it half set.
    gAudioHooks.getDSP = &HookGetDSP;
    gAudioHooks.cleanup = &HookCleanup;
    gAudioHooks.afterKitRestart = &HookAfterKitRestart;
    gAudioHooks.setPlayingSource = &HookSetPlayingSource;
    gAudioHooks.kitClosed = &HookKitClosed;
    SetAudioScriptFilterHooks(&gAudioHooks);
    MonoBehaviour::SetScriptAudioFilterHooks(&kBehaviourHooks);
    InstallAudioScriptClips();
}
