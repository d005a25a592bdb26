/*
 * Allocates pixel buffers, converts them by blitting, and fills the parts of larger images that a
 * picture or its compressed blocks leave unused. ImageBuffer replaces its block by allocating the
 * new one, blitting into it and only then freeing the old. The free functions work on memory the
 * caller owns and has sized, and CheckImageDimensions bounds what a buffer may allocate.
 */
#include "Runtime/Graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool BlitterCanDescribe(TextureFormat format)
{
    return (format >= 1 && format <= 8) || format == kTexFormatBGRA32;
}

// R = red, . = white; the first row is the bottom row of the picture.
const char* const kFallbackRows[8] = {
    "...RR...", "...RR...", "........", "...RR...", "....RR..", ".RR..RR.", ".RR..RR.", "..RRRR..",
};

struct FallbackImage
{
    uint8_t pixels[8 * 8 * 3];
    FallbackImage()
    {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint8_t* p = pixels + (y * 8 + x) * 3;
                const bool red = kFallbackRows[y][x] == 'R';
                // Red stays 255 for both colours; clearing green and blue turns a white pixel red.
                p[0] = 255;
                p[1] = red ? 0 : 255;
                p[2] = red ? 0 : 255;
            }
    }
};
} // namespace

ImageBuffer::ImageBuffer(int32_t width, int32_t height, TextureFormat format)
{
    Allocate(width, height, format);
}

ImageBuffer::~ImageBuffer()
{
    if (m_Image != nullptr)
        ZENTRO_FREE(kMemTexture, m_Image);
}

// Overwrites m_Image without freeing it, so a caller that already owns a block must save the
// pointer first. When the size or format is refused, the fields keep the requested values but
// m_Image stays null.
void ImageBuffer::Allocate(int32_t width, int32_t height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    m_Image = nullptr;
    if (width < 1 || height < 1 || !BlitterCanDescribe(format) || !CheckImageDimensions(width, height))
        return;
    const size_t bytes = static_cast<size_t>(m_RowBytes) * static_cast<size_t>(height) + 16;
    m_Image = static_cast<uint8_t*>(ZENTRO_MALLOC_ALIGNED(kMemTexture, bytes, 16));
}

// The source may be a view of this buffer's own block, so the old block is freed after the blit.
// If the new allocation is refused, the old pixels are still freed and the buffer ends up empty.
void ImageBuffer::ReformatImage(const ImageReference& source, int32_t width, int32_t height, TextureFormat format,
                                BlitMode mode)
{
    uint8_t* old = m_Image;
    Allocate(width, height, format);
    BlitImage(source, mode);
    if (old != nullptr)
        ZENTRO_FREE(kMemTexture, old);
}

void ImageBuffer::ReformatIfNeeded(int32_t width, int32_t height, TextureFormat format, BlitMode mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    // The source view must outlive the old block, which ReformatImage frees last.
    const ImageReference self(m_Width, m_Height, m_RowBytes, m_Format, m_Image);
    ReformatImage(self, width, height, format, mode);
}

void PadImageBorder(ImageReference& image, int32_t usedWidth, int32_t usedHeight)
{
    uint8_t* data = image.GetImageData();
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    // A used size of 0 would put the last pixel or row before the start of the image, and one
    // above the image size would read past it.
    if (data == nullptr || usedWidth < 1 || usedHeight < 1 || usedWidth > width || usedHeight > height)
        return;
    const size_t bpp = static_cast<size_t>(GetBytesFromTextureFormat(image.GetFormat()));
    for (int32_t y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + (usedWidth - 1) * bpp;
        for (int32_t x = usedWidth; x < width; ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    // This row was already extended to the right above, so copying its full width fills the corner
    // too. With 5 used rows of 8, rows 5 to 7 become copies of row 4.
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int32_t y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, width * bpp);
}

void PadCompressedImage(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                        uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool clear)
{
    int32_t blockWidth = 4, blockHeight = 4, blockBytes = 16;
    if (format == kTexFormatDXT1 || format == kTexFormatETC1_RGB || format == kTexFormatATC_RGB)
        blockBytes = 8;
    else if (format >= 13 && format <= 20)
    {
        // Rounding a 1 x 1 size up to whole blocks gives the dimensions of a single block.
        blockWidth = 1;
        blockHeight = 1;
        GetBlockAlignedSize(format, blockWidth, blockHeight);
        blockBytes = 32;
    }
    const int32_t sourceColumns = (sourceWidth + blockWidth - 1) / blockWidth;
    const int32_t sourceRows = (sourceHeight + blockHeight - 1) / blockHeight;
    const int32_t destinationColumns = (destinationWidth + blockWidth - 1) / blockWidth;
    const int32_t destinationRows = (destinationHeight + blockHeight - 1) / blockHeight;
    const int32_t columns = std::min(sourceColumns, destinationColumns);
    const int32_t rows = std::min(sourceRows, destinationRows);
    const size_t sourceStride = static_cast<size_t>(sourceColumns) * blockBytes;
    const size_t destinationStride = static_cast<size_t>(destinationColumns) * blockBytes;
    const size_t copied = static_cast<size_t>(columns) * blockBytes;
    // For DXT1, a 10 x 10 source has 3 x 3 blocks and a 16 x 16 destination 4 x 4. Each of 3 rows
    // copies 24 bytes and clears 8, then the last 32-byte row is cleared.
    for (int32_t row = 0; row < rows; ++row)
    {
        uint8_t* to = destination + row * destinationStride;
        std::memcpy(to, source + row * sourceStride, copied);
        if (clear)
            std::memset(to + copied, 0, destinationStride - copied);
    }
    if (clear && destinationRows > rows)
        std::memset(destination + rows * destinationStride, 0, (destinationRows - rows) * destinationStride);
}

// Levels are packed without gaps, so data must have room for the whole chain. At 4 bytes per
// pixel, an 8 x 4 image puts level 1 (4 x 2) at byte 128 and level 2 (2 x 1) at byte 160. The
// shorter side stays at 1 while the longer one keeps halving.
void CreateMipMapChain(uint8_t* data, int32_t width, int32_t height, int32_t bytesPerPixel, TextureFormat format)
{
    const int32_t levels = CalculateMipMapCount(width, height, 1);
    uint8_t* level = data;
    int32_t w = width, h = height;
    for (int32_t i = 1; i < levels; ++i)
    {
        const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        uint8_t* next = level + static_cast<size_t>(w) * h * bytesPerPixel;
        ImageReference to(nw, nh, nw * bytesPerPixel, format, next);
        to.BlitImage(ImageReference(w, h, w * bytesPerPixel, format, level), ImageReference::kBlitFilteredResize);
        level = next;
        w = nw;
        h = nh;
    }
}

bool CheckImageDimensions(int32_t width, int32_t height)
{
    if (static_cast<uint32_t>(width) >= 4294967293u || static_cast<uint32_t>(height) >= 4294967293u)
        return false;
    const uint64_t pixels = static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height);
    if (pixels > UINT32_MAX)
        return false;
    // 8192 x 8192 passes, while 16384 x 8192 gives 2147483648 bytes, one more than the limit.
    return pixels * 16 <= static_cast<uint64_t>(INT32_MAX);
}

// Linear near black, then a power curve: 0.5 becomes about 0.735. Above 1 the scale and offset are
// dropped; both curves give 1 at 1, so there is no step, and bright values are not clamped.
float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value <= 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.41666f);
}

const uint8_t* GetFallbackImageRGB24()
{
    // Built on the first call and kept for the life of the program, so the returned pointer stays
    // valid and must not be freed.
    static const FallbackImage image;
    return image.pixels;
}
