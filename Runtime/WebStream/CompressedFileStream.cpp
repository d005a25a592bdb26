/*
 * Unpacks a web stream's LZMA body piece by piece as its bytes arrive. The first ProcessData call
 * reads the header and has StartDecoder set up liblzma and the window; every later call feeds the
 * same decoder, whose output goes through the window to ConsumeOutput. The memory subclass copies
 * it into blocks at the offset GetProcessedSize gives, so that count moves only after the copy.
 * The first error stays in m_Error and makes later input ignored. Finish frees the decoder and the
 * window, while the blocks stay until the stream is destroyed.
 */
#include "Runtime/WebStream/CompressedFileStream.h"

#include <lzma.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/Word.h"

// Defined here so that the header needs only a forward declaration and does not pull in lzma.h.
struct LzmaDecoderState
{
    lzma_stream stream = LZMA_STREAM_INIT;
};

namespace
{
std::atomic<uint64_t> s_DecoderMemoryLimit{CompressedFileStream::kDefaultDecoderMemoryLimit};

// The decoder's tables and dictionary come from the File label.
void* AllocateForDecoder(void*, size_t count, size_t size)
{
    // Checks by division, since count * size could wrap round and yield a block that is too small.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return ZENTRO_MALLOC(kMemFile, count * size);
}

void FreeForDecoder(void*, void* address)
{
    if (address != nullptr)
        ZENTRO_FREE(kMemFile, address);
}

const lzma_allocator s_DecoderAllocator = {&AllocateForDecoder, &FreeForDecoder, nullptr};

uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    // The bytes 00 00 01 00 give 0x00010000, which is 65536, whatever the byte order of the
    // machine.
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

constexpr uint32_t kMinimumDictionarySize = 4096;
}

