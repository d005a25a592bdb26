#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int32_t kFormatCount = 41;

// The engine's texture formats (by number) and their OpenGL ES 2.0 upload form.
const TextureFormatGLES20 kFormats[kFormatCount] = {
    {0, 0, 0, 0},                                                  // 0 invalid
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0},                     // 1 Alpha8
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0},              // 2 ARGB4444
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 0},                         // 3 RGB24
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0},                       // 4 RGBA32
    {-1, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 4},     // 5 ARGB32
    {0, 0, 0, 4},                                                  // 6 ARGBFloat
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0},                  // 7 RGB565
    {-1, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 3},     // 8
    {-1, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 1},     // 9
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0},  // 10 DXT1
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0}, // 11 DXT3
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0}, // 12 DXT5
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},        // 13-16
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},        // 17-20
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, // 21-25
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},        // 26-29
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0},  // 30
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0}, // 31
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0},  // 32
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0}, // 33
    {GL_ETC1_RGB8_OES, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0},                    // 34 ETC1
    {-1, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0},     // 35 ATC RGB
    {-1, static_cast<GLenum>(-1), static_cast<GLenum>(-1), 0},     // 36 ATC RGBA
    {GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0},                   // 37 BGRA32
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},                      // 38-40
};

// Pseudo-format of the conversion into GL's 4/4/4/4 order (red in the top bits, alpha in the
// bottom ones); the engine's ARGB4444 keeps alpha in the top bits.
constexpr int32_t kGLOrder4444 = -2;

GLES20PVRTCDecoder s_PVRTCDecoder = nullptr;

