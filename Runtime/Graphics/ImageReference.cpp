/*
 * Builds views of pixel memory, cuts them down to sub-rectangles and copies between them through
 * Blitter. The constructor is the gate: an empty size or a format that Blitter cannot describe
 * never stores the data pointer, and ClipImage and BlitImage test that pointer before they work. A
 * clipped view shares the pixels and the row stride of its parent.
 */
#include "Runtime/Graphics/Image.h"

#include <algorithm>

#include "Runtime/Utilities/LogAssert.h"

// The image view lives beside the format table, below the textures and the graphics devices:
// both convert pixels through it.

namespace
{
bool BlitterCanDescribe(TextureFormat format)
{
    return (format >= 1 && format <= 8) || format == kTexFormatBGRA32;
}
} // namespace

ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (width > 0 && height > 0 && BlitterCanDescribe(format))
        m_Image = static_cast<uint8_t*>(data);
}

ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, m_RowBytes, m_Format, nullptr);
    const int32_t x0 = std::clamp(x, 0, m_Width);
    const int32_t y0 = std::clamp(y, 0, m_Height);
    // The 64-bit sum keeps x + width from overflowing, and the lower bound x0 turns a negative
    // width into 0. With x = -2 and width = 5 on a wider image, x0 is 0 and x1 is 3, so three
    // columns remain.
    const int64_t x1 = std::clamp<int64_t>(int64_t{x} + width, x0, m_Width);
    const int64_t y1 = std::clamp<int64_t>(int64_t{y} + height, y0, m_Height);
    const int32_t w = static_cast<int32_t>(x1 - x0);
    const int32_t h = static_cast<int32_t>(y1 - y0);
    uint8_t* start = GetRowPtr(y0) + static_cast<intptr_t>(x0) * GetBytesFromTextureFormat(m_Format);
    // For a rectangle outside the image the size is 0, so the constructor discards start, which
    // may then point past the pixels.
    return ImageReference(w < 1 ? 0 : w, h < 1 ? 0 : h, m_RowBytes, m_Format, start);
}

bool ImageReference::BlitImage(const ImageReference& source, BlitMode mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return false;
    auto describe = [](const ImageReference& image) {
        Blitter::Surface surface;
        surface.width = image.m_Width;
        surface.height = image.m_Height;
        surface.rowBytes = image.m_RowBytes;
        surface.layout = GetPixelLayoutForFormat(image.m_Format);
        surface.data = image.m_Image;
        return surface;
    };
    const Blitter::Result result = Blitter::Blit(describe(*this), describe(source), static_cast<Blitter::Mode>(mode));
    if (result == Blitter::kBlitFloatRefused)
    {
        ErrorString("Float blitting is not supported in the standalone player");
        return false;
    }
    return result == Blitter::kBlitDone;
}
