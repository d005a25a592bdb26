#pragma once
// A file on disk with positioned reads and writes. Every failure is reported (file
// "Runtime/Utilities/File") and leaves a safe result; a failed seek or transfer leaves the position
// at -1, so the next positioned call seeks again. A File belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum FileOpenMode : int32_t
{
    kFileRead = 0,          // "rb"
    kFileWrite = 1,         // "wb", truncating
    kFileReadWrite = 2,     // "r+b"
    kFileAppend = 3,        // "ab"
};

enum FileOpenFlags : int32_t
{
    kFileOpenSilent = 1 << 0,   // no message when the open fails
    kFileOpenRetry = 1 << 1,    // up to 5 attempts in all, 0.2 s apart
};

// Advisory lock operations for File::Lock (the values flock takes).
enum FileLockOperation : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

class File
{
public:
    File() = default;
    // Closes a stream that is still open.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open stream and opens path (made absolute against the current directory) in
    // mode, a FileOpenMode. The position becomes 0, or the end of the file in append mode.
    bool Open(const std::string& path, int32_t mode, int32_t flags = 0);
    // Closes the stream and clears the path. False only when closing reported an error.
    bool Close();
    bool IsOpen() const { return m_File != nullptr; }

    // Reads up to length bytes at offset; returns the count read (short at the end of the file,
    // 0 on failure).
    size_t Read(int64_t offset, void* buffer, size_t length);
    // Reads up to length bytes at offset straight from the file (one positioned read of its
    // descriptor, more only when the system gives fewer bytes), past the stream's buffer and
    // without moving the position: for files that are only read this way, like block caches.
    // Returns the count read (short at the end of the file, 0 on failure, reported as Read reports).
    size_t ReadAt(int64_t offset, void* buffer, size_t length);
    // The size of the open file when it is a regular file, else -1.
    int64_t GetSize() const;
    // Writes length bytes at offset, or at the current position.
    bool Write(int64_t offset, const void* data, size_t length);
    bool Write(const void* data, size_t length);

    // An advisory lock (flock) on the open file; without wait the request does not block.
    bool Lock(int32_t operation, bool wait);

    int64_t GetPosition() const { return m_Position; }
    const std::string& GetPath() const { return m_Path; }

private:
    enum LastTransfer : uint8_t { kNoTransfer, kLastRead, kLastWrite };

    bool SeekTo(int64_t offset);
    // A stream that switches between reading and writing needs a positioning call in between.
    void PrepareTransfer(LastTransfer next);

    int64_t m_Position = 0;
    std::string m_Path;
    FILE* m_File = nullptr;
    LastTransfer m_LastTransfer = kNoTransfer;
};
