#pragma once
// What both OpenGL ES devices do before a texture level reaches GL: the choice of the format to
// upload (the texture format table's, through the capabilities), the byte size of a level chain,
// the CPU conversion between uncompressed layouts and the PVRTC decoding of a format the GPU
// cannot take. No GL call is made here.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Graphics/TextureFormat.h"

// The software decoder of PVRTC levels (formats 30-33) into RGBA32, installed by the player from
// the texture code; without it a PVRTC texture the GPU cannot take is refused. It decodes a w x h
// level into a destination of dw x dh pixels (dw >= w, dh >= h, rows dw pixels apart) and returns
// false for formats and sizes it does not decode.
using GLESPVRTCDecoder = bool (*)(int32_t format, int32_t width, int32_t height, const uint8_t* source,
                                  int32_t destWidth, int32_t destHeight, uint8_t* dest);
void SetGLESPVRTCDecoder(GLESPVRTCDecoder decoder);

namespace TextureUpload
{
bool IsFormat(int32_t format);
// Bytes of a chain of mipCount levels from width x height down (each side halved, at least 1).
uint64_t ChainSize(int32_t width, int32_t height, int32_t format, int32_t mipCount);
// "texture 12 (format 4, 64x64, 7 mip levels)".
std::string Describe(int32_t textureID, int32_t format, int32_t width, int32_t height, int32_t mipCount);
// The checks before a 2-D level chain goes up; false when it must not. One error names the
// texture for a dimension other than 2-D, an unknown format or a size below 1x1, and data shorter
// than the whole chain (skipped levels are read too); no levels at all is refused silently.
bool CheckChain2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
                  int32_t height, int32_t format, int32_t mipCount);
// The first level uploaded: the skip asked for (within the chain), moved down past top levels
// larger than the GPU holds, so the kept levels form a complete chain.
int32_t FirstKeptLevel(int32_t width, int32_t height, int32_t mipCount, int32_t skipMipLevels, int32_t maxTextureSize);
// Walks the chain in data from width x height down and hands upload(glLevel, w, h, levelData) each
// level from `first` on that the GPU can hold, numbered from 0 there; stops at the first false.
template <class Upload>
void ForEachKeptLevel(const uint8_t* data, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                      int32_t first, int32_t maxTextureSize, Upload&& upload)
{
    const uint8_t* source = data;
    int32_t w = width, h = height;
    for (int32_t level = 0; level < mipCount; ++level)
    {
        if (level >= first && w <= maxTextureSize && h <= maxTextureSize && !upload(level - first, w, h, source))
            return;
        source += ComputeTextureSize(w, h, format);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}
// Whether a compressed format the GPU lacks can be decoded here (PVRTC with the decoder).
bool CanDecode(int32_t format);
// One warning naming the texture and its format: it cannot be taken or decoded, nothing uploaded.
void RefuseUndecodable(const char* operation, int32_t textureID, int32_t format);
// Whether a level of F goes to the GPU through a CPU conversion into U.
bool NeedsConversion(int32_t format, int32_t upload);
// The pixels of one w x h level of format F in the chosen upload form: the source itself, or the
// level decoded or converted into work. False (reported) when that fails.
bool PrepareLevel(int32_t width, int32_t height, int32_t format, const ResolvedUploadFormat& choice,
                  const uint8_t* data, std::vector<uint8_t>& work, const uint8_t*& pixels);
}
