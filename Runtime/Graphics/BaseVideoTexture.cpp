/*
 * Keeps a frame buffer in memory for each video texture and copies it into a larger power-of-two
 * device texture. InitVideoMemory sizes both and fills them with black; after that a producer's
 * Update writes pixels through GetFrameBuffer and hands them over with UploadTextureData. The
 * constructor enters each texture in a shared list, which the static functions walk to update,
 * pause or stop them together. The conversion tables are shared as well and exist once the first
 * texture has been constructed.
 */
#include "Runtime/Graphics/BaseVideoTexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<BaseVideoTexture*>& VideoTextures()
{
    static std::vector<BaseVideoTexture*> list;
    return list;
}

struct ConversionTables
{
    // Factors are scaled by 256 and shifted back by 8, so the entries are whole colour steps that
    // can be added directly. Luma 235 gives 298 * 219 >> 8 = 254, and V 255 gives 409 * 127 + 128
    // >> 8 = 203 for red.
    int32_t yuv[5][256];
    uint8_t clamp[1024];
    ConversionTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            yuv[0][i] = (298 * (i - 16)) >> 8;
            yuv[1][i] = (409 * (i - 128) + 128) >> 8;
            yuv[2][i] = (208 * (i - 128) + 128) >> 8;
            yuv[3][i] = (100 * (i - 128) + 128) >> 8;
            yuv[4][i] = (516 * (i - 128) + 128) >> 8;
        }
        // The offset of 384 makes negative sums valid indexes. Luma plus the blue term runs from
        // -19 - 258 = -277 to 278 + 256 = 534, which stays inside the table.
        for (int i = -384; i < 640; ++i)
            clamp[i + 384] = static_cast<uint8_t>(i < 1 ? 0 : (i > 255 ? 255 : i));
    }
};
const ConversionTables* s_Tables = nullptr;
} // namespace

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    VideoTextures().push_back(this);
    if (s_Tables == nullptr)
        s_Tables = new ConversionTables();
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
    auto& list = VideoTextures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (GfxDevice* device = GetGfxDevicePtr())
        device->DeleteTexture(GetTextureID());
}

const int32_t* BaseVideoTexture::GetYUVTable(int32_t which)
{
    return s_Tables != nullptr && which >= 0 && which < 5 ? s_Tables->yuv[which] : nullptr;
}

uint8_t BaseVideoTexture::ClampByte(int32_t index)
{
    return s_Tables != nullptr ? s_Tables->clamp[std::clamp(index, -384, 639) + 384] : 0;
}

