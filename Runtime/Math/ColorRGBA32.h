#pragma once
// Colour with one unsigned byte per channel, in the memory order r, g, b, a.

#include <cstdint>

#include "Runtime/Math/FloatMath.h"

struct ColorRGBA32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

// A colour channel as a byte: clamped to [0, 1] (NaN as 0), times 255, plus 0.5, truncated.
inline uint8_t UnitFloatToByte(float value) { return static_cast<uint8_t>(Clamp01(value) * 255.0f + 0.5f); }

// A float colour as bytes, each channel by UnitFloatToByte.
inline ColorRGBA32 ColorToBytes(float r, float g, float b, float a)
{
    return ColorRGBA32(UnitFloatToByte(r), UnitFloatToByte(g), UnitFloatToByte(b), UnitFloatToByte(a));
}
