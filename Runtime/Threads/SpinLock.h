#pragma once
// A lock for critical sections of a few dozen instructions that never call out (an allocator's
// statistics and owner table). Taking it free costs one atomic exchange and releasing it one
// store, where a mutex costs two atomic operations and two calls. Not recursive. A waiter spins
// briefly, then yields its time slice, so a holder that was preempted gets to run.

#include <sched.h>

#include <atomic>

class SpinLock
{
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock()
    {
        while (m_Locked.exchange(true, std::memory_order_acquire))
            WaitWhile([this] { return m_Locked.load(std::memory_order_relaxed); });
    }

    // Spins while busy() holds, briefly, then yielding the time slice between tries, so that a
    // holder that was preempted gets to run.
    template <class Busy>
    static void WaitWhile(Busy busy)
    {
        int spins = 0;
        while (busy())
        {
            if (++spins < kSpinsBeforeYield)
                Pause();
            else
            {
                sched_yield();
                spins = 0;
            }
        }
    }

    // Takes the lock only when it is free at once: for fast paths that prefer another route to waiting.
    bool TryLock()
    {
        return !m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire);
    }

    void Unlock() { m_Locked.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinsBeforeYield = 128;

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<bool> m_Locked{false};
};
