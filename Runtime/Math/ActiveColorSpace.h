#pragma once
// The process-wide colour space, set once when the graphics device starts and only read
// afterwards. Readers test for kLinearColorSpace.

#include <cstdint>

enum ColorSpace : int32_t
{
    kUninitializedColorSpace = -1, // before the graphics device is initialised
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

void SetActiveColorSpace(ColorSpace value);
ColorSpace GetActiveColorSpace();
