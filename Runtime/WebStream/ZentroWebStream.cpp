/*
 * Takes downloaded bytes in, queues them in fixed-size buffers and unpacks them on a thread of the
 * stream's own. FeedData fills the buffer at the back of the queue; WorkerLoop takes from the
 * front, and ProcessBuffer parses the header, chooses the file stream kind and hands it the body.
 * Update compares the unpacked size with the header's level table and publishes the levels that
 * are ready. The threads meet at the queue's mutex, a wake counter and atomic flags. A failure is
 * final: the first error text stays and the loop ends.
 */
#include "Runtime/WebStream/ZentroWebStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/WebStream/CompressedFileStream.h"
#include "Runtime/WebStream/FileStreamDiskCache.h"
#include "Runtime/WebStream/UncompressedFileStream.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Guards the update list, every stream's reference count and the creation of file streams.
Mutex& StreamListMutex()
{
    // Made with new and not deleted, as are the list and the pool below, so they stay usable while
    // static objects are destroyed at exit.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

std::vector<ZentroWebStream*>& StreamList()
{
    static auto* streams = new std::vector<ZentroWebStream*>();
    return *streams;
}

// Free input buffers, shared by every stream.
struct BufferPool
{
    Mutex mutex;
    std::vector<uint8_t*> buffers;
};

BufferPool& GetBufferPool()
{
    static auto* pool = new BufferPool();
    return *pool;
}

constexpr double kWaitSeconds = 0.05;
// Update reads the directory from the first block alone, so the limit must not pass the block
// size.
constexpr size_t kDirectoryReadLimit = FileStreamBlocks::kBlockSize;

void RemoveFromList(ZentroWebStream* stream)
{
    // The caller holds StreamListMutex.
    std::vector<ZentroWebStream*>& streams = StreamList();
    streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
}
}

ZentroWebStream::ZentroWebStream(const char* cacheKey, int32_t cacheVersion)
    : m_CacheKey(cacheKey != nullptr ? cacheKey : ""), m_CacheVersion(cacheVersion)
{
    {
        MutexLock lock(StreamListMutex());
        StreamList().push_back(this);
        m_InUpdateList = true;
    }
    m_Thread.SetName("ZentroWebStream");
    // Started last, because the thread uses the other members at once.
    m_Thread.Run(&ZentroWebStream::WorkerLoop, this);
}

ZentroWebStream::~ZentroWebStream()
{
    {
        MutexLock lock(StreamListMutex());
        if (m_InUpdateList)
            RemoveFromList(this);
        m_InUpdateList = false;
    }
    // The order matters: the stream has left the list, so no update pass reaches it. The thread is
    // then told to stop, woken and waited for, and after that nothing else uses the file stream
    // and the queue freed below.
    m_Abort.store(true, std::memory_order_release);
    Wake();
    m_Thread.WaitForExit(true);
    delete m_FileStream.exchange(nullptr);
    MutexLock lock(m_QueueMutex);
    for (auto& [used, buffer] : m_Queue)
        GiveBackBuffer(buffer);
    m_Queue.clear();
}

void ZentroWebStream::Wake()
{
    {
        // Counted under the mutex, so a wake cannot slip in between a waiter's test of the count
        // and its sleep.
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        ++m_WakeCount;
    }
    m_WakeCondition.notify_all();
}

uint64_t ZentroWebStream::GetWakeCount()
{
    std::lock_guard<std::mutex> lock(m_WakeMutex);
    return m_WakeCount;
}

void ZentroWebStream::WaitForWork(uint64_t seen)
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    // Returns at once if the count has moved since it was taken. The time limit lets the loop look
    // at its stop conditions again even without a wake.
    m_WakeCondition.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_WakeCount != seen; });
}

void ZentroWebStream::Retain()
{
    MutexLock lock(StreamListMutex());
    ++m_ReferenceCount;
}

