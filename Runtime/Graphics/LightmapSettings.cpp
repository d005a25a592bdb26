/*
 * Keeps the level's lightmap list together with a flat table of device texture IDs derived from
 * it. Loading, SetLightmaps and AppendLightmaps change the list and then call RebuildTextureIDs,
 * so the table follows the list. An additive load goes through MergeAdditiveLightmaps, which first
 * has the loaded objects' indices shifted by the installed function and then appends the loaded
 * list.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

void LightmapSettings::RegisterClassInfo()
{
    // The base class must be registered before AddClassInfo names it as the parent.
    if (Object::FindClassInfo(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, LevelGameManager::kClassID, "LightmapSettings",
                         static_cast<int32_t>(sizeof(LightmapSettings)), &Object::ProduceInstance<LightmapSettings>,
                         false);
}

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(LevelGameManager, transfer);
    // The member is a PPtr<Object>, so the narrower type name is passed by hand for the serialized
    // field.
    transfer.TransferWithTypeString(m_LightProbes, "m_LightProbes", "PPtr<LightProbes>");
    TRANSFER(m_Lightmaps);
    TRANSFER(m_LightmapsMode);
    TRANSFER(m_BakedColorSpace);
    TRANSFER(m_UseDualLightmapsInForward);
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(LightmapSettings)

void LightmapSettings::OnLoadedOrCreated(int32_t mode)
{
    LevelGameManager::OnLoadedOrCreated(mode);
    RebuildTextureIDs();
}

Object* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.Resolve();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureIDs();
}

// Resolves each reference and writes its ID at i * 3 + k, so entry 2's indirect map sits at index
// 7. The count holds entries, not integers. The old array is freed here, which makes pointers
// taken earlier from GetLightmapTextureIDs invalid.
void LightmapSettings::RebuildTextureIDs()
{
    const size_t count = m_Lightmaps.size();
    m_LightmapTextureIDs.reset(count > 0 ? new int32_t[count * 3] : nullptr);
    m_LightmapTextureIDCount = static_cast<int32_t>(count);
    for (size_t i = 0; i < count; ++i)
    {
        const PPtr<Texture2D>* references[3] = {&m_Lightmaps[i].m_Lightmap, &m_Lightmaps[i].m_IndirectLightmap,
                                                &m_Lightmaps[i].m_ThirdLightmap};
        for (int k = 0; k < 3; ++k)
        {
            Texture2D* texture = references[k]->Resolve();
            m_LightmapTextureIDs[i * 3 + k] = texture != nullptr ? texture->GetTextureID() : 0;
        }
    }
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& entries)
{
    const int32_t current = static_cast<int32_t>(m_Lightmaps.size());
    const int32_t count = static_cast<int32_t>(entries.size());
    int32_t copied = count;
    // With 250 lightmaps present and 10 to add, copied becomes 4, yet the list still grows to 260
    // and entries 254 to 259 hold no textures.
    if (current + count > kMaxLightmaps)
    {
        // A list already at or past the limit takes none (254 - a would be negative).
        copied = std::max(kMaxLightmaps - current, 0);
        ZENTRO_REPORT(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. "
                                   "Appending only %i lightmaps. Objects that use lightmaps past that limit won't get "
                                   "proper lightmaps.",
                                   count, kMaxLightmaps, copied),
                      kLogModeError, GetInstanceID());
    }
    // Positions past the copied entries stay empty, so the loaded objects' indices stay valid.
    m_Lightmaps.resize(static_cast<size_t>(current) + count);
    std::copy(entries.begin(), entries.begin() + copied, m_Lightmaps.begin() + current);
    RebuildTextureIDs();
}

LightmapSettings* GetLightmapSettings()
{
    return dynamic_cast<LightmapSettings*>(GetManagerSlot(kLightmapSettingsSlot));
}

namespace
{
// Null until a shifter is installed; a merge then appends the lightmaps and leaves the renderers'
// indices alone.
LoadedLightmapIndexShifter s_LoadedLightmapIndexShifter = nullptr;
}

void SetLoadedLightmapIndexShifter(LoadedLightmapIndexShifter shifter)
{
    s_LoadedLightmapIndexShifter = shifter;
}

void MergeAdditiveLightmaps(Object& loadedLightmapSettings, const std::vector<int32_t>& loadedObjects)
{
    LightmapSettings* current = GetLightmapSettings();
    LightmapSettings* loaded = dynamic_cast<LightmapSettings*>(&loadedLightmapSettings);
    // Also stops the current settings from being merged into themselves.
    if (current == nullptr || loaded == nullptr || current == loaded || loaded->GetLightmaps().empty())
        return;
    // The loaded renderers index the loaded list; once appended it starts at the current count.
    if (s_LoadedLightmapIndexShifter != nullptr)
        s_LoadedLightmapIndexShifter(loadedObjects, static_cast<int32_t>(current->GetLightmaps().size()));
    // Must follow the shift, which needs the count from before the append: with 3 current
    // lightmaps, loaded index 1 becomes 4.
    current->AppendLightmaps(loaded->GetLightmaps());
}
