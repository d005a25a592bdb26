#pragma once
// The engine's pseudo-random generator: the xorshift generator over four 32-bit words. Particle
// systems keep generators of their own with fixed seeds; scripts and the engine's other draws share
// the one global generator (GetGlobalRandom).

#include <cstdint>

#include "Runtime/Math/Vector3f.h"

class XorShiftRandom
{
public:
    explicit XorShiftRandom(uint32_t seed = 0) { Seed(seed); }
    // The four words as they are, for a state written down elsewhere.
    XorShiftRandom(uint32_t x, uint32_t y, uint32_t z, uint32_t w) : m_X(x), m_Y(y), m_Z(z), m_W(w) {}

    // x = seed, then each next word is the previous one times 1812433253 plus 1 (wrapping).
    void Seed(uint32_t seed);

    uint32_t Next()
    {
        const uint32_t t = m_X ^ (m_X << 11);
        m_X = m_Y;
        m_Y = m_Z;
        m_Z = m_W;
        m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
        return m_W;
    }

    // 23 random bits as a float in [0, 1).
    float NextUnitFloat() { return static_cast<float>(Next() & 0x7fffffu) * (1.0f / 8388608.0f); }
    // min * f + max * (1 - f): max comes up exactly, min only to within one part in 2^23.
    float RangeFloat(float min, float max);
    // [min, max) for min < max, (max, min] for min > max, min when they are equal.
    int32_t RangeInt(int32_t min, int32_t max);
    Vector3f OnUnitSphere();

    uint32_t GetX() const { return m_X; }
    uint32_t GetY() const { return m_Y; }
    uint32_t GetZ() const { return m_Z; }
    uint32_t GetW() const { return m_W; }

private:
    uint32_t m_X;
    uint32_t m_Y;
    uint32_t m_Z;
    uint32_t m_W;
};

// The engine-wide generator, seeded once at program start with the calendar time in seconds.
// Main thread only: it takes no lock.
XorShiftRandom& GetGlobalRandom();
