#pragma once
// A web stream: a web-stream file unpacked on a thread of its own while it is downloaded. The
// download side feeds the received bytes (FeedData) in 128 KB input buffers; the stream's thread
// parses the header, makes the file stream and unpacks the buffers in order; once per frame the
// player loop counts how many levels have become available (UpdateAllWebStreams).
//
// Reference-counted: the download holds one reference; the release that drops the count to 0
// destroys the stream (its thread is joined first).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <list>
#include <string>
#include <utility>

#include "Runtime/WebStream/WebStreamHeader.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

class FileStream;

class ZentroWebStream
{
public:
    static constexpr size_t kInputBufferSize = 131072;
    static constexpr int32_t kMaxBuffersInUse = 9;
    static constexpr size_t kPooledBuffers = 4;

    // With a cache key (the download URL) the unpacked files go into the disk cache; without, they
    // stay in memory. Starts the stream's thread and enters the stream into the update list.
    ZentroWebStream(const char* cacheKey, int32_t cacheVersion);
    ZentroWebStream(const ZentroWebStream&) = delete;
    ZentroWebStream& operator=(const ZentroWebStream&) = delete;

    // Newly received bytes, on the download side. Waits (in 0.05 s steps) while the stream has
    // kMaxBuffersInUse buffers in flight; drops the bytes once the stream has failed.
    void FeedData(const uint8_t* bytes, size_t length, bool downloadComplete);
    // Ends the stream with an error (the transfer behind it failed); the thread stops at its next
    // step. Nothing changes once the stream has finished or failed.
    void Fail(const std::string& error);

    void Retain();
    void Release();

    // Joins the stream's thread (asking it to stop) and updates the levels.
    void WaitForThread();
    Thread& GetThread() { return m_Thread; }

    int32_t GetLevelsAvailable() const { return m_LevelsAvailable.load(std::memory_order_acquire); }
    bool IsEnoughLevels() const { return m_EnoughLevels.load(std::memory_order_acquire); }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsFailed() const { return m_Failed.load(std::memory_order_acquire); }
    // Empty while there is no error.
    std::string GetError() const;
    uint32_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_acquire); }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    // Valid once IsHeaderParsed.
    const WebStreamHeader& GetHeader() const { return m_Header; }
    // Null until the header is parsed; the files and sizes of the unpacked data.
    FileStream* GetFileStream() const { return m_FileStream.load(std::memory_order_acquire); }

    // The register-files flag: nothing in this system sets it (no asset bundle is loaded from a web
    // stream), so the packed files are never entered into the persistent manager.
    bool GetRegisterFiles() const { return m_RegisterFiles; }

    // Counts the levels now available (main thread, once per frame).
    void Update();

    // The streams in the update list; for tests.
    static size_t CountStreamsForTests();

private:
    ~ZentroWebStream();

    static void* WorkerLoop(void* self);
    // False when processing failed.
    bool ProcessBuffer(const uint8_t* bytes, size_t length);
    void SetFailed(const std::string& error);
    // The stream's thread waits up to 0.05 s for new input, a failure or the end; Wake ends the wait.
    uint64_t GetWakeCount();
    void WaitForWork(uint64_t seen);
    void Wake();
    uint8_t* TakeBuffer();
    void GiveBackBuffer(uint8_t* buffer);

    std::atomic<int32_t> m_BuffersInUse{0};
    std::string m_CacheKey;
    int32_t m_CacheVersion;
    std::atomic<int32_t> m_LevelsAvailable{0};
    std::atomic<uint32_t> m_BytesReceived{0};
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Abort{false};
    bool m_RegisterFiles = false;
    std::atomic<bool> m_EnoughLevels{false};
    std::atomic<bool> m_DownloadComplete{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Failed{false};
    // Guards the error text, written by the stream's thread and the download side.
    mutable Mutex m_ErrorMutex;
    std::string m_Error;
    WebStreamHeader m_Header;
    Thread m_Thread;
    // Made by the stream's thread under the list mutex; read by any thread.
    std::atomic<FileStream*> m_FileStream{nullptr};
    std::list<std::pair<size_t, uint8_t*>> m_Queue;
    Mutex m_QueueMutex;
    std::mutex m_WakeMutex;
    std::condition_variable m_WakeCondition;
    uint64_t m_WakeCount = 0;
    int32_t m_ReferenceCount = 0;
    bool m_InUpdateList = false;
};

// Updates every stream of the update list; the player loop's web-stream step.
void UpdateAllWebStreams();
