#pragma once
// Compact colour-and-alpha ramp of up to eight keys with 16-bit key times, evaluated to a 32-bit
// colour (particle colour modules). Fixed size, no heap.

#include <cstdint>

#include "Runtime/Math/ColorRGBA32.h"

// x clamped to [0, 1], scaled to 0 ... 65535 and rounded.
uint16_t NormalizedToWord(float x);
inline float WordToNormalized(uint16_t w) { return w / 65535.0f; }
// Position of t between a and b, with t - a clamped to [0, 1] and the divisor kept >= 0.0001.
float InverseLerpFast01(float a, float b, float t);

class GradientNEW
{
public:
    static constexpr int kMaxNumKeys = 8;

    // The r, g, b bytes of m_Key[i] belong to colour key i, the a byte to alpha key i.
    // Serialized as "key0" ... "key7", "ctime0" ... "ctime7", "atime0" ... "atime7".
    ColorRGBA32 m_Key[kMaxNumKeys];
    uint16_t m_ColorTime[kMaxNumKeys];
    uint16_t m_AlphaTime[kMaxNumKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;

    // Two white, opaque keys at times 0 and 1 for colour and alpha; the other keys zero.
    GradientNEW();

    ColorRGBA32 Evaluate(float t) const;
};
