#pragma once
// A texture the graphics device renders into (class 84): a colour and a depth surface created on
// demand, made the active render target, sampled like any texture afterwards. While surfaces
// exist its size, formats, cube and sRGB flags are frozen.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"

class RenderTexture : public Texture
{
public:
    static constexpr int32_t kClassID = ClassID::kRenderTexture;

    RenderTexture(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()
    void OnLoadedOrCreated(int32_t mode) override;
    int32_t GetMemoryFootprint() const override;

    int32_t GetDimension() const override { return m_IsCubemap ? 4 : 2; }
    bool ExtractImage(ImageReference*, int32_t = 0) const override { return false; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySettings() override;
    void ReloadToGfxDevice() override {}

    static bool IsEnabled();
    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorHandle != nullptr || m_DepthHandle != nullptr; }
    // Null makes the back buffer the target. Flags: bit 0 keeps the viewport; bits 1-3 go to the
    // device.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, uint32_t flags = 0);
    static RenderTexture* GetActive();
    static void ReleaseAll();
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height);
    void DiscardContents();
    static void SetSRGBWrite(RenderTexture* texture);
    static void SetTexelSizeYSign(Texture* texture, bool flipped);
    // Binds the texture (null unbinds) to the property of the global shader property sheet, which
    // every material's own sheet falls back to; nothing before the shader language starts.
    static void SetGlobalTexture(int32_t propertyID, RenderTexture* texture);

    // Each refused, with its message, once surfaces exist.
    void SetWidth(int32_t width);
    void SetHeight(int32_t height);
    void SetColorFormat(int32_t format);
    void SetDepthFormat(int32_t format);
    void SetSRGBReadWrite(bool sRGB);
    void SetIsCubemap(bool cube);
    void SetMipMap(bool mipmap) { m_MipMap = mipmap; }

    int32_t GetColorFormat() const { return m_ColorFormat; }
    int32_t GetDepthFormat() const { return m_DepthFormat; }
    bool IsCubemap() const { return m_IsCubemap; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool IsPowerOfTwo() const;
    bool HasDepthTexture() const { return m_HasDepthTexture; }
    int32_t GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    void SetCreatedFromScript(bool value) { m_CreatedFromScript = value; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }

    // Colour format 7 and 9 name the device's two defaults; 1 and 3 are depth formats.
    static bool IsDepthRenderTextureFormat(int32_t format) { return format == 1 || format == 3; }
    // Bytes of the surfaces: colour (x 6 for cube maps, + a third with device mipmaps) and depth.
    int32_t GetRenderTextureMemorySize() const;
    // The running total of every created render texture's surfaces.
    static int64_t GetTotalRenderTextureMemory();

    // The window rectangle (back-buffer viewports) and the current camera's pixel rectangle
    // (temporary buffers of size -1), from the cameras; false while they have none.
    struct Hooks
    {
        bool (*getWindowRect)(int32_t rect[4]) = nullptr;
        bool (*getCurrentCameraRect)(float rect[4]) = nullptr;
    };
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();

protected:
    ~RenderTexture() override;

private:
    void RefreshTexelSizeAndUVScale();

    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormat = 2;
    bool m_IsCubemap = false;
    bool m_MipMap = false;
    bool m_SRGB = false;
    int32_t m_SecondaryTexID = 0;
    RenderSurfaceHandle m_ColorHandle = nullptr;
    RenderSurfaceHandle m_DepthHandle = nullptr;
    bool m_HasDepthTexture = false;
    bool m_CreatedFromScript = false;
    bool m_InList = false;
};
