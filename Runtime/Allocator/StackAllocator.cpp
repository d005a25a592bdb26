/*
 * Serves allocations by bumping a position through one block and spills to the heap under
 * kMemTempOverflow when a request does not fit. Each allocation has a header before it linking to
 * the previous one, so m_LastAlloc heads a single list of block and heap allocations alike.
 * Releasing the top pops it; releasing anything lower only marks it until all above it has gone.
 * Once the top is a spilled allocation, later ones spill too, which keeps block allocations
 * together at the bottom of the list.
 */
#include "Runtime/Allocator/StackAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kStackAllocatorFile = "Runtime/Allocator/StackAllocator";

// Doubles from kMinAlign until the request is covered, because the masks used below work only for
// powers of two.
size_t NormaliseAlign(size_t align)
{
    size_t power = StackAllocator::kMinAlign;
    while (power < align)
        power <<= 1;
    return power;
}

// Adding align - 1 and clearing the low bits rounds up: 100 with align 16 gives 115, then 112.
uintptr_t AlignUp(uintptr_t value, size_t align) { return (value + align - 1) & ~uintptr_t(align - 1); }
// Rounded to the alignment so that an aligned start plus this area is an aligned user pointer.
size_t HeaderAreaSize(size_t align) { return AlignUp(StackAllocator::kHeaderSize, align); }
}

