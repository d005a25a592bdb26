#pragma once
// Texture upload and frame read-back of the OpenGL ES 2.0 device. The GL form of each engine
// texture format, the byte size of a level and the format used where the GPU cannot take one come
// from the texture format table (Runtime/Graphics/TextureFormat.h); CPU conversions between the
// uncompressed layouts go through the image view and the pixel blitter.

#include <cstdint>

// The software decoder of PVRTC levels (formats 30-33) into RGBA32, installed by the player from
// the texture code; without it a PVRTC texture the GPU cannot take is refused. It decodes a w x h
// level into a destination of dw x dh pixels (dw >= w, dh >= h, rows dw pixels apart) and returns
// false for formats and sizes it does not decode.
using GLES20PVRTCDecoder = bool (*)(int32_t format, int32_t width, int32_t height, const uint8_t* source,
                                    int32_t destWidth, int32_t destHeight, uint8_t* dest);
void SetGLES20PVRTCDecoder(GLES20PVRTCDecoder decoder);
