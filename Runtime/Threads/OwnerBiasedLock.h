#pragma once
// A spin lock for critical sections of a few dozen instructions that never call out, biased
// towards one thread: its owner, the thread that made it (for the memory manager's allocators, the
// main thread, which makes almost every allocation). While no other thread uses the lock, the
// owner takes it with two plain stores and a load, where an atomic exchange stalls until the
// store buffer drains: tens of cycles on every allocation and release.
//
// The owner's side is one half of Dekker's algorithm without its fence: it stores "busy", then
// reads whether the lock is still biased. Another thread (a guest) takes the inner spin lock,
// clears "biased" and has the kernel run a memory barrier on every thread of the process
// (membarrier), which stands in for the owner's missing fence: after it, either the owner has
// seen the bias gone or the guest sees the owner busy and waits for it to finish. From then on
// everyone takes the inner spin lock. The owner biases the lock again once it has taken it
// kRebiasAfter times in a row with no guest in between, so a thread that allocates now and then
// (an audio callback, a download) costs one kernel barrier per visit, and one that allocates
// all the time (the loading thread during a load) keeps the lock plain while it does.
//
// Where the kernel refuses the barrier (an old kernel, a sandbox that filters the call), the
// lock is never biased and is a plain spin lock; so it is under ThreadSanitizer, which does not
// know that barrier. Not recursive.
//
// The owner is named by a token: by default the address of a per-thread byte of the making
// thread, which only that thread ever holds. A caller may name another token, one that several
// threads hold in turn but never two at once (an allocator's heap slot, handed from a thread that
// ended to the next one): such callers pass the token they hold to every call, and the hand-over
// must order the last holder's sections before the next holder's (an atomic claim and release).

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/SpinLock.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZENTRO_OWNER_BIASED_LOCK_UNDER_TSAN 1
#endif
#endif
#ifndef ZENTRO_OWNER_BIASED_LOCK_UNDER_TSAN
#define ZENTRO_OWNER_BIASED_LOCK_UNDER_TSAN 0
#endif

class OwnerBiasedLock
{
public:
    // Owner acquisitions in a row, with no guest between them, after which the lock is biased again.
    static constexpr uint32_t kRebiasAfter = 1024;

    explicit OwnerBiasedLock(const void* owner = ThreadAnchor()) : m_Owner(owner), m_Biased(BarrierUsable()) {}
    OwnerBiasedLock(const OwnerBiasedLock&) = delete;
    OwnerBiasedLock& operator=(const OwnerBiasedLock&) = delete;

    // Each call takes the caller's token, `me`: the making thread's own by default.
    __attribute__((always_inline)) void Lock(const void* me = ThreadAnchor())
    {
        if (!IsOwner(me) || !TryBiased())
            LockSlow(me);
    }

    // Takes the lock only when that needs no waiting: for fast paths that prefer another route.
    // A guest that finds the lock biased answers false and leaves the bias to Lock.
    __attribute__((always_inline)) bool TryLock(const void* me = ThreadAnchor())
    {
        return (IsOwner(me) && TryBiased()) || TryLockSlow(me);
    }

    // The owner's way in while the lock is biased, and nothing else: false for a guest and while
    // the lock is plain, so that a fast path that bails out then has no call in it.
    __attribute__((always_inline)) bool TryLockBiased(const void* me = ThreadAnchor()) { return IsOwner(me) && TryBiased(); }
    // TryLockBiased for a caller that has found itself the owner by a copy of the owner's token
    // kept elsewhere: other threads then need not read the line that the owner writes.
    __attribute__((always_inline)) bool TryLockBiasedAsOwner() { return TryBiased(); }

    // Unlock after TryLockBiased answered true: the owner's busy flag is all there is to clear.
    __attribute__((always_inline)) void UnlockBiased() { m_OwnerBusy.store(false, std::memory_order_release); }

    __attribute__((always_inline)) void Unlock(const void* me = ThreadAnchor())
    {
        // Only the owner sets "busy", and it is never set while the owner holds the inner lock.
        if (IsOwner(me) && m_OwnerBusy.load(std::memory_order_relaxed))
            UnlockBiased();
        else
            m_Shared.Unlock();
    }

