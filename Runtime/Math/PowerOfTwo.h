#pragma once
// Power-of-two rounding used by texture sizes.

#include <cstdint>

// The smallest power of two not below v for 1 <= v <= 2^31; 0 for v = 0 and for v above 2^31.
inline uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}
