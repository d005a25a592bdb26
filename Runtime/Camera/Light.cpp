/*
 * Keeps a light's settings and turns them into what rendering needs: a final colour, a texture
 * with its matrix, a shader keyword, a vertex light for the device, and an optional halo and
 * flare. Setters store a value and go through SettingsChanged, which drops the cached vertex light
 * and calls Precalc to rebuild the derived fields. Position and matrix are copies taken by
 * RefreshTransform, so it has to run before anything that places the halo or flare. Joining and
 * leaving the light manager creates and releases those two effects, and the per-draw methods read
 * the fields Precalc left behind.
 */
#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/RenderSettings.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int32_t kSceneFieldFlags = 2048;

// Wraps the culling mask so that it is serialized under the type name BitField with a version of
// its own, not as a bare integer.
struct LightBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32", 0x400001);
    }
};

float ToActiveColorSpace(float c)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return c;
    // The sRGB to linear curve: 0.5 becomes about 0.214. From 1 upwards a plain power takes over;
    // both forms give 1 at 1, so bright colours continue without a jump.
    if (c <= 0.04045f)
        return c / 12.92f;
    return c < 1.0f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : std::pow(c, 2.4f);
}

void OnTransformChangedHandler(Object* receiver, int32_t, MessageData*)
{
    // The cast relies on InitializeClass registering this handler under Light's own class ID.
    static_cast<Light*>(receiver)->TransformChanged();
}

Transform* TransformOf(const Zentro::Component& component)
{
    Zentro::GameObject* gameObject = component.GetGameObject();
    // Null when the component has no game object or the object has no Transform; callers handle
    // both cases alike.
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID))
                                 : nullptr;
}

int32_t BuiltinVectorIndex(const char* name)
{
    // Starts at -1 so that a name the lookup does not fill in reads as missing, which
    // SetLightColorAndTexture tests for.
    int index = -1;
    LookupBuiltinVector(name, &index);
    return index;
}

Vector3f ForwardOf(const Zentro::Component& component)
{
    Transform* transform = TransformOf(component);
    // The local +Z axis in world space, or world +Z itself when there is no transform.
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
}
}

template <class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_Softness, "m_Softness");
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
}

float QuadraticAttenuation(float range)
{
    // Chosen so that 1 / (1 + k * d * d) falls to 1/26 at the full range: a range of 10 gives k =
    // 0.25, and 0.25 * 100 = 25.
    return 25.0f / (range * range);
}

float LightAttenuationCurve(float x)
{
    // x is the squared distance over the squared range, so 0.64 lies at 80 percent of the range.
    // From there a linear factor pulls the curve to exactly 0 at the edge: at x = 0.82 the factor
    // is 0.5 and the result about 0.023.
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64000005f)
        return a;
    if (x <= 1.0f)
        return a * (1.0f + (x - 0.64000005f) / -0.35999995f);
    return 0.0f;
}

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_ManagerNode(this)
{
    m_WorldToLightMatrix.SetIdentity();
    m_CachedLight.position[3] = 1.0f;
    m_CachedLight.color[3] = 1.0f;
    m_CachedLight.type = 1;
}

Light::~Light()
{
    // The manager reaches the light through its node, so the light has to be unlinked before its
    // members go away.
    if (m_ManagerNode.IsLinked())
        GetLightManager().RemoveLight(*this);
    m_HaloHandle.Release();
    // The flare manager may no longer exist at this point, in which case there is no flare left to
    // delete.
    if (m_FlareHandle != -1)
        if (FlareManager* flares = FlareManager::GetIfExists())
            flares->DeleteFlare(m_FlareHandle);
}