void ZentroWebStream::Release()
{
    bool last;
    {
        MutexLock lock(StreamListMutex());
        --m_ReferenceCount;
        last = m_ReferenceCount <= 0;
    }
    // Destroyed outside the lock: the thread may need it to finish making its file stream.
    if (last)
        delete this;
}

std::string ZentroWebStream::GetError() const
{
    MutexLock lock(m_ErrorMutex);
    return m_Error;
}

void ZentroWebStream::SetFailed(const std::string& error)
{
    {
        // The first error is kept, and its text is in place before the flag is raised, so whoever
        // sees the failure finds the reason.
        MutexLock lock(m_ErrorMutex);
        if (m_Error.empty())
            m_Error = error;
    }
    m_Failed.store(true, std::memory_order_release);
    Wake();
}

void ZentroWebStream::Fail(const std::string& error)
{
    if (IsFinished() || IsFailed())
        return;
    SetFailed(error);
}

uint8_t* ZentroWebStream::TakeBuffer()
{
    for (;;)
    {
        // A place is claimed by adding first and is given up again if that passes the limit, so
        // two callers cannot both get the last one.
        if (m_BuffersInUse.fetch_add(1, std::memory_order_acq_rel) + 1 <= kMaxBuffersInUse)
            break;
        m_BuffersInUse.fetch_sub(1, std::memory_order_acq_rel);
        // A stream that will not take any more input gives no buffer: the caller drops its bytes.
        if (IsFailed() || IsFinished() || m_Abort.load(std::memory_order_acquire) || m_Thread.IsQuitSignaled())
            return nullptr;
        Thread::Sleep(kWaitSeconds);
    }
    BufferPool& pool = GetBufferPool();
    {
        MutexLock lock(pool.mutex);
        // The pool is shared, but a buffer from it still counts against this stream's own limit.
        if (!pool.buffers.empty())
        {
            uint8_t* buffer = pool.buffers.back();
            pool.buffers.pop_back();
            return buffer;
        }
    }
    auto* buffer = static_cast<uint8_t*>(ZENTRO_MALLOC(kMemFile, kInputBufferSize));
    if (buffer == nullptr)
    {
        // No buffer was handed out, so the claimed place is returned.
        m_BuffersInUse.fetch_sub(1, std::memory_order_acq_rel);
        SetFailed(FormatString("Invalid Zentro Web File (no memory for an input buffer of %d bytes).",
                               static_cast<int>(kInputBufferSize)));
    }
    return buffer;
}

void ZentroWebStream::GiveBackBuffer(uint8_t* buffer)
{
    m_BuffersInUse.fetch_sub(1, std::memory_order_acq_rel);
    BufferPool& pool = GetBufferPool();
    {
        MutexLock lock(pool.mutex);
        // The pool keeps up to kPooledBuffers free buffers; further ones go back to the allocator.
        if (pool.buffers.size() < kPooledBuffers)
        {
            pool.buffers.push_back(buffer);
            return;
        }
    }
    ZENTRO_FREE(kMemFile, buffer);
}

void ZentroWebStream::FeedData(const uint8_t* bytes, size_t length, bool downloadComplete)
{
    while (length > 0)
    {
        {
            MutexLock lock(m_QueueMutex);
            // The last buffer is topped up first. With 10 bytes of room and 25 to store, 10 go
            // here and the other 15 into a new buffer. The thread leaves a part-filled buffer in
            // the queue until the download is complete.
            if (!m_Queue.empty() && m_Queue.back().first < kInputBufferSize)
            {
                auto& [used, buffer] = m_Queue.back();
                const size_t piece = std::min(length, kInputBufferSize - used);
                std::memcpy(buffer + used, bytes, piece);
                used += piece;
                bytes += piece;
                length -= piece;
                continue;
            }
        }
        // Taken without the queue's lock: taking may wait for the thread to give buffers back.
        uint8_t* buffer = TakeBuffer();
        if (buffer == nullptr)
            break;
        MutexLock lock(m_QueueMutex);
        // Queued empty; the next turn of the loop fills it.
        m_Queue.emplace_back(0, buffer);
    }
    // A buffer filled up (or the download ended): the thread has work.
    Wake();
    if (downloadComplete)
    {
        // Under the queue's lock: the thread sees the last bytes queued before it sees the end.
        MutexLock lock(m_QueueMutex);
        m_DownloadComplete.store(true, std::memory_order_release);
    }
    Wake();
}

