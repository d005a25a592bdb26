#pragma once
// The allocator behind the global operator new and delete: the system heap itself. It keeps no
// statistics. It owns every pointer that no other allocator of the manager owns, since the heap
// cannot be asked safely about pointers it did not hand out.

#include "Runtime/Allocator/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

    // Alignments up to 16 are the heap's own; larger ones are honoured with posix_memalign.
    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // The usable size of one of this allocator's pointers.
    size_t GetPtrSize(const void* p) const override;
};
