#pragma once
// Asking the cache ahead of time for an object that a loop reaches a few steps later. The one home
// of cache prefetches: callers name the object and its size (sizeof), never a count of lines.

#include <cstddef>
#include <cstdint>

// The line holding the address. The address is an integer so that it may lie past the end of a
// buffer (a stream's look-ahead), which prefetching tolerates but pointer arithmetic does not.
inline void PrefetchAddress(uintptr_t address)
{
    __builtin_prefetch(reinterpret_cast<const void*>(address));
    // GCC counts a prefetch as having no effect and deletes code whose only work is prefetching:
    // PrefetchBytes's loop once its test for no bytes tells GCC the loop ends, and the material's
    // property-entry prefetch, which does nothing else. An empty volatile statement is an effect it
    // keeps, and the prefetch before it with it; it emits no instruction.
    __asm__ volatile("");
}

// Every cache line the object's bytes touch, the last one too when the object does not start on a
// line of its own; none for no bytes.
inline void PrefetchBytes(const void* object, size_t size)
{
    if (size == 0)
        return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(object) & ~uintptr_t{63};
    const uintptr_t last = reinterpret_cast<uintptr_t>(object) + size - 1;
    for (uintptr_t line = first; line <= last; line += 64)
        PrefetchAddress(line);
}

// Every line of one T.
template <typename T>
inline void PrefetchObject(const T* object)
{
    PrefetchBytes(object, sizeof(T));
}
