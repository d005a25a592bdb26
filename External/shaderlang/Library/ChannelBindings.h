/*
 * Records bindings in both directions of use: channels gives the source for a target, and the bit
 * maps summarise which targets and sources were bound. Bind and Unbind keep targetMap in step with
 * channels. They also maintain isDirectlyWired, which tells whether bound targets take their
 * natural channel.
 */
#pragma once
// Which shader input (target) takes which source vertex channel, for one pass or one GPU
// sub-program. Targets 0-28: 1 position, 2 colour, 3 normal, 4 coordinates of every unit, 5-12
// coordinates of units 0-7, 13-28 generic attributes (0 is no target).

#include <cstdint>
#include <cstring>

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTangent,
    kShaderChannelCount
};

enum VertexComponent : int32_t
{
    kVertexCompNone = -1,
    kVertexCompVertex = 1,
    kVertexCompColor = 2,
    kVertexCompNormal = 3,
    kVertexCompTexCoord = 4,
    kVertexCompTexCoord0 = 5,
    kVertexCompTexCoord7 = 12,
    kVertexCompAttrib0 = 13,
    kVertexCompCount = 29
};

struct ChannelBindings
{
    uint32_t targetMap = 0;
    uint32_t sourceMap = 0;
    int8_t channels[kVertexCompCount];
    bool isDirectlyWired = true;

    // Filling bytes with -1 works because each element is a single byte; a wider element type
    // would still read -1, but other fill values would not carry over.
    ChannelBindings() { std::memset(channels, -1, sizeof(channels)); }

    static int32_t NaturalTarget(int32_t channel)
    {
        // Indexed by ShaderChannel, so the order must follow that enum. Normal and colour swap
        // places (1 gives 3, 2 gives 2), and tangent gives 7, the coordinates of unit 2.
        static const int32_t kNatural[kShaderChannelCount] = {1, 3, 2, 5, 6, 7};
        return channel >= 0 && channel < kShaderChannelCount ? kNatural[channel] : -1;
    }

    void Bind(int32_t channel, int32_t target)
    {
        if (target < 0 || target >= kVertexCompCount || channel < 0 || channel >= kShaderChannelCount)
            return;
        channels[target] = static_cast<int8_t>(channel);
        targetMap |= 1u << target;
        sourceMap |= 1u << channel;
        // Once false, the flag stays false through later binds. Normal bound to target 13 clears
        // it, since its natural target is 3.
        if (isDirectlyWired)
            isDirectlyWired = NaturalTarget(channel) == target;
    }

    void Unbind(int32_t target)
    {
        if (target < 0 || target >= kVertexCompCount)
            return;
        targetMap &= ~(1u << target);
        channels[target] = -1;
        // The removed binding may have been the only unnatural one, so the flag is worked out
        // again from those left; with none left it is true.
        isDirectlyWired = true;
        for (int32_t t = 0; t < kVertexCompCount; ++t)
            if (channels[t] >= 0 && NaturalTarget(channels[t]) != t)
                isDirectlyWired = false;
    }

    bool operator==(const ChannelBindings& other) const
    {
        return targetMap == other.targetMap && sourceMap == other.sourceMap && isDirectlyWired == other.isDirectlyWired &&
               std::memcmp(channels, other.channels, sizeof(channels)) == 0;
    }
    bool operator!=(const ChannelBindings& other) const { return !(*this == other); }
};
