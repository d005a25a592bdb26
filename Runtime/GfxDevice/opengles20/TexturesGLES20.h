#pragma once
// Texture upload and frame read-back of the OpenGL ES 2.0 device: the GL form of each engine
// texture format, the byte size of a level, and the CPU conversions between the uncompressed
// layouts that uploads of formats the GPU cannot take and read-backs into images need.

#include <cstdint>

#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

// How an engine texture format (0-40) is uploaded on OpenGL ES 2.0: internal format, format and
// type (an internal format of 0 or below means the format has no GL upload form), and the format
// the data is converted to when the GPU cannot take it (0: RGBA32).
//
// This is the device's own copy of the engine's texture-format table (OpenGL ES 2.0 column) until
// the shared table of the texture code takes its place.
struct TextureFormatGLES20
{
    GLint internalFormat;
    GLenum format;
    GLenum type;
    int32_t fallback;
};
const TextureFormatGLES20& GetTextureFormatGLES20(int32_t format);

enum : int32_t
{
    kTexFormatGLES20Alpha8 = 1,
    kTexFormatGLES20ARGB4444 = 2,
    kTexFormatGLES20RGB24 = 3,
    kTexFormatGLES20RGBA32 = 4,
    kTexFormatGLES20ARGB32 = 5,
    kTexFormatGLES20RGB565 = 7,
    kTexFormatGLES20BGRA32 = 37,
};

// Formats 10-20, 30-36 and 38-40.
bool IsCompressedTextureFormatGLES20(int32_t format);
// Bytes of one w x h level (compressed formats by their block rules).
uint32_t ComputeTextureSizeGLES20(int32_t width, int32_t height, int32_t format);
// Bytes per pixel of an uncompressed format; 0 for the others.
int32_t GetBytesPerPixelGLES20(int32_t format);

// Converts a w x h image between two uncompressed layouts (Alpha8, ARGB4444, RGB24, RGBA32,
// ARGB32, RGB565, formats 8 and 9, BGRA32); rows are packed unless row bytes are given (0 =
// packed). False, writing nothing, for a pair it has no layout for.
bool ConvertPixelsGLES20(int32_t sourceFormat, const uint8_t* source, int32_t sourceRowBytes, int32_t destFormat,
                         uint8_t* dest, int32_t destRowBytes, int32_t width, int32_t height);

// The software decoder of PVRTC levels (formats 30-33) into RGBA32, installed by the texture code;
// without it a PVRTC texture the GPU cannot take is refused. It decodes a w x h level into a
// destination of dw x dh pixels and returns false for formats it does not decode.
using GLES20PVRTCDecoder = bool (*)(int32_t format, int32_t width, int32_t height, const uint8_t* source,
                                    int32_t destWidth, int32_t destHeight, uint8_t* dest);
void SetGLES20PVRTCDecoder(GLES20PVRTCDecoder decoder);
