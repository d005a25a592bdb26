#pragma once
// What both OpenGL ES devices do before a texture level reaches GL: the choice of the format to
// upload (the texture format table's, through the capabilities), the byte size of a level chain,
// the CPU conversion between uncompressed layouts and the PVRTC decoding of a format the GPU
// cannot take. No GL call is made here.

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
