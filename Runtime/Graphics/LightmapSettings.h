#pragma once
// The level's lightmaps (class 157, level manager slot 21): renderers refer to a lightmap by
// index, the render loops look the index up in the table of device texture IDs kept here. An
// additive level load appends the loaded level's lightmaps.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
    // Never set by files; copied along and given its column in the texture-ID table.
    PPtr<Texture2D> m_ThirdLightmap;

    ZENTRO_DECLARE_TRANSFER_STRUCT(LightmapData)
};

template <class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}

class LightmapSettings : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kLightmapSettings;
    // Appends stop here (not 255 or 256).
    static constexpr int32_t kMaxLightmaps = 254;

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()
    // Builds the texture-ID table.
    void OnLoadedOrCreated(int32_t mode) override;

    // The light probe data (loaded on demand), null when unset.
    Object* GetLightProbes() const;
    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    // Appends the entries of another list (at most up to 254 in all, reported), then rebuilds the
    // table.
    void AppendLightmaps(const std::vector<LightmapData>& entries);
    void RebuildTextureIDs();
    // Three device texture IDs per entry (lightmap, indirect, third); 0 where missing.
    const int32_t* GetLightmapTextureIDs() const { return m_LightmapTextureIDs.get(); }
    int32_t GetLightmapTextureIDCount() const { return m_LightmapTextureIDCount; }

    int32_t GetLightmapsMode() const { return m_LightmapsMode; }
    int32_t GetBakedColorSpace() const { return m_BakedColorSpace; }
    bool GetUseDualLightmapsInForward() const { return m_UseDualLightmapsInForward; }

protected:
    ~LightmapSettings() override = default;

private:
    PPtr<Object> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    int32_t m_LightmapsMode = 1;
    int32_t m_BakedColorSpace = 0;
    bool m_UseDualLightmapsInForward = false;
    std::unique_ptr<int32_t[]> m_LightmapTextureIDs;
    int32_t m_LightmapTextureIDCount = 0;
};

// The manager in slot 21, or null.
LightmapSettings* GetLightmapSettings();
// The additive-load step of the level loader: when the loaded settings hold lightmaps, the loaded
// objects' renderers add the current lightmap count to their indices in use (through the shifter
// the renderers install) and the loaded lightmaps join the current list.
void MergeAdditiveLightmaps(Object& loadedLightmapSettings, const std::vector<int32_t>& loadedObjects);
// Adds shift to the lightmap index of every renderer among the objects whose index is in use.
using LoadedLightmapIndexShifter = void (*)(const std::vector<int32_t>& loadedObjects, int32_t shift);
void SetLoadedLightmapIndexShifter(LoadedLightmapIndexShifter shifter);
