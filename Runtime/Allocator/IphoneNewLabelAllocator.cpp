#include "Runtime/Allocator/IphoneNewLabelAllocator.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
constexpr size_t kHeapAlignment = 16;

void* AllocateAligned(size_t size, size_t align)
{
    size_t power = sizeof(void*);
    while (power < align)
        power <<= 1;
    void* p = nullptr;
    return posix_memalign(&p, power, size) == 0 ? p : nullptr;
}
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t align)
{
    if (align <= kHeapAlignment)
        return malloc(size);
    return AllocateAligned(size, align);
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    // realloc(p, 0) would free the block and return null, which reads as a failure that keeps p.
    if (size == 0)
        size = 1;
    if (align <= kHeapAlignment)
        return realloc(p, size);
    // realloc keeps only the heap's own alignment: move the data into a new aligned block.
    void* moved = AllocateAligned(size, align);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, p, std::min(size, malloc_usable_size(p)));
    free(p);
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* p) { free(p); }

bool IphoneNewLabelAllocator::Contains(const void* p)
{
    return p != nullptr && !MemoryManager::Instance().IsOwnedByAllocatorOtherThan(p, this);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* p) const { return malloc_usable_size(const_cast<void*>(p)); }
