#pragma once
// Asking the cache ahead of time for an object that a loop reaches a few steps later.

#include <cstddef>
#include <cstdint>

// Every cache line the object's bytes touch, the last one too when the object does not start on a
// line of its own.
inline void PrefetchBytes(const void* object, size_t size)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(object) & ~uintptr_t{63};
    const uintptr_t last = reinterpret_cast<uintptr_t>(object) + size - 1;
    for (uintptr_t line = first; line <= last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}
