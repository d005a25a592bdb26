#pragma once
// The named quality levels of the project and the index of the current one. Each level bundles
// rendering choices: lights, shadows, skin weights, texture resolution and filtering,
// multisampling, soft particles and vegetation, vertical sync and level of detail. The global
// manager of slot 13. The current level comes from the main data file, is overridden by the
// "ZentroGraphicsQuality" preference when loaded, and is applied to the texture and
// level-of-detail code; the other subsystems read the rest of it when they need it. Main thread
// only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

// One quality level. The data hold vSyncCount after the two bools.
struct QualitySetting
{
    std::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;          // 0..2
    int32_t shadowResolution = 0; // 0..3
    int32_t shadowProjection = 0; // 0..1
    int32_t shadowCascades = 0;   // 1, 2 or 4
    float shadowDistance = 0.0f;
    int32_t blendWeights = 0;     // bone weights per vertex: 1, 2 or 4
    int32_t textureQuality = 0;   // the texture limit, 0..3
    int32_t anisotropicTextures = 0; // 0..3
    int32_t antiAliasing = 0;     // 0, 2, 4 or 8 samples
    int32_t vSyncCount = 0;       // 0..2
    bool softParticles = false;
    bool softVegetation = false;
    float lodBias = 0.0f;
    int32_t maximumLODLevel = 0;  // 0..7

    ZENTRO_DECLARE_TRANSFER_STRUCT(QualitySetting)
};

// The built-in levels "Fastest", "Fast", "Simple", "Good", "Beautiful" and "Fantastic".
constexpr int32_t kBuiltinQualityLevelCount = 6;
constexpr int32_t kGoodQualityLevel = 3;
const QualitySetting& GetBuiltinQualityLevel(int32_t index);

// What applying the current level changes: the texture settings and the level-of-detail group
// manager. The rendering layer installs its implementation (QualitySettings::SetApplyTarget);
// until then applying changes nothing.
class QualityApplyTarget
{
public:
    virtual ~QualityApplyTarget() = default;
    virtual void SetAnisotropicFilteringMode(int32_t mode) = 0;
    virtual void SetMasterTextureLimit(int32_t limit, bool reloadTextures) = 0;
    // Whether a level-of-detail group manager exists; the two setters below are called only then.
    virtual bool HasLODGroupManager() = 0;
    virtual void SetLODBias(float bias) = 0;
    virtual void SetMaximumLODLevel(int32_t level) = 0;
};

class QualitySettings : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kQualitySettings;
    // The preference that overrides the current level when the settings are loaded.
    static constexpr const char* kQualityPreferenceKey = "ZentroGraphicsQuality";

    QualitySettings(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    // The six built-in levels, "Good" current.
    void Reset() override;
    // Repairs out-of-range values silently; an empty list gets a copy of "Good".
    void CheckConsistency() override;
    // Takes the current level from the preference, then applies it.
    void OnLoadedOrCreated(int32_t mode) override;

    ZENTRO_DECLARE_TRANSFER()

    // Hands the current level to the texture and level-of-detail code; nothing without levels.
    void ApplySettings();

    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    const std::vector<QualitySetting>& GetQualitySettings() const { return m_QualitySettings; }
    // The current level; with an index out of range the nearest level, and "Good" when there are
    // no levels.
    const QualitySetting& GetCurrent() const;
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // Null restores the default, which applies nothing. The target must outlive its use.
    static void SetApplyTarget(QualityApplyTarget* target);
    // The installed target (never null: a target that changes nothing until one is installed).
    static QualityApplyTarget* GetApplyTarget();

    static void RegisterClassInfo();

protected:
    ~QualitySettings() override = default;

private:
    std::vector<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0; // the lowest level of detail the build kept
    int32_t m_CurrentQuality = 0;
};

// The manager in slot 13; null until the main data file is loaded.
QualitySettings* GetQualitySettings();
// The same; the frame-rate computation uses it before the settings may be loaded.
QualitySettings* GetQualitySettingsPtr();
