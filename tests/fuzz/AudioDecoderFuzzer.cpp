// libFuzzer target on the audio kit's decoder: each input is decoded from memory as a clip's bytes
// are (WAV, AIFF, FLAC, Ogg Vorbis, MPEG through libsndfile). A decoded clip must hold exactly its
// frames' samples. Seeds from audio_decoder_seeds.py.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Platform/AudioKit/AudioKitDecoder.h"

namespace
{
size_t SampleBytes(int32_t format)
{
    switch (format)
    {
    case AudioKit::kFormatPCM8: return 1;
    case AudioKit::kFormatPCM16: return 2;
    case AudioKit::kFormatPCM24: return 3;
    case AudioKit::kFormatPCM32:
    case AudioKit::kFormatPCMFloat: return 4;
    default: return 0;
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > std::numeric_limits<uint32_t>::max())
        return 0;
    AudioKit::DecodedAudio decoded;
    if (AudioKit::DecodeMemory(data, static_cast<uint32_t>(size), decoded) != AudioKit::kOK)
        return 0;
    const size_t expected = static_cast<size_t>(decoded.frames) * static_cast<size_t>(decoded.channels) *
                            SampleBytes(decoded.format);
    if (decoded.frames == 0 || expected == 0 || decoded.data.size() != expected)
    {
        std::fprintf(stderr, "decoded %u frames of %d channels in format %d into %zu bytes\n", decoded.frames,
                     decoded.channels, decoded.format, decoded.data.size());
        std::abort();
    }
    return 0;
}
