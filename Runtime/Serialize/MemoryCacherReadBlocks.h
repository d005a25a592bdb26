#pragma once
// A whole file held in memory as an array of equal blocks (the last one may be short), used in
// place. Neither the array nor the blocks are owned.

#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    // blocks holds one pointer per blockSize bytes of length (rounded up).
    MemoryCacherReadBlocks(uint8_t* const* blocks, size_t length, size_t blockSize);

    void ReadBytes(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end) override;
    void UnlockBlock(size_t) override {}
    size_t BlockSize() const override { return m_BlockSize; }
    std::string SourceName() const override { return "none"; }
    size_t Length() const override { return m_Length; }
    const void* GetAddressOfMemory() override;

private:
    uint8_t* const* m_Blocks;
    size_t m_Length;
    size_t m_BlockSize;
};
