/*
 * Validates the size of a cube map's faces, then sends all six to the graphics device as one
 * texture. InitTexture rejects bad sizes before handing over to the base class, and
 * UploadToGfxDevice tests the stored state again before the pixel block is read. Both work on
 * members inherited from Texture2D, including the flag that tells a first upload from a later one.
 */
#include "Runtime/Graphics/Cubemap.h"

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsPOT(int32_t v)
{
    // Clearing the lowest set bit leaves 0 for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
    // Zero would pass that test too, hence v > 0.
    return v > 0 && (v & (v - 1)) == 0;
}
} // namespace

void Cubemap::RegisterClassInfo()
{
    // The base class is named by its ID below, so it is registered first unless that has already
    // happened.
    if (Object::FindClassInfo(Texture2D::kClassID) == nullptr)
        Texture2D::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Texture2D::kClassID, "Cubemap", static_cast<int32_t>(sizeof(Cubemap)),
                         &Object::ProduceInstance<Cubemap>, false);
}

bool Cubemap::InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t)
{
    if (!IsPOT(width) || !IsPOT(height))
    {
        ZENTRO_REPORT(FormatString("Texture has non-power of two size (%d x %d)", width, height), kLogModeError,
                      GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ZENTRO_REPORT(FormatString("Cubemap faces must be square (%d x %d)", width, height), kLogModeError,
                      GetInstanceID());
        return false;
    }
    // The caller's image count is ignored, and width serves for both sides because they are equal
    // here.
    return Texture2D::InitTexture(width, width, format, flags, 6);
}

void Cubemap::UploadToGfxDevice(bool reloading)
{
    if (!GetGraphicsCaps().hasCubeMaps || !IsGfxDevice())
        return;
    if (m_Data == nullptr)
    {
        ZENTRO_REPORT("No Texture memory available to upload", kLogModeError, GetInstanceID());
        return;
    }
    // Six faces are read from the block: a cube map whose data holds fewer, or whose faces are not
    // square, is not uploaded.
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != 6 || m_Width != m_Height)
    {
        ZENTRO_REPORT(FormatString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6: cube map '%s' (%d x %d, %d "
                                   "images) is not uploaded",
                                   GetName(), m_Width, m_Height, m_ImageCount),
                      kLogModeError, GetInstanceID());
        return;
    }
    if (!CheckCompressedUpload())
        return;
    const int32_t levels = m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
    // Faces lie m_CompleteImageSize bytes apart in the block. A reload or a first upload passes
    // the new-texture flag; later uploads pass 0.
    GetUploadGfxDevice().UploadTextureCube(GetTextureID(), m_Data, 6 * m_CompleteImageSize, m_CompleteImageSize,
                                           m_GLWidth, m_TextureFormat, levels,
                                           reloading || !m_Uploaded ? kUploadTextureNewTexture : 0,
                                           GetActiveTextureColorSpace());
    m_TextureSettings.m_WrapMode = 1;
    Texture2D::ApplySettings();
    m_Uploaded = true;
}
