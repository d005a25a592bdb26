#pragma once
// File streams: where a web stream's unpacked data goes. The unpacked data begins with a directory
// of named files (count, then name, offset and size of each); the stream kinds keep the data in
// memory blocks or write it into the disk cache. ProcessData runs on the web stream's thread; the
// sizes are read by the main thread without a lock (they only grow).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The unpacked data of the memory kinds, in blocks of kBlockSize bytes so that no single large
// allocation is needed. The array of block addresses is made once for the expected size; a block
// is allocated when data first reaches it.
class FileStreamBlocks
{
public:
    static constexpr size_t kBlockSize = 102400;

    FileStreamBlocks() = default;
    ~FileStreamBlocks();
    FileStreamBlocks(const FileStreamBlocks&) = delete;
    FileStreamBlocks& operator=(const FileStreamBlocks&) = delete;

    // Makes the array for totalSize bytes; uncompressedKind selects operator new[] for the blocks
    // (the compressed kind allocates them under the File label). False, with the message printed
    // and error set, when the array cannot be had.
    bool Allocate(uint32_t totalSize, bool uncompressedKind, std::string& error);
    bool IsAllocated() const { return !m_Blocks.empty(); }
    // Copies bytes in at offset across block boundaries, allocating blocks as needed. False, with
    // the message printed and error set, when a block cannot be had.
    bool Write(uint64_t offset, const uint8_t* bytes, size_t length, std::string& error);
    // Copies length bytes at offset out of the blocks; the caller keeps within what was written.
    void Read(uint64_t offset, uint8_t* out, size_t length) const;
    // The first block (the directory lies within it) or null before the first data.
    const uint8_t* FirstBlock() const { return m_Blocks.empty() ? nullptr : m_Blocks[0]; }
    const std::vector<uint8_t*>& GetBlocks() const { return m_Blocks; }

private:
    std::vector<uint8_t*> m_Blocks;
    bool m_UncompressedKind = false;
};

class FileStream
{
public:
    struct FileEntry
    {
        std::string name;
        uint32_t start;
        uint32_t end;
    };

    enum Kind : int32_t
    {
        kCompressedMemory = 0,
        kCompressedDiskCache = 1,
        kUncompressedMemory = 2,
        kUncompressedDiskCache = 3,
    };

    // How a directory reading ended.
    enum DirectoryResult : int32_t
    {
        kDirectoryRead = 0,
        // A count, name, offset or size past the bytes given.
        kDirectoryShort = 1,
        // An entry whose data lies outside the unpacked data.
        kDirectoryInvalid = 2,
    };

    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    virtual void AddFile(const std::string& name, uint32_t start, uint32_t end) = 0;
    virtual ~FileStream() = default;
    // Ends processing (releases the decoder, completes a cache).
    virtual void Finish() {}
    virtual void ProcessData(const uint8_t* bytes, size_t length) = 0;
    virtual int32_t GetKind() const = 0;
    // The expected unpacked size.
    virtual uint32_t GetTotalSize() const = 0;
    // The unpacked bytes so far.
    virtual uint32_t GetProcessedSize() const = 0;
    // Takes count newly decoded bytes from the decode window (compressed kinds only).
    virtual void ConsumeOutput(size_t /*count*/) {}

    // Memory kinds: the unpacked data; null for the disk-cache kinds.
    virtual const FileStreamBlocks* GetBlocks() const { return nullptr; }

    const std::vector<FileEntry>& GetFiles() const { return m_Files; }
    // Written and read on the stream's thread only.
    const std::string& GetError() const { return m_Error; }

    // Reads the directory from the first length bytes of the unpacked data, clearing the list of
    // files first and calling AddFile for every entry. An entry whose offset + size passes the total
    // size is refused (kDirectoryInvalid, error names the entry); running out of bytes gives
    // kDirectoryShort with the "Can't read Directory" text in error.
    DirectoryResult ReadDirectory(const uint8_t* bytes, size_t length, std::string& error);

protected:
    std::vector<FileEntry> m_Files;
    std::string m_Error;
};

extern const char* const kCantReadDirectoryError; // "Invalid Zentro Web File (Can't read Directory)."
