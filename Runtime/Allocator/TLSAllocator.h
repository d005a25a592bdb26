#pragma once
// Serves the temporary labels from the calling thread's own allocator, held in a thread-local
// slot; threads without one are answered with false and 0. Its own statistics stay unused.

#include "Runtime/Allocator/BaseAllocator.h"

template <class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    explicit TLSAllocator(const char* name) : BaseAllocator(name) {}

    // The calling thread's allocator, or null.
    static UnderlyingAllocator* GetCurrentAllocator();
    static void SetCurrentAllocator(UnderlyingAllocator* allocator);
    // Whether the calling thread has a usable allocator (one whose block was obtained).
    static bool ThreadHasAllocator();

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) const override;
    size_t GetUsedBytes() const override;
    size_t GetUsedBytesWithOverhead() const override;
    size_t GetReservedBytes() const override;
    bool CheckConsistency() override { return false; }

private:
    static thread_local UnderlyingAllocator* s_Current;
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
