#pragma once
// The allocation fast path, inline: the manager's entry points run it, and so do callers whose
// size and alignment are constants (the factories of the object classes), for which its checks
// on them fold away and which then make no call when a default allocator's kept block serves
// the request.

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/ZentroDefaultAllocator.h"

__attribute__((always_inline)) inline void* MemoryManager::AllocateFast(size_t size, size_t align, int32_t label)
{
    if (label < 0 || label >= kMemLabelCount || size == 0)
        return nullptr;
    DefaultAllocator* allocator = s_LabelDefaultAllocators[label].load(std::memory_order_acquire);
    return allocator != nullptr ? allocator->AllocateFast(size, align) : nullptr;
}

// memory_allocate of a constant size and alignment.
template <size_t kSize, size_t kAlign>
__attribute__((always_inline)) inline void* memory_allocate_fixed(int32_t label, const char* file, int line)
{
    if (void* p = MemoryManager::AllocateFast(kSize, kAlign, label))
        return p;
    return memory_allocate(kSize, kAlign, label, kAllocateOptionNone, file, line);
}
