#pragma once
// The "ZentoWeb" body: 5 bytes of LZMA coder properties, the unpacked size as a little-endian
// 64-bit integer (low 32 bits used), then one LZMA stream, decoded by liblzma's raw LZMA1 decoder
// with the size known and an end marker allowed. Decoded bytes pass through a 262144-byte window
// into ConsumeOutput.

#include <atomic>
#include <cstdint>

#include "Runtime/WebStream/FileStream.h"

struct LzmaDecoderState;

class CompressedFileStream : public FileStream
{
public:
    static constexpr size_t kWindowSize = 262144;
    static constexpr size_t kLzmaHeaderSize = 13;
    // The largest memory the decoder may take (dictionary included) unless set otherwise.
    static constexpr uint64_t kDefaultDecoderMemoryLimit = 256ull << 20;

    CompressedFileStream();
    ~CompressedFileStream() override;

    void Finish() override;
    void ProcessData(const uint8_t* bytes, size_t length) override;
    uint32_t GetTotalSize() const override { return m_TotalSize.load(std::memory_order_acquire); }
    uint32_t GetProcessedSize() const override { return m_Unpacked.load(std::memory_order_acquire); }

    // The process-wide bound on the decoder's memory: a body whose dictionary needs more is refused
    // before anything is allocated for it.
    static void SetDecoderMemoryLimit(uint64_t bytes);
    static uint64_t GetDecoderMemoryLimit();

protected:
    // The decoded bytes of the current decode, at the start of the window.
    const uint8_t* GetWindow() const { return m_Window; }

private:
    bool StartDecoder(const uint8_t* header);
    void ReleaseDecoder();

    LzmaDecoderState* m_Decoder = nullptr;
    bool m_HeaderRead = false;
    bool m_StreamEnded = false;
    uint8_t* m_Window = nullptr;
    std::atomic<uint32_t> m_TotalSize{0};
    std::atomic<uint32_t> m_Unpacked{0};
};

// Keeps the unpacked data in memory blocks.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    // Files whose data is not unpacked yet are left out (they are added on a later reading).
    void AddFile(const std::string& name, uint32_t start, uint32_t end) override;
    int32_t GetKind() const override { return kCompressedMemory; }
    void ConsumeOutput(size_t count) override;
    const FileStreamBlocks* GetBlocks() const override { return &m_Blocks; }

private:
    FileStreamBlocks m_Blocks;
};
