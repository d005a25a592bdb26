/*
 * Builds Web-stream files in memory for the tests. File contents, such as those of SampleBytes, go
 * through UnpackedData, which puts a directory in front of them; the result serves as a stored
 * body or is compressed by LzmaBody, and WebStreamFile sets the header before it. LzmaBody gets
 * its compressed bytes from external programs, run through RunFilter with temporary files. Numbers
 * in the stream header and the directory are big-endian, while the dictionary and size fields of
 * the LZMA header are little-endian. A failing tool is recorded as a test failure.
 */
#include "WebStreamTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace webstreamtest
{
namespace
{
// 0x01020304 is appended as 01 02 03 04; the cast keeps the low eight bits of each shifted value.
void PutBigEndian(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// The closing zero ends the text, so even an empty text takes one byte.
void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// The size field is bytes 5 to 12 of the 13-byte LZMA header, after one properties byte and four
// dictionary bytes, lowest byte first. The body must hold at least 13 bytes, which LzmaBody checks
// before the call.
void PatchSize(Bytes& body, uint64_t size)
{
    for (int i = 0; i < 8; ++i)
        body[5 + i] = static_cast<uint8_t>(size >> (8 * i));
}
}

Bytes RunFilter(const std::string& command, const Bytes& input)
{
    // mkdtemp replaces the X letters in place, so the name has to be a writable array.
    char folder[] = "/tmp/zentro-webstream-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    const std::string in = std::string(folder) + "/in";
    const std::string out = std::string(folder) + "/out";
    {
        // The file is closed at the end of this block, so its bytes are written out before the
        // command opens it.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    const std::string line = command + " < " + in + " > " + out;
    const int status = std::system(line.c_str());
    Bytes result;
    if (status != 0)
        ADD_FAILURE() << "'" << command << "' failed with status " << status;
    else
    {
        std::ifstream file(out, std::ios::binary);
        result.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    // rmdir takes only an empty folder, hence both files are removed first, after a failed command
    // too.
    rmdir(folder);
    return result;
}

Bytes LzmaBody(const Bytes& unpacked, const std::string& tool, uint32_t dictionarySize)
{
    // Pasted into the Python commands as an expression: 1<<20 is 1048576, the number the raw
    // branch also writes into its header.
    const std::string dictionary = dictionarySize != 0 ? std::to_string(dictionarySize) : std::string("1<<20");
    Bytes body;
    if (tool == "xz")
        body = RunFilter(dictionarySize != 0 ? "xz --format=lzma --lzma1=preset=6,dict=" + std::to_string(dictionarySize) + " -c"
                                             : std::string("xz --format=lzma -6 -c"),
                         unpacked);
    else if (tool == "alone")
        body = RunFilter("/usr/bin/python3 -c \"import lzma,sys; sys.stdout.buffer.write(lzma.compress("
                         "sys.stdin.buffer.read(), format=lzma.FORMAT_ALONE, filters=[{'id': lzma.FILTER_LZMA1, "
                         "'dict_size': " + dictionary + "}]))\"",
                         unpacked);
    else if (tool == "raw")
    {
        // Raw LZMA1 has no header of its own: properties (lc 3, lp 0, pb 2), dictionary and size
        // are written here.
        const Bytes data = RunFilter("/usr/bin/python3 -c \"import lzma,sys; sys.stdout.buffer.write(lzma.compress("
                                     "sys.stdin.buffer.read(), format=lzma.FORMAT_RAW, filters=[{'id': "
                                     "lzma.FILTER_LZMA1, 'dict_size': " + dictionary + "}]))\"",
                                     unpacked);
        const uint32_t size = dictionarySize != 0 ? dictionarySize : (1u << 20);
        // 0x5D packs the properties as (pb * 5 + lp) * 9 + lc, here (2 * 5 + 0) * 9 + 3 = 93. The
        // eight zeros hold the place of the size until PatchSize fills it.
        body = {0x5D, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
                static_cast<uint8_t>(size >> 24), 0, 0, 0, 0, 0, 0, 0, 0};
        body.insert(body.end(), data.begin(), data.end());
    }
    else
        ADD_FAILURE() << "no LZMA tool " << tool;
    // Patching a shorter body would write past its end.
    if (body.size() < 13)
    {
        ADD_FAILURE() << tool << " wrote " << body.size() << " bytes";
        return body;
    }
    PatchSize(body, unpacked.size());
    return body;
}

Bytes SampleBytes(size_t size, uint32_t seed)
{
    Bytes bytes;
    bytes.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    const std::string text = "the ember line holds while the garden burns; ";
    while (bytes.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        // The top four bits give 0 to 15: nine of the sixteen values choose a text run of 16 to
        // 215 bytes, the others 64 pseudo-random bytes. The size checks inside both loops cut the
        // last run, so the result has exactly the size asked for.
        if ((state >> 28) < 9)
        {
            const size_t run = 16 + (state >> 8) % 200;
            for (size_t i = 0; i < run && bytes.size() < size; ++i)
                bytes.push_back(static_cast<uint8_t>(text[(i + (state >> 4)) % text.size()]));
        }
        else
        {
            for (int i = 0; i < 64 && bytes.size() < size; ++i)
            {
                state = state * 1664525u + 1013904223u;
                bytes.push_back(static_cast<uint8_t>(state >> 24));
            }
        }
    }
    return bytes;
}

Bytes UnpackedData(const std::vector<std::pair<std::string, Bytes>>& files)
{
    // Offsets count from the start of the unpacked data, so the directory's length must be known
    // first. "level0" takes 6 + 1 + 8 = 15 bytes; two such names give 4 + 30 = 34, the offset of
    // the first file.
    uint32_t directorySize = 4;
    for (const auto& [name, data] : files)
        directorySize += static_cast<uint32_t>(name.size()) + 1 + 8;
    Bytes out;
    PutBigEndian(out, static_cast<uint32_t>(files.size()));
    uint32_t offset = directorySize;
    for (const auto& [name, data] : files)
    {
        PutText(out, name);
        PutBigEndian(out, offset);
        PutBigEndian(out, static_cast<uint32_t>(data.size()));
        offset += static_cast<uint32_t>(data.size());
    }
    for (const auto& [name, data] : files)
        out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes WebStreamFile(const HeaderFields& fields, const Bytes& body)
{
    Bytes header;
    PutText(header, fields.compressed ? "ZentoWeb" : "ZentoRaw");
    PutBigEndian(header, fields.formatVersion);
    PutText(header, "1.0");
    PutText(header, "3.5.7f6");
    PutBigEndian(header, 0); // size: filled below
    // Points just behind the complete-size field, which therefore starts four bytes earlier. Both
    // fields stay zero until the header's final length is known.
    const size_t headerSizeAt = header.size();
    PutBigEndian(header, 0);
    PutBigEndian(header, fields.levelsBeforeStreaming);
    PutBigEndian(header, static_cast<uint32_t>(fields.levelEnds.size()));
    for (uint32_t end : fields.levelEnds)
    {
        PutBigEndian(header, 0);
        PutBigEndian(header, end);
    }
    // In format version 1 this is the end of the fields and no complete size is stored here, so
    // the write below has the same version check.
    const size_t completeAt = header.size();
    if (fields.formatVersion >= 2)
        PutBigEndian(header, 0);
    if (fields.formatVersion >= 3)
        PutBigEndian(header, 0);
    if (header.size() < fields.headerSize)
        header.resize(fields.headerSize, 0);
    const uint32_t headerSize = static_cast<uint32_t>(header.size());
    const uint32_t complete = static_cast<uint32_t>(header.size() + body.size());
    for (int i = 0; i < 4; ++i)
    {
        header[headerSizeAt + i] = static_cast<uint8_t>(headerSize >> (24 - 8 * i));
        header[headerSizeAt - 4 + i] = static_cast<uint8_t>(complete >> (24 - 8 * i));
        if (fields.formatVersion >= 2)
            header[completeAt + i] = static_cast<uint8_t>(complete >> (24 - 8 * i));
    }
    Bytes file = header;
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
}
