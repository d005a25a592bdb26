#pragma once
// A byte buffer in memory read in blocks of 256 bytes. The buffer is not owned.

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Serialize/CacheReaderBase.h"

class MemoryCacheReader : public CacheReaderBase
{
public:
    static constexpr size_t kBlockSize = 256;

    MemoryCacheReader(const void* data, size_t size);
    explicit MemoryCacheReader(const dynamic_array<uint8_t>& buffer) : MemoryCacheReader(buffer.data(), buffer.size()) {}
    ~MemoryCacheReader() override;

    void ReadBytes(void* destination, size_t position, size_t size) override;
    void LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end) override;
    void UnlockBlock(size_t block) override;
    size_t BlockSize() const override { return kBlockSize; }
    std::string SourceName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_Size; }
    const void* GetAddressOfMemory() override { return m_Data; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    int32_t m_LockCount = 0;
};
