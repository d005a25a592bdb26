// Texture upload and frame read-back of the OpenGL ES 1.1 device. The format choice, the level
// sizes, CPU conversion and PVRTC decoding are the ones the OpenGL ES 2.0 device uses
// (TextureUploadGLES); what differs is the ES 1.1 copy of the format table and the GL calls.

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureUploadGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
ResolvedUploadFormat ChooseUploadFormat(int32_t format)
{
    return ResolveUploadFormat(format, GetGraphicsCaps().supportsTextureFormat, true);
}

// Uploads one level through the choice; false (reported) when its upload form is missing.
bool UploadLevel(int32_t glLevel, int32_t width, int32_t height, int32_t format, const ResolvedUploadFormat& choice,
                 const uint8_t* data, std::vector<uint8_t>& work)
{
    const uint8_t* pixels = nullptr;
    if (!TextureUpload::PrepareLevel(width, height, format, choice, data, work, pixels))
        return false;
    const TextureUploadParameters row = GetUploadParameters(choice.format, true);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(choice.format) + "!");
        return false;
    }
    if (choice.compressed)
        GLES1.CompressedTexImage2D(GL_TEXTURE_2D, glLevel, static_cast<GLenum>(row.internalFormat), width, height, 0,
                                   static_cast<GLsizei>(ComputeTextureSize(width, height, choice.format)), pixels);
    else
        GLES1.TexImage2D(GL_TEXTURE_2D, glLevel, row.internalFormat, width, height, 0, static_cast<GLenum>(row.format),
                         static_cast<GLenum>(row.type), pixels);
    return true;
}
}

void GfxDeviceGLES::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                    int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t,
                                    int32_t skipMipLevels, int32_t, int32_t)
{
    if (!TextureUpload::CheckChain2D(textureID, dimension, data, dataSize, width, height, format, mipCount))
        return;
    const ResolvedUploadFormat choice = ChooseUploadFormat(format);
    if (choice.decompress && !TextureUpload::CanDecode(format))
    {
        TextureUpload::RefuseUndecodable("UploadTexture2D", textureID, format);
        return;
    }
    SetTexture(0, textureID, kTexDim2D);
    GLES1.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t first = TextureUpload::FirstKeptLevel(width, height, mipCount, skipMipLevels, caps.maxTextureSize);
    if (caps.hasMipMaxLevel)
        GLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);
    std::vector<uint8_t> work;
    TextureUpload::ForEachKeptLevel(data, width, height, format, mipCount, first, caps.maxTextureSize,
                                    [&](int32_t glLevel, int32_t w, int32_t h, const uint8_t* source) {
                                        return UploadLevel(glLevel, w, h, format, choice, source, work);
                                    });
}

void GfxDeviceGLES::UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                           int32_t)
{
    if (IsCompressedTextureFormat(format) || !TextureUpload::IsFormat(format) ||
        GetBytesFromTextureFormat(format) == 0 || format == kTexFormatARGBFloat)
    {
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " format " +
                    std::to_string(format) + " cannot be updated by rectangle; nothing uploaded");
        return;
    }
    const uint64_t needed = static_cast<uint64_t>(ComputeTextureSize64(width, height, format));
    if (data == nullptr || width <= 0 || height <= 0 || dataSize < 0 || needed > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " needs " +
                    std::to_string(needed) + " bytes of data but has " + std::to_string(dataSize) +
                    "; nothing uploaded");
        return;
    }
    const ResolvedUploadFormat choice = ChooseUploadFormat(format);
    SetTexture(0, textureID, kTexDim2D);
    GLES1.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> work;
    const uint8_t* pixels = nullptr;
    if (!TextureUpload::PrepareLevel(width, height, format, choice, data, work, pixels))
        return;
    const TextureUploadParameters row = GetUploadParameters(choice.format, true);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(choice.format) + "!");
        return;
    }
    GLES1.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, static_cast<GLenum>(row.format),
                        static_cast<GLenum>(row.type), pixels);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                                  int32_t destX, int32_t destY)
{
    int32_t bytes = 0;
    GLenum format = 0;
    switch (image.GetFormat())
    {
        case kTexFormatAlpha8: bytes = 1; format = GL_ALPHA; break;
        case kTexFormatRGB24: bytes = 3; format = GL_RGB; break;
        case kTexFormatRGBA32: bytes = 4; format = GL_RGBA; break;
        case kTexFormatARGB32: bytes = 4; break;
        default: return false;
    }
    if (image.GetImageData() == nullptr)
        return false;
    if (width <= 0 || height <= 0)
        return true;
    if (destX < 0 || destY < 0 || int64_t{destX} + width > image.GetWidth() ||
        int64_t{destY} + height > image.GetHeight())
    {
        ErrorString("ReadbackImage: " + std::to_string(width) + "x" + std::to_string(height) + " pixels at (" +
                    std::to_string(destX) + ", " + std::to_string(destY) + ") do not fit the " +
                    std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) +
                    " image; nothing read");
        return false;
    }
    GLES1.PixelStorei(GL_PACK_ALIGNMENT, 1);
    const int32_t rowBytes = image.GetRowBytes();
    uint8_t* dest = image.GetImageData() + static_cast<size_t>(destY) * static_cast<size_t>(rowBytes) +
                    static_cast<size_t>(destX) * static_cast<size_t>(bytes);
    // GL writes the rows one after the other: a direct read needs the image's rows to be as long.
    const bool packed = rowBytes == width * bytes;
    bool direct = packed && image.GetFormat() == kTexFormatRGBA32;
    if (packed && format != 0 && !direct)
    {
        GLint readFormat = 0, readType = 0;
        GLES1.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES, &readFormat);
        GLES1.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE_OES, &readType);
        direct = static_cast<GLenum>(readFormat) == format && readType == GL_UNSIGNED_BYTE;
    }
    if (direct)
    {
        GLES1.ReadPixels(left, bottom, width, height, format, GL_UNSIGNED_BYTE, dest);
        return true;
    }
    std::vector<uint8_t> work(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLES1.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, work.data());
    ImageReference into(width, height, rowBytes, image.GetFormat(), dest);
    return into.BlitImage(ImageReference(width, height, width * 4, kTexFormatRGBA32, work.data()),
                          ImageReference::kBlitCopy);
}
