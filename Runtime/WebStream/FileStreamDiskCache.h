#pragma once
// The disk-cache kinds of file streams: a web stream downloaded for caching writes its packed files,
// one file per directory entry, into a fresh temporary folder of the content cache. When the stream
// is complete the folder gets an "__info" file, is moved to its final place (the cache folder
// joined with the SHA-1 name of the URL's file name and version) and is entered into the cache's
// index. A stream that fails or is destroyed early leaves no temporary folder behind.

#include <memory>
#include <string>
#include <vector>

#include "Runtime/WebStream/CompressedFileStream.h"
#include "Runtime/WebStream/UncompressedFileStream.h"

// The cache folder name of a download: the SHA-1 digest, as 40 lowercase hexadecimal characters,
// of the URL's last path component cut before its first "?", followed by "@" and the version when
// the version is not 0.
std::string CacheFolderName(const std::string& url, int32_t version);

// A packed file's name is joined to the temporary folder: refused when empty, absolute, holding a
// ".." part or a zero byte, or naming the folder's own "__info" or "__lock".
bool IsSafePackedFileName(const std::string& name);

// The writing both kinds share.
class DiskCacheWriter
{
public:
    DiskCacheWriter(const std::string& cacheKey, int32_t cacheVersion, std::string& error);
    ~DiskCacheWriter();
    DiskCacheWriter(const DiskCacheWriter&) = delete;
    DiskCacheWriter& operator=(const DiskCacheWriter&) = delete;

    // Refuses room the cache cannot give.
    bool ReserveRoom(uint64_t totalSize, std::string& error);
    // Writes the unpacked bytes [offset, offset + length) into the packed files they belong to.
    void Write(const std::vector<FileStream::FileEntry>& files, uint64_t offset, const uint8_t* bytes, size_t length,
               uint64_t totalSize, std::string& error);
    // Completes the entry: "__info", the move into place, the index.
    void Complete(const std::vector<FileStream::FileEntry>& files, std::string& error);
    const std::string& GetTemporaryFolder() const { return m_TemporaryFolder; }

private:
    struct Files;
    std::unique_ptr<Files> m_Files;
    int32_t m_CacheVersion;
    std::string m_OpenName;
    std::string m_TemporaryFolder;
    std::string m_CacheKey;
    int64_t m_Written = 0;
};

class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& cacheKey, int32_t cacheVersion);

    void AddFile(const std::string& name, uint32_t start, uint32_t end) override;
    int32_t GetKind() const override { return kCompressedDiskCache; }
    void ConsumeOutput(size_t count) override;
    void Finish() override;
    const std::string& GetTemporaryFolder() const { return m_Writer.GetTemporaryFolder(); }

private:
    DiskCacheWriter m_Writer;
    bool m_DirectoryRead = false;
};

class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const std::string& cacheKey, int32_t cacheVersion, uint32_t expectedSize);

    void AddFile(const std::string& name, uint32_t start, uint32_t end) override;
    void ProcessData(const uint8_t* bytes, size_t length) override;
    int32_t GetKind() const override { return kUncompressedDiskCache; }
    void Finish() override;
    const FileStreamBlocks* GetBlocks() const override { return nullptr; }
    const std::string& GetTemporaryFolder() const { return m_Writer.GetTemporaryFolder(); }

private:
    static constexpr size_t kPieceSize = 262144;
    DiskCacheWriter m_Writer;
    bool m_DirectoryRead = false;
};