bool ZentroWebStream::ProcessBuffer(const uint8_t* bytes, size_t length)
{
    const size_t bufferLength = length;
    if (!IsHeaderParsed())
    {
        // The header lies wholly in the first buffer.
        if (ParseWebStreamHeader(bytes, bytes + length, m_Header) != kWebStreamHeaderParsed)
        {
            SetFailed("Invalid Zentro Web File (Can't parse header).");
            m_Abort.store(true, std::memory_order_release);
            return false;
        }
        m_HeaderParsed.store(true, std::memory_order_release);
        // A parsed header means that headerSize is at most length, so the subtraction cannot wrap.
        // Of 5000 bytes with a header size of 60, 4940 go on as body.
        bytes += m_Header.headerSize;
        length -= m_Header.headerSize;
    }
    FileStream* files = GetFileStream();
    if (files == nullptr)
    {
        if (!m_Header.compressed && m_Header.completeFileSize < m_Header.headerSize)
        {
            SetFailed(FormatString("Invalid Zentro Web File (complete file size %u is smaller than the header size %u).",
                                   m_Header.completeFileSize, m_Header.headerSize));
            return false;
        }
        MutexLock lock(StreamListMutex());
        // Used by the stored kinds alone, whose sizes were checked above. For a compressed body
        // the difference may wrap, but it is not read.
        const uint32_t expected = m_Header.completeFileSize - m_Header.headerSize;
        if (m_Header.compressed)
            files = m_CacheKey.empty() ? static_cast<FileStream*>(new CompressedFileStreamMemory())
                                       : new CompressedFileStreamDiskCache(m_CacheKey, m_CacheVersion);
        else
            files = m_CacheKey.empty() ? static_cast<FileStream*>(new UncompressedFileStream(expected))
                                       : new UncompressedFileStreamDiskCache(m_CacheKey, m_CacheVersion, expected);
        // Stored after the header is complete, so a thread that gets a file stream from here can
        // also read m_Header.
        m_FileStream.store(files, std::memory_order_release);
    }
    files->ProcessData(bytes, length);
    if (!files->GetError().empty())
    {
        // The error is copied before Finish, and the false result ends the thread.
        SetFailed(files->GetError());
        files->Finish();
        return false;
    }
    // Counts the whole buffer, header included, unlike the file stream's processed size.
    m_BytesReceived.fetch_add(static_cast<uint32_t>(bufferLength), std::memory_order_acq_rel);
    return true;
}

void* ZentroWebStream::WorkerLoop(void* self)
{
    auto& stream = *static_cast<ZentroWebStream*>(self);
    while (!stream.m_Abort.load(std::memory_order_acquire) && !stream.m_Thread.IsQuitSignaled() && !stream.IsFailed())
    {
        // Taken before looking at the queue: a wake after the look ends the wait below at once.
        const uint64_t wakes = stream.GetWakeCount();
        size_t used = 0;
        uint8_t* buffer = nullptr;
        bool complete;
        {
            MutexLock lock(stream.m_QueueMutex);
            complete = stream.m_DownloadComplete.load(std::memory_order_acquire);
            // A buffer that is not full yet may still be filled, unless the download is over.
            if (!stream.m_Queue.empty() && (stream.m_Queue.front().first == kInputBufferSize || complete))
            {
                used = stream.m_Queue.front().first;
                buffer = stream.m_Queue.front().second;
                stream.m_Queue.pop_front();
            }
            else if (stream.m_Queue.empty() && complete)
            {
                FileStream* files = stream.GetFileStream();
                // The download ended before a file stream was made, for example without a single
                // byte.
                if (files == nullptr)
                    stream.SetFailed("Bad file length.");
                else if (files->GetProcessedSize() != files->GetTotalSize() && stream.GetError().empty())
                {
                    stream.SetFailed("Bad file length.");
                    files->Finish();
                }
                else
                {
                    files->Finish();
                    if (!files->GetError().empty())
                        stream.SetFailed(files->GetError());
                    // Raised after Finish, which moves a cached entry into place; Update waits for
                    // this flag with the disk-cache kinds.
                    stream.m_Finished.store(true, std::memory_order_release);
                }
                return nullptr;
            }
        }
        if (buffer == nullptr)
        {
            stream.WaitForWork(wakes);
            continue;
        }
        // Runs without the queue's lock, so FeedData can go on queueing during the unpacking.
        const bool processed = stream.ProcessBuffer(buffer, used);
        stream.GiveBackBuffer(buffer);
        if (!processed)
            return nullptr;
    }
    // Reached when the loop's condition ends it: an abort, a quit signal or a failure set
    // elsewhere. The returns inside the loop have already finished a file stream if there was one.
    if (FileStream* files = stream.GetFileStream())
        files->Finish();
    return nullptr;
}

