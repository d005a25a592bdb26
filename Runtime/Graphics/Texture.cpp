/*
 * Holds what textures have in common: a device texture ID, sampling settings, and the list of
 * shader texture environments that show the texture. Setters store a value and then push it to the
 * device through ApplySettings or to the environments through the Notify methods. Anisotropy mode
 * and master texture limit are global, so changing them walks over the existing textures to bring
 * them up to date.
 */
#include "Runtime/Graphics/Texture.h"

#include <algorithm>
#include <vector>

#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/ActiveColorSpace.h"

namespace
{
int32_t s_AnisoMode = 1;
int32_t s_MasterTextureLimit = 0;

// The material hook that runs after every texture reload (procedural materials).
void (*s_ReloadMaterialsHook)() = nullptr;
} // namespace

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    GfxDevice* device = GetGfxDevicePtr();
    // An ID is taken even without a device, so the texture has an identity from the start.
    m_TexID = device != nullptr ? device->CreateTextureID() : NextTextureResourceID();
}

Texture::~Texture()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FreeTextureID(m_TexID);
    // Environments still showing this texture keep their ID but forget the link.
    m_TexEnvUsers.Clear();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    // The texture's own colour space matters only in linear rendering; in gamma space it is
    // reported as 0.
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace());
    NotifyMipBiasChanged();
}

void Texture::SetFilterMode(int32_t mode)
{
    // An unchanged value returns early and saves a device call.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetColorSpace(int32_t space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

void Texture::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
    NotifyUVScaleChanged();
}

// Environments hold their own copy of the scale, so each linked one has to be told when it
// changes.
void Texture::NotifyUVScaleChanged()
{
    for (IntrusiveListNode* node = m_TexEnvUsers.Front(); node != m_TexEnvUsers.End(); node = node->m_Next)
        static_cast<ListNode<ShaderLang::TexEnv>*>(node)->GetData()->SetUVScale(m_UVScaleX, m_UVScaleY);
}

// Unlike the other sampling setters, this one only informs the environments and does not call
// ApplySettings.
void Texture::SetMipMapBias(float bias)
{
    m_TextureSettings.m_MipBias = bias;
    NotifyMipBiasChanged();
}

void Texture::NotifyMipBiasChanged()
{
    for (IntrusiveListNode* node = m_TexEnvUsers.Front(); node != m_TexEnvUsers.End(); node = node->m_Next)
        static_cast<ListNode<ShaderLang::TexEnv>*>(node)->GetData()->SetMipBias(m_TextureSettings.m_MipBias);
}

// The limits are static and must be in place before the loop, since each texture picks them up
// when its settings are applied again. Mode 0 sets both limits to 1, mode 2 sets 9 to 16, and
// other modes set 1 to 16.
void Texture::SetAnisotropicFilteringMode(int32_t mode)
{
    if (mode == s_AnisoMode)
        return;
    s_AnisoMode = mode;
    if (mode == 0)
        TextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        TextureSettings::SetAnisoLimits(9, 16);
    else
        TextureSettings::SetAnisoLimits(1, 16);
    std::vector<Object*> textures;
    Object::FindAllDerivedObjects(kClassID, &textures, true);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

int32_t Texture::GetAnisotropicFilteringMode()
{
    return s_AnisoMode;
}

int32_t Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

// With reloadTextures false only the number is stored, and loaded textures stay as they are until
// something reloads them.
void Texture::SetMasterTextureLimit(int32_t limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (reloadTextures)
        ReloadAll();
}

// Works from IDs and looks each one up again, so an object that can no longer be found when its
// turn comes is skipped. The material hook runs last, after the textures have been reloaded.
void Texture::ReloadAll()
{
    std::vector<int32_t> ids;
    Object::FindAllDerivedObjectIDs(kClassID, &ids, true);
    for (int32_t id : ids)
        if (Object* object = Object::FindOrLoadByInstanceID(id))
            if (Object::InheritsFromClass(object, kClassID))
                static_cast<Texture*>(object)->ReloadToGfxDevice();
    if (s_ReloadMaterialsHook != nullptr)
        s_ReloadMaterialsHook();
}

void Texture::SetReloadMaterialsHook(void (*hook)())
{
    s_ReloadMaterialsHook = hook;
}

// The base class is registered first if needed. No factory function is given, so objects are
// produced through derived classes such as RenderTexture.
void Texture::RegisterClassInfo()
{
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "Texture", static_cast<int32_t>(sizeof(Texture)), nullptr,
                         true);
}