bool IsFormat(int32_t format)
{
    return format >= 0 && format < kFormatCount;
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Write16(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint32_t Expand(uint32_t value, uint32_t max)
{
    return (value * 255 + max / 2) / max;
}

uint32_t Reduce(uint32_t value, uint32_t max)
{
    return (value * max + 127) / 255;
}

// One pixel of a layout as RGBA bytes; false for a layout without a decoder.
bool Decode(int32_t format, const uint8_t* p, uint8_t rgba[4])
{
    switch (format)
    {
        case 1: rgba[0] = rgba[1] = rgba[2] = 255; rgba[3] = p[0]; return true;
        case 2:
        {
            const uint16_t v = Read16(p);
            rgba[3] = static_cast<uint8_t>(Expand((v >> 12) & 15, 15));
            rgba[0] = static_cast<uint8_t>(Expand((v >> 8) & 15, 15));
            rgba[1] = static_cast<uint8_t>(Expand((v >> 4) & 15, 15));
            rgba[2] = static_cast<uint8_t>(Expand(v & 15, 15));
            return true;
        }
        case 3:
        case 8: rgba[0] = p[0]; rgba[1] = p[1]; rgba[2] = p[2]; rgba[3] = 255; return true;
        case 4: std::copy(p, p + 4, rgba); return true;
        case 5: rgba[3] = p[0]; rgba[0] = p[1]; rgba[1] = p[2]; rgba[2] = p[3]; return true;
        case 7:
        {
            const uint16_t v = Read16(p);
            rgba[0] = static_cast<uint8_t>(Expand((v >> 11) & 31, 31));
            rgba[1] = static_cast<uint8_t>(Expand((v >> 5) & 63, 63));
            rgba[2] = static_cast<uint8_t>(Expand(v & 31, 31));
            rgba[3] = 255;
            return true;
        }
        case 9:
            // One 16-bit channel: its high byte stands for it.
            rgba[0] = rgba[1] = rgba[2] = 255;
            rgba[3] = static_cast<uint8_t>(Read16(p) >> 8);
            return true;
        case 37: rgba[2] = p[0]; rgba[1] = p[1]; rgba[0] = p[2]; rgba[3] = p[3]; return true;
        default: return false;
    }
}

bool Encode(int32_t format, const uint8_t rgba[4], uint8_t* p)
{
    switch (format)
    {
        case 1: p[0] = rgba[3]; return true;
        case 2:
            Write16(p, (Reduce(rgba[3], 15) << 12) | (Reduce(rgba[0], 15) << 8) | (Reduce(rgba[1], 15) << 4) |
                           Reduce(rgba[2], 15));
            return true;
        case kGLOrder4444:
            Write16(p, (Reduce(rgba[0], 15) << 12) | (Reduce(rgba[1], 15) << 8) | (Reduce(rgba[2], 15) << 4) |
                           Reduce(rgba[3], 15));
            return true;
        case 3:
        case 8: p[0] = rgba[0]; p[1] = rgba[1]; p[2] = rgba[2]; return true;
        case 4: std::copy(rgba, rgba + 4, p); return true;
        case 5: p[0] = rgba[3]; p[1] = rgba[0]; p[2] = rgba[1]; p[3] = rgba[2]; return true;
        case 7: Write16(p, (Reduce(rgba[0], 31) << 11) | (Reduce(rgba[1], 63) << 5) | Reduce(rgba[2], 31)); return true;
        case 37: p[0] = rgba[2]; p[1] = rgba[1]; p[2] = rgba[0]; p[3] = rgba[3]; return true;
        default: return false;
    }
}

int32_t BytesOf(int32_t format)
{
    return format == kGLOrder4444 ? 2 : GetBytesPerPixelGLES20(format);
}

struct UploadChoice
{
    int32_t format;
    bool compressed;
    bool decompress;
};

// The format the GPU takes for F: F itself when it has a GL form and the GPU supports it, else
// its fallback (RGBA32 without one), decoded first when F is compressed.
UploadChoice ChooseUploadFormat(int32_t format)
{
    UploadChoice choice{format, IsCompressedTextureFormatGLES20(format), false};
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsFormat(format) && kFormats[format].internalFormat > 0 && caps.supportsTextureFormat[format])
        return choice;
    if (choice.compressed)
    {
        choice.compressed = false;
        choice.decompress = true;
    }
    const int32_t fallback = IsFormat(format) ? kFormats[format].fallback : 0;
    choice.format = fallback > 0 ? fallback : kTexFormatGLES20RGBA32;
    return choice;
}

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

// Whether a compressed format the GPU lacks can be decoded here: PVRTC with the texture code's
// decoder installed. The decoding warning of its family is printed when it can.
bool CanDecode(int32_t format)
{
    const bool pvrtc = format >= 30 && format <= 33;
    if (!pvrtc || s_PVRTCDecoder == nullptr)
        return false;
    console_printf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    return true;
}

void RefuseUndecodable(const char* operation, int32_t textureID, int32_t format)
{
    const char* family = CompressedFamily(format);
    WarningString(std::string(operation) + ": texture " + std::to_string(textureID) + " has format " +
                  std::to_string(format) + (family != nullptr ? std::string(" (") + family + ")" : std::string()) +
                  ", which this GPU cannot take and which cannot be decoded here; nothing uploaded");
}

std::string Describe(int32_t textureID, int32_t format, int32_t width, int32_t height, int32_t mipCount)
{
    return "texture " + std::to_string(textureID) + " (format " + std::to_string(format) + ", " +
           std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(mipCount) + " mip levels)";
}

uint64_t ChainSize(int32_t width, int32_t height, int32_t format, int32_t mipCount)
{
    uint64_t total = 0;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        total += ComputeTextureSizeGLES20(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return total;
}

// Uploads one level of F through the choice; false (reported) when the upload form is missing.
bool UploadLevel(GLenum target, int32_t glLevel, int32_t width, int32_t height, int32_t format,
                 const UploadChoice& choice, const uint8_t* data, std::vector<uint8_t>& work)
{
    const uint8_t* pixels = data;
    int32_t upload = choice.format;
    if (choice.decompress)
    {
        const int32_t w4 = std::max(width, 4), h4 = std::max(height, 4);
        work.resize(static_cast<size_t>(w4) * static_cast<size_t>(h4) * 4);
        if (!s_PVRTCDecoder(format, width, height, data, w4, h4, work.data()))
            return false;
        // The decoded rows are w4 pixels apart; GL reads them w pixels apart.
        for (int32_t y = 1; y < height && width < w4; ++y)
            std::copy_n(work.data() + static_cast<size_t>(y) * w4 * 4, static_cast<size_t>(width) * 4,
                        work.data() + static_cast<size_t>(y) * width * 4);
        pixels = work.data();
    }
    else if (format == kTexFormatGLES20ARGB4444 && upload == kTexFormatGLES20ARGB4444)
    {
        // GL's 4/4/4/4 type keeps red in the top bits: the engine's layout is reordered.
        work.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
        ConvertPixelsGLES20(format, data, 0, kGLOrder4444, work.data(), 0, width, height);
        pixels = work.data();
    }
    else if (format != upload)
    {
        work.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(BytesOf(upload)));
        if (!ConvertPixelsGLES20(format, data, 0, upload, work.data(), 0, width, height))
        {
            ErrorString("Format not supported: " + std::to_string(format) + "!");
            return false;
        }
        pixels = work.data();
    }
    const TextureFormatGLES20& row = GetTextureFormatGLES20(upload);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(upload) + "!");
        return false;
    }
    if (choice.compressed)
        GLES2.CompressedTexImage2D(target, glLevel, static_cast<GLenum>(row.internalFormat), width, height, 0,
                                   static_cast<GLsizei>(ComputeTextureSizeGLES20(width, height, upload)), pixels);
    else
        GLES2.TexImage2D(target, glLevel, row.internalFormat, width, height, 0, row.format, row.type, pixels);
    return true;
}
}

