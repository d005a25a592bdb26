#pragma once
// A real-time light: the serialized settings, and the values the render loops read every frame,
// precomputed here (world placement, the colour scaled by intensity in the active colour space,
// the texture that shapes the light and the keyword of the matching shader variant), plus the
// record a vertex-lit draw hands to the device. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Texture;

// Spot 0, directional 1 and point 2 are the device's light types; area lights only bake.
constexpr int32_t kLightArea = 3;

enum LightTextureKind : int32_t
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 2,
    kLightTextureNone = 3,
};

struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class Light : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kLight;

    Light(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override;
    void RemoveFromManager() override;

    void Precalc();
    void SetupVertexLight(int32_t lightIndex);
    int32_t GetEffectiveLightmapping() const;
    bool HasEffect() const;
    float AttenuationAt(float squaredDistance) const;
    void TransformChanged();
    // The matrix that takes world points into the light texture's space: by light texture kind,
    // point: scale(1/range) x M; directional cookie: translate(0.5, 0.5, 0) x scale(1/cookie size,
    // 1/cookie size, 0) x M; spot: the projection that divides by depth x scale(1/range) x M; none:
    // out is left as it is.
    void ComputeTextureMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    // Only the light's keyword of "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE" on.
    void SetLightKeyword() const;
    // _LightColor0 = final colour x scale; the light texture, when it resolves, as _LightTexture0.
    void SetLightColorAndTexture(float scale) const;

    // The setters recompute what the loops read (texture, keyword, final colour, spot terms, the
    // device light) and let the manager weigh the light again as a main light.
    void SetType(int32_t type);
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float degrees);
    void SetCookie(PPtr<Texture> cookie);
    int32_t GetType() const { return m_Type; }
    float GetRange() const { return m_Range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    float GetCookieSize() const { return m_CookieSize; }
    PPtr<Texture> GetCookie() const { return m_Cookie; }
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    // m_Color in the active colour space, not scaled by the intensity.
    ColorRGBAf GetConvertedColor() const;
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLightMatrix; }
    PPtr<Texture> GetLightTexture() const { return m_LightTexture; }
    int32_t GetLightTextureKind() const { return m_LightTextureKind; }
    int32_t GetLightKeywordIndex() const { return m_LightKeywordIndex; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    int32_t GetRenderMode() const { return m_RenderMode; }
    const ShadowSettings& GetShadows() const { return m_Shadows; }
    ShadowSettings& GetWritableShadows() { return m_Shadows; }
    float GetSpotCotangent() const { return m_SpotCotangent; }
    float GetSpotInverseCosine() const { return m_SpotInverseCosine; }
    void SetRenderMode(int32_t mode);
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    ListNode<Light>& GetListNode() { return m_ManagerNode; }
    // A light kept across a level load, whose halo record is the previous level's manager's, takes
    // one in manager (the new level's).
    void RejoinHaloManager(const HaloManager& manager)
    {
        if (m_HaloHandle.IsStale(manager))
            UpdateHalo();
    }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~Light() override;

private:
    void RefreshTransform();
    void SettingsChanged();
    // Keep the light's halo and lens flare records up to date, or give them back.
    void UpdateHalo();
    void UpdateFlare();

    ListNode<Light> m_ManagerNode;
    Matrix4x4f m_WorldToLightMatrix;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color{1, 1, 1, 1};
    ColorRGBAf m_FinalColor{1, 1, 1, 1};
    PPtr<Object> m_Flare;
    PPtr<Texture> m_Cookie;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_SpotCotangent = 1.0f;
    float m_SpotInverseCosine = 1.0f;
    int32_t m_RenderMode = 0;
    int32_t m_Lightmapping = 1;
    int32_t m_Type = kLightPoint;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    PPtr<Texture> m_LightTexture;
    int32_t m_LightTextureKind = kLightTextureNone;
    int32_t m_LightKeywordIndex = 1;
    VertexLightInfo m_CachedLight{};
    bool m_CachedLightValid = false;
    HaloSourceHandle m_HaloHandle;
    int32_t m_FlareHandle = -1;
};

// 25 / range^2.
float QuadraticAttenuation(float range);
// x is the squared distance over the squared range: 1 / (1 + 25x), faded linearly to 0 from 0.64 to 1.
float LightAttenuationCurve(float x);
