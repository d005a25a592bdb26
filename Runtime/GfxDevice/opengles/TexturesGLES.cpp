// Texture upload and frame read-back of the OpenGL ES 1.1 device: the steps both devices share
// (TextureTransferGLES) over the ES 1.1 function table and its copy of the format table. Cube maps
// and 3-D textures are refused by the device.

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstdint>

#include "Runtime/GfxDevice/glescommon/TextureTransferGLES.h"
#include "Runtime/GfxDevice/opengles/GLES11Functions.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// The ES 1.1 device uploads through the ES 1.1 copy of the format table.
constexpr bool kES11 = true;
}

void GfxDeviceGLES::UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                    int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t,
                                    int32_t skipMipLevels, int32_t, int32_t)
{
    GLESTextureTransfer::UploadTexture2D(GLES1, *this, kES11, textureID, dimension, data, dataSize, width, height,
                                         format, mipCount, skipMipLevels);
}

void GfxDeviceGLES::UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                           int32_t)
{
    GLESTextureTransfer::UploadTextureSubData2D(GLES1, *this, kES11, textureID, data, dataSize, mipLevel, x, y, width,
                                                height, format);
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                                  int32_t destX, int32_t destY)
{
    return GLESTextureTransfer::ReadbackImage(GLES1, image, left, bottom, width, height, destX, destY);
}
