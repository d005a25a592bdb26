// Native set-up of the asset and service binding tests: an empty resource manager in its slot, a
// home folder of its own for the preferences, and a test-only internal call that sets the device's
// render-texture capabilities.

#include <mono/metadata/loader.h>

#include <cstdlib>
#include <string>

#include "Platform/Host/Host.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "support/ManagedTests.h"
#include "support/ResourceTable.h"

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


void SetUpAssetServiceTests()
{
    char pattern[] = "/tmp/zentro-asset-services-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        Host::SetHomeFolder(pattern);
    SetManagerSlot(kResourceManagerSlot, static_cast<GameManager*>(Object::Produce(
                                             ResourceManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    mono_add_internal_call("ZentroTests.AssetNative::SetRenderTextureCaps",
                           reinterpret_cast<const void*>(&SetRenderTextureCaps));
    mono_add_internal_call("ZentroTests.AssetNative::SetResources", reinterpret_cast<const void*>(&ReplaceResourceTable));
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpAssetServiceTests);