StackAllocator::StackAllocator(size_t blockSize, const char* name) : BaseAllocator(name)
{
    m_Block = static_cast<char*>(LowLevelAllocator::Malloc(blockSize));
    if (m_Block != nullptr)
        m_BlockSize = blockSize;
    m_ReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator() { LowLevelAllocator::Free(m_Block); }

void* StackAllocator::Allocate(size_t size, size_t align)
{
    align = NormaliseAlign(align);
    const size_t headerArea = HeaderAreaSize(align);
    // Keeps the sums below from wrapping and the top bit of size clear, which the shift in the
    // header needs.
    if (size > SIZE_MAX / 4 - headerArea - align)
        return nullptr;
    const size_t total = AlignUp(size + headerArea, align);

    char* start = nullptr;
    if (m_LastAlloc == nullptr || InBlock(m_LastAlloc))
    {
        const uintptr_t freePosition = m_LastAlloc != nullptr
                                           ? reinterpret_cast<uintptr_t>(m_LastAlloc) + SizeOf(m_LastAlloc)
                                           : reinterpret_cast<uintptr_t>(m_Block);
        const uintptr_t candidate = AlignUp(freePosition, align);
        const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        // The first comparison keeps the subtraction from wrapping. The second is strict: with
        // 1024 bytes left, a total of 1024 spills.
        if (m_Block != nullptr && candidate < blockEnd && total < blockEnd - candidate)
            start = reinterpret_cast<char*>(candidate);
    }
    if (start == nullptr)
    {
        start = static_cast<char*>(memory_allocate(total, align, kMemTempOverflow, kAllocateOptionNone,
                                                   kStackAllocatorFile, 54));
        if (start == nullptr)
            return nullptr;
    }

    char* user = start + headerArea;
    Header* header = HeaderOf(user);
    // Bit 0 is the released flag and the size sits above it: 100 is stored as 200 and becomes 201
    // when released below the top.
    header->sizeAndReleased = size << 1;
    header->previous = m_LastAlloc;
    header->start = start;
    m_LastAlloc = user;
    RegisterAllocation(size, kHeaderSize);
    return user;
}

// Removes the top and then each released allocation directly beneath it. With A, B and C stacked
// and B already released, releasing C pops C and B and leaves A on top. Block memory needs no
// other release, since Allocate computes its free position from m_LastAlloc.
void StackAllocator::PopTop()
{
    do
    {
        void* top = m_LastAlloc;
        Header* header = HeaderOf(top);
        // Read before the free below, which may take the header with it.
        m_LastAlloc = header->previous;
        if (!InBlock(top))
            memory_free(header->start, kMemTempOverflow);
    } while (m_LastAlloc != nullptr && IsReleased(m_LastAlloc));
}

void StackAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    Header* header = HeaderOf(p);
    if (header->sizeAndReleased & 1)
        return; // already released
    // Counted as released now, even if the memory stays held until a later pop.
    RegisterDeallocation(SizeOf(p), kHeaderSize);
    if (p != m_LastAlloc)
    {
        header->sizeAndReleased |= 1;
        return;
    }
    PopTop();
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    align = NormaliseAlign(align);
    const size_t oldSize = SizeOf(p);

    if (InBlock(p))
    {
        if (p == m_LastAlloc && (reinterpret_cast<uintptr_t>(p) & (align - 1)) == 0)
        {
            // Grows or shrinks in place while the new end stays inside the block.
            const intptr_t blockEnd = reinterpret_cast<intptr_t>(m_Block + m_BlockSize);
            const intptr_t alignedFree = static_cast<intptr_t>(AlignUp(reinterpret_cast<uintptr_t>(p) + oldSize, align));
            // Signed because rounding up can pass the block's end. With p at offset 512, an old
            // size of 100, align 16 and the end at 1024, the aligned end is 624, 400 bytes are
            // left and sizes below 500 fit.
            const intptr_t bytesLeft = blockEnd - alignedFree;
            if (size <= SIZE_MAX / 4 && static_cast<intptr_t>(size) < static_cast<intptr_t>(oldSize) + bytesLeft)
            {
                HeaderOf(p)->sizeAndReleased = size << 1;
                RegisterDeallocation(oldSize, kHeaderSize);
                RegisterAllocation(size, kHeaderSize);
                return p;
            }
        }
        void* moved = Allocate(size, align);
        if (moved == nullptr)
            return nullptr;
        memcpy(moved, p, std::min(size, oldSize));
        // The new allocation is on top now, so this only marks p; its bytes come back when
        // everything above has been popped.
        Deallocate(p);
        return moved;
    }

    // A spilled allocation: find the link that points at it before anything moves.
    Header* above = nullptr;
    if (p != m_LastAlloc)
    {
        for (void* walk = m_LastAlloc; walk != nullptr; walk = HeaderOf(walk)->previous)
        {
            if (HeaderOf(walk)->previous == p)
            {
                above = HeaderOf(walk);
                break;
            }
        }
        if (above == nullptr)
        {
            ReportLogMessage("Allocation no found in temp allocation list", 0, kStackAllocatorFile, 223,
                             kLogModeInternalError, 0, 0);
            return nullptr;
        }
    }

    // Copied because the reallocation may move the heap block that holds this header.
    const Header old = *HeaderOf(p);
    const size_t oldHeaderArea = static_cast<size_t>(static_cast<char*>(p) - static_cast<char*>(old.start));
    const size_t headerArea = HeaderAreaSize(align);
    if (size > SIZE_MAX / 4 - headerArea - align)
        return nullptr;
    const size_t kept = std::min(size, oldSize);
    // The heap block must still hold the data at its old offset until it is moved down or up.
    const size_t total = std::max<size_t>(AlignUp(size + headerArea, align), oldHeaderArea + kept);
    char* start = static_cast<char*>(
        memory_reallocate(old.start, total, align, kMemTempOverflow, kAllocateOptionNone, kStackAllocatorFile, 98));
    if (start == nullptr)
        return nullptr;
    // The ranges can overlap: going from an area of 64 bytes to 32 with 100 bytes kept copies
    // 64..164 onto 32..132. The header is written only afterwards, as a larger area puts it where
    // old data lay.
    if (headerArea != oldHeaderArea)
        memmove(start + headerArea, start + oldHeaderArea, kept);

    char* user = start + headerArea;
    Header* header = HeaderOf(user);
    // Carries the released flag over, so PopTop still drops the allocation when it reaches it.
    header->sizeAndReleased = (size << 1) | (old.sizeAndReleased & 1);
    header->previous = old.previous;
    header->start = start;
    // The address may have changed, so whichever link led to p must now lead to the new one.
    if (above != nullptr)
        above->previous = user;
    else
        m_LastAlloc = user;
    // A released allocation has already left the statistics and must not be counted again.
    if ((old.sizeAndReleased & 1) == 0)
    {
        RegisterDeallocation(oldSize, kHeaderSize);
        RegisterAllocation(size, kHeaderSize);
    }
    return user;
}

// Any address inside the block counts while an allocation exists, but a spilled one matches only
// by its exact user pointer.
bool StackAllocator::Contains(const void* p)
{
    if (m_LastAlloc == nullptr)
        return false;
    if (InBlock(p))
        return true;
    // Spilled allocations sit above the ones in the block, so the walk stops at the first of those.
    for (void* walk = m_LastAlloc; walk != nullptr && !InBlock(walk); walk = HeaderOf(walk)->previous)
        if (walk == p)
            return true;
    return false;
}

// Gives the requested size from the header, without padding, so p must be a pointer this allocator
// handed out.
size_t StackAllocator::GetPtrSize(const void* p) const { return SizeOf(p); }
