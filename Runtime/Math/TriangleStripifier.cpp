/*
 * Keeps one process-wide factory pointer, null until set, with no locking around its accesses.
 */
#include "Runtime/Math/TriangleStripifier.h"

namespace
{
TriangleStripifierFactory s_StripifierFactory = nullptr;
}

void SetTriangleStripifierFactory(TriangleStripifierFactory factory) { s_StripifierFactory = factory; }

TriangleStripifierFactory GetTriangleStripifierFactory() { return s_StripifierFactory; }
