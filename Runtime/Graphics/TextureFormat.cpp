/*
 * Sizes texture images, describes their pixels and picks the form in which a device receives them,
 * working from one table indexed by format and three small block arrays. The size functions build
 * on each other: ComputeTextureSize64 measures one image, MipOffset64 adds up the levels before a
 * given one, and a whole mip chain is the offset just past its last level. The 32-bit versions
 * narrow those sums. For uploads, ResolveUploadFormat keeps the format if its row has an internal
 * format and the device flags it, and otherwise falls back to the row's convertedTo. Nothing here
 * keeps state between calls.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A convertedTo of 0 names no replacement, and ResolveUploadFormat then takes RGBA32. An
// internalFormat of 0 or -1 means that pixels in this format are never uploaded as they are.
struct FormatRow
{
    int8_t bytesPerPixel; // uncompressed formats only
    int32_t internalFormat;
    int32_t format;
    int32_t type;
    TextureFormat convertedTo;
};

constexpr int32_t GL_ALPHA_ = 0x1906;
constexpr int32_t GL_RGB_ = 0x1907;
constexpr int32_t GL_RGBA_ = 0x1908;
constexpr int32_t GL_UNSIGNED_BYTE_ = 0x1401;
constexpr int32_t GL_UNSIGNED_SHORT_4_4_4_4_ = 0x8033;
constexpr int32_t GL_UNSIGNED_SHORT_5_6_5_ = 0x8363;
constexpr int32_t GL_BGRA_EXT_ = 0x80E1;

// Indexed by format; rows 0 and 21-29 are all zero.
constexpr FormatRow kFormatTable[kTextureFormatCount] = {
    {0, 0, 0, 0, 0},
    {1, GL_ALPHA_, GL_ALPHA_, GL_UNSIGNED_BYTE_, 0},                   // 1 Alpha8
    {2, GL_RGBA_, GL_RGBA_, GL_UNSIGNED_SHORT_4_4_4_4_, 0},            // 2 ARGB4444
    {3, GL_RGB_, GL_RGB_, GL_UNSIGNED_BYTE_, 0},                       // 3 RGB24
    {4, GL_RGBA_, GL_RGBA_, GL_UNSIGNED_BYTE_, 0},                     // 4 RGBA32
    {4, -1, -1, -1, 4},                                                // 5 ARGB32
    {16, 0, 0, 0, 4},                                                  // 6 ARGBFloat
    {2, GL_RGB_, GL_RGB_, GL_UNSIGNED_SHORT_5_6_5_, 0},                // 7 RGB565
    {3, -1, -1, -1, 3},                                                // 8
    {2, -1, -1, -1, 1},                                                // 9
    {0, 0x83F0, -1, -1, 0},                                            // 10 DXT1
    {0, 0x83F2, -1, -1, 0},                                            // 11 DXT3
    {0, 0x83F3, -1, -1, 0},                                            // 12 DXT5
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, // 13-16
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, // 17-20
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, // 21-25
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},                  // 26-29
    {0, 0x8C01, -1, -1, 0},                                            // 30 PVRTC2_RGB
    {0, 0x8C03, -1, -1, 0},                                            // 31 PVRTC2_RGBA
    {0, 0x8C00, -1, -1, 0},                                            // 32 PVRTC4_RGB
    {0, 0x8C02, -1, -1, 0},                                            // 33 PVRTC4_RGBA
    {0, 0x8D64, -1, -1, 0},                                            // 34 ETC1_RGB
    {0, -1, -1, -1, 0},                                                // 35 ATC_RGB
    {0, -1, -1, -1, 0},                                                // 36 ATC_RGBA
    {4, GL_RGBA_, GL_BGRA_EXT_, GL_UNSIGNED_BYTE_, 0},                 // 37 BGRA32
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},                 // 38-40
};

// Formats 13-20, index format - 13.
constexpr int32_t kBlockWidth[8] = {8, 8, 8, 4, 4, 4, 4, 8};
// Format 14 has index 1: blocks 8 wide and 4 high at 8 bits per pixel, so 8 * 4 * 8 / 8 = 32 bytes
// a block.
constexpr int32_t kBlockHeight[8] = {8, 4, 4, 4, 4, 4, 4, 8};
constexpr int32_t kBlockBitsPerPixel[8] = {4, 8, 8, 16, 16, 16, 32, 4};

// Guards the indexing of the table, the names and the support flags. It also accepts 0 and 21-29,
// whose rows exist but are zero, so a format in the table is not necessarily a valid one.
bool InTable(TextureFormat format)
{
    return format >= 0 && format < kTextureFormatCount;
}

// Integer division drops the remainder: 10 to a multiple of 4 is 13 / 4 = 3, times 4 = 12, while 8
// stays 8. The value must not be negative.
int64_t RoundUp(int64_t value, int64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

bool IsValidTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 20) || (format >= 30 && format <= 40);
}

// Formats 13-20 and 38-40 count as compressed although their rows are all zero. 37 is left out of
// the last ranges because BGRA32 has 4 plain bytes per pixel.
bool IsCompressedTextureFormat(TextureFormat format)
{
    return (format >= 10 && format <= 20) || (format >= 30 && format <= 36) || (format >= 38 && format <= 40);
}

int32_t GetBytesFromTextureFormat(TextureFormat format)
{
    return InTable(format) ? kFormatTable[format].bytesPerPixel : 0;
}

// Rows have no padding: 101 pixels of RGB24 take 303 bytes. Block-compressed formats give 0, since
// their rows hold no bytes per pixel.
int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format)
{
    return width * GetBytesFromTextureFormat(format);
}

// For format 14, with blocks of 8 x 4, a 10 x 10 image becomes 16 x 12.
void GetBlockAlignedSize(TextureFormat format, int32_t& width, int32_t& height)
{
    if (format < 13 || format > 20)
        return;
    width = static_cast<int32_t>(RoundUp(width, kBlockWidth[format - 13]));
    height = static_cast<int32_t>(RoundUp(height, kBlockHeight[format - 13]));
}

int64_t ComputeTextureSize64(int64_t w, int64_t h, TextureFormat f)
{
    // Both sides are clamped before multiplying, as two negative sides would otherwise give a
    // positive size.
    w = std::max<int64_t>(w, 0);
    h = std::max<int64_t>(h, 0);
    switch (f)
    {
    // ETC1 counts whole 4 x 4 blocks of 8 bytes, as DXT1 does: a rounded per-pixel count
    // undercounts sizes that are not multiples of 4, and OpenGL ES refuses such uploads.
    case 10:
    case 34:
    case 35: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    // The same 4 x 4 blocks at 16 bytes: a 5 x 5 image has 2 * 2 blocks and takes 64 bytes.
    case 11:
    case 12:
    case 36: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    // Sides below 8 count as 8, so even a 1 x 1 level takes 8 * 8 * 4 / 8 = 32 bytes. Adding 7
    // rounds the bits up to whole bytes.
    case 32:
    case 33: return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
    // At 2 bits per pixel the smallest image is 16 x 8, again 32 bytes.
    case 30:
    case 31: return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
    case 38:
    case 39:
    case 40: return 0;
    default: break;
    }
    // Counts whole blocks: a 10 x 10 image of format 13 is sized as 16 x 16 at 4 bits, which is
    // 128 bytes.
    if (f >= 13 && f <= 20)
        return RoundUp(w, kBlockWidth[f - 13]) * RoundUp(h, kBlockHeight[f - 13]) * kBlockBitsPerPixel[f - 13] / 8;
    return w * GetBytesFromTextureFormat(f) * h;
}

// A result above 2147483647 does not survive this cast; ComputeTextureSize64 keeps it.
int32_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format)
{
    return static_cast<int32_t>(ComputeTextureSize64(width, height, format));
}

// Halves the largest side until it reaches 1, so 256 x 64 has 9 levels and 5 x 5 has 3 (5, 2, 1).
// The 1 among the candidates gives an empty or negative size one level.
int32_t CalculateMipMapCount(int32_t width, int32_t height, int32_t depth)
{
    int32_t largest = std::max({width, height, depth, 1});
    int32_t levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

namespace
{
// Adds up the levels before the given one. For a 4 x 4 RGBA32 image, level 1 starts at 64 and
// level 2 at 80; asking for level 3, one past the last, gives the whole chain of 84 bytes.
int64_t MipOffset64(int32_t w, int32_t h, TextureFormat f, int32_t level)
{
    // An empty image has to leave here, because the lower limit of 1 below would count its levels
    // as one pixel wide or high.
    if (w == 0 || h == 0)
        return 0;
    int64_t offset = 0;
    for (int32_t i = 0; i < level; ++i)
    {
        // Shifting a 32-bit value by 32 or more is undefined, so the shift stops at 31, where a
        // positive side has already become 0 and is raised to 1.
        const int shift = std::min(i, 31);
        offset += ComputeTextureSize64(std::max(w >> shift, 1), std::max(h >> shift, 1), f);
    }
    return offset;
}
} // namespace

int32_t CalculateMipOffset(int32_t width, int32_t height, TextureFormat format, int32_t level)
{
    return static_cast<int32_t>(MipOffset64(width, height, format, level));
}

int64_t CalculateImageSizeWithMips64(int32_t width, int32_t height, TextureFormat format)
{
    return MipOffset64(width, height, format, CalculateMipMapCount(width, height, 1));
}

int32_t CalculateImageSizeWithMips(int32_t width, int32_t height, TextureFormat format)
{
    return static_cast<int32_t>(CalculateImageSizeWithMips64(width, height, format));
}

// The masks apply to the pixel read as one integer: RGB565 has red in the top 5 bits, green in the
// middle 6 and blue in the low 5. Formats without a case return the layout as it was constructed.
Blitter::PixelLayout GetPixelLayoutForFormat(TextureFormat format)
{
    Blitter::PixelLayout layout;
    auto bytes = [&](int count, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        layout.bytesPerPixel = static_cast<uint8_t>(count);
        layout.mask[Blitter::kRed] = r;
        layout.mask[Blitter::kGreen] = g;
        layout.mask[Blitter::kBlue] = b;
        layout.mask[Blitter::kAlpha] = a;
    };
    switch (format)
    {
    case kTexFormatAlpha8: bytes(1, 0, 0, 0, 0xFF); break;
    case kTexFormatARGB4444: bytes(2, 0x0F00, 0x00F0, 0x000F, 0xF000); break;
    case kTexFormatRGB24:
    case kTexFormatFormat8: bytes(3, 0xFF, 0xFF00, 0xFF0000, 0); break;
    case kTexFormatRGBA32: bytes(4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u); break;
    case kTexFormatARGB32: bytes(4, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF); break;
    // Four 32-bit floats make the 16 bytes; no bit masks are set for them.
    case kTexFormatARGBFloat:
        layout.bytesPerPixel = 16;
        layout.isFloat = true;
        break;
    case kTexFormatRGB565: bytes(2, 0xF800, 0x07E0, 0x001F, 0); break;
    case kTexFormatBGRA32: bytes(4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); break;
    default: break;
    }
    return layout;
}

TextureUploadParameters GetUploadParameters(TextureFormat format, bool es11)
{
    if (!InTable(format))
        return {0, 0, 0};
    if (format == kTexFormatBGRA32 && es11)
        return {GL_BGRA_EXT_, GL_RGBA_, GL_UNSIGNED_BYTE_};
    const FormatRow& row = kFormatTable[format];
    return {row.internalFormat, row.format, row.type};
}

// A DXT1 texture on a device without DXT1 comes back as RGBA32 with decompress set. ARGB32 becomes
// RGBA32 whatever the flags say, because its row has no internal format.
ResolvedUploadFormat ResolveUploadFormat(TextureFormat format, const bool* supportedFormats, bool es11)
{
    ResolvedUploadFormat result{format, IsCompressedTextureFormat(format), false};
    // This has to come before supportedFormats is indexed with the format.
    if (!InTable(format))
        return {kTexFormatRGBA32, false, false};
    const TextureUploadParameters params = GetUploadParameters(format, es11);
    // Without a flag array no format counts as supported, so the code goes on to the replacement.
    if (params.internalFormat > 0 && supportedFormats != nullptr && supportedFormats[format])
        return result;
    if (result.compressed)
    {
        result.compressed = false;
        result.decompress = true;
        if (format >= 30 && format <= 33)
            console_printf("%s", "WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (format >= 10 && format <= 12)
            console_printf("%s", "WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (format == 34)
            console_printf("%s", "WARNING: ETC texture format is not supported, decompressing texture\n");
        else if (format == 35 || format == 36)
            console_printf("%s", "WARNING: ATC texture format is not supported, decompressing texture\n");
    }
    // Compressed rows hold 0 here and so become RGBA32 once decoded; format 8 becomes RGB24 and
    // format 9 becomes Alpha8.
    const TextureFormat converted = kFormatTable[format].convertedTo;
    result.format = converted > 0 ? converted : kTexFormatRGBA32;
    return result;
}

const char* GetTextureFormatName(TextureFormat format)
{
    static const char* const kNames[kTextureFormatCount] = {
        "invalid",    "Alpha8",      "ARGB4444",    "RGB24",       "RGBA32",   "ARGB32",   "ARGBFloat",
        "RGB565",     "Format8",     "Format9",     "DXT1",        "DXT3",     "DXT5",     "Format13",
        "Format14",   "Format15",    "Format16",    "Format17",    "Format18", "Format19", "Format20",
        "invalid",    "invalid",     "invalid",     "invalid",     "invalid",  "invalid",  "invalid",
        "invalid",    "invalid",     "PVRTC2_RGB",  "PVRTC2_RGBA", "PVRTC4_RGB", "PVRTC4_RGBA", "ETC1_RGB",
        "ATC_RGB",    "ATC_RGBA",    "BGRA32",      "Format38",    "Format39", "Format40",
    };
    return InTable(format) ? kNames[format] : "invalid";
}
