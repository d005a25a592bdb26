#pragma once
// The system heap with a 16-byte prefix that records the requested size. The prefix keeps the
// heap's 16-byte alignment for the address handed out.

#include <cstddef>

class LowLevelAllocator
{
public:
    static constexpr size_t kPrefixSize = 16;

    static void* Malloc(size_t size);
    static void* Realloc(void* p, size_t size);
    // count * size bytes, all cleared; null when the product overflows.
    static void* Calloc(size_t count, size_t size);
    static void Free(void* p);
    // The size recorded for a block of this allocator.
    static size_t GetSize(const void* p);
};
