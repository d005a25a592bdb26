#pragma once
// The engine's allocation entry points. Every heap allocation names a memory label; the label
// selects the allocator. The global operator new/delete are routed here under kMemNewDelete.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

enum AllocateOptions : int32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1, // a failed request returns null without a report
};

void* memory_allocate(size_t size, size_t align, int32_t label, int32_t options, const char* file, int line);
void* memory_allocate_default(size_t size, int32_t label, const char* file, int line);
void* memory_reallocate(void* ptr, size_t size, size_t align, int32_t label, int32_t options, const char* file, int line);
void memory_free(void* ptr, int32_t label);
void memory_free(void* ptr, int32_t label, const char* file, int line);

#define ZENTRO_MALLOC(label, size) memory_allocate_default(size, label, __FILE__, __LINE__)
#define ZENTRO_MALLOC_ALIGNED(label, size, align) \
    memory_allocate(size, align, label, kAllocateOptionNone, __FILE__, __LINE__)
#define ZENTRO_REALLOC_ALIGNED(label, ptr, size, align) \
    memory_reallocate(ptr, size, align, label, kAllocateOptionNone, __FILE__, __LINE__)
#define ZENTRO_FREE(label, ptr) memory_free(ptr, label, __FILE__, __LINE__)

namespace MemoryManager
{
// Gives the calling thread its temporary stack allocator of blockSize bytes, unless it has one.
void SetupThreadTempAllocator(uint32_t blockSize);
// Destroys the calling thread's temporary stack allocator, if any.
void ReleaseThreadTempAllocator();
}

constexpr uint32_t kMainThreadTempAllocatorSize = 262144;
constexpr uint32_t kWorkerThreadTempAllocatorSize = 131072;
