#pragma once
// The texture formats: one small integer names the pixel layout of every texture, image and
// upload. This file is the one table of their sizes, their layouts for the pixel blitter, their
// OpenGL ES upload parameters and the format each becomes where a device cannot take it; both
// graphics devices and every texture class read it.

#include <cstdint>

#include "Platform/Blitter/Blitter.h"

using TextureFormat = int32_t;

enum : TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatFormat8 = 8,
    kTexFormatFormat9 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatPVRTC2_RGB = 30,
    kTexFormatPVRTC2_RGBA = 31,
    kTexFormatPVRTC4_RGB = 32,
    kTexFormatPVRTC4_RGBA = 33,
    kTexFormatETC1_RGB = 34,
    kTexFormatATC_RGB = 35,
    kTexFormatATC_RGBA = 36,
    kTexFormatBGRA32 = 37,
    kTextureFormatCount = 41,
};

bool IsValidTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
// Bytes per pixel of an uncompressed format (0 for formats outside the table).
int32_t GetBytesFromTextureFormat(TextureFormat format);
int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format);
// For formats 13-20: each side rounded up to the format's block size; other formats unchanged.
void GetBlockAlignedSize(TextureFormat format, int32_t& width, int32_t& height);
// Bytes of one image (one mip level). Negative sizes count as 0.
int32_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format);
int32_t CalculateMipMapCount(int32_t width, int32_t height, int32_t depth);
int32_t CalculateMipOffset(int32_t width, int32_t height, TextureFormat format, int32_t level);
int32_t CalculateImageSizeWithMips(int32_t width, int32_t height, TextureFormat format);
// The same sums in 64 bits, for callers that must refuse sizes that overflow 32 bits.
int64_t ComputeTextureSize64(int64_t width, int64_t height, TextureFormat format);
int64_t CalculateImageSizeWithMips64(int32_t width, int32_t height, TextureFormat format);

Blitter::PixelLayout GetPixelLayoutForFormat(TextureFormat format);

// The OpenGL ES upload columns of a format's row; -1 or 0 where the row has none.
struct TextureUploadParameters
{
    int32_t internalFormat;
    int32_t format;
    int32_t type;
};
// es11 picks the ES 1.1 device's copy of row 37 (the two copies differ only there).
TextureUploadParameters GetUploadParameters(TextureFormat format, bool es11 = false);

struct ResolvedUploadFormat
{
    TextureFormat format;
    bool compressed;  // the result is uploaded as compressed blocks
    bool decompress;  // the source must be decoded first (only PVRTC has a decoder)
};
// What a device with these per-format support flags (kTextureFormatCount of them) uploads for a
// texture of this format; prints the console warning for a compressed family it lacks.
ResolvedUploadFormat ResolveUploadFormat(TextureFormat format, const bool* supportedFormats, bool es11 = false);

// The upload flags of GfxDevice::UploadTexture2D and UploadTextureCube: the texture ID holds no
// image yet (or is rebuilt), so the device makes a new one instead of replacing levels.
constexpr uint32_t kUploadTextureNewTexture = 1;

// "DXT1", "PVRTC4_RGBA", ...; "Format13" for unnamed rows; "invalid" outside the valid range.
const char* GetTextureFormatName(TextureFormat format);
