#pragma once
// The pixel blitter kit: copies a picture from one surface into another, converting the pixel
// layout, by plain copy (the overlapping part), point-sampled resize or filtered resize. A layout
// names where each of red, green, blue and alpha sits in a pixel read as a little-endian value of
// 1 to 4 bytes; float layouts are described but refused.

#include <cstdint>

namespace Blitter
{
enum Channel
{
    kRed = 0,
    kGreen = 1,
    kBlue = 2,
    kAlpha = 3,
};

struct PixelLayout
{
    // 0 for "no layout": a surface with it is never blitted.
    uint8_t bytesPerPixel = 0;
    // One 32-bit float per channel (16 bytes a pixel); refused by Blit.
    bool isFloat = false;
    // Bits of each channel in the pixel value; 0 where the layout has no such channel. A missing
    // colour channel reads as 0, a missing alpha as fully opaque.
    uint32_t mask[4] = {0, 0, 0, 0};
};

struct Surface
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    PixelLayout layout;
    void* data = nullptr;
};

enum Mode
{
    kCopy = 0,          // no scaling: the overlapping rectangle, from the first pixel of each
    kPointResize = 1,   // the whole source onto the whole destination, nearest sample
    kFilteredResize = 2 // the whole source onto the whole destination, box filter when shrinking,
                        // bilinear when growing
};

enum Result
{
    kBlitDone = 0,
    kBlitNothing = 1,      // a surface without data, size or layout
    kBlitFloatRefused = 2, // one of the layouts is a float layout
};

Result Blit(const Surface& destination, const Surface& source, Mode mode);
} // namespace Blitter
