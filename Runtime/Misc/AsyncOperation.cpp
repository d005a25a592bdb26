/*
 * Counts the holders of an asynchronous operation and keeps the one coroutine waiting on it. The
 * mutex guards only the count; the callback fields take no lock. InvokeCoroutine and
 * CancelCoroutineCallback both use up the stored callback.
 */
#include "Runtime/Misc/AsyncOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"

void AsyncOperation::Retain()
{
    MutexLock lock(m_ReferenceMutex);
    ++m_ReferenceCount;
}

void AsyncOperation::Release()
{
    bool last;
    {
        MutexLock lock(m_ReferenceMutex);
        // Decided under the same lock as the decrement, so only one releasing thread sees the
        // count at 1.
        last = m_ReferenceCount == 1;
        --m_ReferenceCount;
    }
    // Deleted outside the lock: the mutex is a member.
    if (last)
        delete this;
}

int32_t AsyncOperation::GetReferenceCount()
{
    MutexLock lock(m_ReferenceMutex);
    return m_ReferenceCount;
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData,
                                          CleanupCallback cleanup)
{
    m_CoroutineCallback = callback;
    // Kept as an ID, not a pointer, so a behaviour destroyed meanwhile is never dereferenced.
    m_Behaviour = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    m_UserData = userData;
    m_CleanupCallback = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Taken first: the callbacks may clear or replace them, or release this operation's other
    // references.
    const CoroutineCallback resume = m_CoroutineCallback;
    const CleanupCallback cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    const int32_t behaviourID = m_Behaviour;
    m_CoroutineCallback = nullptr;
    m_CleanupCallback = nullptr;
    m_UserData = nullptr;
    m_Behaviour = 0;

    if (Object* behaviour = behaviourID != 0 ? Object::FindOrLoadByInstanceID(behaviourID) : nullptr)
        resume(behaviour, userData);
    // Runs even when no behaviour was found, so the record is released either way.
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    const CleanupCallback cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    // Emptied before the cleanup runs, so a nested cancel returns at the check above instead of
    // releasing userData twice.
    m_CoroutineCallback = nullptr;
    m_CleanupCallback = nullptr;
    m_UserData = nullptr;
    m_Behaviour = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}
