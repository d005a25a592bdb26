#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/LightmapSettings.h"
#include "TextureTestSupport.h"

namespace
{
class LightmapSettingsTest : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        LightmapSettings::RegisterClassInfo();
    }
    void TearDown() override
    {
        SetManagerSlot(kLightmapSettingsSlot, nullptr);
        TextureFixture::TearDown();
    }
    LightmapSettings* NewSettings()
    {
        Object* object = Object::ProduceInstance<LightmapSettings>(kMemBaseObject, kCreationModeNormal);
        Object::AllocateAndRegisterInstanceID(object);
        object->Reset();
        object->OnLoadedOrCreated(kCreatedAtRuntime);
        return static_cast<LightmapSettings*>(object);
    }
    std::vector<LightmapData> Entries(int count, Texture2D* lightmap, Texture2D* indirect = nullptr)
    {
        std::vector<LightmapData> entries(count);
        for (LightmapData& e : entries)
        {
            e.m_Lightmap = PPtr<Texture2D>(lightmap);
            e.m_IndirectLightmap = PPtr<Texture2D>(indirect);
        }
        return entries;
    }
};

TEST_F(LightmapSettingsTest, ANewManagerHasModeOneAndNoLightmaps)
{
    LightmapSettings* settings = NewSettings();
    EXPECT_EQ(1, settings->GetLightmapsMode());
    EXPECT_EQ(0, settings->GetBakedColorSpace());
    EXPECT_FALSE(settings->GetUseDualLightmapsInForward());
    EXPECT_TRUE(settings->GetLightmaps().empty());
    EXPECT_EQ(0, settings->GetLightmapTextureIDCount());
    EXPECT_EQ(nullptr, settings->GetLightProbes());
}

TEST_F(LightmapSettingsTest, TheTextureIDTableHasThreeColumnsWithZerosForMissingTextures)
{
    Texture2D* near = NewTexture();
    Texture2D* far = NewTexture();
    LightmapSettings* settings = NewSettings();
    std::vector<LightmapData> entries = Entries(2, near);
    entries[1].m_IndirectLightmap = PPtr<Texture2D>(far);
    settings->SetLightmaps(entries);
    const int32_t* ids = settings->GetLightmapTextureIDs();
    ASSERT_EQ(2, settings->GetLightmapTextureIDCount());
    EXPECT_EQ((std::vector<int32_t>{near->GetTextureID(), 0, 0, near->GetTextureID(), far->GetTextureID(), 0}),
              std::vector<int32_t>(ids, ids + 6));
    // A destroyed texture counts as missing at the next rebuild.
    Object::DestroyObject(far);
    settings->RebuildTextureIDs();
    EXPECT_EQ(0, settings->GetLightmapTextureIDs()[4]);
}

TEST_F(LightmapSettingsTest, AppendsStopAt254AndKeepTheLoadedIndices)
{
    struct Case
    {
        int current, appended;
        const char* message; // null: no report
        int finalCount, copied;
    };
    const Case cases[] = {
        {10, 5, nullptr, 15, 5},
        {250, 10, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps.", 260, 4},
        {10, 250, "Can't append 250 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 244 lightmaps.", 260, 244},
        {260, 3, "Can't append 3 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps.", 263, 0},
    };
    Texture2D* old = NewTexture();
    Texture2D* loaded = NewTexture();
    for (const Case& c : cases)
    {
        TextureReports reports;
        LightmapSettings* current = NewSettings();
        current->SetLightmaps(Entries(c.current, old));
        SetManagerSlot(kLightmapSettingsSlot, current);
        LightmapSettings* other = NewSettings();
        other->SetLightmaps(Entries(c.appended, loaded));
        MergeAdditiveLightmaps(*other, {});
        ASSERT_EQ(static_cast<size_t>(c.finalCount), current->GetLightmaps().size());
        ASSERT_EQ(c.finalCount, current->GetLightmapTextureIDCount());
        int copied = 0, empty = 0;
        for (int i = c.current; i < c.finalCount; ++i)
        {
            const bool filled = current->GetLightmaps()[i].m_Lightmap.GetInstanceID() == loaded->GetInstanceID();
            copied += filled;
            empty += current->GetLightmaps()[i].m_Lightmap.IsNull();
            EXPECT_EQ(filled ? loaded->GetTextureID() : 0, current->GetLightmapTextureIDs()[i * 3]);
        }
        EXPECT_EQ(c.copied, copied);
        EXPECT_EQ(c.finalCount - c.current - c.copied, empty);
        if (c.message == nullptr)
            EXPECT_TRUE(TextureReports::List().empty()) << TextureReports::All();
        else
            EXPECT_EQ(1, TextureReports::Count(c.message)) << TextureReports::All();
        SetManagerSlot(kLightmapSettingsSlot, nullptr);
        Object::DestroyObject(current);
        Object::DestroyObject(other);
    }
}
} // namespace
