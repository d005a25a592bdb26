// Resources and runtime services: assets by path, every object of a type, the unused-asset
// collection, the coroutine handle's release, the scriptable object, render-texture format support
// and integer preferences; audio sources and clips.

#include <algorithm>
#include <limits>
#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingObjectSearch.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingObjectLifetime.h"

namespace
{
// The answer of Resources.Load for one path, found in table order; the strings live only here so
// that the exception of a null type (raised by the caller) unwinds no C++ object.
MonoObject* LoadResource(MonoString* path, MonoReflectionType* type)
{
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return nullptr;
    MonoClass* wanted = mono_class_from_mono_type(mono_reflection_type_get_type(type));
    std::string key = ScriptingStringToCpp(path);
    std::transform(key.begin(), key.end(), key.begin(), [](char c) { return ToLowerAscii(c); });
    const ResourceManager::Range range = resources->GetPathRange(key);
    for (auto it = range.first; it != range.second; ++it)
    {
        Object* object = it->second.Resolve();
        MonoObject* wrapper = object != nullptr ? ObjectToScriptingObject(object) : nullptr;
        if (wrapper == nullptr)
            continue;
        MonoObject* answer = nullptr;
        if (mono_class_is_assignable_from(wanted, mono_object_get_class(wrapper)))
            answer = wrapper;
        else if (object->GetClassID() == Zentro::GameObject::kClassID)
            answer = GetComponentOfType(*static_cast<Zentro::GameObject*>(object), type);
        if (answer == nullptr)
            continue;
        resources->PreloadDependencies(object->GetInstanceID());
        return answer;
    }
    return nullptr;
}

MonoObject* Resources_CUSTOM_Load(MonoString* path, MonoReflectionType* type)
{
    if (type == nullptr)
        RaiseNullExceptionWithMessage("(null)");
    return LoadResource(path, type);
}

MonoArray* Resources_CUSTOM_FindObjectsOfTypeAll(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindAllLoadedObjects);
}

MonoObject* Resources_CUSTOM_UnloadUnusedAssets()
{
    MonoClass* klass = GetMonoManager().GetCommonClasses().GetClass(kCommonAsyncOperation);
    MonoObject* handle = mono_object_new(mono_domain_get(), klass);
    SetPlainHandle(handle, static_cast<AsyncOperation*>(UnloadUnusedAssetsAsync()));
    return handle;
}

// The bundle the request created, loaded from its file when not in memory; null without one.
MonoObject* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(MonoObject* self)
{
    AsyncOperation* operation = self != nullptr ? GetPlainHandle<AsyncOperation>(self) : nullptr;
    if (operation == nullptr)
        return nullptr;
    Object* bundle = PPtr<Object>(operation->GetAssetBundleInstanceID()).Resolve();
    return bundle != nullptr ? ObjectToScriptingObject(bundle) : nullptr;
}

MonoBoolean SystemInfo_CUSTOM_SupportsRenderTextureFormat(int32_t format)
{
    if (!RenderTexture::IsEnabled() || format < 0 || format >= kRTFormatTableSize)
        return false;
    return GetGraphicsCaps().supportsRenderTextureFormat[format];
}

MonoBoolean PlayerPrefs_CUSTOM_TrySetInt(MonoString* key, int32_t value)
{
    return PlayerPrefsSetInt(ScriptingStringToCpp(key), value);
}

int32_t PlayerPrefs_CUSTOM_GetInt(MonoString* key, int32_t defaultValue)
{
    return PlayerPrefsGetInt(ScriptingStringToCpp(key), defaultValue);
}

// The managed handle's finalizer: its first field is the record's address.
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
{
    if (self == nullptr)
        return;
    CleanupCoroutineWrapper(GetPlainHandle<Coroutine>(self));
}

// A scriptable object made with new (not through the engine's create-instance path, which binds it
// before its constructor runs): warned about, then given a script behaviour when its class has a
// script asset.
void ScriptableObject_CUSTOM_INTERNAL_CALL_ctor(MonoObject* self)
{
    ScriptableObjectConstructor(self);
}

// --- audio ---

// Delays from scripts count samples at this rate; the kit counts at its output rate.
constexpr double kScriptDelayRate = 44100.0;

