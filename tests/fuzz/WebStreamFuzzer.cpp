// libFuzzer target on the web-stream header parser and the directory reader. Each input is parsed
// as a header; it is also read as unpacked data (its directory from the start). An input that
// parses has its body unpacked by the kind its signature names and the directory of the result
// read, as the per-frame update would.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/WebStream/CompressedFileStream.h"
#include "Runtime/WebStream/FileStream.h"
#include "Runtime/WebStream/UncompressedFileStream.h"
#include "Runtime/WebStream/WebStreamHeader.h"

namespace
{
void ReadDirectoryOf(FileStream& stream)
{
    const FileStreamBlocks* blocks = stream.GetBlocks();
    std::string error;
    stream.ReadDirectory(blocks->FirstBlock(),
                         std::min<size_t>(stream.GetProcessedSize(), FileStreamBlocks::kBlockSize), error);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (std::getenv("ZENTRO_FUZZ_REPORTS") == nullptr && std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    // A dictionary size from the input would otherwise make every run allocate up to the default.
    CompressedFileStream::SetDecoderMemoryLimit(8u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        UncompressedFileStream asData(static_cast<uint32_t>(size));
        asData.ProcessData(data, size);
        ReadDirectoryOf(asData);
    }

    WebStreamHeader header;
    if (ParseWebStreamHeader(data, data + size, header) != kWebStreamHeaderParsed)
        return 0;
    const uint8_t* body = data + header.headerSize;
    const size_t length = size - header.headerSize;
    if (header.compressed)
    {
        CompressedFileStreamMemory stream;
        stream.ProcessData(body, length);
        if (stream.GetError().empty())
            ReadDirectoryOf(stream);
        stream.Finish();
    }
    else if (header.completeFileSize >= header.headerSize)
    {
        UncompressedFileStream stream(header.completeFileSize - header.headerSize);
        stream.ProcessData(body, length);
        ReadDirectoryOf(stream);
    }
    return 0;
}
