#pragma once
// The level's scene-wide look (level manager slot 19): fog, ambient light, the skybox material,
// halo and flare strengths, the halo falloff texture and the default spot-light cookie. Pushes fog
// into the device's built-in values and the global fog mode, ambient into the device, and the
// attenuation and halo textures into the global property sheet. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Texture2D;
namespace Zentro
{
class Material;
}

class RenderSettings : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kRenderSettings;

    RenderSettings(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void ApplyFog() const;
    void ApplyAmbient() const;
    void ApplyHaloTexture() const;
    Texture2D* GetSpotCookie();
    // 1 - e^(-(d * density)^2) while fog is on, whatever the mode; 0 without fog.
    float CalcFogFactor(float distance) const;

    bool GetUseFog() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    PPtr<Zentro::Material> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetFog(bool fog) { m_Fog = fog; }
    void SetFogMode(int32_t mode) { m_FogMode = mode; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    void SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }
    void SetSkyboxMaterial(PPtr<Zentro::Material> material) { m_SkyboxMaterial = material; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~RenderSettings() override = default;

private:
    ColorRGBAf m_AmbientLight{0.2f, 0.2f, 0.2f, 1.0f};
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    bool m_Fog = false;
    int32_t m_FogMode = 3;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Zentro::Material> m_SkyboxMaterial;
    int32_t m_DefaultSpotCookieID = 0;
};

// The settings of the loaded level (slot 19), or null.
RenderSettings* GetRenderSettings();
// Red, green and blue from gamma to linear space when the active colour space is linear.
ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& color);
