// Native set-up of the asset and service binding tests: an empty resource manager in its slot, a
// home folder of its own for the preferences, and a test-only internal call that sets the device's
// render-texture capabilities.

#include <mono/metadata/loader.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "Platform/Host/Host.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "support/ManagedTests.h"

namespace
{
// Render textures on or off, and the formats 0 and 4 supported.
void SetRenderTextureCaps(bool enabled)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = enabled;
    for (bool& flag : caps.supportsRenderTextureFormat)
        flag = false;
    caps.supportsRenderTextureFormat[0] = caps.supportsRenderTextureFormat[4] = true;
}

// Replaces the resource table: entry i maps paths[i] to objects[i], in this order. The manager's
// read pass takes the table as the build writes it (references as instance IDs here).
void SetResources(MonoArray* paths, MonoArray* objects)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    auto putInt = [&](int32_t value) { put(&value, 4); };
    const int32_t count = static_cast<int32_t>(mono_array_length(paths));
    putInt(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::string path = ScriptingStringToCpp(mono_array_get(paths, MonoString*, i));
        putInt(static_cast<int32_t>(path.size()));
        put(path.data(), path.size());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        Object* object = ScriptingObjectToNative(mono_array_get(objects, MonoObject*, i));
        putInt(object != nullptr ? object->GetInstanceID() : 0);
        putInt(0);
    }
    putInt(0); // no dependencies
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    buffer.resize(bytes.size());
    memcpy(buffer.data(), bytes.data(), bytes.size());
    ReadObjectFromBuffer(*GetManagerSlot(kResourceManagerSlot), buffer, 0);
}

void SetUpAssetServiceTests()
{
    char pattern[] = "/tmp/zentro-asset-services-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        Host::SetHomeFolder(pattern);
    SetManagerSlot(kResourceManagerSlot, static_cast<GameManager*>(Object::Produce(
                                             ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    mono_add_internal_call("ZentroTests.AssetNative::SetRenderTextureCaps",
                           reinterpret_cast<const void*>(&SetRenderTextureCaps));
    mono_add_internal_call("ZentroTests.AssetNative::SetResources", reinterpret_cast<const void*>(&SetResources));
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpAssetServiceTests);
