#pragma once
// Regular grid of signed 16-bit height samples with a scale, as stored in terrain data.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3f.h"

class HeightField
{
public:
    // Sample (x, z) at index x * m_Height + z.
    std::vector<int16_t> m_Heights;
    int32_t m_Width = 0;  // samples along x
    int32_t m_Height = 0; // samples along z
    // x, z: sample spacing; y: world height of the sample value 32766.
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);

    // ((width - 1) * scale.x, scale.y, (height - 1) * scale.z).
    Vector3f GetSize() const;
    // The sample at (x, z) with both clamped into the grid, in world units.
    float GetHeight(int x, int z) const;
    // Bilinear over the two triangles of the cell, split along the diagonal from (ix, iz) to
    // (ix + 1, iz + 1); u and v are normalised grid coordinates in [0, 1].
    float GetInterpolatedHeight(float u, float v) const;
};
