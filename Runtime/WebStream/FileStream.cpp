/*
 * Stores a stream's unpacked bytes in fixed-size blocks and reads the directory that names the
 * files among them. Allocate must come before Write, as it fixes the number of blocks and which
 * allocator they use; the blocks themselves are created when Write first touches them.
 * ReadDirectory rebuilds m_Files from the start on each call, checks each entry against
 * GetTotalSize and hands it to the virtual AddFile, which decides whether it is listed.
 */
#include "Runtime/WebStream/FileStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/WebStream/RecordReader.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kCantReadDirectoryError = "Invalid Zentro Web File (Can't read Directory).";

FileStreamBlocks::~FileStreamBlocks()
{
    for (uint8_t* block : m_Blocks)
    {
        if (block == nullptr)
            continue;
        // Each block must go back to the allocator that Write took it from, so the kind must not
        // change while blocks exist.
        if (m_UncompressedKind)
            delete[] block;
        else
            ZENTRO_FREE(kMemFile, block);
    }
}

bool FileStreamBlocks::Allocate(uint32_t totalSize, bool uncompressedKind, std::string& error)
{
    m_UncompressedKind = uncompressedKind;
    // The extra block holds the remainder: one byte more than a full block needs two. A size of 0
    // still gets one entry.
    const size_t count = totalSize / kBlockSize + 1;
    try
    {
        m_Blocks.assign(count, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        console_printf("Could not allocate decompress buffer blocks array (size %d)\n", static_cast<int>(count));
        error = FormatString("Could not allocate decompress buffer blocks array (size %d)", static_cast<int>(count));
        return false;
    }
    return true;
}

// Pieces copied before a failure stay in their blocks; only the return value and error tell that
// the rest is absent.
bool FileStreamBlocks::Write(uint64_t offset, const uint8_t* bytes, size_t length, std::string& error)
{
    while (length > 0)
    {
        const size_t index = static_cast<size_t>(offset / kBlockSize);
        const size_t within = static_cast<size_t>(offset % kBlockSize);
        // The array does not grow, so a write beyond the size given to Allocate ends here.
        if (index >= m_Blocks.size())
        {
            error = FormatString("Could not allocate small decompress buffer block (size %d)", static_cast<int>(kBlockSize));
            return false;
        }
        if (m_Blocks[index] == nullptr)
        {
            uint8_t* block = m_UncompressedKind ? new (std::nothrow) uint8_t[kBlockSize]
                                                : static_cast<uint8_t*>(ZENTRO_MALLOC(kMemFile, kBlockSize));
            if (block == nullptr)
            {
                console_printf("Could not allocate small decompress buffer block (size %d)\n", static_cast<int>(kBlockSize));
                error = FormatString("Could not allocate small decompress buffer block (size %d)",
                                     static_cast<int>(kBlockSize));
                return false;
            }
            m_Blocks[index] = block;
        }
        // Splits at block borders: 10 bytes written 4 before a border go as 4 and then 6.
        const size_t piece = std::min(length, kBlockSize - within);
        std::memcpy(m_Blocks[index] + within, bytes, piece);
        bytes += piece;
        length -= piece;
        offset += piece;
    }
    return true;
}

void FileStreamBlocks::Read(uint64_t offset, uint8_t* out, size_t length) const
{
    while (length > 0)
    {
        const size_t index = static_cast<size_t>(offset / kBlockSize);
        const size_t within = static_cast<size_t>(offset % kBlockSize);
        const size_t piece = std::min(length, kBlockSize - within);
        // Ranges without a block read as zeros and no error is reported, so callers must compare
        // with the processed size themselves.
        if (index < m_Blocks.size() && m_Blocks[index] != nullptr)
            std::memcpy(out, m_Blocks[index] + within, piece);
        else
            std::memset(out, 0, piece);
        out += piece;
        length -= piece;
        offset += piece;
    }
}

FileStream::DirectoryResult FileStream::ReadDirectory(const uint8_t* bytes, size_t length, std::string& error)
{
    // Clearing first keeps a repeated reading from listing files twice.
    m_Files.clear();
    if (bytes == nullptr)
        length = 0;
    WebStreamRecordReader reader(bytes, bytes + length);
    uint32_t count = 0;
    if (!reader.ReadInteger(count))
    {
        error = kCantReadDirectoryError;
        return kDirectoryShort;
    }
    const uint64_t total = GetTotalSize();
    // Every entry takes at least 9 bytes, so the loop ends with the bytes whatever the count says.
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string name;
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!reader.ReadText(name) || !reader.ReadInteger(offset) || !reader.ReadInteger(size))
        {
            m_Files.clear();
            error = kCantReadDirectoryError;
            return kDirectoryShort;
        }
        // Added in 64 bits: offset 0xFFFFFFFF with size 2 gives 0x100000001 and is refused, where
        // a 32-bit sum would wrap to 1 and pass.
        const uint64_t end = uint64_t{offset} + size;
        if (end > total)
        {
            // One bad entry empties the whole list, so callers do not see half a directory.
            m_Files.clear();
            error = FormatString("Invalid Zentro Web File (directory entry '%s' at offset %u with size %u passes the "
                                 "unpacked size %llu).",
                                 name.c_str(), offset, size, static_cast<unsigned long long>(total));
            return kDirectoryInvalid;
        }
        AddFile(name, offset, static_cast<uint32_t>(end));
    }
    // Means that every entry was read and lies within the total size, not that AddFile kept each
    // one.
    return kDirectoryRead;
}
