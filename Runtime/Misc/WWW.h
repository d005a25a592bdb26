#pragma once
// A script download: one reference-counted download object behind each managed WWW handle. The
// platform's class (PlatformDependent/iPhonePlayer/iPhoneWWW) fetches the URL and fills the
// body; this base holds what every download shares and what scripts see. The managed handle holds
// one reference from its creation to its disposal; a coroutine waiting for the download holds
// another while it waits.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Threads/Mutex.h"

class Object;
class ZentroWebStream;

class WWW
{
public:
    // Requests' header fields, applied in name order.
    using Headers = std::map<std::string, std::string>;

    // What GetType answers.
    enum Kind : int32_t
    {
        kPlainDownload = 1,
        kCachedDownload = 2,
    };
    // What GetSecurityPolicy answers.
    enum SecurityPolicy : int32_t
    {
        kSecurityPolicyAllowed = 1,
    };

    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Starts the download (the platform's class). postLength -1 means no post data; the headers
    // apply only to a request with post data. Null when no download can be made. The new object's
    // count is 0: the caller retains it.
    static WWW* Create(const std::string& url, const uint8_t* postData, int32_t postLength, const Headers& headers,
                       bool cached, int32_t cacheVersion);

    void Retain();
    // Deletes the download when the count drops below 1.
    void Release();

    // The body received so far; valid for reading once IsDownloadingDone.
    virtual const uint8_t* GetData() = 0;
    virtual size_t GetSize() = 0;
    // Seconds until the end, estimated; 0 once finished.
    virtual double GetETA() = 0;
    // Marks the download aborted unless it has finished; the transfer stops at its next step.
    virtual void Cancel() = 0;
    // Finished, with the body or with an error.
    virtual bool IsDone() = 0;
    // Bytes received over the expected size (may exceed 1); 0 while the size is unknown.
    virtual float GetProgress() = 0;
    // 1 once the response has arrived, else 0.
    virtual float GetUploadProgress() = 0;
    // The failure's text; empty while there is none.
    virtual std::string GetError() = 0;
    virtual std::string GetUrl() = 0;
    virtual std::string GetResponseHeaders() { return m_ResponseHeaders; }
    virtual bool IsDownloadingDone() = 0;
    virtual int32_t GetSecurityPolicy() { return kSecurityPolicyAllowed; }
    virtual int32_t GetType() { return kPlainDownload; }

    // The body while it arrives (the same bytes as GetData on this platform), and the lock around
    // reading it (nothing to lock here).
    virtual const uint8_t* GetPartialData() { return GetData(); }
    virtual size_t GetPartialSize() { return GetSize(); }
    virtual void LockPartialData() {}
    virtual void UnlockPartialData() {}
    // With a web stream: ends the stream's thread (asking it to stop), updates its levels and
    // returns how many are available; without one: 0.
    virtual int32_t WaitForWebStreamThread();
    // The web stream made from the body, or null (plain data, or not classified yet).
    virtual ZentroWebStream* GetWebStream() { return m_WebStream.load(std::memory_order_acquire); }
    // Stores the priority of the web stream's thread and applies it to a stream that exists.
    virtual void SetThreadPriority(int32_t priority);
    // The server's announced length when it gave one, else the web stream's complete file size
    // once its header is parsed, else 0.
    virtual uint32_t GetEstimatedDownloadSize();

    // Called by the download after each chunk (done false) and at the end of loading (done true):
    // classifies the body's start as a web stream or plain data once its header is complete, then
    // hands the bytes not fed yet to the stream.
    void FeedWebStream(bool done);

    int32_t GetReferenceCountForTests();

protected:
    WWW(bool cached, int32_t cacheVersion) : m_Cached(cached), m_CacheVersion(cacheVersion) {}
    // Releases the web stream.
    virtual ~WWW();
    // The server's announced length (0 when it gave none).
    virtual uint32_t GetAnnouncedSize() { return 0; }

    // Written by the download's feeding side only; read by any thread.
    std::atomic<ZentroWebStream*> m_WebStream{nullptr};
    bool m_BodyClassified = false;
    size_t m_BytesFed = 0;
    std::atomic<int32_t> m_ThreadPriority{2};

    bool m_Cached;
    int32_t m_CacheVersion;
    // Empty here: the platform's download answers GetResponseHeaders itself.
    std::string m_ResponseHeaders;

private:
    // Release may run on the runtime's finalizer thread.
    Mutex m_ReferenceMutex;
    int32_t m_ReferenceCount = 0;
};

// Makes the object's coroutine wait for the download: once per frame, after the Update pass, the
// download is asked whether it is done; when it is, resume(object, userData) runs once. The wait
// holds a reference of the download; when the wait ends (resumed, cancelled, or its object gone)
// the reference is dropped and release(userData) runs when given.
using WWWResumeFunction = void (*)(Object* object, void* userData);
using WWWReleaseFunction = void (*)(void* userData);
void WaitForWWWCompletion(WWW* download, WWWResumeFunction resume, Object* object, void* userData,
                          WWWReleaseFunction release);
// Ends every download wait of the object without resuming it; each wait releases its download and
// its user data.
void CancelWWWWaits(int32_t objectInstanceID);
