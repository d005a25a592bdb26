#pragma once
// The bound on a particle texture sheet, shared by the legacy renderer's "UV Animation" and the
// particle system's UV module, whose tile counts come from files.

#include <cstdint>

// A sheet holds at most this many tiles (256 x 256). The legacy renderer keeps one rectangle per
// tile and both renderers number tiles in int32: more tiles in a file are damage.
constexpr int64_t kMaxTextureSheetTiles = 65536;

// Whether a sheet of columns x rows (each at least 1) is within the bound.
inline bool IsTextureSheetWithinLimit(int32_t columns, int32_t rows)
{
    return int64_t{columns} * rows <= kMaxTextureSheetTiles;
}
