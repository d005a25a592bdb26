#pragma once
// A native record that owns its plain-handle wrapper (an animation state): its first member holds a
// pinned strong handle of the wrapper (0 when it has none); the wrapper's first field points back
// at the record.

#include <cstdint>

struct TrackedReferenceBase
{
    uint32_t m_MonoObjectReference = 0;
};
