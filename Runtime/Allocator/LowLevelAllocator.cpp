/*
 * Resizes and clears heap blocks that carry their requested size in a prefix just below the
 * address callers hold.
 */
#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdint>
#include <cstdlib>

void* LowLevelAllocator::Realloc(void* p, size_t size)
{
    if (p == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    // On failure realloc keeps the old block and its recorded size, so p stays valid.
    char* block = static_cast<char*>(realloc(static_cast<char*>(p) - kPrefixSize, size + kPrefixSize));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    return block + kPrefixSize;
}

void* LowLevelAllocator::Calloc(size_t count, size_t size)
{
    // With a 64-bit size_t, 2^60 elements of 16 bytes exceed SIZE_MAX / 16 = 2^60 - 1 and are
    // refused.
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    const size_t total = count * size;
    if (total > SIZE_MAX - kPrefixSize)
        return nullptr;
    // calloc clears the prefix too; fresh pages from the system need no clearing pass.
    char* block = static_cast<char*>(calloc(1, total + kPrefixSize));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = total;
    return block + kPrefixSize;
}

size_t LowLevelAllocator::GetSize(const void* p)
{
    // Needs a non-null p that this class handed out.
    return *reinterpret_cast<const size_t*>(static_cast<const char*>(p) - kPrefixSize);
}
