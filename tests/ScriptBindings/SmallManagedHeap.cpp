// The managed heap of this test program is capped at 64 MB, before the runtime starts, so that a
// body the heap has no room for can be had without gigabytes.

#include <cstdlib>

namespace
{
const bool s_HeapCapped = (setenv("MONO_GC_PARAMS", "max-heap-size=64m", 1), true);
}
