#pragma once
// Software decoding of PVRTC version 1 data (2 and 4 bits per pixel) into 8-bit RGBA, for devices
// that cannot sample it and for the scaled copies of textures.

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

// The number of bytes the blocks of a width x height level occupy.
size_t GetPVRTCBlockBytes(TextureFormat format, int32_t width, int32_t height);

// Decodes a whole level into width x height RGBA pixels in the source's row order. False, with
// the destination untouched, for a format other than 30-33, for sizes that are not powers of two,
// and for a source shorter than its blocks.
bool DecompressPVRTC(TextureFormat format, int32_t width, int32_t height, const uint8_t* source, size_t sourceSize,
                     uint8_t* destination);

// Decodes a whole width x height level whose source holds at least GetPVRTCBlockBytes bytes into
// a destination of destWidth x destHeight RGBA pixels (rows destWidth pixels apart, at least the
// level's size): the level fills the first rows and columns, the rest is left as it was. The form
// a graphics device installs as its decoder.
bool DecompressPVRTCLevel(int32_t format, int32_t width, int32_t height, const uint8_t* source, int32_t destWidth,
                          int32_t destHeight, uint8_t* destination);
