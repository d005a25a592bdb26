#pragma once
// Writes into a growable byte buffer in blocks of 256 bytes; the buffer grows as blocks are locked
// and ends at the length set on completion. The buffer is not owned.

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Serialize/CacheWriterBase.h"

class MemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;

    explicit MemoryCacheWriter(dynamic_array<uint8_t>& buffer) : m_Buffer(buffer) {}
    ~MemoryCacheWriter() override;

    bool SetLength(size_t length) override;
    void LockBlock(size_t block, uint8_t*& begin, uint8_t*& end) override;
    void UnlockBlock(size_t block) override;
    size_t BlockSize() const override { return kBlockSize; }
    std::string SourceName() const override { return "MemoryStream"; }
    size_t Length() const override { return m_Buffer.size(); }
    void* GetAddressOfMemory() override { return m_Buffer.data(); }

private:
    dynamic_array<uint8_t>& m_Buffer;
    int32_t m_LockCount = 0;
};
