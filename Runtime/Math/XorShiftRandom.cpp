#include "Runtime/Math/XorShiftRandom.h"

#include <cmath>
#include <ctime>

void XorShiftRandom::Seed(uint32_t seed)
{
    constexpr uint32_t kMultiplier = 1812433253u;
    m_X = seed;
    m_Y = m_X * kMultiplier + 1u;
    m_Z = m_Y * kMultiplier + 1u;
    m_W = m_Z * kMultiplier + 1u;
}

float XorShiftRandom::RangeFloat(float min, float max)
{
    const float f = NextUnitFloat();
    return min * f + max * (1.0f - f);
}

int32_t XorShiftRandom::RangeInt(int32_t min, int32_t max)
{
    // The span is taken in unsigned arithmetic: it can exceed the int32 range (min -2^31, max 2^31-1).
    if (min < max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) + Next() % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    if (min > max)
        return static_cast<int32_t>(static_cast<uint32_t>(min) - Next() % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
    return min;
}

Vector3f XorShiftRandom::OnUnitSphere()
{
    const uint32_t a = Next();
    const float angle = RangeFloat(0.0f, 6.2831855f);
    const float z = 1.0f - 2.0f * (static_cast<float>(a & 0x7fffffu) * (1.0f / 8388608.0f));
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(r * std::cos(angle), r * std::sin(angle), z);
}

XorShiftRandom& GetGlobalRandom()
{
    static XorShiftRandom random(static_cast<uint32_t>(std::time(nullptr)));
    return random;
}

namespace
{
// Seeds the generator while the program starts rather than at its first draw.
[[maybe_unused]] const XorShiftRandom& gSeededAtStart = GetGlobalRandom();
}
