#pragma once
// One texture stage of a fixed-function pass: which texture, an optional texture matrix, how the
// colour and alpha are combined, and a constant colour.
//
// A combiner word holds the scale in bits 24-31 (1, 2 or 4), the first source in bits 16-23, the
// operation in bits 8-15 and the last source in bits 0-7. A source is 0 previous, 1 texture,
// 2 constant, 3 primary colour, plus 4 for its alpha, plus 8 for one minus it. Operations: 0
// replace, 1 multiply, 2 add, 3 add signed, 4 subtract, 6 dot3, 7 dot3 into all channels, 128 + s
// interpolate by source s, 160 + b multiply-add, 192 + b multiply-add signed, 224 + b
// multiply-subtract (b the middle source).

#include <cstdint>

#include "External/shaderlang/Library/ShaderOperands.h"

namespace ShaderLang
{
constexpr uint32_t MakeCombinerWord(uint32_t scale, uint32_t first, uint32_t operation, uint32_t last)
{
    return (scale << 24) | (first << 16) | (operation << 8) | last;
}

struct TextureStage
{
    int32_t textureID = -1;
    int32_t matrixID = -1;
    // "combine texture, texture": the texture's colour, and its alpha.
    uint32_t colorCombiner = MakeCombinerWord(1, 1, 0, 0);
    uint32_t alphaCombiner = MakeCombinerWord(1, 5, 0, 4);
    VectorVal constantColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool hasConstantColor = false;
};
}