void ZentroWebStream::WaitForThread()
{
    // Waited for before taking the lock, which the thread may need to make its file stream.
    m_Thread.WaitForExit(true);
    MutexLock lock(StreamListMutex());
    Update();
}

void ZentroWebStream::Update()
{
    FileStream* files = GetFileStream();
    if (IsFailed() || files == nullptr)
        return;
    const uint32_t processed = files->GetProcessedSize();
    size_t available = static_cast<size_t>(GetLevelsAvailable());
    const size_t before = available;
    // Counts on from the levels already published. With ends at 1000, 3000 and 6000 and 3500 bytes
    // unpacked, two levels are available.
    while (available < m_Header.levels.size() && m_Header.levels[available].unpackedEnd <= processed)
        ++available;
    if (available == before)
        return;
    const int32_t kind = files->GetKind();
    if (kind == FileStream::kCompressedDiskCache || kind == FileStream::kUncompressedDiskCache)
    {
        // The packed files reach their final folder in Finish, so levels are held back until then.
        if (!IsFinished())
            return;
    }
    else
    {
        const FileStreamBlocks* blocks = files->GetBlocks();
        const uint8_t* first = blocks != nullptr ? blocks->FirstBlock() : nullptr;
        std::string error;
        // Read again whenever more levels are ready, since the stored kind leaves out files that
        // have not fully arrived. With 300000 bytes unpacked, 102400 are offered, which is the
        // whole first block.
        const FileStream::DirectoryResult read =
            files->ReadDirectory(first, std::min<size_t>(processed, kDirectoryReadLimit), error);
        if (read == FileStream::kDirectoryInvalid)
        {
            SetFailed(error);
            return;
        }
        // Not all of the directory is unpacked yet: asked again on a later update.
        if (read != FileStream::kDirectoryRead)
            return;
    }
    // The count is stored before the flag, so a reader that acquires the flag as true also sees
    // the matching count.
    m_LevelsAvailable.store(static_cast<int32_t>(available), std::memory_order_release);
    m_EnoughLevels.store(available >= m_Header.levelsBeforeStreaming, std::memory_order_release);
    // With the last level published there is nothing left to update. The caller must hold
    // StreamListMutex for this change of the list.
    if (available == m_Header.levels.size() && m_InUpdateList)
    {
        RemoveFromList(this);
        m_InUpdateList = false;
    }
}

size_t ZentroWebStream::CountStreamsForTests()
{
    MutexLock lock(StreamListMutex());
    return StreamList().size();
}

void UpdateAllWebStreams()
{
    MutexLock lock(StreamListMutex());
    // A copy: an update may take its stream out of the list.
    const std::vector<ZentroWebStream*> streams = StreamList();
    // The lock is held for the whole pass. A stream's destructor needs it to leave the list, so
    // the copied pointers stay valid.
    for (ZentroWebStream* stream : streams)
        stream->Update();
}
