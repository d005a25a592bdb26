/*
 * Decodes the header at the front of a web stream body that may still be arriving.
 * ParseWebStreamHeader tests the signature on the raw bytes, then takes the fields in file order
 * through HeaderReader, whose cursor moves only after a successful read. No state is kept between
 * calls, so after kWebStreamHeaderIncomplete the caller can try again from the first byte with a
 * longer range.
 */
#include "PlatformDependent/CommonWebPlugin/WebStreamHeader.h"

#include <cstring>

const char* const kCompressedWebStreamSignature = "ZentoWeb";
const char* const kUncompressedWebStreamSignature = "ZentoRaw";

namespace
{
class HeaderReader
{
public:
    HeaderReader(const uint8_t* begin, const uint8_t* end) : m_At(begin), m_End(end) {}

    bool ReadText(std::string& text)
    {
        const void* zero = std::memchr(m_At, 0, static_cast<size_t>(m_End - m_At));
        if (zero == nullptr)
            return false;
        const uint8_t* stop = static_cast<const uint8_t*>(zero);
        text.assign(reinterpret_cast<const char*>(m_At), static_cast<size_t>(stop - m_At));
        m_At = stop + 1;
        return true;
    }

    // Big-endian: the bytes 00 00 01 02 give 258. A short read leaves both the cursor and the
    // value as they were.
    bool ReadInteger(uint32_t& value)
    {
        if (m_End - m_At < 4)
            return false;
        value = (uint32_t{m_At[0]} << 24) | (uint32_t{m_At[1]} << 16) | (uint32_t{m_At[2]} << 8) | m_At[3];
        m_At += 4;
        return true;
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_At); }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
};
}

WebStreamHeaderResult ParseWebStreamHeader(const uint8_t* begin, const uint8_t* end, WebStreamHeader& header)
{
    header = WebStreamHeader();
    if (begin == nullptr || end < begin)
        return kWebStreamHeaderIncomplete;
    HeaderReader reader(begin, end);

    // The signature decides as early as possible: a body that cannot become one of the two
    // signatures is plain data even before its first zero byte arrives.
    const size_t available = static_cast<size_t>(end - begin);
    // The extra byte takes in the terminating zero, so a longer word that merely begins with a
    // signature is refused. With just "Zento" present both flags below are true, and the missing
    // zero then makes the result incomplete.
    const size_t signatureLength = std::strlen(kCompressedWebStreamSignature) + 1;
    const size_t compare = available < signatureLength ? available : signatureLength;
    const bool maybeCompressed = std::memcmp(begin, kCompressedWebStreamSignature, compare) == 0;
    const bool maybeUncompressed = std::memcmp(begin, kUncompressedWebStreamSignature, compare) == 0;
    if (!maybeCompressed && !maybeUncompressed)
        return kNotAWebStream;
    std::string signature;
    if (!reader.ReadText(signature))
        return kWebStreamHeaderIncomplete;
    header.compressed = maybeCompressed;

    uint32_t levelCount = 0;
    if (!reader.ReadInteger(header.formatVersion) || !reader.ReadText(header.playerVersion) ||
        !reader.ReadText(header.engineVersion) || !reader.ReadInteger(header.size) ||
        !reader.ReadInteger(header.headerSize) || !reader.ReadInteger(header.levelsBeforeStreaming) ||
        !reader.ReadInteger(levelCount))
        return kWebStreamHeaderIncomplete;
    if (header.levelsBeforeStreaming > levelCount)
        return kNotAWebStream;
    // The table is read only once all of it is there: a count from the file reserves nothing.
    if (reader.Remaining() / 8 < levelCount)
        return kWebStreamHeaderIncomplete;
    // The check above proved eight bytes for each entry, so the reads in the loop cannot fail and
    // their results are not tested.
    header.levels.resize(levelCount);
    for (WebStreamLevel& level : header.levels)
    {
        reader.ReadInteger(level.compressedEnd);
        reader.ReadInteger(level.unpackedEnd);
    }
    if (header.formatVersion >= 2 && !reader.ReadInteger(header.completeFileSize))
        return kWebStreamHeaderIncomplete;
    uint32_t ignored = 0;
    if (header.formatVersion >= 3 && !reader.ReadInteger(ignored))
        return kWebStreamHeaderIncomplete;
    // headerSize counts from the first byte of the body, so the fields alone are not enough: the
    // whole declared header must have arrived.
    if (available < header.headerSize)
        return kWebStreamHeaderIncomplete;
    return kWebStreamHeaderParsed;
}
