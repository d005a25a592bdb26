// Resources and runtime services: assets by path, every object of a type, the unused-asset
// collection, the coroutine handle's release, the scriptable object, render-texture format support
// and integer preferences.

#include <algorithm>
#include <string>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/AsyncOperation.h"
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
};
}

InternalCallRows GetBaseClassBindings()
{
    return Rows(kRows);
}
