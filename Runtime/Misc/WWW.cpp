#include "Runtime/Misc/WWW.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameCode/CallDelayed.h"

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
    if (DelayedCallManager* calls = DelayedCallManager::Instance())
        calls->CancelCallDelayed(PPtr<Object>(objectInstanceID), &PollWWW, nullptr, nullptr);
}
