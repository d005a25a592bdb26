#pragma once
// The "ZentoRaw" body: the unpacked data itself, complete file size minus header size bytes long,
// kept in memory blocks.

#include <atomic>
#include <cstdint>

#include "Runtime/WebStream/FileStream.h"

class UncompressedFileStream : public FileStream
{
public:
    explicit UncompressedFileStream(uint32_t expectedSize) : m_ExpectedSize(expectedSize) {}

    // Files whose data has not arrived yet are left out (they are added on a later reading).
    void AddFile(const std::string& name, uint32_t start, uint32_t end) override;
    void ProcessData(const uint8_t* bytes, size_t length) override;
    int32_t GetKind() const override { return kUncompressedMemory; }
    uint32_t GetTotalSize() const override { return m_ExpectedSize; }
    uint32_t GetProcessedSize() const override { return m_Received.load(std::memory_order_acquire); }
    const FileStreamBlocks* GetBlocks() const override { return &m_Blocks; }

protected:
    void AddReceived(uint32_t count) { m_Received.fetch_add(count, std::memory_order_acq_rel); }

private:
    const uint32_t m_ExpectedSize;
    std::atomic<uint32_t> m_Received{0};
    FileStreamBlocks m_Blocks;
};
