#pragma once
// The GL half of texture upload and frame read-back both OpenGL ES devices share: a level chain or
// a rectangle sent through the format choice of TextureUploadGLES, and a rectangle of the current
// framebuffer read into image memory, directly where GL can give the image's layout and through
// an RGBA copy otherwise. The steps are templates over the device's GL function table (GLES1 or
// GLES2) and the device (for its texture binding); the calls exist with the same signatures in
// ES 1.1 and ES 2.0. The ES 1.1 device uploads through its own copy of the format table (es11).
//
// Include after the device's own GL header (GLES/gl.h or GLES2/gl2.h): the two cannot share one.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/glescommon/TextureUploadGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#if !defined(GL_TEXTURE_2D)
#error "TextureTransferGLES.h needs the device's GL header included first"
#endif

namespace GLESTextureTransfer
{
// The read format and type GL prefers (GL_IMPLEMENTATION_COLOR_READ_FORMAT/TYPE, core in ES 2.0
// and named with _OES in ES 1.1: one value in both).
constexpr GLenum kImplementationReadFormat = 0x8B9B;
constexpr GLenum kImplementationReadType = 0x8B9A;

inline ResolvedUploadFormat ChooseUploadFormat(int32_t format, bool es11)
{
    return ResolveUploadFormat(format, GetGraphicsCaps().supportsTextureFormat, es11);
}

// Uploads one level of format into target through the choice; false (reported) when its upload
// form is missing.
template <class GL>
bool UploadLevel(GL& gl, GLenum target, int32_t glLevel, int32_t width, int32_t height, int32_t format,
                 const ResolvedUploadFormat& choice, bool es11, const uint8_t* data, std::vector<uint8_t>& work)
{
    const uint8_t* pixels = nullptr;
    if (!TextureUpload::PrepareLevel(width, height, format, choice, data, work, pixels))
        return false;
    const TextureUploadParameters row = GetUploadParameters(choice.format, es11);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(choice.format) + "!");
        return false;
    }
    if (choice.compressed)
        gl.CompressedTexImage2D(target, glLevel, static_cast<GLenum>(row.internalFormat), width, height, 0,
                                static_cast<GLsizei>(ComputeTextureSize(width, height, choice.format)), pixels);
    else
        gl.TexImage2D(target, glLevel, row.internalFormat, width, height, 0, static_cast<GLenum>(row.format),
                      static_cast<GLenum>(row.type), pixels);
    return true;
}

// A 2-D level chain: checked whole (one error names the texture), each kept level sent through
// glTexImage2D, which defines the level whatever the texture held, so a new texture and a replaced
// chain (another size or format) go the same way.
template <class GL, class Device>
void UploadTexture2D(GL& gl, Device& device, bool es11, int32_t textureID, int32_t dimension, const uint8_t* data,
                     int32_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                     int32_t skipMipLevels)
{
    if (!TextureUpload::CheckChain2D(textureID, dimension, data, dataSize, width, height, format, mipCount))
        return;
    const ResolvedUploadFormat choice = ChooseUploadFormat(format, es11);
    if (choice.decompress && !TextureUpload::CanDecode(format))
    {
        TextureUpload::RefuseUndecodable("UploadTexture2D", textureID, format);
        return;
    }
    device.SetTexture(0, textureID, kTexDim2D);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t first = TextureUpload::FirstKeptLevel(width, height, mipCount, skipMipLevels, caps.maxTextureSize);
    if (caps.hasMipMaxLevel)
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);
    std::vector<uint8_t> work;
    TextureUpload::ForEachKeptLevel(data, width, height, format, mipCount, first, caps.maxTextureSize,
                                    [&](int32_t glLevel, int32_t w, int32_t h, const uint8_t* source) {
                                        return UploadLevel(gl, GL_TEXTURE_2D, glLevel, w, h, format, choice, es11,
                                                           source, work);
                                    });
}

// A rectangle of one level of an uncompressed format; one error names the texture for a format
// that cannot be updated so and for data shorter than the rectangle.
template <class GL, class Device>
void UploadTextureSubData2D(GL& gl, Device& device, bool es11, int32_t textureID, const uint8_t* data,
                            int32_t dataSize, int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t format)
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
        ErrorString("UploadTextureSubData2D: texture " + std::to_string(textureID) + " (format " +
                    std::to_string(format) + ", " + std::to_string(width) + "x" + std::to_string(height) +
                    ") needs " + std::to_string(needed) + " bytes of data but has " + std::to_string(dataSize) +
                    "; nothing uploaded");
        return;
    }
    const ResolvedUploadFormat choice = ChooseUploadFormat(format, es11);
    device.SetTexture(0, textureID, kTexDim2D);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> work;
    const uint8_t* pixels = nullptr;
    // An uncompressed format: the choice converts at most, it never decodes.
    if (!TextureUpload::PrepareLevel(width, height, format, choice, data, work, pixels))
        return;
    const TextureUploadParameters row = GetUploadParameters(choice.format, es11);
    if (row.internalFormat <= 0)
    {
        ErrorString("Format not supported: " + std::to_string(choice.format) + "!");
        return;
    }
    gl.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, static_cast<GLenum>(row.format),
                     static_cast<GLenum>(row.type), pixels);
}

// The image formats a framebuffer is read into.
inline bool IsReadFormat(int32_t imageFormat)
{
    return imageFormat == kTexFormatAlpha8 || imageFormat == kTexFormatRGB24 || imageFormat == kTexFormatRGBA32 ||
           imageFormat == kTexFormatARGB32;
}

// Reads a rectangle of the current framebuffer into image memory of a texture format (Alpha8,
// RGB24, RGBA32 or ARGB32) at (destX, destY); false for any other format.
template <class GL>
bool ReadIntoMemory(GL& gl, int32_t imageFormat, uint8_t* pixels, int32_t rowBytes, int32_t x, int32_t y,
                    int32_t width, int32_t height, int32_t destX, int32_t destY)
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
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t* dest = pixels + static_cast<size_t>(destY) * static_cast<size_t>(rowBytes) +
                    static_cast<size_t>(destX) * static_cast<size_t>(bytes);
    // GL writes the rows one after the other: a direct read needs the image's rows to be as long.
    const bool packed = rowBytes == width * bytes;
    bool direct = packed && imageFormat == kTexFormatRGBA32;
    if (packed && format != 0 && !direct)
    {
        GLint readFormat = 0, readType = 0;
        gl.GetIntegerv(kImplementationReadFormat, &readFormat);
        gl.GetIntegerv(kImplementationReadType, &readType);
        direct = static_cast<GLenum>(readFormat) == format && readType == GL_UNSIGNED_BYTE;
    }
    if (direct)
    {
        gl.ReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, dest);
        return true;
    }
    std::vector<uint8_t> work(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, work.data());
    ImageReference into(width, height, rowBytes, imageFormat, dest);
    return into.BlitImage(ImageReference(width, height, width * 4, kTexFormatRGBA32, work.data()),
                          ImageReference::kBlitCopy);
}

// Reads a rectangle of the current framebuffer into the image at (destX, destY); false for an
// image without data, a rectangle outside it or a format other than Alpha8, RGB24, RGBA32 and
// ARGB32.
template <class GL>
bool ReadbackImage(GL& gl, ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                   int32_t destX, int32_t destY)
{
    if (!IsReadFormat(image.GetFormat()) || image.GetImageData() == nullptr)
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
    return ReadIntoMemory(gl, image.GetFormat(), image.GetImageData(), image.GetRowBytes(), left, bottom, width,
                          height, destX, destY);
}
}
