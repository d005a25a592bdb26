#pragma once
// Decoding of encoded audio held in memory or in a byte range of a file (WAV, AIFF, FLAC, Ogg Vorbis, MPEG) through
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
// channel count or rate), kErrFileBad for data whose header announces, or whose stream decodes
// to, more bytes of samples than 8192 for each of its bytes (nothing is allocated for the
// announced length, and the decoding stops at that bound).
Result DecodeMemory(const uint8_t* bytes, uint32_t size, DecodedAudio& decoded);
// The same for length bytes at offset in the file at path. kErrFileNotFound when it cannot be
// opened as a regular file, kErrFileEOF when the range does not lie inside it (nothing is read
// then), else as DecodeMemory.
Result DecodeFileRange(const char* path, uint32_t offset, uint32_t length, DecodedAudio& decoded);
} // namespace AudioKit
