#pragma once
// Audio outputs of the kit. The null output has no device: the system mixes when its
// mixNullOutput is called. The SDL2 output pulls blocks from the mixer on SDL's audio thread.

#include "Platform/AudioKit/AudioKit.h"

#include <functional>
#include <memory>

namespace AudioKit
{
class Output
{
public:
    virtual ~Output() = default;
};

using MixFunction = std::function<void(float* out, uint32_t frames)>;

// The output a new system starts with: the null output unless SetDefaultOutput chose SDL2 (the
// player's --audio option).
void SetDefaultOutput(int32_t output);
int32_t DefaultOutput();

int32_t OutputDriverCount(int32_t output);
Result OpenOutput(int32_t output, int32_t sampleRate, int32_t channels, uint32_t blockFrames, MixFunction mix,
                  std::unique_ptr<Output>& device);
} // namespace AudioKit
