#pragma once
// The handle of an asynchronous operation (a level load, an unused-asset collection) that the
// player, the managed interface and coroutines share. It is reference counted: it lives until its
// last holder releases it, which may be before or after it completes. At most one coroutine waits
// on it; the coroutine layer stores its resume and clean-up functions here and the operation calls
// them once, on the main thread, when it is reported finished.

#include <cstdint>

#include "Runtime/Threads/Mutex.h"

class Object;

class AsyncOperation
{
public:
    // Resumes the waiting coroutine: (its behaviour, its record).
    using CoroutineCallback = void (*)(Object* behaviour, void* userData);
    // Releases the waiting coroutine's record.
    using CleanupCallback = void (*)(void* userData);

    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() = 0;
    // 0 to 1.
    virtual float GetProgress() = 0;
    virtual int32_t GetPriority() { return 0; }
    virtual void SetPriority(int32_t /*priority*/) {}
    // The instance ID of the asset bundle the operation creates; 0 for every other operation.
    virtual int32_t GetAssetBundleInstanceID() const { return 0; }

    void Retain();
    // Destroys the operation when this was the last reference.
    void Release();
    int32_t GetReferenceCount();

    // Stores the waiting coroutine (the behaviour by instance ID; null for none). All four empty
    // clears it.
    void SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData, CleanupCallback cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    // Resumes the waiting coroutine when its behaviour still exists (loaded when needed), then
    // releases its record; nothing without one.
    void InvokeCoroutine();
    // Releases the waiting coroutine's record without resuming it; nothing without one.
    void CancelCoroutineCallback();

protected:
    // Count 1, held by the creator.
    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;

private:
    int32_t m_ReferenceCount = 1;
    Mutex m_ReferenceMutex;
    CoroutineCallback m_CoroutineCallback = nullptr;
    CleanupCallback m_CleanupCallback = nullptr;
    void* m_UserData = nullptr;
    int32_t m_Behaviour = 0;
};
