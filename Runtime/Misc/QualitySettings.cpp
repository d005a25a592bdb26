/*
 * Holds the quality levels, keeps their values in range and pushes the current one to the
 * rendering layer. The level list comes from serialized data or, on Reset, from the built-in
 * table; CheckConsistency repairs it, and OnLoadedOrCreated lets the stored player preference
 * override the serialized choice before applying it. Rendering is reached only through
 * gApplyTarget, which is shared by all instances and does nothing until a real target is
 * installed. ApplySettings has to run again after a change for it to reach that target.
 */
#include "Runtime/Misc/QualitySettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Serialize/SerializeImplementation.h"

namespace
{
// The meta flag every field carries in the data; it means nothing to the player.
constexpr int32_t kSettingFieldFlag = 0x800;
// The common flag with the lowest bit added; softVegetation alone carries it.
constexpr int32_t kSoftVegetationFlags = 0x801;

// Shadow projection and maximum LOD level are not parameters: each built-in level gets 1 and 0 for
// them.
QualitySetting MakeLevel(const char* name, int32_t pixelLights, int32_t shadows, int32_t shadowResolution,
                         int32_t cascades, float shadowDistance, int32_t blendWeights, int32_t textureQuality,
                         int32_t anisotropic, int32_t antiAliasing, bool softParticles, bool softVegetation,
                         int32_t vSyncCount, float lodBias)
{
    QualitySetting level;
    level.name = name;
    level.pixelLightCount = pixelLights;
    level.shadows = shadows;
    level.shadowResolution = shadowResolution;
    level.shadowProjection = 1;
    level.shadowCascades = cascades;
    level.shadowDistance = shadowDistance;
    level.blendWeights = blendWeights;
    level.textureQuality = textureQuality;
    level.anisotropicTextures = anisotropic;
    level.antiAliasing = antiAliasing;
    level.softParticles = softParticles;
    level.softVegetation = softVegetation;
    level.vSyncCount = vSyncCount;
    level.lodBias = lodBias;
    level.maximumLODLevel = 0;
    return level;
}

// Filled by function calls during static initialization, so static initializers in other source
// files must not rely on it.
const QualitySetting kBuiltinLevels[kBuiltinQualityLevelCount] = {
    MakeLevel("Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, false, false, 0, 0.3f),
    MakeLevel("Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, false, false, 0, 0.4f),
    MakeLevel("Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, false, false, 0, 0.7f),
    MakeLevel("Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, false, true, 1, 1.0f),
    MakeLevel("Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, true, true, 1, 1.5f),
    MakeLevel("Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, true, true, 1, 2.0f),
};

// Applies nothing: the state before the rendering layer installs its target.
class NullApplyTarget final : public QualityApplyTarget
{
public:
    void SetAnisotropicFilteringMode(int32_t) override {}
    void SetMasterTextureLimit(int32_t, bool) override {}
    bool HasLODGroupManager() override { return false; }
    void SetLODBias(float) override {}
    void SetMaximumLODLevel(int32_t) override {}
};

// Standing in for a missing target, this lets ApplySettings call through gApplyTarget without a
// null check.
NullApplyTarget gNullApplyTarget;
QualityApplyTarget* gApplyTarget = &gNullApplyTarget;

// 0..count - 1; 0 when there are no levels.
int32_t ClampLevelIndex(int32_t index, size_t count)
{
    const int32_t last = static_cast<int32_t>(count) - 1;
    // The lower bound is applied last, which is what makes an empty list work: count 0 gives last
    // = -1, and the outer max lifts the result to 0. With 6 levels, index 9 becomes 5 and -2
    // becomes 0.
    return std::max(0, std::min(index, last));
}

// Brings each number to a value the settings allow, rounding down between permitted steps instead
// of rejecting the level. Values already valid are unchanged, so repeated calls do no harm.
void RepairLevel(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = std::clamp(level.shadows, 0, 2);
    level.shadowResolution = std::clamp(level.shadowResolution, 0, 3);
    level.shadowProjection = std::clamp(level.shadowProjection, 0, 1);

    // Leaves 1, 2 or 4 cascades: 0 becomes 1, 3 becomes 2 and 7 becomes 4.
    if (level.shadowCascades <= 0)
        level.shadowCascades = 1;
    else if (level.shadowCascades > 4)
        level.shadowCascades = 4;
    else if (level.shadowCascades == 3)
        level.shadowCascades = 2;

    // Leaves 0, 2, 4 or 8 samples: 1 becomes 0, 3 becomes 2, 6 becomes 4 and 16 becomes 8.
    if (level.antiAliasing <= 1)
        level.antiAliasing = 0;
    else if (level.antiAliasing < 4)
        level.antiAliasing = 2;
    else if (level.antiAliasing < 8)
        level.antiAliasing = 4;
    else
        level.antiAliasing = 8;

    // Written so that NaN becomes 0 as well: a NaN distance or bias would reach every shadow and
    // level-of-detail computation.
    if (!(level.shadowDistance >= 0.0f))
        level.shadowDistance = 0.0f;

    // Leaves 1, 2 or 4 weights: 0 becomes 1, 3 becomes 2 and 9 becomes 4.
    if (level.blendWeights <= 0)
        level.blendWeights = 1;
    else if (level.blendWeights >= 5)
        level.blendWeights = 4;
    else if (level.blendWeights == 3)
        level.blendWeights = 2;

    level.textureQuality = std::clamp(level.textureQuality, 0, 3);
    level.anisotropicTextures = std::clamp(level.anisotropicTextures, 0, 3);
    level.vSyncCount = std::clamp(level.vSyncCount, 0, 2);
    // The negated comparison catches NaN here too, since each ordered comparison with NaN is
    // false.
    if (!(level.lodBias > 0.0f))
        level.lodBias = 0.0f;
    level.maximumLODLevel = std::clamp(level.maximumLODLevel, 0, 7);
}
}

// An index out of range gives the nearest end of the table, so the reference is valid for any
// argument.
const QualitySetting& GetBuiltinQualityLevel(int32_t index)
{
    return kBuiltinLevels[ClampLevelIndex(index, kBuiltinQualityLevelCount)];
}

// The field order, names and Align calls make up the stored layout, so a change here has to agree
// with existing data.
template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(name, "name", kSettingFieldFlag);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kSettingFieldFlag);
    transfer.Transfer(shadows, "shadows", kSettingFieldFlag);
    transfer.Transfer(shadowResolution, "shadowResolution", kSettingFieldFlag);
    transfer.Transfer(shadowProjection, "shadowProjection", kSettingFieldFlag);
    transfer.Transfer(shadowCascades, "shadowCascades", kSettingFieldFlag);
    transfer.Transfer(shadowDistance, "shadowDistance", kSettingFieldFlag);
    transfer.Transfer(blendWeights, "blendWeights", kSettingFieldFlag);
    transfer.Transfer(textureQuality, "textureQuality", kSettingFieldFlag);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kSettingFieldFlag);
    transfer.Transfer(antiAliasing, "antiAliasing", kSettingFieldFlag);
    transfer.Transfer(softParticles, "softParticles", kSettingFieldFlag);
    transfer.Transfer(softVegetation, "softVegetation", kSoftVegetationFlags);
    // The two bools before this can leave the position unaligned; the padding comes before the
    // next integer.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kSettingFieldFlag);
    transfer.Transfer(lodBias, "lodBias", kSettingFieldFlag);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kSettingFieldFlag);
    // Closes the level with padding, so the next one in the array starts aligned.
    transfer.Align();
}

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kSettingFieldFlag);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kSettingFieldFlag);
    TRANSFER(m_StrippedMaximumLODLevel);
}
ZENTRO_IMPLEMENT_TRANSFER(QualitySettings)

