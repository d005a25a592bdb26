/*
 * Parses the header of a web stream from the bytes received so far, going through the fields in
 * file order with one reader. Each call starts afresh, so a caller can repeat it as more bytes
 * arrive. After an incomplete result the header may be partly filled.
 */
#include "Runtime/WebStream/WebStreamHeader.h"

#include <cstring>

#include "Runtime/WebStream/RecordReader.h"

const char* const kCompressedWebStreamSignature = "ZentoWeb";
const char* const kUncompressedWebStreamSignature = "ZentoRaw";

WebStreamHeaderResult ParseWebStreamHeader(const uint8_t* begin, const uint8_t* end, WebStreamHeader& header)
{
    header = WebStreamHeader();
    if (begin == nullptr || end < begin)
        return kWebStreamHeaderIncomplete;
    WebStreamRecordReader reader(begin, end);

    // The signature decides as early as possible: a body that cannot become one of the two
    // signatures is plain data even before its first zero byte arrives.
    const size_t available = static_cast<size_t>(end - begin);
    // The zero byte is compared too, so a longer text such as "ZentoWebX" is refused. Both
    // signatures have eight characters, so one length serves both.
    const size_t signatureLength = std::strlen(kCompressedWebStreamSignature) + 1;
    // With just "Zento" received, five bytes are compared, both kinds remain possible, and the
    // missing zero byte makes the result incomplete.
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
    header.levels.resize(levelCount);
    for (WebStreamLevel& level : header.levels)
    {
        // The results need no check: 8 bytes per level were found above.
        reader.ReadInteger(level.compressedEnd);
        reader.ReadInteger(level.unpackedEnd);
    }
    if (header.formatVersion >= 2 && !reader.ReadInteger(header.completeFileSize))
        return kWebStreamHeaderIncomplete;
    uint32_t ignored = 0;
    if (header.formatVersion >= 3 && !reader.ReadInteger(ignored))
        return kWebStreamHeaderIncomplete;
    // A parsed result promises that the caller can skip headerSize bytes.
    if (available < header.headerSize)
        return kWebStreamHeaderIncomplete;
    return kWebStreamHeaderParsed;
}
