#pragma once
// The header of a web-stream file: a big-endian record in front of the body that names the kind
// of body ("ZentoWeb": one LZMA stream, "ZentoRaw": stored), the offset of the body and where each
// level ends in the unpacked data. The download code parses it over the bytes received so far to
// decide whether a body is a web stream; the stream's thread parses it again before unpacking.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WebStreamLevel
{
    uint32_t compressedEnd; // not used by the reader
    uint32_t unpackedEnd;
};

struct WebStreamHeader
{
    bool compressed = false;
    uint32_t formatVersion = 0;
    std::string playerVersion;
    std::string engineVersion;
    uint32_t size = 0;
    uint32_t headerSize = 0;
    uint32_t levelsBeforeStreaming = 0;
    std::vector<WebStreamLevel> levels;
    // Present from format version 2 (else 0).
    uint32_t completeFileSize = 0;
};

enum WebStreamHeaderResult : int32_t
{
    kWebStreamHeaderParsed = 0,
    // A text without its zero byte, an integer past the end, or fewer bytes than the header size.
    kWebStreamHeaderIncomplete = 1,
    // Another signature, or more levels before streaming than levels.
    kNotAWebStream = 2,
};

extern const char* const kCompressedWebStreamSignature;   // "ZentoWeb"
extern const char* const kUncompressedWebStreamSignature; // "ZentoRaw"

WebStreamHeaderResult ParseWebStreamHeader(const uint8_t* begin, const uint8_t* end, WebStreamHeader& header);