const TextureFormatGLES20& GetTextureFormatGLES20(int32_t format)
{
    return kFormats[IsFormat(format) ? format : 0];
}

bool IsCompressedTextureFormatGLES20(int32_t format)
{
    return (format >= 10 && format <= 20) || (format >= 30 && format <= 36) || (format >= 38 && format <= 40);
}

int32_t GetBytesPerPixelGLES20(int32_t format)
{
    switch (format)
    {
        case 1: return 1;
        case 2: case 7: case 9: return 2;
        case 3: case 8: return 3;
        case 4: case 5: case 37: return 4;
        case 6: return 16;
        default: return 0;
    }
}

uint32_t ComputeTextureSizeGLES20(int32_t width, int32_t height, int32_t format)
{
    const uint32_t w = static_cast<uint32_t>(std::max(width, 0));
    const uint32_t h = static_cast<uint32_t>(std::max(height, 0));
    switch (format)
    {
        case 10: case 35: case 34: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
        case 11: case 12: case 36: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
        case 30: case 31: return (std::max(w, 16u) * std::max(h, 8u) * 2 + 7) / 8;
        case 32: case 33: return (std::max(w, 8u) * std::max(h, 8u) * 4 + 7) / 8;
        default:
            if (IsCompressedTextureFormatGLES20(format))
                return 0;
            return w * h * static_cast<uint32_t>(GetBytesPerPixelGLES20(format));
    }
}

bool ConvertPixelsGLES20(int32_t sourceFormat, const uint8_t* source, int32_t sourceRowBytes, int32_t destFormat,
                         uint8_t* dest, int32_t destRowBytes, int32_t width, int32_t height)
{
    const int32_t sourceBytes = BytesOf(sourceFormat);
    const int32_t destBytes = BytesOf(destFormat);
    uint8_t probe[4];
    uint8_t scratch[4] = {0, 0, 0, 0};
    if (sourceBytes == 0 || destBytes == 0 || sourceFormat == 6 || !Decode(sourceFormat, scratch, probe) ||
        !Encode(destFormat, probe, scratch))
        return false;
    const size_t sourceRow = sourceRowBytes > 0 ? static_cast<size_t>(sourceRowBytes)
                                                : static_cast<size_t>(width) * static_cast<size_t>(sourceBytes);
    const size_t destRow =
        destRowBytes > 0 ? static_cast<size_t>(destRowBytes) : static_cast<size_t>(width) * static_cast<size_t>(destBytes);
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = source + static_cast<size_t>(y) * sourceRow;
        uint8_t* out = dest + static_cast<size_t>(y) * destRow;
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t rgba[4];
            Decode(sourceFormat, in + static_cast<size_t>(x) * sourceBytes, rgba);
            Encode(destFormat, rgba, out + static_cast<size_t>(x) * destBytes);
        }
    }
    return true;
}