void AudioSource_CUSTOM_Play(MonoObject* self, uint64_t delay)
{
    if (delay != 0)
    {
        int32_t outputRate = 0;
        AudioManager* manager = GetAudioManagerPtr();
        if (manager != nullptr && manager->GetFMODSystem() != nullptr)
            manager->GetFMODSystem()->getSoftwareFormat(&outputRate, nullptr, nullptr);
        const double converted = static_cast<double>(delay) * (outputRate / kScriptDelayRate);
        // A delay past what 64 bits count stays the longest one rather than wrapping.
        delay = converted >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max()
                                                    : static_cast<uint64_t>(converted);
    }
    ReceiverOrRaise<AudioSource>(self)->Play(delay);
}

void AudioSource_CUSTOM_INTERNAL_CALL_Stop(MonoObject* self)
{
    ReceiverOrRaise<AudioSource>(self)->Stop();
}

void AudioSource_CUSTOM_INTERNAL_CALL_Pause(MonoObject* self)
{
    ReceiverOrRaise<AudioSource>(self)->Pause();
}

void AudioSource_CUSTOM_PlayOneShot(MonoObject* self, MonoObject* clipWrapper, float volumeScale)
{
    auto* clip = static_cast<AudioClip*>(ScriptingObjectToNativeOfClass(clipWrapper, AudioClip::kClassID));
    if (clip == nullptr)
        return;
    ReceiverOrRaise<AudioSource>(self)->PlayOneShot(*clip, volumeScale);
}

void AudioSource_Set_Custom_PropClip(MonoObject* self, MonoObject* clipWrapper)
{
    AudioSource* source = ReceiverOrRaise<AudioSource>(self);
    source->SetAudioClip(static_cast<AudioClip*>(ScriptingObjectToNativeOfClass(clipWrapper, AudioClip::kClassID)));
}

float AudioSource_Get_Custom_PropVolume(MonoObject* self) { return ReceiverOrRaise<AudioSource>(self)->GetVolume(); }
void AudioSource_Set_Custom_PropVolume(MonoObject* self, float value) { ReceiverOrRaise<AudioSource>(self)->SetVolume(value); }
float AudioSource_Get_Custom_PropPitch(MonoObject* self) { return ReceiverOrRaise<AudioSource>(self)->GetPitch(); }
void AudioSource_Set_Custom_PropPitch(MonoObject* self, float value) { ReceiverOrRaise<AudioSource>(self)->SetPitch(value); }
bool AudioSource_Get_Custom_PropLoop(MonoObject* self) { return ReceiverOrRaise<AudioSource>(self)->GetLoop(); }
void AudioSource_Set_Custom_PropLoop(MonoObject* self, bool value) { ReceiverOrRaise<AudioSource>(self)->SetLoop(value); }

MonoObject* AudioClip_CUSTOM_Construct_Internal()
{
    Object* clip = Object::Produce(AudioClip::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    return ObjectToScriptingObject(clip);
}

void AudioClip_CUSTOM_Init_Internal(MonoObject* self, MonoString* name, int32_t lengthSamples, int32_t channels,
                                    int32_t frequency, bool is3D, bool stream)
{
    AudioClip* clip = ReceiverOrRaise<AudioClip>(self);
    clip->InitScriptPCM(ScriptingStringToCpp(name), lengthSamples, static_cast<int16_t>(channels), frequency, is3D,
                        stream);
}

// Frames are the array's values over the clip's channels; a null array raises before anything is read.
AudioClip* ClipAndFrames(MonoObject* self, MonoArray* data, int32_t& frames)
{
    AudioClip* clip = ReceiverOrRaise<AudioClip>(self);
    if (data == nullptr)
        RaiseNullExceptionWithMessage("The sample array given to the audio clip '%s' is null", clip->GetName());
    const int32_t channels = clip->GetChannelCount();
    frames = channels > 0 ? static_cast<int32_t>(mono_array_length(data) / static_cast<uint32_t>(channels)) : 0;
    return clip;
}

void AudioClip_CUSTOM_SetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    int32_t frames = 0;
    AudioClip* clip = ClipAndFrames(self, data, frames);
    clip->SetData(mono_array_addr(data, float, 0), frames, offsetSamples);
}

void AudioClip_CUSTOM_GetData(MonoObject* self, MonoArray* data, int32_t offsetSamples)
{
    int32_t frames = 0;
    AudioClip* clip = ClipAndFrames(self, data, frames);
    clip->GetData(mono_array_addr(data, float, 0), frames, offsetSamples);
}