    // Whether the owner now takes the lock without the inner spin lock (for tests).
    bool IsBiased() const { return m_Biased.load(std::memory_order_relaxed); }
    __attribute__((always_inline)) bool IsOwner(const void* me = ThreadAnchor()) const { return me == m_Owner; }

    // The calling thread's own token: the address of a per-thread byte, known without a call.
    __attribute__((always_inline)) static const void* ThreadAnchor()
    {
        static thread_local char anchor;
        return &anchor;
    }

    // Whether this process can have the kernel's barrier, so that locks can be biased at all.
    static bool BarrierUsable()
    {
        static const bool usable = RegisterBarrier();
        return usable;
    }

private:
    static long Membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

    static bool RegisterBarrier()
    {
#if defined(__SANITIZE_THREAD__) || ZENTRO_OWNER_BIASED_LOCK_UNDER_TSAN
        // ThreadSanitizer knows nothing of the kernel's barrier and would see the owner's section
        // race with a guest's: under it the lock stays a plain spin lock, whose order it follows.
        return false;
#else
        const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
        if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return false;
        return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
               Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
#endif
    }

    // The owner's way in while the lock is biased.
    __attribute__((always_inline)) bool TryBiased()
    {
        if (!m_Biased.load(std::memory_order_relaxed))
            return false;
        m_OwnerBusy.store(true, std::memory_order_relaxed);
        // The guest's kernel barrier orders these two; the compiler must not.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_Biased.load(std::memory_order_relaxed))
        {
            std::atomic_signal_fence(std::memory_order_seq_cst);
            return true;
        }
        m_OwnerBusy.store(false, std::memory_order_release);
        return false;
    }

    // Under the inner lock, taken by the owner: counts towards biasing the lock again.
    void NoteOwnerShared()
    {
        if (m_GuestCame)
        {
            m_GuestCame = false;
            m_OwnerStreak = 0;
        }
        if (++m_OwnerStreak >= kRebiasAfter && BarrierUsable())
        {
            m_OwnerStreak = 0;
            m_Biased.store(true, std::memory_order_relaxed);
        }
    }

    __attribute__((noinline)) void LockSlow(const void* me)
    {
        if (IsOwner(me))
        {
            m_Shared.Lock();
            NoteOwnerShared();
        }
        else
            LockAsGuest();
    }

    __attribute__((noinline)) bool TryLockSlow(const void* me)
    {
        if (!m_Shared.TryLock())
            return false;
        if (IsOwner(me))
            NoteOwnerShared();
        else if (m_Biased.load(std::memory_order_relaxed))
        {
            m_Shared.Unlock();
            return false;
        }
        else
            m_GuestCame = true;
        return true;
    }

    void LockAsGuest()
    {
        m_Shared.Lock();
        m_GuestCame = true;
        if (!m_Biased.load(std::memory_order_relaxed))
            return;
        m_Biased.store(false, std::memory_order_seq_cst);
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
        // The owner may be inside: it saw the bias before the barrier. Its section is short.
        SpinLock::WaitWhile([this] { return m_OwnerBusy.load(std::memory_order_acquire); });
    }

    const void* const m_Owner;
    // Written by the owner only.
    std::atomic<bool> m_OwnerBusy{false};
    // Set by the owner under the inner lock, cleared by a guest under it.
    std::atomic<bool> m_Biased;
    SpinLock m_Shared;
    // Under the inner lock.
    bool m_GuestCame = false;
    uint32_t m_OwnerStreak = 0;
};

class OwnerBiasedLockGuard
{
public:
    explicit OwnerBiasedLockGuard(OwnerBiasedLock& lock, const void* me = OwnerBiasedLock::ThreadAnchor())
        : m_Lock(lock), m_Me(me)
    {
        m_Lock.Lock(m_Me);
    }
    ~OwnerBiasedLockGuard() { m_Lock.Unlock(m_Me); }
    OwnerBiasedLockGuard(const OwnerBiasedLockGuard&) = delete;
    OwnerBiasedLockGuard& operator=(const OwnerBiasedLockGuard&) = delete;

private:
    OwnerBiasedLock& m_Lock;
    const void* const m_Me;
};
