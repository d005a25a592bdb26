/*
 * Builds one web-stream file in memory and writes it out in a single pass. PackWebStream loads the
 * level files, lays out a directory with their bytes behind it, passes that block through Compress
 * when asked, and only then builds the header, whose totals need the final body size. Integers of
 * the header and directory are big-endian and texts end in a zero byte, while the LZMA header
 * inside the body is little-endian. Failures leave as ContentError.
 */
#include "tools/DataBuilder/WebStreamPacker.h"

#include <lzma.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "tools/DataBuilder/ContentFile.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// The header size counts the closing total only from version 2 up, so this value and the header
// writes must change together.
constexpr uint32_t kFormatVersion = 2;
constexpr const char* kPlayerVersion = "1.0";

void PutBigEndian(Bytes& out, uint32_t value)
{
    // Highest byte first: 258 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

Bytes ReadWholeFile(const std::string& path)
{
    // Binary mode keeps the bytes, and so the sizes put in the directory, free of newline
    // translation.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ContentError{path + ": cannot be read for its web stream"};
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes Compress(const Bytes& data, const std::string& target)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6))
        throw ContentError{target + ": no LZMA preset"};
    // Without flags the encoder writes no end marker, so a reader finds the end from the unpacked
    // size in the header below.
    options.ext_flags = 0;
    options.ext_size_low = static_cast<uint32_t>(data.size());
    options.ext_size_high = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        throw ContentError{target + ": the LZMA encoder could not start"};

    // Properties (lc, lp, pb in one byte), dictionary size and unpacked size, little-endian.
    Bytes body;
    // Preset 6 has lc 3, lp 0 and pb 2, which gives (2 * 5 + 0) * 9 + 3 = 93.
    body.push_back(static_cast<uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc));
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<uint8_t>(options.dict_size >> (8 * i)));
    // Widened to 64 bits so that shifts up to 56 stay defined where size_t is narrower.
    const uint64_t size = data.size();
    for (int i = 0; i < 8; ++i)
        body.push_back(static_cast<uint8_t>(size >> (8 * i)));

    const size_t headerSize = body.size();
    // A single lzma_code call must finish the stream, so the room is reserved up front, with 4096
    // bytes spare for tiny or empty input. Resizing may move the buffer, so next_out is taken
    // afterwards.
    body.resize(headerSize + data.size() + data.size() / 2 + 4096);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = body.data() + headerSize;
    stream.avail_out = body.size() - headerSize;
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // Drops the unused tail, leaving the 13 header bytes and what the encoder wrote.
    body.resize(body.size() - stream.avail_out);
    // Released before the result is checked, so the throw below doesn't leak the encoder. Running
    // out of room also ends there, as anything but LZMA_STREAM_END is an error.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END)
        throw ContentError{target + ": LZMA encoding failed (" + std::to_string(result) + ")"};
    return body;
}
}

void PackWebStream(const std::string& dataFolder, const WebStreamPackage& package, const std::string& engineVersion)
{
    const std::string target = dataFolder + "/" + package.file;
    std::vector<Bytes> contents;
    // Starts with the 4-byte file count; each entry adds its name, a zero byte, offset and size. A
    // single "level0" gives 4 + 6 + 1 + 8 = 19, the offset of its first byte. The full sum is
    // needed before any entry can be written.
    uint32_t directorySize = 4;
    for (const std::string& name : package.levels)
    {
        contents.push_back(ReadWholeFile(dataFolder + "/" + name));
        directorySize += static_cast<uint32_t>(name.size()) + 1 + 8;
    }
    Bytes unpacked;
    PutBigEndian(unpacked, static_cast<uint32_t>(package.levels.size()));
    std::vector<uint32_t> levelEnds;
    uint32_t offset = directorySize;
    for (size_t i = 0; i < package.levels.size(); ++i)
    {
        PutText(unpacked, package.levels[i]);
        PutBigEndian(unpacked, offset);
        PutBigEndian(unpacked, static_cast<uint32_t>(contents[i].size()));
        offset += static_cast<uint32_t>(contents[i].size());
        // End of this level in the unpacked data, directory included.
        levelEnds.push_back(offset);
    }
    for (const Bytes& content : contents)
        unpacked.insert(unpacked.end(), content.begin(), content.end());

    const Bytes body = package.compressed ? Compress(unpacked, target) : unpacked;

    Bytes header;
    PutText(header, package.compressed ? "ZentoWeb" : "ZentoRaw");
    PutBigEndian(header, kFormatVersion);
    PutText(header, kPlayerVersion);
    PutText(header, engineVersion);
    // The 4 * 4 covers total size, header size and the two level counts; each level adds a pair of
    // 4-byte ends. It must match the writes below, since the body starts at this offset.
    const uint32_t headerSize =
        static_cast<uint32_t>(header.size() + 4 * 4 + 8 * levelEnds.size() + (kFormatVersion >= 2 ? 4 : 0));
    const uint32_t complete = headerSize + static_cast<uint32_t>(body.size());
    PutBigEndian(header, complete);
    PutBigEndian(header, headerSize);
    // Every level is needed before the content counts as ready.
    PutBigEndian(header, static_cast<uint32_t>(levelEnds.size()));
    PutBigEndian(header, static_cast<uint32_t>(levelEnds.size()));
    for (uint32_t end : levelEnds)
    {
        // The compressed end of a level inside one LZMA stream is not known; the body's end is an
        // upper bound (the reader does not use it).
        PutBigEndian(header, static_cast<uint32_t>(body.size()));
        PutBigEndian(header, end);
    }
    PutBigEndian(header, complete);

    // Opened only after reading and compressing succeeded, so an earlier failure leaves an
    // existing target untouched.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // A failed open also ends here, as both writes then do nothing.
    if (!out)
        throw ContentError{target + ": the file could not be written"};
}