void Light::Reset()
{
    Behaviour::Reset();
    m_Shadows = ShadowSettings();
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Flare = PPtr<Object>();
    m_Cookie = PPtr<Texture>();
    m_CullingMask = 0xFFFFFFFFu;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_RenderMode = 0;
    m_Lightmapping = 1;
    m_Type = kLightPoint;
    m_DrawHalo = false;
    // Rebuilds the derived fields from the defaults; with m_DrawHalo false and no flare set, this
    // also lets go of a halo or flare the light still held.
    Precalc();
}

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Behaviour, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", kSceneFieldFlags);
    transfer.Transfer(m_Color, "m_Color", kSceneFieldFlags);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", kSceneFieldFlags);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", kSceneFieldFlags);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", kSceneFieldFlags);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped");
    transfer.Align();
    transfer.TransferWithTypeString(m_Flare, "m_Flare", "PPtr<Flare>");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    LightBitField mask;
    // Copied in before the transfer and back after it, so the same code serves writing, where the
    // mask is read, and reading, where it is replaced.
    mask.m_Bits = m_CullingMask;
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.m_Bits;
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}
ZENTRO_IMPLEMENT_TRANSFER(Light)

void Light::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "Light", static_cast<int32_t>(sizeof(Light)),
                         &Object::ProduceInstance<Light>, false);
}

