#include "Runtime/Math/ActiveColorSpace.h"

namespace
{
// Written on the main thread during graphics start-up, before worker threads touch graphics
// resources; read-only afterwards, so it needs no lock.
ColorSpace s_ActiveColorSpace = kUninitializedColorSpace;
}

void SetActiveColorSpace(ColorSpace value)
{
    s_ActiveColorSpace = value;
}

ColorSpace GetActiveColorSpace()
{
    return s_ActiveColorSpace;
}