void CompressedFileStream::SetDecoderMemoryLimit(uint64_t bytes)
{
    // Relaxed order is enough because no other data is published with the limit. StartDecoder
    // reads it once, so a change does not affect a decoder already running.
    s_DecoderMemoryLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t CompressedFileStream::GetDecoderMemoryLimit()
{
    return s_DecoderMemoryLimit.load(std::memory_order_relaxed);
}

CompressedFileStream::CompressedFileStream() = default;

CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

void CompressedFileStream::ReleaseDecoder()
{
    // The null checks and resets let this run more than once, as when the destructor follows
    // Finish.
    if (m_Decoder != nullptr)
    {
        // lzma_end must come before the delete, as it frees the memory liblzma holds through this
        // stream.
        lzma_end(&m_Decoder->stream);
        delete m_Decoder;
        m_Decoder = nullptr;
    }
    if (m_Window != nullptr)
    {
        ZENTRO_FREE(kMemFile, m_Window);
        m_Window = nullptr;
    }
}

void CompressedFileStream::Finish()
{
    ReleaseDecoder();
}

// Returns true only with the decoder, the window and the total size all set. On failure m_Error
// tells why and m_Decoder is null, which ProcessData also checks.
bool CompressedFileStream::StartDecoder(const uint8_t* header)
{
    const auto propertiesError = [this, header](int code) {
        m_Error = FormatString("Invalid Zentro Web File (Couldn't Decode LZMA Header, Error %d, props: "
                               "%02x%02x%02x%02x%02x)",
                               code, header[0], header[1], header[2], header[3], header[4]);
        return false;
    };

    // lc, lp and pb in one byte as (pb * 5 + lp) * 9 + lc; the decoder takes lc + lp up to 4.
    unsigned properties = header[0];
    // 224 is (4 * 5 + 4) * 9 + 8, the largest byte that this packing can give.
    if (properties > 224)
        return propertiesError(LZMA_OPTIONS_ERROR);
    lzma_options_lzma options;
    std::memset(&options, 0, sizeof(options));
    // For example, 93 gives lc 3; 93 / 9 leaves 10, which gives lp 0 and pb 2.
    options.lc = properties % 9;
    properties /= 9;
    options.lp = properties % 5;
    options.pb = properties / 5;
    options.dict_size = ReadLittleEndian32(header + 1);
    if (options.dict_size < kMinimumDictionarySize)
        options.dict_size = kMinimumDictionarySize;

    // Tools that stream their output write an all-ones size ("unknown"); a web stream must give the
    // real length, which its levels and its length check are measured against.
    bool unknownSize = true;
    for (size_t i = 5; i < kLzmaHeaderSize; ++i)
        unknownSize = unknownSize && header[i] == 0xFF;
    if (unknownSize)
    {
        m_Error = "Invalid Zentro Web File (the LZMA header gives no unpacked size; the size field must hold the "
                  "real length).";
        return false;
    }
    const uint32_t total = ReadLittleEndian32(header + 5);
    // An end marker is accepted but not required, because the size given below can also end the
    // stream.
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = total;
    options.ext_size_high = 0;

    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    filters[0].options = &options;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;

    const uint64_t needed = lzma_raw_decoder_memusage(filters);
    // UINT64_MAX is liblzma's answer for filter options it does not support, not a real amount of
    // memory.
    if (needed == UINT64_MAX)
        return propertiesError(LZMA_OPTIONS_ERROR);
    const uint64_t limit = GetDecoderMemoryLimit();
    if (needed > limit)
    {
        m_Error = FormatString("Invalid Zentro Web File (the LZMA dictionary of %u bytes needs %llu bytes, above the "
                               "decoder memory limit of %llu).",
                               options.dict_size, static_cast<unsigned long long>(needed),
                               static_cast<unsigned long long>(limit));
        return false;
    }

    m_Decoder = new LzmaDecoderState;
    // Set before lzma_raw_decoder, so that the decoder's first allocations already go through the
    // File label.
    m_Decoder->stream.allocator = &s_DecoderAllocator;
    const lzma_ret started = lzma_raw_decoder(&m_Decoder->stream, filters);
    if (started != LZMA_OK)
    {
        delete m_Decoder;
        m_Decoder = nullptr;
        return propertiesError(started);
    }
    m_Window = static_cast<uint8_t*>(ZENTRO_MALLOC(kMemFile, kWindowSize));
    if (m_Window == nullptr)
    {
        ReleaseDecoder();
        return propertiesError(LZMA_MEM_ERROR);
    }
    // Stored last, so a thread that reads a size above 0 knows the decoder was set up. Until then
    // GetTotalSize gives 0.
    m_TotalSize.store(total, std::memory_order_release);
    return true;
}

void CompressedFileStream::ProcessData(const uint8_t* bytes, size_t length)
{
    if (!m_Error.empty())
        return;
    if (!m_HeaderRead)
    {
        // Header bytes are not gathered across calls: the first call must bring all 13 at once, or
        // the stream fails for good.
        if (length < kLzmaHeaderSize)
        {
            m_Error = FormatString("Invalid Zentro Web File (LZMA header to short, got %d, needed %d).",
                                   static_cast<int>(length), static_cast<int>(kLzmaHeaderSize));
            return;
        }
        m_HeaderRead = true;
        if (!StartDecoder(bytes))
            return;
        bytes += kLzmaHeaderSize;
        length -= kLzmaHeaderSize;
    }
    // Input that comes after Finish or after the end of the LZMA data is dropped without an error.
    if (m_Decoder == nullptr || m_StreamEnded)
        return;

    m_Decoder->stream.next_in = bytes;
    m_Decoder->stream.avail_in = length;
    for (;;)
    {
        // The decoder knows the unpacked size and never writes past it; the whole window is offered
        // so that it can also read an end marker after the last byte.
        const uint32_t unpacked = GetProcessedSize();
        // Each round starts the window afresh, which is why ConsumeOutput finds its bytes at the
        // start. If one call unpacks 600000 bytes, the rounds give 262144, 262144 and 75712.
        m_Decoder->stream.next_out = m_Window;
        m_Decoder->stream.avail_out = kWindowSize;
        const lzma_ret result = lzma_code(&m_Decoder->stream, LZMA_RUN);
        const size_t produced = kWindowSize - m_Decoder->stream.avail_out;
        if (result != LZMA_OK && result != LZMA_STREAM_END)
        {
            m_Error = "Invalid Zentro Web File (Decompression Failure).";
            return;
        }
        if (produced > 0)
        {
            // Must run before m_Unpacked moves: ConsumeOutput takes the old count as its write
            // offset, and readers must not see a count that covers bytes not yet stored.
            ConsumeOutput(produced);
            if (!m_Error.empty())
                return;
            m_Unpacked.store(unpacked + static_cast<uint32_t>(produced), std::memory_order_release);
        }
        if (result == LZMA_STREAM_END)
        {
            // Anything after the end of the LZMA data is not part of the body.
            m_StreamEnded = true;
            return;
        }
        // More output may wait inside the decoder only when the window was filled.
        if (m_Decoder->stream.avail_in == 0 && m_Decoder->stream.avail_out != 0)
            return;
    }
}

void CompressedFileStreamMemory::AddFile(const std::string& name, uint32_t start, uint32_t end)
{
    // With 1000 bytes unpacked, a file ending at 1000 is listed and one ending at 1001 is not.
    if (end <= GetProcessedSize())
        m_Files.push_back(FileEntry{name, start, end});
}

void CompressedFileStreamMemory::ConsumeOutput(size_t count)
{
    // The block array waits for the first output because the total size is known only once the
    // header is read. A failure here reaches ProcessData through m_Error.
    if (!m_Blocks.IsAllocated() && !m_Blocks.Allocate(GetTotalSize(), false, m_Error))
        return;
    m_Blocks.Write(GetProcessedSize(), GetWindow(), count, m_Error);
}
