/*
 * Wires the texture classes into the services that drive them, by handing over function pointers
 * and a quality target. One call does all the wiring; afterwards the preloader, quality settings,
 * device, player loop and level change call back through what was installed here. The preloader,
 * player-loop and level-change tables are fetched, changed in part and stored back whole.
 */
#include "Runtime/Misc/TextureServices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"

namespace
{
void UploadPendingTextures()
{
    Texture2D::UploadPendingTextures();
}

void CollectRenderBuffers()
{
    // Looked up on each call, so with no manager installed the collection does nothing.
    if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
        manager->GarbageCollect();
}

// The texture half; the level-of-detail half belongs to the cameras, absent here.
class TextureQualityTarget : public QualityApplyTarget
{
public:
    void SetAnisotropicFilteringMode(int32_t mode) override { Texture::SetAnisotropicFilteringMode(mode); }
    void SetMasterTextureLimit(int32_t limit, bool reloadTextures) override
    {
        Texture::SetMasterTextureLimit(limit, reloadTextures);
    }
    bool HasLODGroupManager() override { return false; }
    void SetLODBias(float) override {}
    void SetMaximumLODLevel(int32_t) override {}
};
} // namespace

void InstallTextureServices()
{
    // Starting from the current table keeps the entries other code has set; a fresh one would drop
    // them.
    PreloadManagerHooks hooks = GetPreloadManagerHooks();
    hooks.uploadPendingTextures = &UploadPendingTextures;
    SetPreloadManagerHooks(&hooks);

    // Static because its address is handed over and must stay valid after this function returns.
    static TextureQualityTarget target;
    QualitySettings::SetApplyTarget(&target);

    GfxDeviceRecreateHooks recreate;
    recreate.reuploadAllTextures = &Texture::ReloadAll;
    recreate.releaseAllRenderTextures = &RenderTexture::ReleaseAll;
    SetGfxDeviceRecreateHooks(recreate);

    // Lives to the end of the process: its textures go with every other object at shut-down.
    static RenderBufferManager* renderBuffers = new RenderBufferManager();
    // The static initialiser runs once, so a repeated call installs the same manager again.
    SetRenderBufferManager(renderBuffers);
    PlayerLoopHooks loop = GetPlayerLoopHooks();
    loop.renderBufferGarbageCollect = &CollectRenderBuffers;
    loop.updateVideoTextures = &BaseVideoTexture::UpdateVideoTextures;
    SetPlayerLoopHooks(&loop);

    LevelChangeHooks level = GetLevelChangeHooks();
    level.pauseVideoTextures = &BaseVideoTexture::PauseVideoTextures;
    level.mergeAdditiveLightmaps = &MergeAdditiveLightmaps;
    SetLevelChangeHooks(&level);
}