void SetGLES20PVRTCDecoder(GLES20PVRTCDecoder decoder)
{
    s_PVRTCDecoder = decoder;
}

// --- The device's texture operations -------------------------------------------------------

void GfxDeviceGLES20::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                      int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t,
                                      int32_t skipMipLevels, int32_t, int32_t)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension! (dimension = " + std::to_string(dimension) + ")");
        return;
    }
    if (mipCount <= 0)
        return;
    if (!IsFormat(format) || width <= 0 || height <= 0)
    {
        ErrorString("UploadTexture2D: " + Describe(textureID, format, width, height, mipCount) +
                    " has no uploadable format or size; nothing uploaded");
        return;
    }
    // Every level is read from the data, skipped ones included: all of them must be there.
    const uint64_t needed = ChainSize(width, height, format, mipCount);
    if (data == nullptr || dataSize < 0 || needed > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTexture2D: " + Describe(textureID, format, width, height, mipCount) + " needs " +
                    std::to_string(needed) + " bytes of data but has " + std::to_string(dataSize) +
                    "; nothing uploaded");
        return;
    }
    const UploadChoice choice = ChooseUploadFormat(format);
    if (choice.decompress && !CanDecode(format))
    {
        RefuseUndecodable("UploadTexture2D", textureID, format);
        return;
    }
    SetTexture(0, textureID, kTexDim2D);
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t skip = std::clamp(skipMipLevels, 0, mipCount - 1);
    // Top levels the GPU cannot hold count as skipped, so the texture starts at one it can.
    while (skip < mipCount - 1 &&
           (std::max(width >> skip, 1) > caps.maxTextureSize || std::max(height >> skip, 1) > caps.maxTextureSize))
        ++skip;
    if (caps.hasMipMaxLevel)
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);

    std::vector<uint8_t> work;
    const uint8_t* source = data;
    int32_t w = width, h = height;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        if (level >= skip && w <= caps.maxTextureSize && h <= caps.maxTextureSize &&
            !UploadLevel(GL_TEXTURE_2D, level - skip, w, h, format, choice, source, work))
            return;
        source += ComputeTextureSizeGLES20(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

void GfxDeviceGLES20::UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize,
                                             int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height,
                                             int32_t format, int32_t)
{
    if (IsCompressedTextureFormatGLES20(format) || !IsFormat(format) || GetBytesPerPixelGLES20(format) == 0)
    {
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " format " +
                    std::to_string(format) + " cannot be updated by rectangle; nothing uploaded");
        return;
    }
    const uint64_t needed = ComputeTextureSizeGLES20(width, height, format);
    if (data == nullptr || width <= 0 || height <= 0 || dataSize < 0 || needed > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " (format " +
                    std::to_string(format) + ", " + std::to_string(width) + "x" + std::to_string(height) +
                    ") needs " + std::to_string(needed) + " bytes of data but has " + std::to_string(dataSize) +
                    "; nothing uploaded");
        return;
    }
    const UploadChoice choice = ChooseUploadFormat(format);
    SetTexture(0, textureID, kTexDim2D);
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* pixels = data;
    std::vector<uint8_t> work;
    int32_t target = choice.format;
    if (format == kTexFormatGLES20ARGB4444 && choice.format == kTexFormatGLES20ARGB4444)
        target = kGLOrder4444;
    if (target != format)
    {
        work.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(BytesOf(target)));
        if (!ConvertPixelsGLES20(format, data, 0, target, work.data(), 0, width, height))
        {
            ErrorString("Format not supported: " + std::to_string(format) + "!");
            return;
        }
        pixels = work.data();
    }
    const TextureFormatGLES20& row = GetTextureFormatGLES20(choice.format);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(choice.format) + "!");
        return;
    }
    GLES2.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.format, row.type, pixels);
}

