#pragma once
// The system heap with a 16-byte prefix that records the requested size. The prefix keeps the
// heap's 16-byte alignment for the address handed out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class LowLevelAllocator
{
public:
    static constexpr size_t kPrefixSize = 16;

    // Malloc and Free are inline: every default-allocator block passes through them.
    static void* Malloc(size_t size)
    {
        if (size > SIZE_MAX - kPrefixSize)
            return nullptr;
        char* block = static_cast<char*>(malloc(size + kPrefixSize));
        if (block == nullptr)
            return nullptr;
        *reinterpret_cast<size_t*>(block) = size;
        return block + kPrefixSize;
    }
    static void* Realloc(void* p, size_t size);
    // count * size bytes, all cleared; null when the product overflows.
    static void* Calloc(size_t count, size_t size);
    static void Free(void* p)
    {
        if (p != nullptr)
            free(static_cast<char*>(p) - kPrefixSize);
    }
    // The size recorded for a block of this allocator.
    static size_t GetSize(const void* p);
};
