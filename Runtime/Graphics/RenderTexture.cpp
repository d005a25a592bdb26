/*
 * Manages the device surfaces behind a render texture and the switching of the active render
 * target. The setters only record a description; Create checks it against the device's
 * capabilities, builds the colour and depth surfaces and attaches them to texture IDs, and
 * SetActive calls Create on demand. Release gives the surfaces back but keeps the description, so
 * the texture can be created again. A file-wide list lets ReleaseAll reach the registered
 * textures, and a shared byte total is adjusted whenever surfaces come and go.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>
#include <vector>

#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Bytes per pixel, indexed by colour format. GetRenderTextureMemorySize checks the index and uses
// 4 for a format outside 0 to 10.
constexpr int32_t kColorBytes[11] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8};
constexpr int32_t kDepthBytes[3] = {0, 2, 4};

// A local static is built on first use, so the list exists however early the first texture
// registers.
std::vector<RenderTexture*>& AllRenderTextures()
{
    static std::vector<RenderTexture*> list;
    return list;
}

// Create adds and Release subtracts what GetRenderTextureMemorySize returns at that moment, so
// whatever feeds that size must stay the same while surfaces exist, or the total drifts.
int64_t s_TotalMemory = 0;
RenderTexture::Hooks s_Hooks;

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, while 96 & 95 is
// 64. Zero and negative values are refused first.
bool IsPOT(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

void Report(const char* message, const Object* object)
{
    ZENTRO_REPORT(message, kLogModeError, object != nullptr ? object->GetInstanceID() : 0);
}
} // namespace

RenderTexture::RenderTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
    GfxDevice* device = GetGfxDevicePtr();
    // The second ID is reserved now but used only when Create makes the depth surface readable as
    // a texture beside the colour one.
    m_SecondaryTexID = device != nullptr ? device->CreateTextureID() : NextTextureResourceID();
}

// Surfaces go first, while the texture IDs they were created with are still valid. Leaving the
// list keeps ReleaseAll from calling into a destroyed object.
RenderTexture::~RenderTexture()
{
    Release();
    auto& list = AllRenderTextures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FreeTextureID(m_SecondaryTexID);
}

void RenderTexture::RegisterClassInfo()
{
    if (Object::FindClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Texture::kClassID, "RenderTexture", static_cast<int32_t>(sizeof(RenderTexture)),
                         &Object::ProduceInstance<RenderTexture>, false);
}

void RenderTexture::SetHooks(const Hooks& hooks)
{
    s_Hooks = hooks;
}

const RenderTexture::Hooks& RenderTexture::GetHooks()
{
    return s_Hooks;
}

bool RenderTexture::IsEnabled()
{
    return GetGraphicsCaps().hasRenderToTexture;
}

bool RenderTexture::IsPowerOfTwo() const
{
    return IsPOT(m_Width) && IsPOT(m_Height);
}

// With the default 256 x 256, colour format 0 and depth format 2, colour and depth take 262144
// bytes each, 524288 together. As a cube map the colour part becomes 1572864, while depth is still
// counted once. The sums are 64-bit and capped at INT32_MAX, so a huge size cannot overflow the
// result.
int32_t RenderTexture::GetRenderTextureMemorySize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t colorBytes = m_ColorFormat >= 0 && m_ColorFormat < 11 ? kColorBytes[m_ColorFormat] : 4;
    // In these cases the depth surface itself is the texture and Create passes no texture ID for
    // colour, so only the depth bytes count.
    if ((m_ColorFormat == 1 && caps.hasDepthTextures) || (m_ColorFormat == 3 && caps.hasShadowMapTextures))
        colorBytes = 0;
    int64_t color = int64_t{m_Width} * m_Height * colorBytes;
    if (m_IsCubemap)
        color *= 6;
    if (m_MipMap && caps.hasRenderTextureMips)
        color += color / 3;
    const int64_t depth = int64_t{m_Width} * m_Height * (m_DepthFormat >= 0 && m_DepthFormat < 3 ? kDepthBytes[m_DepthFormat] : 0);
    return static_cast<int32_t>(std::min<int64_t>(color + depth, INT32_MAX));
}

int64_t RenderTexture::GetTotalRenderTextureMemory()
{
    return s_TotalMemory;
}

int32_t RenderTexture::GetMemoryFootprint() const
{
    return GetRenderTextureMemorySize() + static_cast<int32_t>(sizeof(RenderTexture));
}

void RenderTexture::RefreshTexelSizeAndUVScale()
{
    SetUVScale(1.0f, 1.0f);
    // A zero size would divide by zero, so the previous texel size is kept.
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
}

// Repairs values that may come from a file before anything uses them: sizes become at least 1,
// depth formats lose their mipmaps, and a cube map takes its width as height. Wrap mode 0 is
// replaced by 1 for depth formats and for sizes that are not powers of two. No surface is created
// here.
void RenderTexture::OnLoadedOrCreated(int32_t mode)
{
    Texture::OnLoadedOrCreated(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    if (IsDepthRenderTextureFormat(m_ColorFormat))
        m_MipMap = false;
    if (m_IsCubemap)
        m_Height = m_Width;
    if ((!IsPowerOfTwo() && m_TextureSettings.m_WrapMode == 0) || IsDepthRenderTextureFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    // The flag keeps a repeated call from listing the texture twice.
    if (!m_InList)
    {
        AllRenderTextures().push_back(this);
        m_InList = true;
    }
    RefreshTexelSizeAndUVScale();
}

void RenderTexture::ApplySettings()
{
    if (IsDepthRenderTextureFormat(m_ColorFormat) || m_HasDepthTexture)
        m_TextureSettings.m_Aniso = 0;
    const int32_t colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), m_MipMap, colorSpace);
    // The depth texture has its own ID, so it needs the same sampling settings applied separately.
    if (m_HasDepthTexture)
        m_TextureSettings.Apply(m_SecondaryTexID, GetDimension(), m_MipMap, colorSpace);
    NotifyMipBiasChanged();
}

// Builds the surfaces, replacing existing ones. The old surfaces are dropped before the checks, so
// a failed call leaves the texture without surfaces, even if it had them before.
bool RenderTexture::Create()
{
    if (!IsEnabled() || !IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCreated())
    {
        // The old size is subtracted before the halving below can change the dimensions it is
        // computed from.
        s_TotalMemory -= GetRenderTextureMemorySize();
        device.DestroyRenderSurface(m_ColorHandle);
        device.DestroyRenderSurface(m_DepthHandle);
        m_ColorHandle = m_DepthHandle = nullptr;
    }
    if (m_Width < 1 || m_Height < 1)
    {
        Report("RenderTexture.Create failed: width & height must be larger than 0", this);
        return false;
    }
    if (m_IsCubemap && (!IsPowerOfTwo() || m_Width != m_Height))
    {
        Report("RenderTexture.Create failed: cube maps must be power of two and width must match height", this);
        return false;
    }
    if (!device.CheckRenderTargetLimit(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
    {
        if (!IsPowerOfTwo())
        {
            Report("RenderTexture.Create failed: requested size is too large.", this);
            return false;
        }
        // The halving stops at 4 x 4, so a device limit below 4 could never be met and the loop
        // would not end.
        if (caps.maxRenderTextureSize <= 3)
        {
            Report("RenderTexture.Create failed: maxRenderTextureSize is too small", this);
            return false;
        }
        // Halving keeps both sides powers of two. With a limit of 4096 per side, 8192 x 2048
        // becomes 4096 x 1024. The reduced size is stored in the texture and is not restored by
        // Release.
        while (!device.CheckRenderTargetLimit(m_Width, m_Height, m_ColorFormat, m_DepthFormat))
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatTableSize || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        Report("RenderTexture.Create failed: format unsupported.", this);
        return false;
    }
    if (!IsPowerOfTwo() && caps.npotLevel == 0)
    {
        Report("RenderTexture.Create failed: non-power-of-two sizes not supported.", this);
        return false;
    }
    if (m_IsCubemap && (!caps.hasRenderToCubemap || !caps.hasCubeMaps || IsDepthRenderTextureFormat(m_ColorFormat)))
    {
        Report("RenderTexture.Create failed: cubemap not supported.", this);
        return false;
    }
    // Decides which surface is sampled through which ID. For a depth format the main ID goes to
    // the depth surface, so users of the texture read depth. Otherwise the main ID shows colour
    // and, where the device allows it, the secondary ID shows depth.
    int32_t colorTexture = GetTextureID();
    int32_t depthTexture = 0;
    m_HasDepthTexture = false;
    if ((m_ColorFormat == 1 && caps.hasDepthTextures) || (m_ColorFormat == 3 && caps.hasShadowMapTextures))
    {
        colorTexture = 0;
        depthTexture = GetTextureID();
    }
    else if (!m_IsCubemap && m_DepthFormat != 0 && caps.hasDepthTextures)
    {
        depthTexture = m_SecondaryTexID;
        m_HasDepthTexture = true;
    }
    // Device flags for the colour surface: 1 for a cube map, 2 for mipmaps, 4 for sRGB.
    uint32_t colorFlags = 0;
    if (m_MipMap && caps.hasRenderTextureMips && IsPowerOfTwo())
        colorFlags |= 2;
    if (m_IsCubemap)
        colorFlags |= 1;
    if (m_SRGB)
        colorFlags |= 4;
    m_ColorHandle = device.CreateRenderColorSurface(colorTexture, m_Width, m_Height, m_ColorFormat, colorFlags);
    m_DepthHandle = device.CreateRenderDepthSurface(depthTexture, m_Width, m_Height, m_DepthFormat,
                                                    m_ColorFormat == 3 ? 8u : 0u);
    // One surface is enough to count as created, which matches IsCreated.
    if (m_ColorHandle == nullptr && m_DepthHandle == nullptr)
    {
        m_HasDepthTexture = false;
        Report("RenderTexture.Create failed", this);
        return false;
    }
    s_TotalMemory += GetRenderTextureMemorySize();
    // Must be set before ApplySettings, which passes the colour space on to the device.
    m_ColorSpace = m_SRGB ? 1 : 0;
    ApplySettings();
    // The size may have been halved above, so the texel size is computed again.
    RefreshTexelSizeAndUVScale();
    return true;
}

void RenderTexture::Release()
{
    GfxDevice* device = GetGfxDevicePtr();
    // The device must not keep a pointer to an active texture whose surfaces are about to go, so
    // it is cleared first.
    if (device != nullptr && device->GetActiveRenderTexture() == this)
    {
        Report("Releasing render texture that is set to be RenderTexture.active!", this);
        device->SetActiveRenderTexture(nullptr);
    }
    if (!IsCreated())
        return;
    s_TotalMemory -= GetRenderTextureMemorySize();
    // Without a device there is nothing to destroy, but the total and the handles are still
    // brought up to date.
    if (device != nullptr)
    {
        device->DestroyRenderSurface(m_ColorHandle);
        device->DestroyRenderSurface(m_DepthHandle);
    }
    m_ColorHandle = m_DepthHandle = nullptr;
    m_HasDepthTexture = false;
}

// Makes the texture's surfaces the render target and returns whether the target was switched. A
// texture that cannot be created, or any texture when render textures are disabled, falls back to
// the back buffer.
bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, uint32_t flags)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    if (!IsEnabled())
        texture = nullptr;
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
    if (texture != nullptr && !texture->IsCreated())
        texture = nullptr;
    RenderSurfaceHandle color = texture != nullptr ? texture->m_ColorHandle : nullptr;
    RenderSurfaceHandle depth = texture != nullptr ? texture->m_DepthHandle : nullptr;
    // Read before the new targets are set, because the comparison below needs the previous ones.
    const RenderSurfaceHandle oldColor = device.GetActiveRenderColorSurface();
    const RenderSurfaceHandle oldDepth = device.GetActiveRenderDepthSurface();
    // The device numbers its flags differently: 2 becomes 1, 4 becomes 2 and 8 stays 8, so a
    // caller's 6 arrives as 3.
    uint32_t deviceFlags = 0;
    if (flags & 2)
        deviceFlags |= 1;
    if (flags & 4)
        deviceFlags |= 2;
    if (flags & 8)
        deviceFlags |= 8;
    device.SetRenderTargetsWithFlags(1, &color, depth, mipLevel, deviceFlags);
    // Setting the same surfaces again leaves the viewport alone. A null colour handle never takes
    // this exit, so a return to the back buffer always sets the active texture again.
    if (color == oldColor && depth == oldDepth && color != nullptr)
        return false;
    device.SetActiveRenderTexture(texture);
    if ((flags & 1) == 0)
    {
        if (texture != nullptr)
            device.SetViewport(0, 0, texture->m_Width, texture->m_Height);
        else
        {
            int32_t rect[4];
            if (s_Hooks.getWindowRect != nullptr && s_Hooks.getWindowRect(rect))
                device.SetViewport(rect[0], rect[1], rect[2], rect[3]);
        }
    }
    return true;
}

RenderTexture* RenderTexture::GetActive()
{
    return IsGfxDevice() ? GetGfxDevice().GetActiveRenderTexture() : nullptr;
}

void RenderTexture::ReleaseAll()
{
    // Switching to the back buffer first keeps Release from reporting the active texture as an
    // error.
    SetActive(nullptr, -1, 0);
    for (RenderTexture* texture : AllRenderTextures())
        texture->Release();
}

void RenderTexture::GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (m_ColorHandle == nullptr)
    {
        // A texture with only a depth surface has no colour to copy into, and creating it again
        // would not help.
        if (m_DepthHandle != nullptr)
            return;
        Create();
        if (m_ColorHandle == nullptr)
            return;
    }
    // A negative origin is cut off together with the part of the size it covers: x -10 with width
    // 100 becomes x 0 with width 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GetGfxDevice().GrabIntoRenderTexture(m_ColorHandle, m_DepthHandle, x, y, width, height);
}

void RenderTexture::DiscardContents()
{
    if (!IsGfxDevice())
        return;
    if (m_ColorHandle != nullptr)
        GetGfxDevice().DiscardContents(m_ColorHandle);
    if (m_DepthHandle != nullptr)
        GetGfxDevice().DiscardContents(m_DepthHandle);
}

// The device converts to sRGB on writing only in linear colour space. A null texture means the
// back buffer, which is treated as sRGB.
void RenderTexture::SetSRGBWrite(RenderTexture* texture)
{
    if (IsGfxDevice())
        GetGfxDevice().SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace &&
                                    (texture == nullptr || texture->m_SRGB));
}

void RenderTexture::SetTexelSizeYSign(Texture* texture, bool flipped)
{
    if (texture == nullptr || !IsGfxDevice() || GetGfxDevice().UsesTextureOriginAtBottom())
        return;
    // Starting from the absolute value makes repeated calls harmless: the sign depends on the
    // argument and not on the previous sign.
    const float y = std::abs(texture->GetTexelSizeY());
    texture->SetTexelSize(texture->GetTexelSizeX(), flipped ? -y : y);
}

void RenderTexture::SetGlobalTexture(int32_t propertyID, RenderTexture* texture)
{
    if (ShaderLang::PropertySheet* sheet = ShaderLang::GetGlobalProperties())
        sheet->SetTexture(propertyID, texture);
}

void RenderTexture::SetWidth(int32_t width)
{
    if (IsCreated())
    {
        Report("Resizing of render texture that is loaded not supported!", this);
        return;
    }
    m_Width = width;
    RefreshTexelSizeAndUVScale();
}

void RenderTexture::SetHeight(int32_t height)
{
    if (IsCreated())
    {
        Report("Resizing of render texture that is loaded not supported!", this);
        return;
    }
    m_Height = height;
    RefreshTexelSizeAndUVScale();
}

void RenderTexture::SetColorFormat(int32_t format)
{
    if (IsCreated())
    {
        Report("Changing format of render texture that is loaded not supported!", this);
        return;
    }
    // Format 7 is replaced by the device's default here, so later checks and table lookups see a
    // real format.
    if (format == 7 && IsGfxDevice())
        format = GetGfxDevice().GetDefaultRTFormat();
    m_ColorFormat = format;
    if (IsDepthRenderTextureFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int32_t format)
{
    if (IsCreated())
    {
        Report("Setting depth of render texture that is loaded not supported!", this);
        return;
    }
    m_DepthFormat = format;
}

// The flag is stored as false in gamma space or when the format is the device's HDR default. The
// colour format must therefore be set first, since a later format change does not repeat this
// test.
void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (IsCreated())
    {
        Report("Changing srgb mode of render texture that is loaded not supported!", this);
        return;
    }
    const int32_t secondDefault = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : 2;
    m_SRGB = sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != secondDefault;
}

void RenderTexture::SetIsCubemap(bool cube)
{
    if (IsCreated())
    {
        Report("Setting cubemap mode of render texture that is loaded not supported!", this);
        return;
    }
    m_IsCubemap = cube;
}

// The base transferred is NamedObject and not Texture, so only the fields named here are carried,
// including the inherited sampling settings. The alignment follows the three bool fields so that
// the settings start on an aligned position.
template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_DepthFormat);
    TRANSFER(m_ColorFormat);
    TRANSFER(m_IsCubemap);
    TRANSFER(m_MipMap);
    TRANSFER(m_SRGB);
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

ZENTRO_IMPLEMENT_TRANSFER(RenderTexture)
