#pragma once
// A file on disk read through a small least-recently-used cache of blocks. Locked blocks are never
// evicted: when every cached block is locked the cache grows past its count and shrinks again as
// blocks are unlocked.

#include <vector>

#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Utilities/File.h"

class FileCacherRead : public CacheReaderBase
{
public:
    // The path is made absolute against the current directory. A file that cannot be opened is
    // reported and gives a source of length 0.
    FileCacherRead(const std::string& path, size_t blockSize, size_t blockCount);
    ~FileCacherRead() override;

    void ReadBytes(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end) override;
    void UnlockBlock(size_t block) override;
    size_t BlockSize() const override { return m_BlockSize; }
    std::string SourceName() const override { return m_Path; }
    size_t Length() const override { return m_FileSize; }

private:
    struct CachedBlock
    {
        size_t index = 0;
        uint8_t* data = nullptr;
        size_t valid = 0; // bytes of the file the block holds
        int32_t lockCount = 0;
        uint64_t lastUse = 0;
    };

    // The cached block with this index, or null.
    CachedBlock* FindBlock(size_t block);
    // Reads the block into a new cache entry (making room first); null when out of memory.
    CachedBlock* LoadBlock(size_t block);
    // Frees the unlocked block with the oldest stamp (the lowest index on a tie); none when every
    // block is locked.
    void FreeLeastRecentlyUsedBlock();

    std::string m_Path;
    File m_File;
    size_t m_FileSize = 0;
    size_t m_BlockSize;
    size_t m_MaxBlocks;
    // A handful of blocks (the count given, more only while all are locked): a search through a
    // short array is cheaper than any map, and a reader asks for the same block over and over.
    std::vector<CachedBlock> m_Blocks;
    uint64_t m_UseCounter = 0;
};
