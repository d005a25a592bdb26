/*
 * Moves texture data into GL and frame pixels back out for the ES 2.0 device. The 2D uploads and
 * both read-backs pass their arguments on to steps shared in GLESTextureTransfer, along with the
 * ES 2.0 function table; uploads also pass kES11 as false, which picks the ES 2.0 formats. Cube
 * maps are walked here: the arguments are checked, an upload format is chosen, the texture is
 * bound, and the levels of one face after another go through the shared UploadLevel. A cube upload
 * refused by the checks returns before the texture is bound.
 */
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
// After the ES 2.0 GL header, which the shared steps need.
#include "Runtime/GfxDevice/glescommon/TextureTransferGLES.h"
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

// The ES 2.0 device uploads through the ES 2.0 form of the format table.
constexpr bool kES11 = false;
}

void SetGLES20PVRTCDecoder(GLES20PVRTCDecoder decoder)
{
    SetGLESPVRTCDecoder(decoder);
}

// --- The device's texture operations -------------------------------------------------------

void GfxDeviceGLES20::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                      int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t,
                                      int32_t skipMipLevels, int32_t, int32_t)
{
    GLESTextureTransfer::UploadTexture2D(GLES2, *this, kES11, textureID, dimension, data, dataSize, width, height,
                                         format, mipCount, skipMipLevels);
}

void GfxDeviceGLES20::UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize,
                                             int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height,
                                             int32_t format, int32_t)
{
    GLESTextureTransfer::UploadTextureSubData2D(GLES2, *this, kES11, textureID, data, dataSize, mipLevel, x, y, width,
                                                height, format);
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
    // The chain is the bytes of one face with its mip levels: a 4x4 face of a four-byte format
    // with three levels needs 64 + 16 + 4 = 84. faceDataSize may be larger, but six times it must
    // fit in dataSize. Negative sizes are caught before their casts, which would turn them into
    // huge values.
    const uint64_t chain = ChainSize(size, size, format, mipCount);
    if (data == nullptr || faceDataSize < 0 || chain > static_cast<uint64_t>(faceDataSize) || dataSize < 0 ||
        static_cast<uint64_t>(faceDataSize) * 6 > static_cast<uint64_t>(dataSize))
    {
        ErrorString("UploadTextureCube: " + Describe(textureID, format, size, size, mipCount) + " needs " +
                    std::to_string(chain) + " bytes per face, 6 faces of " + std::to_string(faceDataSize) +
                    " bytes, but has " + std::to_string(dataSize) + "; nothing uploaded");
        return;
    }
    const ResolvedUploadFormat choice = GLESTextureTransfer::ChooseUploadFormat(format, kES11);
    if (choice.decompress && !CanDecode(format))
    {
        RefuseUndecodable("UploadTextureCube", textureID, format);
        return;
    }
    SetTexture(0, textureID, kTexDimCUBE);
    // Rows are tightly packed. With GL's default alignment of 4, a six-byte row would be read as
    // eight bytes and the rows after it would shift.
    GLES2.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> work;
    for (int32_t face = 0; face < 6; ++face)
    {
        // Faces start faceDataSize bytes apart, so padding after a face's last level is skipped.
        const uint8_t* source = data + static_cast<size_t>(face) * static_cast<size_t>(faceDataSize);
        int32_t s = size;
        for (int32_t level = 0; level < mipCount; ++level)
        {
            // A level that fails ends the whole upload; levels already sent stay in the texture.
            if (!GLESTextureTransfer::UploadLevel(GLES2, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face),
                                                  level, s, s, format, choice, kES11, source, work))
                return;
            // The step is the level's size in the source format, whatever format it was uploaded
            // in.
            source += ComputeTextureSize(s, s, format);
            // Sizes halve down to 1 and stay there: 4, 2, 1, 1.
            s = std::max(s / 2, 1);
        }
    }
}

bool GfxDeviceGLES20::ReadbackIntoMemory(int32_t imageFormat, uint8_t* pixels, int32_t rowBytes, int32_t x,
                                         int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY)
{
    return GLESTextureTransfer::ReadIntoMemory(GLES2, imageFormat, pixels, rowBytes, x, y, width, height, destX, destY);
}

bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width,
                                    int32_t height, int32_t destX, int32_t destY)
{
    return GLESTextureTransfer::ReadbackImage(GLES2, image, left, bottom, width, height, destX, destY);
}
