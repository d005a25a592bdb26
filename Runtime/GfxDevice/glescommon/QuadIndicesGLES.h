#pragma once
// The index list both OpenGL ES devices draw quads through (GL ES has no quads): each quad of four
// vertices as two triangles of the same winding.

#include <cstdint>
#include <cstring>
#include <vector>

// The indices of quads 0 .. count-1: quad q as (4q+1, 4q+2, 4q) and (4q+2, 4q+3, 4q).
inline void BuildQuadIndicesGLES(std::vector<uint16_t>& indices, uint32_t count)
{
    indices.resize(static_cast<size_t>(count) * 6);
    for (uint32_t q = 0; q < count; ++q)
    {
        const uint16_t v = static_cast<uint16_t>(q * 4);
        const uint16_t quad[6] = {static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), v,
                                  static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3), v};
        std::memcpy(indices.data() + static_cast<size_t>(q) * 6, quad, sizeof(quad));
    }
}
