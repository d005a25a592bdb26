#pragma once
// The base of every texture asset (class 27): the device texture ID, the sampler settings and
// their application, the colour-space and lightmap fields, the coordinate (UV) scale, the texel
// size and the texture environments that use it. It also keeps the global sampler policy (the
// anisotropy mode and the master texture limit) and the operation that reloads every texture.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Utilities/IntrusiveList.h"

class ImageReference;

namespace ShaderLang
{
class TexEnv;
}

class Texture : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kTexture;

    Texture(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    // Sets the lightmap usage and the colour space to 0.
    void Reset() override;
    // Clamps the sampler settings.
    void CheckConsistency() override;

    // 0-5 as TextureDimension numbers them; 2 for a two-dimensional texture.
    virtual int32_t GetDimension() const = 0;
    // Copies image imageIndex into destination (resized to its size); false where the texture
    // keeps no pixels.
    virtual bool ExtractImage(ImageReference* /*destination*/, int32_t /*imageIndex*/ = 0) const { return false; }
    virtual int32_t GetUnscaledTextureID() const { return m_TexID; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetGLWidth() const { return GetDataWidth(); }
    virtual int32_t GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const { return false; }
    // Sends the settings for the texture ID to the device, then the mip bias to the users.
    virtual void ApplySettings();
    virtual void ReloadToGfxDevice() {}

    int32_t GetTextureID() const { return m_TexID; }
    void SetTextureID(int32_t id) { m_TexID = id; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y) { m_TexelSizeX = x; m_TexelSizeY = y; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }

    TextureSettings& GetSettings() { return m_TextureSettings; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    void SetLightmapFormat(int32_t format) { m_LightmapFormat = format; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // m_ColorSpace in linear colour space, else 0: the sRGB flag of device calls.
    int32_t GetActiveTextureColorSpace() const;

    // Each stores the value and applies the settings only when it differs from the stored one.
    void SetFilterMode(int32_t mode);
    void SetWrapMode(int32_t mode);
    void SetColorSpace(int32_t space);

    // Both tell every texture environment in the user list.
    void SetUVScale(float x, float y);
    void SetMipMapBias(float bias);
    void NotifyUVScaleChanged();
    void NotifyMipBiasChanged();

    // Texture environments that show this texture; they link and unlink themselves.
    IntrusiveList& GetTexEnvUsers() { return m_TexEnvUsers; }

    // --- Global sampler policy (main thread) ---
    // 0: limits (1, 1); 1: (1, 16); 2: (9, 16); a change applies the settings of every texture.
    static void SetAnisotropicFilteringMode(int32_t mode);
    static int32_t GetAnisotropicFilteringMode();
    static int32_t GetMasterTextureLimit();
    static void SetMasterTextureLimit(int32_t limit, bool reloadTextures);
    // Reloads every texture object (loading those not in memory) in instance-ID order, then runs
    // the materials' reload hook.
    static void ReloadAll();
    // The hook the material code installs to run after every ReloadAll (null: none).
    static void SetReloadMaterialsHook(void (*hook)());

protected:
    ~Texture() override;

    TextureSettings m_TextureSettings;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;

private:
    int32_t m_TexID = 0;
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    IntrusiveList m_TexEnvUsers;
};

// Device texture ID of the generated default texture of a dimension (1-5); 0 until the built-in
// textures exist.
int32_t GetDefaultTextureIDForDimension(int32_t dimension);
