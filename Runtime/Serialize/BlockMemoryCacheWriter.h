#pragma once
// A memory stream of 256-byte blocks for copying objects between live objects: the write pass fills
// it block by block and the block reader (MemoryCacherReadBlocks) reads the same blocks back. The
// blocks stay allocated when the length shrinks to a shorter object, so one stream serves every
// object of a copy operation without reallocating.

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    // The blocks are allocated under blockLabel, the list of blocks under the File label.
    explicit BlockMemoryCacheWriter(MemoryLabel blockLabel);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Stores the length and keeps length / 256 + 1 blocks.
    bool SetLength(size_t length) override;
    // Grows to block + 1 blocks when needed; both null when a block cannot be allocated.
    void LockBlock(size_t block, uint8_t*& begin, uint8_t*& end) override;
    void UnlockBlock(size_t block) override;
    size_t BlockSize() const override { return kBlockSize; }
    std::string SourceName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_FileLength; }

    // The block list, one pointer per block, for the block reader.
    uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    // False when a block could not be allocated (the blocks allocated so far stay).
    bool ResizeBlocks(size_t count);

    MemoryLabel m_BlockLabel;
    dynamic_array<uint8_t*> m_Blocks;
    size_t m_FileLength = 0;
    int32_t m_LockCount = 0;
};
