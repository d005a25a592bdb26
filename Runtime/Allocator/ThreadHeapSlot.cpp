#include "Runtime/Allocator/ThreadHeapSlot.h"

#include <atomic>

namespace
{
static_assert(ThreadHeapSlot::kCount < 32, "the claimed slots are bits of one word");

char s_Tokens[ThreadHeapSlot::kCount];
std::atomic<uint32_t> s_Claimed{0};
// Threads that found every slot claimed share slots in turn.
std::atomic<uint32_t> s_Overflow{0};

thread_local bool t_Ended = false;
}

// Gives the claimed slot back when its thread ends.
struct ThreadHeapSlotRelease
{
    int claimed = -1;
    ~ThreadHeapSlotRelease() { ThreadHeapSlot::Release(); }
};

namespace
{
thread_local ThreadHeapSlotRelease t_Release;
}

const void* ThreadHeapSlot::TokenOf(int index) { return &s_Tokens[index]; }

void ThreadHeapSlot::Claim()
{
    uint32_t claimed = s_Claimed.load(std::memory_order_relaxed);
    while (!t_Ended)
    {
        const uint32_t free = ~claimed & ((uint32_t(1) << kCount) - 1);
        if (free == 0)
            break;
        const int index = __builtin_ctz(free);
        if (s_Claimed.compare_exchange_weak(claimed, claimed | (uint32_t(1) << index), std::memory_order_acq_rel))
        {
            // Registers the release at the thread's end.
            t_Release.claimed = index;
            t_Token = TokenOf(index);
            t_Index = index;
            return;
        }
    }
    t_Token = OwnerBiasedLock::ThreadAnchor();
    t_Index = static_cast<int>(s_Overflow.fetch_add(1, std::memory_order_relaxed) % kCount);
}

void ThreadHeapSlot::Release()
{
    t_Ended = true;
    const int claimed = t_Release.claimed;
    t_Release.claimed = -1;
    // The token is dropped before the slot is free for another thread to claim.
    t_Index = -1;
    t_Token = nullptr;
    if (claimed >= 0)
        s_Claimed.fetch_and(~(uint32_t(1) << claimed), std::memory_order_acq_rel);
}