void BaseVideoTexture::InitVideoMemory(int32_t width, int32_t height)
{
    ReleaseVideoMemory();
    m_Width = width;
    m_Height = height;
    m_GLWidth = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(std::max(width, 1))));
    m_GLHeight = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(std::max(height, 1))));
    // A 640x480 frame gets a 1024x512 texture and a 641x481 buffer; a width of 512 already fills
    // its texture, so no column is added.
    m_BufferWidth = std::min(width + 1, m_GLWidth);
    m_BufferHeight = std::min(height + 1, m_GLHeight);
    // Counts one row more than the buffer height, for the row kept in front of m_FrameBuffer. The
    // limit below also keeps the int byte count in UploadTextureData from overflowing.
    const uint64_t bytes = static_cast<uint64_t>(m_BufferWidth) * (static_cast<uint64_t>(m_BufferHeight) + 1) * 4;
    if (width < 1 || height < 1 || bytes > INT32_MAX)
    {
        ErrorString("integer overflow in multiplication");
        m_BufferWidth = m_BufferHeight = 0;
        return;
    }
    m_Block = static_cast<uint8_t*>(ZENTRO_MALLOC_ALIGNED(kMemTexture, static_cast<size_t>(bytes), 16));
    if (m_Block == nullptr)
        return;
    m_FrameBuffer = reinterpret_cast<uint32_t*>(m_Block) + m_BufferWidth;
    // 255 in each 32-bit pixel: opaque black in ARGB32 (alpha is the first byte). For other
    // buffer formats the same colour is written in their own byte order.
    uint8_t black[4] = {0, 0, 0, 0};
    const TextureFormat format = GetBufferTextureFormat();
    if (format == kTexFormatARGB32)
        black[0] = 255;
    else
        black[3] = 255; // RGBA32 and BGRA32 keep alpha in the last byte
    uint32_t pixel;
    std::memcpy(&pixel, black, 4);
    std::fill(m_FrameBuffer, m_FrameBuffer + static_cast<size_t>(m_BufferWidth) * m_BufferHeight, pixel);

    // Covers the whole device texture, because later uploads replace just the buffer's rectangle
    // at its origin.
    std::vector<uint32_t> image(static_cast<size_t>(m_GLWidth) * m_GLHeight, pixel);
    const int32_t colorSpace = GetActiveTextureColorSpace();
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        device->UploadTexture2D(GetTextureID(), 2, reinterpret_cast<const uint8_t*>(image.data()),
                                m_GLWidth * m_GLHeight * 4, m_GLWidth, m_GLHeight, format, 1,
                                kUploadTextureNewTexture, 0, 0, colorSpace);
        device->SetTextureParams(GetTextureID(), 2, 1, 1, 1, false, colorSpace);
    }
    m_UpdatedThisFrame = true;
    // Maps 0..1 onto the frame alone: 640x480 in 1024x512 gives 0.625 and 0.9375.
    SetUVScale(static_cast<float>(width) / m_GLWidth, static_cast<float>(height) / m_GLHeight);
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_FrameBuffer == nullptr)
        return;
    // Repeats the last row and then the last column into the spare ones, so that filtering at the
    // frame's edge does not pick up black. The row goes first: the column loop then fills the
    // corner too.
    if (m_Height < m_BufferHeight && m_BufferHeight > 1)
        std::memcpy(m_FrameBuffer + static_cast<size_t>(m_Height) * m_BufferWidth,
                    m_FrameBuffer + static_cast<size_t>(m_Height - 1) * m_BufferWidth,
                    static_cast<size_t>(m_BufferWidth) * 4);
    if (m_Width < m_BufferWidth && m_BufferWidth > 1)
        for (int32_t y = 0; y < m_BufferHeight; ++y)
            m_FrameBuffer[static_cast<size_t>(y) * m_BufferWidth + m_Width] =
                m_FrameBuffer[static_cast<size_t>(y) * m_BufferWidth + m_Width - 1];
    if (GfxDevice* device = GetGfxDevicePtr())
        device->UploadTextureSubData2D(GetTextureID(), reinterpret_cast<const uint8_t*>(m_FrameBuffer),
                                       m_BufferWidth * m_BufferHeight * 4, 0, 0, 0, m_BufferWidth, m_BufferHeight,
                                       GetBufferTextureFormat(), GetActiveTextureColorSpace());
    m_UpdatedThisFrame = true;
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    // The allocation starts at m_Block; m_FrameBuffer points one row into it and must not be
    // freed.
    if (m_Block != nullptr)
        ZENTRO_FREE(kMemTexture, m_Block);
    m_Block = nullptr;
    m_FrameBuffer = nullptr;
}

bool BaseVideoTexture::ExtractImage(ImageReference* destination, int32_t) const
{
    if (m_FrameBuffer == nullptr || destination == nullptr)
        return false;
    // The stride is the buffer's width, so the spare column is skipped.
    const ImageReference frame(m_Width, m_Height, m_BufferWidth * 4, GetBufferTextureFormat(), m_FrameBuffer);
    destination->BlitImage(frame, ImageReference::kBlitCopy);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    // A copy: an update may make or end a video texture.
    const std::vector<BaseVideoTexture*> list = VideoTextures();
    for (BaseVideoTexture* texture : list)
    {
        // Cleared for paused textures too, and before Update, since UploadTextureData sets it
        // again.
        texture->m_UpdatedThisFrame = false;
        if (texture->IsPlaying())
            texture->Update();
    }
}

void BaseVideoTexture::PauseVideoTextures()
{
    // Walks the list itself, so a Pause override must not create or destroy a video texture; the
    // same holds for Stop below.
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    for (BaseVideoTexture* texture : VideoTextures())
        texture->Stop();
}
