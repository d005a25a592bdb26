/*
 * Forwards each request to whichever allocator the calling thread has installed, so the same
 * object gives different answers on different threads. SetCurrentAllocator has to run on a thread
 * before its requests can succeed; until then allocations return null and releases do nothing. No
 * lock is taken here, because the slot is thread-local.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include "Runtime/Allocator/StackAllocator.h"

// Constant-initialised, so every thread starts with no allocator and no initialisation code runs.
template <class UnderlyingAllocator>
thread_local UnderlyingAllocator* TLSAllocator<UnderlyingAllocator>::s_Current = nullptr;

template <class UnderlyingAllocator>
UnderlyingAllocator* TLSAllocator<UnderlyingAllocator>::GetCurrentAllocator()
{
    return s_Current;
}

// Only the calling thread's slot changes. The allocator it held before is neither destroyed nor
// returned, so the caller keeps track of it; passing null detaches the thread.
template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::SetCurrentAllocator(UnderlyingAllocator* allocator)
{
    s_Current = allocator;
}

template <class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::ThreadHasAllocator()
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    // A qualified call: this check runs on every temporary-label lookup.
    return allocator != nullptr && allocator->UnderlyingAllocator::GetReservedBytes() != 0;
}

template <class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Allocate(size_t size, size_t align)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
}

// Without an allocator the result is null and the block at p is left untouched.
template <class UnderlyingAllocator>
void* TLSAllocator<UnderlyingAllocator>::Reallocate(void* p, size_t size, size_t align)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->Reallocate(p, size, align) : nullptr;
}

// The block must come from this thread's current allocator, as p is passed on without an ownership
// check.
template <class UnderlyingAllocator>
void TLSAllocator<UnderlyingAllocator>::Deallocate(void* p)
{
    if (UnderlyingAllocator* allocator = GetCurrentAllocator())
        allocator->Deallocate(p);
}

// False means only that the calling thread's allocator does not hold p; another thread's may.
template <class UnderlyingAllocator>
bool TLSAllocator<UnderlyingAllocator>::Contains(const void* p)
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr && allocator->Contains(p);
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetPtrSize(const void* p) const
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->GetPtrSize(p) : 0;
}

// Covers the calling thread alone, not a total over threads.
template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetUsedBytes() const
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->GetUsedBytes() : 0;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetUsedBytesWithOverhead() const
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->GetUsedBytesWithOverhead() : 0;
}

template <class UnderlyingAllocator>
size_t TLSAllocator<UnderlyingAllocator>::GetReservedBytes() const
{
    UnderlyingAllocator* allocator = GetCurrentAllocator();
    return allocator != nullptr ? allocator->GetReservedBytes() : 0;
}

// The member definitions live in this .cpp, so another underlying allocator needs its own
// instantiation here.
template class TLSAllocator<StackAllocator>;
