#pragma once
// Limits of the device's batches.

#include <cstdint>

// The index scratch of a static batch holds this many 16-bit indices; a mesh that would pass it
// is left out with an error.
constexpr uint32_t kStaticBatchIndexLimit = 49152;
uint32_t GetStaticBatchIndexLimit();