void QualitySettings::Reset()
{
    // Replaces the whole list, custom levels included. The stripped LOD limit is left as it was.
    m_QualitySettings.assign(std::begin(kBuiltinLevels), std::end(kBuiltinLevels));
    m_CurrentQuality = kGoodQualityLevel;
}

void QualitySettings::CheckConsistency()
{
    // Has to come before the index is clamped: with at least one level, the clamped index always
    // names an existing entry.
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(kBuiltinLevels[kGoodQualityLevel]);
    for (QualitySetting& level : m_QualitySettings)
        RepairLevel(level);
    m_CurrentQuality = ClampLevelIndex(m_CurrentQuality, m_QualitySettings.size());
}

void QualitySettings::OnLoadedOrCreated(int32_t /*mode*/)
{
    // The serialized choice serves as the default when no preference is stored. A preference saved
    // with more levels is clamped: a stored 5 with 3 levels selects 2. The corrected value is not
    // written back here.
    const int32_t stored = PlayerPrefsGetInt(kQualityPreferenceKey, m_CurrentQuality);
    m_CurrentQuality = ClampLevelIndex(stored, m_QualitySettings.size());
    ApplySettings();
}

void QualitySettings::ApplySettings()
{
    // Without levels (the settings were never checked) there is nothing to apply.
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    gApplyTarget->SetAnisotropicFilteringMode(level.anisotropicTextures);
    gApplyTarget->SetMasterTextureLimit(level.textureQuality, true);
    // The LOD values are passed on only when the target has a manager to receive them.
    if (gApplyTarget->HasLODGroupManager())
    {
        gApplyTarget->SetLODBias(level.lodBias);
        // The build may have stripped the finer levels of detail: never ask for one of them.
        gApplyTarget->SetMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
    }
}

// Clamps again because the index may not have been checked yet, and falls back to a built-in level
// for an empty list. The reference points into the list, so it must not be kept across a change to
// it.
const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_QualitySettings.empty())
        return kBuiltinLevels[kGoodQualityLevel];
    return m_QualitySettings[static_cast<size_t>(ClampLevelIndex(m_CurrentQuality, m_QualitySettings.size()))];
}

// The pointer is kept without taking ownership, so the target has to outlive its use or be
// replaced by null first. Nothing is applied here: a new target receives the current level at the
// next ApplySettings.
void QualitySettings::SetApplyTarget(QualityApplyTarget* target)
{
    gApplyTarget = target != nullptr ? target : &gNullApplyTarget;
}

QualityApplyTarget* QualitySettings::GetApplyTarget()
{
    return gApplyTarget;
}

void QualitySettings::RegisterClassInfo()
{
    // Registers the parent class first if it is not yet known, since the entry below names it as
    // its base.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "QualitySettings",
                         static_cast<int32_t>(sizeof(QualitySettings)), &Object::ProduceInstance<QualitySettings>,
                         false);
}

// The slot is typed as the general manager class, so the class is checked before the cast. Callers
// have to handle null, the result when the slot does not hold quality settings.
QualitySettings* GetQualitySettings()
{
    GameManager* manager = GetManagerSlot(kQualitySettingsSlot);
    return Object::InheritsFromClass(manager, QualitySettings::kClassID) ? static_cast<QualitySettings*>(manager)
                                                                         : nullptr;
}

QualitySettings* GetQualitySettingsPtr()
{
    return GetQualitySettings();
}
