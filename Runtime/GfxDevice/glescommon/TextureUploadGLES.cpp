/*
 * Checks texture data and turns it into bytes GL can take, without making a GL call itself. For a
 * level chain the caller first runs CheckChain2D, then confirms with CanDecode that a format
 * marked for decompression has a decoder, picks the first level with FirstKeptLevel and calls
 * PrepareLevel for each level sent. PrepareLevel passes the source through, decodes it or converts
 * it, as the resolved format choice says. The installed PVRTC decoder is the one piece of state
 * shared between calls.
 */
#include "Runtime/GfxDevice/glescommon/TextureUploadGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Null until SetGLESPVRTCDecoder installs one; until then CanDecode is false for every format.
GLESPVRTCDecoder s_PVRTCDecoder = nullptr;

// GL's 4/4/4/4 type keeps red in the top bits and alpha in the bottom ones; the engine's ARGB4444
// keeps alpha on top, so that format is reordered into this layout on upload.
Blitter::PixelLayout GLOrder4444Layout()
{
    Blitter::PixelLayout layout;
    layout.bytesPerPixel = 2;
    layout.mask[Blitter::kRed] = 0xF000;
    layout.mask[Blitter::kGreen] = 0x0F00;
    layout.mask[Blitter::kBlue] = 0x00F0;
    layout.mask[Blitter::kAlpha] = 0x000F;
    return layout;
}

// The layout a level of format F is read in. Format 9 (one 16-bit channel, converted to Alpha8)
// has no image view of its own: its channel is alpha, of which the blitter keeps the top 8 bits.
Blitter::PixelLayout SourceLayout(int32_t format)
{
    if (format == kTexFormatFormat9)
    {
        Blitter::PixelLayout layout;
        layout.bytesPerPixel = 2;
        layout.mask[Blitter::kAlpha] = 0xFFFF;
        return layout;
    }
    return GetPixelLayoutForFormat(format);
}

// The layout the GPU is handed for upload format U.
Blitter::PixelLayout UploadLayout(int32_t upload)
{
    return upload == kTexFormatARGB4444 ? GLOrder4444Layout() : GetPixelLayoutForFormat(upload);
}

// Converts a packed w x h level; false when a layout is missing.
bool ConvertLevel(int32_t format, const uint8_t* source, int32_t upload, uint8_t* dest, int32_t width, int32_t height)
{
    Blitter::Surface from, to;
    from.layout = SourceLayout(format);
    to.layout = UploadLayout(upload);
    from.width = to.width = width;
    from.height = to.height = height;
    // Both sides are tightly packed, with no row padding, which matches the unpack alignment of 1
    // the upload code sets.
    from.rowBytes = width * from.layout.bytesPerPixel;
    to.rowBytes = width * to.layout.bytesPerPixel;
    from.data = const_cast<uint8_t*>(source);
    to.data = dest;
    // Float sources are refused before the blitter is called.
    return !from.layout.isFloat && Blitter::Blit(to, from, Blitter::kCopy) == Blitter::kBlitDone;
}

// Serves only the wording of the warning in RefuseUndecodable; null leaves the family name out of
// the message.
const char* CompressedFamily(int32_t format)
{
    if (format >= 30 && format <= 33)
        return "PVRTC";
    if (format >= 10 && format <= 12)
        return "DXT";
    if (format == 34)
        return "ETC";
    if (format == 35 || format == 36)
        return "ATC";
    return nullptr;
}
}

void SetGLESPVRTCDecoder(GLESPVRTCDecoder decoder)
{
    s_PVRTCDecoder = decoder;
}

