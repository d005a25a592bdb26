/*
 * Passes on Host's processor count and turns its monotonic nanoseconds into seconds since an
 * atomic base, which the first caller fixes.
 */
#include "Runtime/Utilities/SystemClock.h"

#include <atomic>
#include <cstdint>

#include "Platform/Host/Host.h"

namespace
{
std::atomic<uint64_t> g_MonotonicBase{0};
}

int GetProcessorCount() { return Host::ProcessorCount(); }

double GetMonotonicSeconds()
{
    uint64_t base = g_MonotonicBase.load(std::memory_order_acquire);
    if (base == 0)
    {
        const uint64_t first = Host::MonotonicNanoseconds();
        // When another thread set the base first, the failed exchange loads that value into base,
        // so both measure from one start.
        if (g_MonotonicBase.compare_exchange_strong(base, first, std::memory_order_acq_rel))
            base = first;
    }
    // Read after the base is fixed, so the difference never goes below zero.
    const uint64_t now = Host::MonotonicNanoseconds();
    return now > base ? double(now - base) * 1e-9 : 0.0;
}

void ResetSystemClockForTests() { g_MonotonicBase.store(0); }
