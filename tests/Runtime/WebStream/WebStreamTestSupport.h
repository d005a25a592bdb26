#pragma once
// Web-stream files for tests: the unpacked data (directory and packed files), the header, and LZMA
// bodies made by the real tools with the size field patched to the real length.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace webstreamtest
{
using Bytes = std::vector<uint8_t>;

// "xz" (xz --format=lzma), "alone" (Python lzma FORMAT_ALONE), "raw" (Python raw LZMA1 behind a
// 13-byte header made here). The size field holds the real length. dictionarySize 0: the tool's.
Bytes LzmaBody(const Bytes& unpacked, const std::string& tool, uint32_t dictionarySize = 0);

// Deterministic data: text runs mixed with pseudo-random bytes.
Bytes SampleBytes(size_t size, uint32_t seed);

// The unpacked data: the directory (count, then name, offset, size) followed by the files.
Bytes UnpackedData(const std::vector<std::pair<std::string, Bytes>>& files);

struct HeaderFields
{
    bool compressed = true;
    uint32_t formatVersion = 2;
    // Pads the header to this size when larger than what its fields take (0: no padding).
    uint32_t headerSize = 0;
    uint32_t levelsBeforeStreaming = 1;
    std::vector<uint32_t> levelEnds; // unpacked end offsets
};

// Header plus body; the complete file size is the whole length.
Bytes WebStreamFile(const HeaderFields& fields, const Bytes& body);

// Runs a command line with the bytes as its standard input and returns its standard output;
// fails the test (and returns nothing) when the command fails.
Bytes RunFilter(const std::string& command, const Bytes& input);
}
