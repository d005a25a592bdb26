// The texture classes reached through the services the engine start installs: the preloading
// step's upload of textures read on the loading thread and the texture half of the quality
// settings.

#include <gtest/gtest.h>

#include "../BaseClasses/ClassRegistryFixture.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TextureServices.h"
#include "Runtime/Serialize/IntegrationEntry.h"

namespace
{
class TextureServicesTest : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        RegisterClassesWith({
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, nullptr},
            {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
        });
        SetGfxDevice(&m_Device);
        // The hook tables are copied before the install, so that TearDown can put back what was
        // there before the test.
        m_SavedPreload = GetPreloadManagerHooks();
        m_SavedLoop = GetPlayerLoopHooks();
        InstallTextureServices();
    }
    // The hooks, the device pointer and the texture policy are global and would reach the next
    // test, so each is reset by hand. The quality settings lose their apply target first.
    void TearDown() override
    {
        QualitySettings::SetApplyTarget(nullptr);
        SetPreloadManagerHooks(&m_SavedPreload);
        SetPlayerLoopHooks(&m_SavedLoop);
        SetGfxDeviceRecreateHooks(GfxDeviceRecreateHooks());
        // The false flag changes the limit without uploading the live textures again.
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetAnisotropicFilteringMode(1);
        // The objects are gathered into a separate vector first, so destroying them cannot disturb
        // the search. The device stays set until they are gone.
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Created.clear();
        SetGfxDevice(nullptr);
        ClassRegistryFixture::TearDown();
    }
    // Makes a square texture with mipmaps. The caller need not free it, since TearDown destroys
    // every object it finds.
    Texture2D* NewTexture(int32_t size)
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, Texture2D::kMipmapMask, 1));
        return texture;
    }

    RecordingGfxDevice m_Device;
    PreloadManagerHooks m_SavedPreload;
    PlayerLoopHooks m_SavedLoop;
};

// The threaded load alone must make no device call; the upload happens only when the hook runs,
// and exactly once.
TEST_F(TextureServicesTest, ThePreloadingStepUploadsTheLoadingThreadsTextures)
{
    ASSERT_NE(nullptr, GetPreloadManagerHooks().uploadPendingTextures);
    Texture2D* texture = NewTexture(16);
    IntegrationEntry entry;
    texture->OnLoadedThreaded(entry);
    EXPECT_TRUE(m_Device.CallsOf("UploadTexture2D").empty());
    GetPreloadManagerHooks().uploadPendingTextures();
    EXPECT_EQ(1u, m_Device.CallsOf("UploadTexture2D").size());
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(TextureServicesTest, ApplyingAQualityLevelSetsTheTexturePolicyAndReloadsTextures)
{
    // Both starting values differ from those of the "Good" level (limit 2 against 0, mode 0
    // against 1), so the checks below cannot pass unless ApplySettings changes them.
    Texture::SetMasterTextureLimit(2, false);
    Texture::SetAnisotropicFilteringMode(0);
    Texture2D* texture = NewTexture(64);
    texture->UpdateImageData();
    // This first upload is the baseline: the count of 2 further down means that applying the level
    // added exactly one.
    ASSERT_EQ(1u, m_Device.CallsOf("UploadTexture2D").size());
    auto* quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    quality->Reset(); // the six built-in levels, "Good" current: full textures, anisotropy mode 1
    quality->ApplySettings();
    EXPECT_EQ(0, Texture::GetMasterTextureLimit());
    EXPECT_EQ(1, Texture::GetAnisotropicFilteringMode());
    // The limit changed with the reload flag: the texture was uploaded again, as a new texture.
    EXPECT_EQ(2u, m_Device.CallsOf("UploadTexture2D").size());
    EXPECT_NE(nullptr, GetRenderBufferManagerPtr());
    EXPECT_NE(nullptr, GetPlayerLoopHooks().renderBufferGarbageCollect);
}
} // namespace
