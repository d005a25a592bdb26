/*
 * Pairs a C stream with the offset it stands at, so that a positioned call seeks only when its
 * offset differs. Open sets the position, successful transfers advance it, and a failed seek or
 * transfer makes it unknown. The direction of the last transfer is kept too, because a C stream
 * must be repositioned between reading and writing. ReadAt goes around all of this state by using
 * the descriptor. Writes are buffered, so the result of Close belongs to the result of writing.
 */
#include "Runtime/Utilities/File.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
constexpr const char* kFileReportName = "Runtime/Utilities/File";
constexpr int kOpenAttempts = 5;
constexpr std::chrono::milliseconds kOpenRetryDelay{200};

void ReportFileError(const std::string& message, int line)
{
    ReportLogMessageString(message, 0, kFileReportName, line, kLogModeError, 0, 0);
}

const char* ModeString(int32_t mode)
{
    switch (mode)
    {
    case kFileRead: return "rb";
    case kFileWrite: return "wb";
    case kFileReadWrite: return "r+b";
    case kFileAppend: return "ab";
    default: return nullptr;
    }
}
}

File::~File()
{
    if (m_File != nullptr)
        Close();
}

bool File::Open(const std::string& path, int32_t mode, int32_t flags)
{
    if (m_File != nullptr)
        Close();
    m_Path = path;
    m_Position = 0;
    m_LastTransfer = kNoTransfer;

    // An unknown mode cannot open on any attempt, so it is not retried.
    const char* modeString = ModeString(mode);
    if (modeString != nullptr)
    {
        const std::string absolutePath = MakeAbsolutePath(path);
        // With the retry flag a failing open blocks the caller for four pauses, 0.8 s in all,
        // before it gives up.
        const int attempts = (flags & kFileOpenRetry) ? kOpenAttempts : 1;
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for(kOpenRetryDelay);
            m_File = fopen(absolutePath.c_str(), modeString);
            if (m_File != nullptr)
                break;
        }
    }

    if (m_File == nullptr)
    {
        if (!(flags & kFileOpenSilent))
            ReportFileError("Failed to open file at path: " + path, 288);
        return false;
    }
    if (mode == kFileAppend)
    {
        // Where a stream opened with "ab" first stands is up to the C library, so the end is
        // sought explicitly before the position is read.
        fseeko(m_File, 0, SEEK_END);
        m_Position = ftello(m_File);
    }
    return true;
}

bool File::Close()
{
    bool closed = true;
    if (m_File != nullptr)
    {
        // A flush made elsewhere (fflush of every stream) may have failed already and left only
        // the stream's error mark behind; transfer errors of this class clear the mark.
        const bool flushFailed = ferror(m_File) != 0;
        if (fclose(m_File) != 0 || flushFailed)
        {
            // Buffered data did not reach the file: the caller must hear of it.
            ReportFileError("Closing file " + m_Path, 307);
            closed = false;
        }
        // fclose ends the stream even when it reports an error, so the pointer must not be used or
        // closed again.
        m_File = nullptr;
    }
    m_Path.clear();
    m_Position = 0;
    m_LastTransfer = kNoTransfer;
    return closed;
}

bool File::SeekTo(int64_t offset)
{
    // A position of -1 is unknown, so even an offset of -1 must seek (and fail).
    if (offset == m_Position && m_Position >= 0)
        return true;
    if (fseeko(m_File, offset, SEEK_SET) != 0)
    {
        m_Position = -1;
        ReportFileError("Seeking in file " + m_Path, __LINE__);
        return false;
    }
    m_Position = offset;
    // The seek just made is itself the positioning call a change of direction needs, so
    // PrepareTransfer has nothing to add.
    m_LastTransfer = kNoTransfer;
    return true;
}

void File::PrepareTransfer(LastTransfer next)
{
    // Moving by 0 from the current place satisfies the stream's rule and leaves m_Position
    // correct.
    if (m_LastTransfer != kNoTransfer && m_LastTransfer != next)
        fseeko(m_File, 0, SEEK_CUR);
    m_LastTransfer = next;
}

size_t File::Read(int64_t offset, void* buffer, size_t length)
{
    if (m_File == nullptr)
    {
        ReportFileError("Reading failed because the file was not opened", 385);
        return 0;
    }
    if (!SeekTo(offset))
        return 0;
    PrepareTransfer(kLastRead);
    const size_t count = length > 0 ? fread(buffer, 1, length, m_File) : 0;
    // A short count without the error mark is the end of the file and is returned as it is. With
    // the mark, bytes already read are given up and 0 is returned.
    if (count < length && ferror(m_File))
    {
        // Left set, the mark would make Close report a failed flush.
        clearerr(m_File);
        m_Position = -1;
        ReportFileError("Reading from file " + m_Path, __LINE__);
        return 0;
    }
    // The end-of-file mark must not stop a later read after the file has grown.
    clearerr(m_File);
    m_Position += int64_t(count);
    return count;
}

size_t File::ReadAt(int64_t offset, void* buffer, size_t length)
{
    if (m_File == nullptr)
    {
        ReportFileError("Reading failed because the file was not opened", 385);
        return 0;
    }
    // The descriptor knows nothing of the stream's buffer: bytes written through Write but not yet
    // flushed are not seen here.
    const int descriptor = fileno(m_File);
    size_t count = 0;
    // Each turn asks for the rest: of 10 bytes at offset 100, if 4 arrive, the next call wants 6
    // at 104. A result of 0 is the end of the file, and an interrupted call is repeated.
    while (count < length)
    {
        const ssize_t got = pread(descriptor, static_cast<char*>(buffer) + count, length - count,
                                  static_cast<off_t>(offset + int64_t(count)));
        if (got > 0)
            count += size_t(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
        {
            ReportFileError("Reading from file " + m_Path, __LINE__);
            return 0;
        }
    }
    return count;
}

int64_t File::GetSize() const
{
    struct stat status;
    // The size is the one the system knows, without bytes still waiting in the stream's buffer.
    if (m_File == nullptr || fstat(fileno(m_File), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return int64_t(status.st_size);
}

bool File::Write(int64_t offset, const void* data, size_t length)
{
    // SeekTo uses the stream without testing it, so the test has to come first.
    if (m_File == nullptr)
    {
        ReportFileError("Writing failed because the file was not opened", 458);
        return false;
    }
    if (!SeekTo(offset))
        return false;
    return Write(data, length);
}

bool File::Write(const void* data, size_t length)
{
    if (m_File == nullptr)
    {
        ReportFileError("Writing failed because the file was not opened", 416);
        return false;
    }
    PrepareTransfer(kLastWrite);
    // Success means that the stream took the bytes; an error in bringing them to the disk may show
    // only in a later call or in Close.
    if (length > 0 && fwrite(data, 1, length, m_File) < length)
    {
        clearerr(m_File);
        m_Position = -1;
        ReportFileError("Writing to file " + m_Path, __LINE__);
        return false;
    }
    // After a failure the position is unknown: learn it again from the stream.
    if (m_Position < 0)
        m_Position = ftello(m_File);
    else
        m_Position += int64_t(length);
    return true;
}

bool File::Lock(int32_t operation, bool wait)
{
    if (m_File == nullptr)
        return false;
    // The operation values are those of flock, so they pass through unchanged. With LOCK_NB a
    // conflicting lock held elsewhere gives false at once.
    int request = operation;
    if (!wait)
        request |= LOCK_NB;
    return flock(fileno(m_File), request) == 0;
}
