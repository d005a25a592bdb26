/*
 * Keeps a level's fog, ambient light, skybox, halo, flare and spot cookie settings and pushes the
 * ones shaders need into global device and shader state. Loading or creating the object publishes
 * the attenuation texture, the fog and the halo texture; ambient light goes out only through its
 * own apply call. Colours stay stored as authored and are converted on the way out, so changing a
 * field has no effect on shaders until the matching apply method runs again. Most device work is
 * skipped when no device exists.
 */
#include "Runtime/Camera/RenderSettings.h"

#include <algorithm>
#include <cmath>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderState.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Stored with this flag: the fields a scene view edits.
constexpr int32_t kSceneFieldFlags = 2048;

// The standard sRGB decoding curve: a straight line near black, a power curve above it. For
// example, 0.5 becomes about 0.214, while 0 and 1 map to themselves.
float GammaToLinear(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Does nothing without a device or when the name is not a known built-in vector, so callers need
// no checks of their own.
void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int index = 0;
    if (GetGfxDevicePtr() != nullptr && LookupBuiltinVector(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetGlobalTexture(const char* name, Texture* texture)
{
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
        sheet->SetTexture(ShaderPropertyID(name).index, texture);
}
}

ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return color;
    // Alpha is coverage rather than colour, so it passes through unconverted.
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = 3;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_SkyboxMaterial = PPtr<Zentro::Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_HaloTexture = PPtr<Texture2D>();
    m_SpotCookie = PPtr<Texture2D>();
}

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored field order, so moving one changes the layout of data
    // read by position.
    transfer.Transfer(m_Fog, "m_Fog", kSceneFieldFlags);
    // The bool is smaller than the fields after it; aligning here keeps the colour that follows on
    // a boundary.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSceneFieldFlags);
    transfer.Transfer(m_FogMode, "m_FogMode", kSceneFieldFlags);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSceneFieldFlags);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSceneFieldFlags);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSceneFieldFlags);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", kSceneFieldFlags);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSceneFieldFlags);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    ZENTRO_TRANSFER_BASE(LevelGameManager, transfer);
}
ZENTRO_IMPLEMENT_TRANSFER(RenderSettings)

void RenderSettings::RegisterClassInfo()
{
    // The parent class must be known before this one names it as its base; the check avoids
    // registering it twice.
    if (Object::FindClassInfo(LevelGameManager::kClassID) == nullptr)
        LevelGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, LevelGameManager::kClassID, "RenderSettings",
                         static_cast<int32_t>(sizeof(RenderSettings)), &Object::ProduceInstance<RenderSettings>, false);
}

void RenderSettings::InitializeClass()
{
    // Data saved under the older field name still loads into the ambient colour.
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    // The generated textures need the device; a class initialised before it makes them at the
    // first settings' load instead.
    if (GetGfxDevicePtr() != nullptr)
        BuiltinTextures::Init();
}


void RenderSettings::CheckConsistency()
{
    LevelGameManager::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::OnLoadedOrCreated(int32_t mode)
{
    LevelGameManager::OnLoadedOrCreated(mode);
    // Must come before the attenuation and halo textures are fetched below.
    if (GetGfxDevicePtr() != nullptr)
        BuiltinTextures::Init();
    SetGlobalTexture("_LightTextureB0", GetAttenuationTexture());
    ApplyFog();
    ApplyHaloTexture();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DisableLights(0);
    // Lights refresh their halos and flares here once they exist.
}

void RenderSettings::ApplyFog() const
{
    // Each scalar is copied into all four components, so a shader may read it from whichever one
    // it likes.
    SetBuiltinVector("zentro_FogStart", Vector4f(m_LinearFogStart, m_LinearFogStart, m_LinearFogStart, m_LinearFogStart));
    SetBuiltinVector("zentro_FogEnd", Vector4f(m_LinearFogEnd, m_LinearFogEnd, m_LinearFogEnd, m_LinearFogEnd));
    SetBuiltinVector("zentro_FogDensity", Vector4f(m_FogDensity, m_FogDensity, m_FogDensity, m_FogDensity));
    const ColorRGBAf color = GammaToActiveColorSpace(m_FogColor);
    SetBuiltinVector("zentro_FogColor", Vector4f(color.r, color.g, color.b, color.a));
    // Mode 0 stands for no fog; m_FogMode keeps its value so that turning fog back on restores it.
    ShaderLang::SetGlobalFogMode(m_Fog ? m_FogMode : 0);
}

void RenderSettings::ApplyAmbient() const
{
    const ColorRGBAf color = GammaToActiveColorSpace(m_AmbientLight);
    // The device receives half the colour, halved after conversion: the default 0.2 grey is sent
    // as 0.1 when no conversion applies, and its alpha of 1 as 0.5.
    const float ambient[4] = {color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f};
    if (GfxDevice* device = GetGfxDevicePtr())
        device->SetAmbient(ambient);
}

void RenderSettings::ApplyHaloTexture() const
{
    Texture2D* texture = m_HaloTexture.Resolve();
    // An unset or unresolvable halo texture falls back to the generated one.
    SetGlobalTexture("_HaloFalloff", texture != nullptr ? texture : GetHaloTexture());
}

// The level's own cookie wins over the built-in one. The built-in is remembered by instance ID
// rather than by pointer, so each call resolves it afresh; while the ID is 0 the resource is
// looked up again. Callers must be ready for null.
Texture2D* RenderSettings::GetSpotCookie()
{
    if (Texture2D* cookie = m_SpotCookie.Resolve())
        return cookie;
    if (m_DefaultSpotCookieID == 0)
        if (Object* soft = GetBuiltinResourceManager().GetResource(Texture2D::kClassID, "Soft.psd"))
            m_DefaultSpotCookieID = soft->GetInstanceID();
    return m_DefaultSpotCookieID != 0 ? dynamic_cast<Texture2D*>(InstanceIDToObject(m_DefaultSpotCookieID)) : nullptr;
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float scaled = distance * m_FogDensity;
    // Grows from 0 at the camera towards 1 far away, using the squared exponential. With density
    // 0.01 and distance 100, scaled is 1 and the result is about 0.63.
    return 1.0f - std::exp(-(scaled * scaled));
}

// Null when the slot is empty or holds a different manager type.
RenderSettings* GetRenderSettings()
{
    return dynamic_cast<RenderSettings*>(GetManagerSlot(kRenderSettingsSlot));
}
