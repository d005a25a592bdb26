#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
using TextureUpload::CanDecode;
using TextureUpload::ChainSize;
using TextureUpload::Describe;
using TextureUpload::IsFormat;
using TextureUpload::RefuseUndecodable;

ResolvedUploadFormat ChooseUploadFormat(int32_t format)
{
    return ResolveUploadFormat(format, GetGraphicsCaps().supportsTextureFormat);
}

// Uploads one level of F through the choice; false (reported) when the upload form is missing.
bool UploadLevel(GLenum target, int32_t glLevel, int32_t width, int32_t height, int32_t format,
                 const ResolvedUploadFormat& choice, const uint8_t* data, std::vector<uint8_t>& work)
{
    const uint8_t* pixels = nullptr;
    if (!TextureUpload::PrepareLevel(width, height, format, choice, data, work, pixels))
        return false;
    const int32_t upload = choice.format;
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
    SetGLESPVRTCDecoder(decoder);
}

// --- The device's texture operations -------------------------------------------------------

void GfxDeviceGLES20::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                      int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                      uint32_t uploadFlags, int32_t skipMipLevels, int32_t, int32_t)
{
    // A new texture (kUploadTextureNewTexture) and a replaced chain both go through glTexImage2D:
    // it defines each level whatever the ID held, and a replacement may change size or format.
    static_cast<void>(uploadFlags);
    if (!TextureUpload::CheckChain2D(textureID, dimension, data, dataSize, width, height, format, mipCount))
        return;
    const ResolvedUploadFormat choice = ChooseUploadFormat(format);
    if (choice.decompress && !TextureUpload::CanDecode(format))
    {
        TextureUpload::RefuseUndecodable("UploadTexture2D", textureID, format);
        return;
    }
    SetTexture(0, textureID, kTexDim2D);
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t first = TextureUpload::FirstKeptLevel(width, height, mipCount, skipMipLevels, caps.maxTextureSize);
    if (caps.hasMipMaxLevel)
        GLES2.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);
    std::vector<uint8_t> work;
    TextureUpload::ForEachKeptLevel(data, width, height, format, mipCount, first, caps.maxTextureSize,
                                    [&](int32_t glLevel, int32_t w, int32_t h, const uint8_t* source) {
                                        return UploadLevel(GL_TEXTURE_2D, glLevel, w, h, format, choice, source, work);
                                    });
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
    const uint8_t* pixels = nullptr;
    std::vector<uint8_t> work;
    // An uncompressed format: the choice converts at most, it never decodes.
    if (!TextureUpload::PrepareLevel(width, height, format, choice, data, work, pixels))
        return;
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
