#pragma once
// The heap slot of a thread: each default allocator serves the threads other than the one that
// made it from heaps of their own, one per slot, so that threads allocating at once do not
// contend for one lock. A thread claims the lowest free slot on its first request and gives it
// back when it ends, so the next thread takes over a heap whose lists are warm. A claimed slot
// comes with its token, which names the owner of each slot heap's biased lock (OwnerBiasedLock):
// one thread holds it at a time, and the claim and release order one holder's sections before
// the next one's. Threads beyond the slot count share slots and hold no token: they are guests
// of those heaps' locks.

#include <cstdint>

#include "Runtime/Threads/OwnerBiasedLock.h"

struct ThreadHeapSlot
{
    static constexpr int kCount = 15;

    int index = -1;              // -1: no slot yet (Peek only)
    const void* token = nullptr; // the slot's token when claimed, else the thread's own anchor

    // The calling thread's slot, claimed on first use.
    __attribute__((always_inline)) static ThreadHeapSlot Current()
    {
        if (t_Index < 0)
            Claim();
        return {t_Index, t_Token};
    }
    // The calling thread's slot, or index -1 with the thread's anchor when it has none.
    __attribute__((always_inline)) static ThreadHeapSlot Peek()
    {
        return {t_Index, t_Index >= 0 ? t_Token : OwnerBiasedLock::ThreadAnchor()};
    }
    // The token of a slot, which its heaps' locks are biased towards.
    static const void* TokenOf(int index);

private:
    friend struct ThreadHeapSlotRelease;
    __attribute__((noinline)) static void Claim();
    // At the thread's end: the slot goes back, and the thread's last requests go to a shared slot.
    static void Release();

    static inline thread_local int t_Index = -1;
    static inline thread_local const void* t_Token = nullptr;
};
