/*
 * Runs the shared part of a script download: it turns the arriving body into a web stream, counts
 * references and resumes waiting coroutines. FeedWebStream makes the stream once the body's header
 * parses and publishes it through the atomic m_WebStream, where the size, priority and thread
 * calls find it. A wait is a heap record carried by a repeating delayed call; that call's cleanup
 * function gives back the download reference and the user data.
 */
#include "Runtime/Misc/WWW.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/WebStream/WebStreamHeader.h"
#include "Runtime/WebStream/ZentroWebStream.h"

WWW::~WWW()
{
    // Gives back the reference taken by the Retain in FeedWebStream.
    if (ZentroWebStream* stream = m_WebStream.exchange(nullptr))
        stream->Release();
}

int32_t WWW::WaitForWebStreamThread()
{
    ZentroWebStream* stream = GetWebStream();
    if (stream == nullptr)
        return 0;
    stream->WaitForThread();
    return stream->GetLevelsAvailable();
}

void WWW::SetThreadPriority(int32_t priority)
{
    // Stored before the stream is looked up, so that a stream made later by FeedWebStream starts
    // with this value.
    m_ThreadPriority.store(priority, std::memory_order_release);
    if (ZentroWebStream* stream = GetWebStream())
        stream->GetThread().SetPriority(static_cast<ThreadPriority>(priority));
}

uint32_t WWW::GetEstimatedDownloadSize()
{
    if (const uint32_t announced = GetAnnouncedSize(); announced != 0)
        return announced;
    ZentroWebStream* stream = GetWebStream();
    if (stream != nullptr && stream->IsHeaderParsed())
        return stream->GetHeader().completeFileSize;
    return 0;
}

void WWW::FeedWebStream(bool done)
{
    if (!m_BodyClassified)
    {
        LockPartialData();
        WebStreamHeader header;
        const uint8_t* data = GetPartialData();
        const WebStreamHeaderResult result = ParseWebStreamHeader(data, data + GetPartialSize(), header);
        UnlockPartialData();
        if (result == kWebStreamHeaderParsed)
        {
            // Only a cached download hands its URL and version to the stream; otherwise it gets
            // null and 0.
            auto* stream = new ZentroWebStream(m_Cached ? GetUrl().c_str() : nullptr, m_Cached ? m_CacheVersion : 0);
            stream->GetThread().SetPriority(static_cast<ThreadPriority>(m_ThreadPriority.load(std::memory_order_acquire)));
            stream->Retain();
            // Published only after the priority is set and the reference taken: the release store
            // pairs with the acquire load in GetWebStream.
            m_WebStream.store(stream, std::memory_order_release);
            m_BodyClassified = true;
        }
        else if (result == kNotAWebStream)
            m_BodyClassified = true;
        // An incomplete header is tried again with the next chunk.
    }
    ZentroWebStream* stream = GetWebStream();
    if (stream == nullptr)
        return;
    LockPartialData();
    const uint8_t* data = GetPartialData();
    const size_t size = GetPartialSize();
    // The end must reach the stream even without new bytes: with 100 bytes fed and 100 present,
    // done passes a length of 0. The first feed starts at byte 0, so it includes the header.
    if (size > m_BytesFed || done)
        stream->FeedData(data + m_BytesFed, size - m_BytesFed, done);
    m_BytesFed = size;
    UnlockPartialData();
}

void WWW::Retain()
{
    MutexLock lock(m_ReferenceMutex);
    ++m_ReferenceCount;
}

void WWW::Release()
{
    bool last;
    {
        MutexLock lock(m_ReferenceMutex);
        --m_ReferenceCount;
        // Decided under the lock, so only one of two concurrent callers can see the count reach 0.
        last = m_ReferenceCount < 1;
    }
    // Deleted outside the lock: the mutex is a member.
    if (last)
        delete this;
}

int32_t WWW::GetReferenceCountForTests()
{
    MutexLock lock(m_ReferenceMutex);
    return m_ReferenceCount;
}

namespace
{
struct WWWWait
{
    WWW* download;
    WWWResumeFunction resume;
    void* userData;
    WWWReleaseFunction release;
};

bool IsSameWait(void* callUserData, void* cancelUserData)
{
    // Compares record addresses, so that ending one wait leaves the object's other waits alone.
    return callUserData == cancelUserData;
}

void PollWWW(Object* object, void* userData)
{
    auto* wait = static_cast<WWWWait*>(userData);
    if (!wait->download->IsDone())
        return;
    // The resumed script may destroy the object: it is named by its ID afterwards.
    const int32_t objectID = object->GetInstanceID();
    wait->resume(object, wait->userData);
    // The repeating call goes, and with it (through ReleaseWWWWait) the wait record.
    if (DelayedCallManager* calls = DelayedCallManager::Instance())
        calls->CancelCallDelayed(PPtr<Object>(objectID), &PollWWW, &IsSameWait, wait);
}

void ReleaseWWWWait(void* userData)
{
    auto* wait = static_cast<WWWWait*>(userData);
    wait->download->Release();
    if (wait->release != nullptr)
        wait->release(wait->userData);
    delete wait;
}
}

void WaitForWWWCompletion(WWW* download, WWWResumeFunction resume, Object* object, void* userData,
                          WWWReleaseFunction release)
{
    download->Retain();
    auto* wait = new WWWWait{download, resume, userData, release};
    CallDelayed(&PollWWW, PPtr<Object>(object), 0.0f, wait, -1.0f, &ReleaseWWWWait,
                kRunAtFrameRate | kWaitForNextFrame);
}

void CancelWWWWaits(int32_t objectInstanceID)
{
    // Without a matching function the user data is not compared, unlike the cancel in PollWWW.
    if (DelayedCallManager* calls = DelayedCallManager::Instance())
        calls->CancelCallDelayed(PPtr<Object>(objectInstanceID), &PollWWW, nullptr, nullptr);
}
