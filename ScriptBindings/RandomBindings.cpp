// Random: the script random calls, drawn from the engine's one global generator.

#include <cstdint>

#include "ScriptBindings/BindingFile.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/XorShiftRandom.h"

namespace
{
float Random_CUSTOM_Range(float min, float max)
{
    return GetGlobalRandom().RangeFloat(min, max);
}

int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max)
{
    return GetGlobalRandom().RangeInt(min, max);
}

// Returned by value, as the platform's C convention brings a 12-byte record back (Math.cpp).
Vector3f Random_CUSTOM_get_onUnitSphere()
{
    return GetGlobalRandom().OnUnitSphere();
}

const InternalCallRow kRows[] = {
    Row("ZentroEngine.Random::Range", &Random_CUSTOM_Range),
    Row("ZentroEngine.Random::RandomRangeInt", &Random_CUSTOM_RandomRangeInt),
    Row("ZentroEngine.Random::get_onUnitSphere", &Random_CUSTOM_get_onUnitSphere),
};
}

InternalCallRows GetRandomBindings()
{
    return Rows(kRows);
}