bool AudioClip_Get_Custom_PropIsReadyToPlay(MonoObject* self) { return ReceiverOrRaise<AudioClip>(self)->ReadyToPlay(); }
float AudioClip_Get_Custom_PropLength(MonoObject* self) { return ReceiverOrRaise<AudioClip>(self)->GetLengthSeconds(); }
int32_t AudioClip_Get_Custom_PropSamples(MonoObject* self)
{
    return static_cast<int32_t>(ReceiverOrRaise<AudioClip>(self)->GetSampleCount());
}
int32_t AudioClip_Get_Custom_PropFrequency(MonoObject* self) { return ReceiverOrRaise<AudioClip>(self)->GetFrequency(); }
int32_t AudioClip_Get_Custom_PropChannels(MonoObject* self) { return ReceiverOrRaise<AudioClip>(self)->GetChannelCount(); }

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Resources::Load", &Resources_CUSTOM_Load),
    Row("ZentroEngine.Resources::FindObjectsOfTypeAll", &Resources_CUSTOM_FindObjectsOfTypeAll),
    Row("ZentroEngine.Resources::UnloadUnusedAssets", &Resources_CUSTOM_UnloadUnusedAssets),
    Row("ZentroEngine.AssetBundleCreateRequest::get_assetBundle", &AssetBundleCreateRequest_Get_Custom_PropAssetBundle),
    Row("ZentroEngine.SystemInfo::SupportsRenderTextureFormat", &SystemInfo_CUSTOM_SupportsRenderTextureFormat),
    Row("ZentroEngine.PlayerPrefs::TrySetInt", &PlayerPrefs_CUSTOM_TrySetInt),
    Row("ZentroEngine.PlayerPrefs::GetInt", &PlayerPrefs_CUSTOM_GetInt),
    Row("ZentroEngine.Coroutine::ReleaseCoroutine", &Coroutine_CUSTOM_ReleaseCoroutine),
    Row("ZentroEngine.ScriptableObject::.ctor", &ScriptableObject_CUSTOM_INTERNAL_CALL_ctor),
    Row("ZentroEngine.AudioSource::Play", &AudioSource_CUSTOM_Play),
    Row("ZentroEngine.AudioSource::INTERNAL_CALL_Stop", &AudioSource_CUSTOM_INTERNAL_CALL_Stop),
    Row("ZentroEngine.AudioSource::INTERNAL_CALL_Pause", &AudioSource_CUSTOM_INTERNAL_CALL_Pause),
    Row("ZentroEngine.AudioSource::PlayOneShot", &AudioSource_CUSTOM_PlayOneShot),
    Row("ZentroEngine.AudioSource::set_clip", &AudioSource_Set_Custom_PropClip),
    Row("ZentroEngine.AudioSource::get_volume", &AudioSource_Get_Custom_PropVolume),
    Row("ZentroEngine.AudioSource::set_volume", &AudioSource_Set_Custom_PropVolume),
    Row("ZentroEngine.AudioSource::get_pitch", &AudioSource_Get_Custom_PropPitch),
    Row("ZentroEngine.AudioSource::set_pitch", &AudioSource_Set_Custom_PropPitch),
    Row("ZentroEngine.AudioSource::get_loop", &AudioSource_Get_Custom_PropLoop),
    Row("ZentroEngine.AudioSource::set_loop", &AudioSource_Set_Custom_PropLoop),
    Row("ZentroEngine.AudioClip::Construct_Internal", &AudioClip_CUSTOM_Construct_Internal),
    Row("ZentroEngine.AudioClip::Init_Internal", &AudioClip_CUSTOM_Init_Internal),
    Row("ZentroEngine.AudioClip::SetData", &AudioClip_CUSTOM_SetData),
    Row("ZentroEngine.AudioClip::GetData", &AudioClip_CUSTOM_GetData),
    Row("ZentroEngine.AudioClip::get_isReadyToPlay", &AudioClip_Get_Custom_PropIsReadyToPlay),
    Row("ZentroEngine.AudioClip::get_length", &AudioClip_Get_Custom_PropLength),
    Row("ZentroEngine.AudioClip::get_samples", &AudioClip_Get_Custom_PropSamples),
    Row("ZentroEngine.AudioClip::get_frequency", &AudioClip_Get_Custom_PropFrequency),
    Row("ZentroEngine.AudioClip::get_channels", &AudioClip_Get_Custom_PropChannels),
};
}

InternalCallRows GetBaseClassBindings()
{
    return Rows(kRows);
}
