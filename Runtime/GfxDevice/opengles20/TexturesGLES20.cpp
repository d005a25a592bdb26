#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
GLES20PVRTCDecoder s_PVRTCDecoder = nullptr;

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

// Whether a level of F goes to the GPU through a CPU conversion into U.
bool NeedsConversion(int32_t format, int32_t upload)
{
    return format != upload || format == kTexFormatARGB4444;
}

// Converts a packed w x h level; false when a layout is missing.
bool ConvertLevel(int32_t format, const uint8_t* source, int32_t upload, uint8_t* dest, int32_t width, int32_t height)
{
    Blitter::Surface from, to;
    from.layout = SourceLayout(format);
    to.layout = UploadLayout(upload);
    from.width = to.width = width;
    from.height = to.height = height;
    from.rowBytes = width * from.layout.bytesPerPixel;
    to.rowBytes = width * to.layout.bytesPerPixel;
    from.data = const_cast<uint8_t*>(source);
    to.data = dest;
    return !from.layout.isFloat && Blitter::Blit(to, from, Blitter::kCopy) == Blitter::kBlitDone;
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
// decoder installed.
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
        total += static_cast<uint64_t>(ComputeTextureSize64(width, height, format));
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return total;
}

bool IsFormat(int32_t format)
{
    return format >= 0 && format < kTextureFormatCount;
}

ResolvedUploadFormat ChooseUploadFormat(int32_t format)
{
    return ResolveUploadFormat(format, GetGraphicsCaps().supportsTextureFormat);
}

// Uploads one level of F through the choice; false (reported) when the upload form is missing.
bool UploadLevel(GLenum target, int32_t glLevel, int32_t width, int32_t height, int32_t format,
                 const ResolvedUploadFormat& choice, const uint8_t* data, std::vector<uint8_t>& work)
{
    const uint8_t* pixels = data;
    const int32_t upload = choice.format;
    if (choice.decompress)
    {
        const int32_t w4 = std::max(width, 4), h4 = std::max(height, 4);
        work.resize(static_cast<size_t>(w4) * static_cast<size_t>(h4) * 4);
        if (!s_PVRTCDecoder(format, width, height, data, w4, h4, work.data()))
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
        work.resize(static_cast<size_t>(width) * static_cast<size_t>(height) *
                    static_cast<size_t>(std::max(GetBytesFromTextureFormat(upload), 1)));
        if (!ConvertLevel(format, data, upload, work.data(), width, height))
        {
            ErrorString("Format not supported: " + std::to_string(format) + "!");
            return false;
        }
        pixels = work.data();
    }
    const TextureUploadParameters row = GetUploadParameters(upload);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(upload) + "!");
        return false;
    }
    if (choice.compressed)
        GLES2.CompressedTexImage2D(target, glLevel, static_cast<GLenum>(row.internalFormat), width, height, 0,
                                   static_cast<GLsizei>(ComputeTextureSize(width, height, upload)), pixels);
    else
        GLES2.TexImage2D(target, glLevel, row.internalFormat, width, height, 0, static_cast<GLenum>(row.format),
                         static_cast<GLenum>(row.type), pixels);
    return true;
}
}

void SetGLES20PVRTCDecoder(GLES20PVRTCDecoder decoder)
{
    s_PVRTCDecoder = decoder;
}

// --- The device's texture operations -------------------------------------------------------

void GfxDeviceGLES20::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                      int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                      uint32_t uploadFlags, int32_t skipMipLevels, int32_t, int32_t)
{
    // A new texture (kUploadTextureNewTexture) and a replaced chain both go through glTexImage2D:
    // it defines each level whatever the ID held, and a replacement may change size or format.
    static_cast<void>(uploadFlags);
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
    const ResolvedUploadFormat choice = ChooseUploadFormat(format);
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
        source += ComputeTextureSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

void GfxDeviceGLES20::UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize,
                                             int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height,
                                             int32_t format, int32_t)
{
    if (IsCompressedTextureFormat(format) || !IsFormat(format) || GetBytesFromTextureFormat(format) == 0 ||
        format == kTexFormatARGBFloat)
    {
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " format " +
                    std::to_string(format) + " cannot be updated by rectangle; nothing uploaded");
        return;
    }
    const uint64_t needed = static_cast<uint64_t>(ComputeTextureSize64(width, height, format));
    if (data == nullptr || width <= 0 || height <= 0 || dataSize < 0 || needed > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " (format " +
                    std::to_string(format) + ", " + std::to_string(width) + "x" + std::to_string(height) +
                    ") needs " + std::to_string(needed) + " bytes of data but has " + std::to_string(dataSize) +
                    "; nothing uploaded");
        return;
    }
    const ResolvedUploadFormat choice = ChooseUploadFormat(format);
    SetTexture(0, textureID, kTexDim2D);
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* pixels = data;
    std::vector<uint8_t> work;
    if (NeedsConversion(format, choice.format))
    {
        work.resize(static_cast<size_t>(width) * static_cast<size_t>(height) *
                    static_cast<size_t>(std::max(GetBytesFromTextureFormat(choice.format), 1)));
        if (!ConvertLevel(format, data, choice.format, work.data(), width, height))
        {
            ErrorString("Format not supported: " + std::to_string(format) + "!");
            return;
        }
        pixels = work.data();
    }
    const TextureUploadParameters row = GetUploadParameters(choice.format);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(choice.format) + "!");
        return;
    }
    GLES2.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, static_cast<GLenum>(row.format),
                        static_cast<GLenum>(row.type), pixels);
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
    const ResolvedUploadFormat choice = ChooseUploadFormat(format);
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
            source += ComputeTextureSize(s, s, format);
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
        case kTexFormatAlpha8: bytes = 1; format = GL_ALPHA; break;
        case kTexFormatRGB24: bytes = 3; format = GL_RGB; break;
        case kTexFormatRGBA32: bytes = 4; format = GL_RGBA; break;
        case kTexFormatARGB32: bytes = 4; format = 0; break;
        default: return false;
    }
    if (pixels == nullptr || width <= 0 || height <= 0)
        return true;
    GLES2.PixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t* dest = pixels + static_cast<size_t>(destY) * static_cast<size_t>(rowBytes) +
                    static_cast<size_t>(destX) * static_cast<size_t>(bytes);
    // GL writes the rows one after the other: a direct read needs the image's rows to be as long.
    const bool packed = rowBytes == width * bytes;
    bool direct = packed && imageFormat == kTexFormatRGBA32;
    if (packed && format != 0 && imageFormat != kTexFormatRGBA32)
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
    ImageReference into(width, height, rowBytes, imageFormat, dest);
    return into.BlitImage(ImageReference(width, height, width * 4, kTexFormatRGBA32, work.data()),
                          ImageReference::kBlitCopy);
}

bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width,
                                    int32_t height, int32_t destX, int32_t destY)
{
    if (image.GetImageData() == nullptr)
        return false;
    if (width <= 0 || height <= 0)
        return true;
    // The rectangle must lie inside the image: GL writes whole rows from (destX, destY).
    if (destX < 0 || destY < 0 || int64_t{destX} + width > image.GetWidth() ||
        int64_t{destY} + height > image.GetHeight())
    {
        ErrorString("ReadbackImage: " + std::to_string(width) + "x" + std::to_string(height) + " pixels at (" +
                    std::to_string(destX) + ", " + std::to_string(destY) + ") do not fit the " +
                    std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
                    " image; nothing read");
        return false;
    }
    return ReadbackIntoMemory(image.GetFormat(), image.GetImageData(), image.GetRowBytes(), left, bottom, width,
                              height, destX, destY);
}
