#pragma once
// Decoding of encoded audio held in memory (WAV, AIFF, FLAC, Ogg Vorbis, MPEG) through
// libsndfile's virtual I/O. PCM keeps its sample width; compressed formats decode to 16 bits.

#include "Platform/AudioKit/AudioKit.h"

#include <vector>

namespace AudioKit
{
struct DecodedAudio
{
    int32_t type = kSoundTypeUnknown;
    int32_t format = kFormatNone;
    int32_t channels = 0;
    int32_t frequency = 0;
    uint32_t frames = 0;
    std::vector<uint8_t> data;   // interleaved samples in format
};

// kOK, or kErrFormat for data it cannot read (empty, truncated, unknown, or with an impossible
// channel count or rate).
Result DecodeMemory(const uint8_t* bytes, uint32_t size, DecodedAudio& decoded);
} // namespace AudioKit
