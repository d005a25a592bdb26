/*
 * Gives allocators their default behaviour: a number drawn from a shared counter, and getters over
 * counters that stay zero until a derived class updates them.
 */
#include "Runtime/Allocator/BaseAllocator.h"

#include <atomic>

namespace
{
// Allocators are numbered in construction order; stack allocators are made on any thread.
std::atomic<int32_t> s_NextAllocatorIndex{0};
}

// Relaxed order suffices, as only the increment itself must be atomic. The name's text is not
// copied and must outlive the allocator.
BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIndex(s_NextAllocatorIndex.fetch_add(1, std::memory_order_relaxed))
{
}

BaseAllocator::~BaseAllocator() = default;

// Refuses to resize: the old block stays untouched and still belongs to the caller.
void* BaseAllocator::Reallocate(void*, size_t, size_t) { return nullptr; }
bool BaseAllocator::IsAvailable() { return true; }

size_t BaseAllocator::GetUsedBytes() const { return m_UsedBytes; }
size_t BaseAllocator::GetUsedBytesWithOverhead() const { return m_UsedBytes + m_OverheadBytes; }
size_t BaseAllocator::GetReservedBytes() const { return m_ReservedBytes; }
size_t BaseAllocator::GetPeakUsedBytes() const { return m_PeakUsedBytes; }
size_t BaseAllocator::GetOverheadBytes() const { return m_OverheadBytes; }
size_t BaseAllocator::GetAllocationCount() const { return m_NumAllocations; }

// Leaves the array as it was, so callers must zero it first.
void BaseAllocator::GetFreeBlockCounts(uint32_t*, int) {}
void BaseAllocator::GetUsedBlockCounts(uint32_t*, int) {}

size_t BaseAllocator::GetPtrSize(const void*) const { return 0; }
void* BaseAllocator::GetBlockStart(const void*) const { return nullptr; }
bool BaseAllocator::CheckConsistency() { return true; }
const char* BaseAllocator::GetName() const { return m_Name; }