void GfxDeviceGLES20::UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize,
                                        int32_t faceDataSize, int32_t size, int32_t format, int32_t mipCount,
                                        uint32_t, int32_t)
{
    if (mipCount <= 0)
        return;
    if (!IsFormat(format) || size <= 0)
    {
        ErrorString("UploadTextureCube: " + Describe(textureID, format, size, size, mipCount) +
                    " has no uploadable format or size; nothing uploaded");
        return;
    }
    const uint64_t chain = ChainSize(size, size, format, mipCount);
    if (data == nullptr || faceDataSize < 0 || chain > static_cast<uint64_t>(faceDataSize) || dataSize < 0 ||
        static_cast<uint64_t>(faceDataSize) * 6 > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTextureCube: " + Describe(textureID, format, size, size, mipCount) + " needs " +
                    std::to_string(chain) + " bytes per face, 6 faces of " + std::to_string(faceDataSize) +
                    " bytes, but has " + std::to_string(dataSize) + "; nothing uploaded");
        return;
    }
    const UploadChoice choice = ChooseUploadFormat(format);
    if (choice.decompress && !CanDecode(format))
    {
        RefuseUndecodable("UploadTextureCube", textureID, format);
        return;
    }
    SetTexture(0, textureID, kTexDimCUBE);
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> work;
    for (int32_t face = 0; face < 6; ++face)
    {
        const uint8_t* source = data + static_cast<size_t>(face) * static_cast<size_t>(faceDataSize);
        int32_t s = size;
        for (int32_t level = 0; level < mipCount; ++level)
        {
            if (!UploadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), level, s, s, format, choice,
                             source, work))
                return;
            source += ComputeTextureSizeGLES20(s, s, format);
            s = std::max(s / 2, 1);
        }
    }
}

bool GfxDeviceGLES20::ReadbackIntoMemory(int32_t imageFormat, uint8_t* pixels, int32_t rowBytes, int32_t x,
                                         int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY)
{
    int32_t bytes = 0;
    GLenum format = 0;
    switch (imageFormat)
    {
        case kTexFormatGLES20Alpha8: bytes = 1; format = GL_ALPHA; break;
        case kTexFormatGLES20RGB24: bytes = 3; format = GL_RGB; break;
        case kTexFormatGLES20RGBA32: bytes = 4; format = GL_RGBA; break;
        case kTexFormatGLES20ARGB32: bytes = 4; format = 0; break;
        default: return false;
    }
    if (pixels == nullptr || width <= 0 || height <= 0)
        return true;
    GLES2.PixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t* dest = pixels + static_cast<size_t>(destY) * static_cast<size_t>(rowBytes) +
                    static_cast<size_t>(destX) * static_cast<size_t>(bytes);
    // GL writes the rows one after the other: a direct read needs the image's rows to be as long.
    const bool packed = rowBytes == width * bytes;
    bool direct = packed && imageFormat == kTexFormatGLES20RGBA32;
    if (packed && format != 0 && imageFormat != kTexFormatGLES20RGBA32)
    {
        GLint readFormat = 0, readType = 0;
        GLES2.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
        GLES2.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
        direct = static_cast<GLenum>(readFormat) == format && readType == GL_UNSIGNED_BYTE;
    }
    if (direct)
    {
        GLES2.ReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, dest);
        return true;
    }
    std::vector<uint8_t> work(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLES2.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, work.data());
    ConvertPixelsGLES20(kTexFormatGLES20RGBA32, work.data(), 0, imageFormat, dest, rowBytes, width, height);
    return true;
}
