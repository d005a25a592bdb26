/*
 * Exercises the lightmap manager: its defaults, the texture ID table it derives from its entries,
 * the appending of another manager's entries and the binding of one entry for a draw. SetLightmaps
 * stores the entries and the table follows with three IDs per entry, where 0 stands for a missing
 * texture. Merging takes just the source manager as its object argument and works on the one in
 * the manager slot, so the slot has to be filled before the call and emptied before that manager
 * is destroyed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "TextureTestSupport.h"

namespace
{
// Creates managers by hand and empties the global slot after each test, so that no manager from
// one test is found through it by the next.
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
        // Cleared before the base fixture tears down, while the object the slot may point to has
        // not yet been dropped by that teardown.
        SetManagerSlot(kLightmapSettingsSlot, nullptr);
        TextureFixture::TearDown();
    }
    // Goes through creation step by step: produce, register an instance ID, reset to defaults,
    // then report the object as created. The manager is not put into the slot; tests that need it
    // there do so themselves.
    LightmapSettings* NewSettings()
    {
        Object* object = Object::ProduceInstance<LightmapSettings>(kMemBaseObject, kCreationModeNormal);
        Object::AllocateAndRegisterInstanceID(object);
        object->Reset();
        object->OnLoadedOrCreated(kCreatedAtRuntime);
        return static_cast<LightmapSettings*>(object);
    }
    // Makes count equal entries. The third texture stays as LightmapData constructs it, and a test
    // that needs unequal entries edits the result before passing it to SetLightmaps.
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
    // Both entries share the first texture and only entry 1 gets a second one, so a column that
    // slipped or a row that was repeated changes the expected table.
    std::vector<LightmapData> entries = Entries(2, near);
    entries[1].m_IndirectLightmap = PPtr<Texture2D>(far);
    settings->SetLightmaps(entries);
    // The table is flat: column k of entry i is at i * 3 + k, so the second texture of entry 1 is
    // at index 4.
    const int32_t* ids = settings->GetLightmapTextureIDs();
    ASSERT_EQ(2, settings->GetLightmapTextureIDCount());
    EXPECT_EQ((std::vector<int32_t>{near->GetTextureID(), 0, 0, near->GetTextureID(), far->GetTextureID(), 0}),
              std::vector<int32_t>(ids, ids + 6));
    // A destroyed texture counts as missing at the next rebuild.
    Object::DestroyObject(far);
    settings->RebuildTextureIDs();
    // The pointer is asked for again, because the one taken before the rebuild need not be valid
    // any longer.
    EXPECT_EQ(0, settings->GetLightmapTextureIDs()[4]);
}

TEST_F(LightmapSettingsTest, AppendsStopAt254AndKeepTheLoadedIndices)
{
    // One merge: the entries already in the slot's manager, those appended, the expected report,
    // the length afterwards and how many appended entries keep their textures.
    struct Case
    {
        int current, appended;
        const char* message; // null: no report
        int finalCount, copied;
    };
    // The list grows by the full appended count even past 254, and the entries beyond the limit
    // are left empty. With 250 + 10 the length is 260, 254 - 250 = 4 entries are copied and 6 are
    // empty; with 260 + 3 nothing is copied and 3 empty entries are added.
    const Case cases[] = {
        {10, 5, nullptr, 15, 5},
        {250, 10, "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps.", 260, 4},
        {10, 250, "Can't append 250 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 244 lightmaps.", 260, 244},
        {260, 3, "Can't append 3 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps.", 263, 0},
    };
    // Two different textures let the loop below tell appended entries from those already there.
    Texture2D* old = NewTexture();
    Texture2D* loaded = NewTexture();
    for (const Case& c : cases)
    {
        TextureReports reports;
        LightmapSettings* current = NewSettings();
        current->SetLightmaps(Entries(c.current, old));
        // The merge finds its target here.
        SetManagerSlot(kLightmapSettingsSlot, current);
        LightmapSettings* other = NewSettings();
        other->SetLightmaps(Entries(c.appended, loaded));
        MergeAdditiveLightmaps(*other, {});
        // These two lengths are asserted, not merely expected, since the loop below indexes both
        // the entries and the table up to finalCount.
        ASSERT_EQ(static_cast<size_t>(c.finalCount), current->GetLightmaps().size());
        ASSERT_EQ(c.finalCount, current->GetLightmapTextureIDCount());
        int copied = 0, empty = 0;
        // Starts at the first appended index; the entries before it belong to the old manager.
        for (int i = c.current; i < c.finalCount; ++i)
        {
            const bool filled = current->GetLightmaps()[i].m_Lightmap.GetInstanceID() == loaded->GetInstanceID();
            copied += filled;
            empty += current->GetLightmaps()[i].m_Lightmap.IsNull();
            EXPECT_EQ(filled ? loaded->GetTextureID() : 0, current->GetLightmapTextureIDs()[i * 3]);
        }
        EXPECT_EQ(c.copied, copied);
        // What was appended but not copied must be empty: 260 - 10 - 244 = 6 in the third case.
        EXPECT_EQ(c.finalCount - c.current - c.copied, empty);
        if (c.message == nullptr)
            EXPECT_TRUE(TextureReports::List().empty()) << TextureReports::All();
        else
            EXPECT_EQ(1, TextureReports::Count(c.message)) << TextureReports::All();
        // The slot is emptied first, so it never refers to a destroyed manager, and the next case
        // starts with two new ones.
        SetManagerSlot(kLightmapSettingsSlot, nullptr);
        Object::DestroyObject(current);
        Object::DestroyObject(other);
    }
}

// A renderer's lightmap set-up for its draw: the entry's textures, keywords, scale-and-offset.
TEST_F(LightmapSettingsTest, SetupLightmapsBindsTheEntryOrSwitchesLightmapsOff)
{
    Texture2D* lightmap = NewTexture();
    Texture2D* indirect = NewTexture();
    LightmapSettings* settings = NewSettings();
    std::vector<LightmapData> entries = Entries(2, lightmap);
    entries[1].m_IndirectLightmap = PPtr<Texture2D>(indirect);
    settings->SetLightmaps(entries);
    // The built-in names are resolved to indices once; the assertions stop the test before a
    // failed lookup is used as an index.
    int texEnv[3] = {-1, -1, -1};
    ASSERT_TRUE(LookupBuiltinTexEnv("zentro_Lightmap", &texEnv[0]));
    ASSERT_TRUE(LookupBuiltinTexEnv("zentro_LightmapInd", &texEnv[1]));
    ASSERT_TRUE(LookupBuiltinTexEnv("zentro_LightmapThird", &texEnv[2]));
    int st = -1, matrix = -1;
    ASSERT_TRUE(LookupBuiltinVector("zentro_LightmapST", &st));
    ASSERT_TRUE(LookupBuiltinMatrix("zentro_LightmapMatrix", &matrix));
    // A reference to the device's own values, so each check below sees the result of the latest
    // SetupLightmaps.
    BuiltinShaderParamValues& params = m_Device.GetBuiltinParamValues();
    auto on = [](const char* name) { return IsShaderKeywordEnabled(ShaderKeyword::Create(name)); };

    // Entry 0 has no second texture: the black texture takes its place; mode 1 is not directional.
    const Vector4f tiling(0.5f, 0.25f, 0.1f, 0.2f);
    EXPECT_TRUE(SetupLightmaps(m_Device, settings, 0, tiling, true));
    EXPECT_TRUE(on("LIGHTMAP_ON"));
    EXPECT_FALSE(on("LIGHTMAP_OFF"));
    EXPECT_TRUE(on("DIRLIGHTMAP_OFF"));
    EXPECT_FALSE(on("DIRLIGHTMAP_ON"));
    EXPECT_EQ(lightmap->GetTextureID(), params.GetTexEnvParam(texEnv[0]).GetTextureID());
    EXPECT_EQ(GetBlackTextureID(), params.GetTexEnvParam(texEnv[1]).GetTextureID());
    EXPECT_EQ(GetBlackTextureID(), params.GetTexEnvParam(texEnv[2]).GetTextureID());
    EXPECT_EQ(tiling, params.GetVectorParam(st));
    // The same four numbers as a matrix: scale on the diagonal, offset in the last column, z
    // unscaled. A coordinate u = 1 becomes 0.5 * 1 + 0.1 = 0.6.
    const Matrix4x4f& m = params.GetMatrixParam(matrix);
    EXPECT_EQ(0.5f, m.Get(0, 0));
    EXPECT_EQ(0.25f, m.Get(1, 1));
    EXPECT_EQ(0.1f, m.Get(0, 3));
    EXPECT_EQ(0.2f, m.Get(1, 3));
    EXPECT_EQ(1.0f, m.Get(2, 2));

    EXPECT_TRUE(SetupLightmaps(m_Device, settings, 1, tiling, false));
    // Entry 1 has a second texture, so it replaces the black one bound for entry 0. The loop below
    // relies on this as the state that must survive.
    EXPECT_EQ(indirect->GetTextureID(), params.GetTexEnvParam(texEnv[1]).GetTextureID());

    // Past the entries, none (-1) and without settings: lightmaps off, the textures as they were.
    for (int32_t index : {2, 254, -1})
    {
        // 254 is used here as the case without settings; 2 is the first index past the two
        // entries.
        EXPECT_FALSE(SetupLightmaps(m_Device, index == 254 ? nullptr : settings, index, tiling, true)) << index;
        EXPECT_TRUE(on("LIGHTMAP_OFF")) << index;
        EXPECT_TRUE(on("DIRLIGHTMAP_OFF")) << index;
        EXPECT_FALSE(on("LIGHTMAP_ON")) << index;
        EXPECT_FALSE(on("DIRLIGHTMAP_ON")) << index;
        EXPECT_EQ(indirect->GetTextureID(), params.GetTexEnvParam(texEnv[1]).GetTextureID()) << index;
    }
}
} // namespace