namespace TextureUpload
{
bool IsFormat(int32_t format)
{
    return format >= 0 && format < kTextureFormatCount;
}

// Sums the levels in 64 bits so that a large chain cannot wrap and pass the size check. Each side
// halves but stops at 1: a 4x2 chain of three levels at 4 bytes per pixel is 32 + 8 + 4 = 44
// bytes.
uint64_t ChainSize(int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    uint64_t total = 0;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        total += static_cast<uint64_t>(ComputeTextureSize64(width, height, format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return total;
}

std::string Describe(int32_t textureID, int32_t format, int32_t width, int32_t height, int32_t mipCount)
{
    return "texture " + std::to_string(textureID) + " (format " + std::to_string(format) + ", " +
           std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(mipCount) + " mip levels)";
}

bool CheckChain2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
                  int32_t height, int32_t format, int32_t mipCount)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension! (dimension = " + std::to_string(dimension) + ")");
        return false;
    }
    // An empty chain is turned down without an error message, unlike the other refusals here.
    if (mipCount <= 0)
        return false;
    if (!IsFormat(format) || width <= 0 || height <= 0)
    {
        ErrorString("UploadTexture2D: " + Describe(textureID, format, width, height, mipCount) +
                    " has no uploadable format or size; nothing uploaded");
        return false;
    }
    const uint64_t needed = ChainSize(width, height, format, mipCount);
    // The sign is tested before the cast, because a negative dataSize would become a huge unsigned
    // number and pass.
    if (data == nullptr || dataSize < 0 || needed > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTexture2D: " + Describe(textureID, format, width, height, mipCount) + " needs " +
                    std::to_string(needed) + " bytes of data but has " + std::to_string(dataSize) +
                    "; nothing uploaded");
        return false;
    }
    return true;
}

// Starts from the requested skip and goes on until both sides fit the limit: 4096x1024 with a
// limit of 2048 and no requested skip gives level 1. The last level is returned even if it is
// still too large. mipCount must be at least 1, or the clamp bounds would cross; CheckChain2D
// ensures that.
int32_t FirstKeptLevel(int32_t width, int32_t height, int32_t mipCount, int32_t skipMipLevels, int32_t maxTextureSize)
{
    int32_t skip = std::clamp(skipMipLevels, 0, mipCount - 1);
    while (skip < mipCount - 1 &&
           (std::max(width >> skip, 1) > maxTextureSize || std::max(height >> skip, 1) > maxTextureSize))
        ++skip;
    return skip;
}

bool CanDecode(int32_t format)
{
    return format >= 30 && format <= 33 && s_PVRTCDecoder != nullptr;
}

void RefuseUndecodable(const char* operation, int32_t textureID, int32_t format)
{
    const char* family = CompressedFamily(format);
    WarningString(std::string(operation) + ": texture " + std::to_string(textureID) + " has format " +
                  std::to_string(format) + (family != nullptr ? std::string(" (") + family + ")" : std::string()) +
                  ", which this GPU cannot take and which cannot be decoded here; nothing uploaded");
}

// ARGB4444 counts as a conversion even onto itself, since its channels must be reordered for GL:
// opaque red 0xFF00 becomes 0xF00F.
bool NeedsConversion(int32_t format, int32_t upload)
{
    return format != upload || format == kTexFormatARGB4444;
}

// On success pixels points either at data or into work, so it is valid only until work is next
// changed; callers reuse one work buffer for successive levels.
bool PrepareLevel(int32_t width, int32_t height, int32_t format, const ResolvedUploadFormat& choice,
                  const uint8_t* data, std::vector<uint8_t>& work, const uint8_t*& pixels)
{
    pixels = data;
    const int32_t upload = choice.format;
    if (choice.decompress)
    {
        // The decoder is given an output of at least 4x4 pixels, so a 2x2 level needs 64 bytes
        // here although GL reads only the first 16 after the rows are closed up.
        const int32_t w4 = std::max(width, 4), h4 = std::max(height, 4);
        work.resize(static_cast<size_t>(w4) * static_cast<size_t>(h4) * 4);
        if (s_PVRTCDecoder == nullptr || !s_PVRTCDecoder(format, width, height, data, w4, h4, work.data()))
        {
            ErrorString("Format not supported: " + std::to_string(format) + "! (the " + std::to_string(width) + "x" +
                        std::to_string(height) + " level could not be decoded)");
            return false;
        }
        // The decoded rows are w4 pixels apart; GL reads them w pixels apart.
        for (int32_t y = 1; y < height && width < w4; ++y)
            std::copy_n(work.data() + static_cast<size_t>(y) * w4 * 4, static_cast<size_t>(width) * 4,
                        work.data() + static_cast<size_t>(y) * width * 4);
        pixels = work.data();
    }
    else if (!choice.compressed && NeedsConversion(format, upload))
    {
        // Sized by the upload format, not the source, as the two may differ in bytes per pixel.
        work.resize(static_cast<size_t>(width) * static_cast<size_t>(height) *
                    static_cast<size_t>(std::max(GetBytesFromTextureFormat(upload), 1)));
        if (!ConvertLevel(format, data, upload, work.data(), width, height))
        {
            ErrorString("Format not supported: " + std::to_string(format) + "!");
            return false;
        }
        pixels = work.data();
    }
    return true;
}
}
