#pragma once
// The mouse the touch layer derives from the touches, as the GUI layer receives it.

#include <cstdint>

#include "Runtime/Math/Vector2f.h"

// A mouse event derived from the touches, for the GUI: type 0 down, 1 up, 2 move, 3 drag; the
// position has y downward; button bit 0 is set on a two-finger drag.
struct EmulatedMouseEvent
{
    int32_t type = 0;
    Vector2f mousePosition;
    int32_t button = 0;
    float pressure = 1.0f;
    int32_t clickCount = 1;
};
