#pragma once
// A standard-library allocator that takes its storage from the memory manager under a label,
// aligned to 16. A failed request has made its out-of-memory report and throws std::bad_alloc,
// since the containers cannot take null.

#include <cstddef>
#include <new>

#include "Runtime/Allocator/MemoryManager.h"

template <class T, MemoryLabel Label = kMemSTL>
class STLAllocator
{
public:
    using value_type = T;
    template <class U>
    struct rebind
    {
        using other = STLAllocator<U, Label>;
    };

    STLAllocator() noexcept = default;
    template <class U>
    STLAllocator(const STLAllocator<U, Label>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count > ~size_t(0) / sizeof(T))
            throw std::bad_array_new_length();
        // An empty request still gets a distinct block, as the allocator requirements ask.
        const size_t size = count != 0 ? count * sizeof(T) : 1;
        void* p = memory_allocate(size, alignof(T) > 16 ? alignof(T) : 16, Label, kAllocateOptionNone,
                                  __FILE__, __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { memory_free(p, Label); }

    template <class U>
    bool operator==(const STLAllocator<U, Label>&) const noexcept
    {
        return true;
    }
};
