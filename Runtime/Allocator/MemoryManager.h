#pragma once
// The engine's allocation entry points. Every heap allocation names a memory label; the label
// selects the allocator. The global operator new/delete are routed here under kMemNewDelete.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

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

class BaseAllocator;
class LowLevelAllocator;
class StackAllocator;
template <class LLAlloc>
class ZentroDefaultAllocator;
template <class UnderlyingAllocator>
class TLSAllocator;
struct CustomAllocatorRegistry;

// Owns the allocators and the label table. Built on first use (the program's first allocation,
// possibly during static initialisation) in static storage, without the heap; never destroyed.
class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;

    static MemoryManager& Instance();

    // Gives the calling thread its temporary stack allocator of blockSize bytes, unless it has one.
    static void SetupThreadTempAllocator(uint32_t blockSize);
    // Destroys the calling thread's temporary stack allocator, if any.
    static void ReleaseThreadTempAllocator();

    void* Allocate(size_t size, size_t align, int32_t label, int32_t options, const char* file, int line);
    void* Reallocate(void* ptr, size_t size, size_t align, int32_t label, int32_t options, const char* file, int line);
    void Deallocate(void* ptr, int32_t label);
    // The common cases of Allocate and Deallocate, for the entry points to try without a call
    // first: a label of a default allocator and a block it can take from or keep in its reuse
    // lists. Null or false, with nothing changed, when the full operation is needed (as before
    // the manager is built). They need no manager: the label's allocator is one load away.
    static void* AllocateFast(size_t size, size_t align, int32_t label);
    static bool DeallocateFast(void* ptr, int32_t label);
    // The same on the other threads than the one a default allocator serves from its home heap:
    // in the thread's own heap of the label's allocator.
    static void* AllocateFastInSlotHeap(size_t size, size_t align, int32_t label);
    static bool DeallocateFastInSlotHeap(void* ptr, int32_t label);
    // The manager once it is built (null before): one load instead of the guard of a
    // function-local static.
    static MemoryManager* Built() { return s_Built.load(std::memory_order_acquire); }

    // The allocator that serves a label: temporary labels on a thread without a stack allocator
    // are served by the allocator of kMemDefault. Null for label 147, negative labels and custom
    // labels without a registered allocator.
    BaseAllocator* GetAllocator(int32_t label);
    // The allocator that owns a pointer (slots in order, then custom allocators by label), or null.
    __attribute__((noinline)) BaseAllocator* FindAllocator(const void* ptr);
    // Whether an allocator of the manager other than `except` owns the pointer.
    bool IsOwnedByAllocatorOtherThan(const void* ptr, const BaseAllocator* except);

    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAt(int index) const { return m_Allocators[index]; }

    // Allocators for labels above 147. The manager does not take ownership. False (with an error
    // report) for labels that are not custom or a null allocator.
    bool RegisterCustomAllocator(int32_t label, BaseAllocator* allocator);
    void UnregisterCustomAllocator(int32_t label);

    // Appends the per-allocator overview, with the block-size table of the label's allocator.
    void MemoryOverview(std::string& text, int32_t label);
    // The out-of-memory report: the request, where it was made and the overview.
    __attribute__((noinline, cold)) void ReportOutOfMemory(size_t size, size_t align, int32_t label, const char* file,
                                                           int line);

private:
    using DefaultAllocator = ZentroDefaultAllocator<LowLevelAllocator>;
    static constexpr int kMaxDefaultAllocators = 4;

    MemoryManager();
    __attribute__((noinline)) static MemoryManager* Build();
    // GetAllocator's answer, also given typed in defaultAllocator when it is one of the default
    // allocators (else null there), so that the common labels skip the virtual calls.
    BaseAllocator* GetAllocator(int32_t label, DefaultAllocator*& defaultAllocator);
    __attribute__((noinline)) BaseAllocator* GetCustomAllocator(int32_t label);
    // Frees a pointer given under the new/delete label without asking each default allocator's
    // owner table: the bytes before the block say whether a default allocator, and which one,
    // may own it. False when that is not settled here; the full search then decides.
    bool DeallocateNewDeleteBlock(void* ptr);

    TLSAllocator<StackAllocator>* m_TempAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    int m_NumAllocators = 0;
    BaseAllocator* m_LabelAllocators[kMemLabelCount] = {};
    CustomAllocatorRegistry* m_CustomAllocators = nullptr;
    BaseAllocator* m_NewDeleteAllocator = nullptr;
    DefaultAllocator* m_DefaultAllocators[kMaxDefaultAllocators] = {};
    int m_NumDefaultAllocators = 0;

    static std::atomic<MemoryManager*> s_Built;
    // The default allocator that serves each label, when one does: null until the manager has
    // built them, and then never changed. Outside the manager, so that the fast paths of every
    // allocation and release find the allocator without loading the manager's address first.
    static std::atomic<DefaultAllocator*> s_LabelDefaultAllocators[kMemLabelCount];
};

constexpr uint32_t kMainThreadTempAllocatorSize = 262144;
constexpr uint32_t kWorkerThreadTempAllocatorSize = 131072;
