// Placeholder until the labelled allocators land: plain heap calls.
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdlib>
#include <cstring>

void* memory_allocate(size_t size, size_t align, int32_t, int32_t, const char*, int)
{
    if (size == 0)
        return nullptr;
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    return posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

void* memory_allocate_default(size_t size, int32_t label, const char* file, int line)
{
    return memory_allocate(size, 16, label, 0, file, line);
}

void* memory_reallocate(void* ptr, size_t size, size_t, int32_t, int32_t, const char*, int)
{
    return realloc(ptr, size);
}

void memory_free(void* ptr, int32_t) { free(ptr); }
void memory_free(void* ptr, int32_t label, const char*, int) { memory_free(ptr, label); }

const char* GetMemoryLabelName(int32_t) { return "Custom"; }

void MemoryManager::SetupThreadTempAllocator(uint32_t) {}
void MemoryManager::ReleaseThreadTempAllocator() {}
