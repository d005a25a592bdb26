/*
 * Stores a volume as a Texture2D whose images are the depth slices, requires powers of two on all
 * three axes, and uploads the slices in one call.
 */
#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsPOT(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}
} // namespace

bool Texture3D::InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t depth)
{
    if (!IsPOT(width) || !IsPOT(height) || !IsPOT(depth))
    {
        ZENTRO_REPORT(FormatString("Texture has non-power of two size (%d x %d x %d)", width, height, depth),
                      kLogModeError, GetInstanceID());
        return false;
    }
    // The depth is passed as the image count, so the base allocates one block for all slices.
    if (!Texture2D::InitTexture(width, height, format, flags, depth))
        return false;
    // Must follow the base call, which sets the dimension to 2.
    m_TextureDimension = 3;
    return true;
}

void Texture3D::UploadToGfxDevice(bool reloading)
{
    // Returns without a report, unlike the base version.
    if (m_Data == nullptr || !IsGfxDevice())
        return;
    const int32_t levels = m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, m_ImageCount) : 1;
    // The whole block: every slice, one after the other.
    GetUploadGfxDevice().UploadTexture3D(GetTextureID(), m_Data, m_CompleteImageSize * m_ImageCount, m_GLWidth,
                                         m_GLHeight, m_ImageCount, m_TextureFormat, levels,
                                         reloading || !m_Uploaded ? kUploadTextureNewTexture : 0);
    // Uses GetDimension, so the settings go to the device for dimension 3.
    Texture2D::ApplySettings();
    m_Uploaded = true;
}