void Light::InitializeClass()
{
    MessageHandler::Instance().AddClassHandler(kClassID, kOnTransformChanged, &OnTransformChangedHandler,
                                               kMessageParameterInt);
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (Texture* cookie = m_Cookie.Resolve())
    {
        const bool cube = cookie->GetClassID() == Cubemap::kClassID;
        // A point light projects in all directions and needs a cubemap, while other types need a
        // flat texture. A cookie of the wrong kind, for instance after a type change, is dropped.
        if (m_Type == kLightPoint ? !cube : cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ZENTRO_REPORT("Spotlight cookies must be square (width and height must be equal)", kLogModeError, GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Range = std::max(m_Range, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, where the sine and cosine that Precalc
    // divides by stay above zero.
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0f), 1.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = std::clamp(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = std::clamp(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

void Light::RefreshTransform()
{
    if (Transform* transform = TransformOf(*this))
    {
        // Leaving the scale out keeps light space in world units, so dividing by m_Range in
        // ComputeTextureMatrix holds for a scaled object too. Without a transform the previous
        // matrix and position stay.
        m_WorldToLightMatrix = transform->GetWorldToLocalMatrixNoScale();
        m_WorldPosition = transform->GetPosition();
    }
}

void Light::Precalc()
{
    // A reference that is set but does not resolve counts as no cookie, so the light falls back to
    // its default texture.
    const bool hasCookie = !m_Cookie.IsNull() && m_Cookie.Resolve() != nullptr;
    switch (m_Type)
    {
    case kLightDirectional:
        m_LightTexture = hasCookie ? m_Cookie : PPtr<Texture>();
        m_LightTextureKind = hasCookie ? kLightTextureDirectionalCookie : kLightTextureNone;
        // The index picks one of the five light keywords: 0 spot, 1 directional, 2 directional
        // with cookie, 3 point, 4 point with cookie. SetLightKeyword depends on this numbering.
        m_LightKeywordIndex = hasCookie ? 2 : 1;
        break;
    case kLightPoint:
        // Without a cookie the texture holds the distance falloff, so a point light has the same
        // texture kind either way and differs only in its keyword.
        m_LightTexture = hasCookie ? m_Cookie : PPtr<Texture>(static_cast<Texture*>(GetAttenuationTexture()));
        m_LightTextureKind = kLightTexturePoint;
        m_LightKeywordIndex = hasCookie ? 4 : 3;
        break;
    case kLightSpot:
    {
        PPtr<Texture> texture = m_Cookie;
        if (!hasCookie)
        {
            RenderSettings* settings = GetRenderSettings();
            texture = settings != nullptr ? PPtr<Texture>(static_cast<Texture*>(settings->GetSpotCookie())) : PPtr<Texture>();
        }
        m_LightTexture = texture;
        m_LightTextureKind = kLightTextureSpot;
        m_LightKeywordIndex = 0;
        break;
    }
    default:
        break;
    }
    // Intensity multiplies after the conversion, so doubling it doubles the linear light. Alpha is
    // scaled but not converted.
    m_FinalColor = ColorRGBAf(ToActiveColorSpace(m_Color.r) * m_Intensity, ToActiveColorSpace(m_Color.g) * m_Intensity,
                              ToActiveColorSpace(m_Color.b) * m_Intensity, m_Color.a * m_Intensity);
    // Half the cone angle in radians: 30 degrees gives 0.2618, a cotangent of 3.732 and an inverse
    // cosine of 1.035.
    const float h = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    m_SpotCotangent = std::cos(h) / std::sin(h);
    m_SpotInverseCosine = 1.0f / std::cos(h);
    UpdateHalo();
    // Has to follow the colour computation above, because the flare is given m_FinalColor.
    UpdateFlare();
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManager();
    if (m_DrawHalo && GetEnabled() && IsGameObjectActive() && halos != nullptr)
    {
        const RenderSettings* settings = GetRenderSettings();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        // The handle is kept between calls, so later updates change the same halo. A result of 0
        // means none was obtained and there is nothing to update.
        if (m_HaloHandle.Acquire(*halos) == 0)
            return;
        // The colour as stored, not converted to the active colour space.
        const float k = strength * m_Intensity * m_Color.a;
        const Zentro::GameObject* gameObject = GetGameObject();
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
        halos->UpdateHalo(m_HaloHandle.handle, m_WorldPosition, ColorToBytes(m_Color.r * k, m_Color.g * k, m_Color.b * k, m_Color.a * k),
                          strength * m_Range, layer < 32 ? 1u << layer : 0u);
    }
    else
        m_HaloHandle.Release();
}

void Light::UpdateFlare()
{
    // m_Flare can refer to an object of another class; the cast then gives null and the light is
    // treated as having no flare.
    Flare* flare = dynamic_cast<Flare*>(m_Flare.Resolve());
    if (flare != nullptr && GetEnabled() && IsGameObjectActive())
    {
        const bool directional = m_Type == kLightDirectional;
        // A directional light has no place of its own, so its direction travels in the position
        // argument and the flag after it tells the manager which one it got.
        const Vector3f position = directional ? ForwardOf(*this) : m_WorldPosition;
        FlareManager& manager = FlareManager::Get();
        if (m_FlareHandle == -1)
            m_FlareHandle = manager.AddFlare();
        const RenderSettings* settings = GetRenderSettings();
        const Zentro::GameObject* gameObject = GetGameObject();
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
        manager.UpdateFlare(m_FlareHandle, PPtr<Flare>(flare), position, directional,
                            settings != nullptr ? settings->GetFlareStrength() : 1.0f, m_FinalColor,
                            layer < 32 ? 1u << layer : 0u, 6);
    }
    else if (m_FlareHandle != -1)
    {
        if (FlareManager* flares = FlareManager::GetIfExists())
            flares->DeleteFlare(m_FlareHandle);
        // Cleared even when the manager is gone, so that a later update asks for a new flare
        // instead of using a dead handle.
        m_FlareHandle = -1;
    }
}

void Light::OnLoadedOrCreated(int32_t mode)
{
    Behaviour::OnLoadedOrCreated(mode);
    // A light read from a file skips this refresh; AddToManager takes the transform itself when
    // the light joins.
    if ((mode & kLoadedFromFile) == 0 && GetEnabled() && IsGameObjectActive())
    {
        RefreshTransform();
        if (m_ManagerNode.IsLinked())
            GetLightManager().EvaluateMainLight(*this);
    }
    m_CachedLightValid = false;
    Precalc();
}

void Light::SettingsChanged()
{
    m_CachedLightValid = false;
    // Runs before the manager evaluates the light, so that the evaluation finds derived fields
    // matching the new setting.
    Precalc();
    if (m_ManagerNode.IsLinked())
        GetLightManager().EvaluateMainLight(*this);
}

void Light::SetType(int32_t type)
{
    m_Type = type;
    SettingsChanged();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    SettingsChanged();
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = intensity;
    SettingsChanged();
}

void Light::SetRange(float range)
{
    m_Range = range;
    SettingsChanged();
}

void Light::SetSpotAngle(float degrees)
{
    m_SpotAngle = degrees;
    SettingsChanged();
}

void Light::SetCookie(PPtr<Texture> cookie)
{
    m_Cookie = cookie;
    SettingsChanged();
}

void Light::SetRenderMode(int32_t mode)
{
    m_RenderMode = mode;
    SettingsChanged();
}

void Light::AddToManager()
{
    // Comes first because the halo and flare below are placed at m_WorldPosition, which is not
    // kept up to date while the light is unlinked.
    RefreshTransform();
    GetLightManager().AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    GetLightManager().RemoveLight(*this);
    m_HaloHandle.Release();
    if (m_FlareHandle != -1)
        if (FlareManager* flares = FlareManager::GetIfExists())
            flares->DeleteFlare(m_FlareHandle);
    // -1 means no flare, and makes UpdateFlare add a new one if the light is shown again.
    m_FlareHandle = -1;
}

void Light::TransformChanged()
{
    // An unlinked light ignores the move apart from dropping its cached vertex light, which holds
    // a position and direction.
    if (m_ManagerNode.IsLinked())
    {
        RefreshTransform();
        Precalc();
    }
    m_CachedLightValid = false;
}

int32_t Light::GetEffectiveLightmapping() const
{
    // Area lights report mode 2 whatever their setting. Other types report their setting only once
    // they have actually been lightmapped, and 0 until then.
    if (m_Type == kLightArea)
        return 2;
    return m_ActuallyLightmapped ? m_Lightmapping : 0;
}

bool Light::HasEffect() const
{
    switch (m_Type)
    {
    case kLightPoint:
        // The limits reject ranges and cones too small to light anything; types without such a
        // limit count as having an effect.
        return m_Range >= 1e-8f;
    case kLightSpot:
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    default:
        return true;
    }
}

void Light::ComputeTextureMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    // Used by the point and spot cases only. For a light without a texture, out keeps what the
    // caller passed in.
    const float inverseRange = 1.0f / m_Range;
    switch (m_LightTextureKind)
    {
    case kLightTexturePoint:
        // A point at distance m_Range from the light ends up at length 1, the edge of the falloff.
        out.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
        out.MultiplyInPlace(worldToLight);
        break;
    case kLightTextureDirectionalCookie:
    {
        const float inverseSize = 1.0f / m_CookieSize;
        // Centres the cookie on the light's axis: with a size of 10, x = -5 maps to 0 and x = 5 to
        // 1. The zero scale flattens depth, so the pattern is the same all along the beam.
        out.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        out.Scale(Vector3f(inverseSize, inverseSize, 0.0f));
        out.MultiplyInPlace(worldToLight);
        break;
    }
    case kLightTextureSpot:
    {
        // The identity with its bottom row (0, 0, 2 / cotangent, 0): the point's depth becomes its w,
        // so the texture lookup divides by depth across the cone.
        out.SetIdentity();
        // At the cone's edge x equals z / cotangent, so x / w is (z / cotangent) / (2 * z /
        // cotangent) = 0.5, whatever the depth. The cone therefore spans -0.5 to 0.5 after the
        // divide.
        out.Get(3, 2) = 2.0f / m_SpotCotangent;
        out.Get(3, 3) = 0.0f;
        out.Scale(Vector3f(inverseRange, inverseRange, inverseRange));
        out.MultiplyInPlace(worldToLight);
        break;
    }
    default:
        break;
    }
}

ColorRGBAf Light::GetConvertedColor() const
{
    // Leaves the intensity out, unlike m_FinalColor.
    return ColorRGBAf(ToActiveColorSpace(m_Color.r), ToActiveColorSpace(m_Color.g), ToActiveColorSpace(m_Color.b), m_Color.a);
}

void Light::SetLightKeyword() const
{
    // The five light keywords are the first five of the keyword table.
    for (int32_t keyword = 0; keyword < 5; ++keyword)
        DisableShaderKeyword(keyword);
    // The other four were switched off first, so exactly one light keyword stays on and the
    // previous light's variant cannot linger.
    EnableShaderKeyword(m_LightKeywordIndex);
}

void Light::SetLightColorAndTexture(float scale) const
{
    // Looked up on the first call and kept for the rest of the run; a negative index skips the
    // colour.
    static const int32_t lightColor = BuiltinVectorIndex("_LightColor0");
    if (lightColor >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(
            lightColor, Vector4f(m_FinalColor.r * scale, m_FinalColor.g * scale, m_FinalColor.b * scale, m_FinalColor.a * scale));
    ShaderLang::PropertySheet* globals = ShaderLang::GetGlobalProperties();
    // A light without a texture leaves the global property as the previous light set it.
    if (Texture* texture = m_LightTexture.Resolve(); texture != nullptr && globals != nullptr)
    {
        // Looked up at each use: the shader-language library renumbers names when it starts again.
        // Only a light with a texture needs the name; this runs for every lit draw.
        globals->SetTexture(FastPropertyName::Init("_LightTexture0"), texture);
    }
}

float Light::AttenuationAt(float squaredDistance) const
{
    // Takes the squared distance, which spares callers a square root. It equals the first factor
    // of LightAttenuationCurve but has no cut at the edge: at the full range it is still 1/26.
    return 1.0f / (1.0f + squaredDistance * 25.0f / (m_Range * m_Range));
}

void Light::SetupVertexLight(int32_t lightIndex)
{
    // Filled on first use after a change of setting or transform; until the next change, calls
    // just hand the stored copy to the device.
    if (!m_CachedLightValid)
    {
        const Vector3f forward = ForwardOf(*this);
        auto set4 = [](float* out, float x, float y, float z, float w) {
            out[0] = x;
            out[1] = y;
            out[2] = z;
            out[3] = w;
        };
        switch (m_Type)
        {
        case kLightSpot:
            // w is 1 for a light with a position and 0 for a directional one, whose position field
            // carries its direction instead.
            set4(m_CachedLight.position, m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
            set4(m_CachedLight.spotDirection, forward.x, forward.y, forward.z, 0.0f);
            m_CachedLight.quadAtten = QuadraticAttenuation(m_Range);
            m_CachedLight.spotAngle = m_SpotAngle;
            break;
        case kLightDirectional:
            set4(m_CachedLight.position, forward.x, forward.y, forward.z, 0.0f);
            set4(m_CachedLight.spotDirection, 1, 0, 0, 0);
            // No falloff with distance; the spot angle of -1 marks a light without a cone, as it
            // does for point lights.
            m_CachedLight.quadAtten = 0.0f;
            m_CachedLight.spotAngle = -1.0f;
            break;
        case kLightPoint:
            set4(m_CachedLight.position, m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
            set4(m_CachedLight.spotDirection, 1, 0, 0, 0);
            m_CachedLight.quadAtten = QuadraticAttenuation(m_Range);
            m_CachedLight.spotAngle = -1.0f;
            break;
        case kLightArea:
            break;
        default:
            ZENTRO_REPORT("Unsupported light type", kLogModeError, GetInstanceID());
            break;
        }
        // Takes the colour from Precalc, so intensity and colour space are already applied.
        set4(m_CachedLight.color, m_FinalColor.r, m_FinalColor.g, m_FinalColor.b, m_FinalColor.a);
        m_CachedLight.range = m_Range;
        m_CachedLight.type = m_Type;
        m_CachedLightValid = true;
    }
    GetGfxDevice().SetLight(lightIndex, m_CachedLight);
}
