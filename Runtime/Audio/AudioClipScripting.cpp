// Script PCM clips' side in the script host: the clip's managed object supplies its samples
// through "InvokePCMReaderCallback_Internal" and hears of position changes through
// "InvokePCMSetPositionCallback_Internal". The kit may call these on its mixing thread, which is
// attached to the runtime for the call.

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr const char* kReaderMethod = "InvokePCMReaderCallback_Internal";
constexpr const char* kSetPositionMethod = "InvokePCMSetPositionCallback_Internal";
// The reader array's capacity when no audio manager says otherwise.
constexpr uint32_t kDefaultReaderCapacity = 4096;

bool Capture(AudioClip& clip, AudioClip::ScriptCallbacks& callbacks)
{
    MonoObject* managed = ObjectToScriptingObject(&clip);
    if (managed == nullptr)
        return false;
    MonoClass* klass = mono_object_get_class(managed);
    callbacks.domain = mono_domain_get();
    callbacks.readerMethod = mono_class_get_method_from_name(klass, kReaderMethod, 1);
    callbacks.setPositionMethod = mono_class_get_method_from_name(klass, kSetPositionMethod, 1);
    return callbacks.readerMethod != nullptr && callbacks.setPositionMethod != nullptr;
}

uint32_t ReaderCapacity()
{
    const AudioManager* manager = GetAudioManagerPtr();
    const ScriptSampleBufferSizes* sizes = manager != nullptr ? manager->GetScriptBufferSizes() : nullptr;
    return sizes != nullptr && sizes->readerCapacity > 0 ? sizes->readerCapacity : kDefaultReaderCapacity;
}

// The kit may ask for more samples than the reader array holds: the script is called for pieces
// of at most the array's capacity, each copied out before the next call. A piece whose call
// throws is logged and, with the rest of the request, left as it was.
void Read(AudioClip& clip, float* buffer, uint32_t count)
{
    const AudioClip::ScriptCallbacks& callbacks = clip.GetScriptCallbacks();
    if (callbacks.readerMethod == nullptr ||
        !EnsureScriptingThread(static_cast<MonoDomain*>(callbacks.domain), "An audio clip's PCM reader"))
        return;
    MonoObject* managed = ObjectToScriptingObject(&clip);
    if (managed == nullptr)
        return;
    const uint32_t capacity = ReaderCapacity();
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t n = std::min(capacity, count - done);
        MonoArray* array = GetScriptSampleArray(n);
        if (array == nullptr)
            return;
        float* samples = mono_array_addr(array, float, 0);
        // The array is reused: a reader that writes only part of it leaves silence, not the last call's samples.
        std::memset(samples, 0, n * sizeof(float));
        void* arguments[1] = {array};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(static_cast<MonoMethod*>(callbacks.readerMethod), managed, arguments, &exception);
        if (exception != nullptr)
        {
            LogScriptingException(exception, clip.GetInstanceID(), "");
            return;
        }
        std::memcpy(buffer + done, samples, n * sizeof(float));
        done += n;
    }
}

void SetPosition(AudioClip& clip, uint32_t position)
{
    const AudioClip::ScriptCallbacks& callbacks = clip.GetScriptCallbacks();
    if (callbacks.setPositionMethod == nullptr ||
        !EnsureScriptingThread(static_cast<MonoDomain*>(callbacks.domain), "An audio clip's position callback"))
        return;
    MonoObject* managed = ObjectToScriptingObject(&clip);
    if (managed == nullptr)
        return;
    int32_t value = static_cast<int32_t>(position);
    void* arguments[1] = {&value};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(static_cast<MonoMethod*>(callbacks.setPositionMethod), managed, arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, clip.GetInstanceID(), "");
}

const AudioClipScriptHooks kClipHooks{&Capture, &Read, &SetPosition};
}

void InstallAudioScriptClips()
{
    SetAudioClipScriptHooks(&kClipHooks);
}
