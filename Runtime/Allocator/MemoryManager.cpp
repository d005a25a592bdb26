#include "Runtime/Allocator/MemoryManager.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>

#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManagerFast.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ZentroDefaultAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using TempAllocator = TLSAllocator<StackAllocator>;
using DefaultAllocator = ZentroDefaultAllocator<LowLevelAllocator>;

// Custom allocators by label. Lives in the static arena and is never destroyed, so frees made by
// late static destructors can still consult it.
struct CustomAllocatorRegistry
{
    Mutex mutex;
    std::map<int32_t, BaseAllocator*> allocators;
    std::atomic<int> count{0};
};

namespace
{
constexpr size_t RoundUp16(size_t size) { return (size + 15) & ~size_t(15); }

// The manager, its allocators and the registry, each placement rounded up to 16 bytes.
constexpr size_t kArenaSize = RoundUp16(sizeof(MemoryManager)) + RoundUp16(sizeof(TempAllocator)) +
                              4 * RoundUp16(sizeof(DefaultAllocator)) + RoundUp16(sizeof(IphoneNewLabelAllocator)) +
                              RoundUp16(sizeof(CustomAllocatorRegistry));
alignas(16) unsigned char s_Arena[kArenaSize];
size_t s_ArenaUsed = 0;

// Memory for one object of the arena, or null when it does not fit.
void* TakeFromArena(size_t size)
{
    size = RoundUp16(size);
    if (size > kArenaSize - s_ArenaUsed)
        return nullptr;
    void* p = s_Arena + s_ArenaUsed;
    s_ArenaUsed += size;
    return p;
}

template <class T, class... Arguments>
T* PlaceInArena(Arguments... arguments)
{
    static_assert(alignof(T) <= 16);
    void* memory = TakeFromArena(sizeof(T));
    return memory != nullptr ? new (memory) T(arguments...) : nullptr;
}

// Set while the calling thread builds an out-of-memory report: a failure inside the report is
// not reported again.
thread_local bool t_ReportingOutOfMemory = false;

std::terminate_handler s_TerminateBeforeManager = nullptr;

// The end of the process when an allocation failed and nothing recovered from it: the failing
// request has made its out-of-memory report (the request, its label and the overview); this
// reports the failure as fatal and ends with exit code 1 instead of the abort of an uncaught
// exception. Other uncaught exceptions go on to the handler that was in place before.
[[noreturn]] void EndOnUnrecoveredOutOfMemory()
{
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::bad_alloc& failure)
        {
            // Other threads may still run: the process ends without running static destructors.
            console_printf("Out of memory: an allocation failed and nothing recovered from it (%s); quitting player!\n",
                           failure.what());
            fflush(nullptr);
            _exit(1);
        }
        catch (...)
        {
        }
    }
    if (s_TerminateBeforeManager != nullptr)
        s_TerminateBeforeManager();
    abort();
}

const char* const kOverloadedNewFile = "Overloaded New";
const char* const kOverloadedNewArrayFile = "Overloaded New[]";
constexpr int kBlockSizeClasses = 30;

// Fixed-capacity text that the out-of-memory report is built in; longer text is cut.
class ReportText
{
public:
    ReportText(char* buffer, size_t capacity) : m_Buffer(buffer), m_Capacity(capacity) { m_Buffer[0] = '\0'; }
    void Append(const char* text)
    {
        while (*text != '\0' && m_Length + 1 < m_Capacity)
            m_Buffer[m_Length++] = *text++;
        m_Buffer[m_Length] = '\0';
    }
    const char* c_str() const { return m_Buffer; }

private:
    char* m_Buffer;
    size_t m_Capacity;
    size_t m_Length = 0;
};

// Calls write(line) for each line of the overview of a label, without touching the heap.
template <class Write>
void WriteMemoryOverview(MemoryManager& manager, int32_t label, Write write)
{
    char line[256];
    write("Memory overview\n\n");
    BaseAllocator* served = manager.GetAllocator(label);
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        BaseAllocator* allocator = manager.GetAllocatorAt(i);
        snprintf(line, sizeof(line), "\n[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", allocator->GetName(),
                 allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(), allocator->GetReservedBytes());
        write(line);
        if (allocator != served)
            continue;
        uint32_t freeCounts[kBlockSizeClasses] = {};
        uint32_t usedCounts[kBlockSizeClasses] = {};
        allocator->GetFreeBlockCounts(freeCounts, kBlockSizeClasses);
        allocator->GetUsedBlockCounts(usedCounts, kBlockSizeClasses);
        snprintf(line, sizeof(line), "%-15s|%10s|%10s|\n", "Size", "Num Used", "Num Free");
        write(line);
        for (int k = 0; k <= 28; ++k)
        {
            if (usedCounts[k] == 0 && freeCounts[k] == 0)
                continue;
            snprintf(line, sizeof(line), "%7u-%-7u|%10u|%10u|\n", 1u << k, (1u << (k + 1)) - 1, usedCounts[k],
                     freeCounts[k]);
            write(line);
        }
    }
}
}

MemoryManager* MemoryManager::Build()
{
    void* memory = TakeFromArena(sizeof(MemoryManager));
    return memory != nullptr ? new (memory) MemoryManager() : nullptr;
}

std::atomic<MemoryManager*> MemoryManager::s_Built{nullptr};
constinit std::atomic<MemoryManager::DefaultAllocator*> MemoryManager::s_LabelDefaultAllocators[kMemLabelCount] = {};

MemoryManager& MemoryManager::Instance()
{
    if (MemoryManager* manager = Built())
        return *manager;
    // Thread-safe, heap-free construction on first use.
    static MemoryManager* const s_Instance = Build();
    s_Built.store(s_Instance, std::memory_order_release);
    return *s_Instance;
}

MemoryManager::MemoryManager()
{
    s_TerminateBeforeManager = std::set_terminate(&EndOnUnrecoveredOutOfMemory);
    m_CustomAllocators = PlaceInArena<CustomAllocatorRegistry>();

    m_TempAllocator = PlaceInArena<TempAllocator>("ALLOC_TEMP_THREAD");
    DefaultAllocator* defaultAllocator = PlaceInArena<DefaultAllocator>("ALLOC_DEFAULT");
    BaseAllocator* newDeleteAllocator = PlaceInArena<IphoneNewLabelAllocator>();
    DefaultAllocator* gameObjectAllocator = PlaceInArena<DefaultAllocator>("ALLOC_GAMEOBJECT");
    DefaultAllocator* gfxAllocator = PlaceInArena<DefaultAllocator>("ALLOC_GFX");
    DefaultAllocator* profilerAllocator = PlaceInArena<DefaultAllocator>("ALLOC_PROFILER");
    m_NewDeleteAllocator = newDeleteAllocator;
    for (DefaultAllocator* allocator : {defaultAllocator, gameObjectAllocator, gfxAllocator, profilerAllocator})
        m_DefaultAllocators[m_NumDefaultAllocators++] = allocator;
    m_Allocators[m_NumAllocators++] = m_TempAllocator;
    m_Allocators[m_NumAllocators++] = defaultAllocator;
    m_Allocators[m_NumAllocators++] = newDeleteAllocator;
    m_Allocators[m_NumAllocators++] = gameObjectAllocator;
    m_Allocators[m_NumAllocators++] = gfxAllocator;
    m_Allocators[m_NumAllocators++] = profilerAllocator;

    for (int label = 0; label < kNamedMemoryLabelCount; ++label)
        m_LabelAllocators[label] = defaultAllocator;
    for (int label = kMemLabelSeparator; label < kMemLabelCount; ++label)
        m_LabelAllocators[label] = m_TempAllocator;
    m_LabelAllocators[kMemNewDelete] = newDeleteAllocator;
    m_LabelAllocators[kMemBaseObject] = gameObjectAllocator;
    for (MemoryLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                              kMemBatchedGeometry, kMemTexture})
        m_LabelAllocators[label] = gfxAllocator;
    for (MemoryLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
        m_LabelAllocators[label] = profilerAllocator;
    // Published last: a fast path that finds an allocator here finds it built.
    for (int label = 0; label < kMemLabelCount; ++label)
        for (DefaultAllocator* allocator : m_DefaultAllocators)
            if (m_LabelAllocators[label] == allocator)
                s_LabelDefaultAllocators[label].store(allocator, std::memory_order_release);

    // Every thread started through Thread has a stack allocator while its entry runs. The manager
    // is built by the program's first allocation, during static initialisation, before any thread.
    Thread::SetLifetimeHooks([] { SetupThreadTempAllocator(kWorkerThreadTempAllocatorSize); },
                             &ReleaseThreadTempAllocator);
}

BaseAllocator* MemoryManager::GetAllocator(int32_t label)
{
    if (label >= 0 && label < kMemLabelCount)
    {
        BaseAllocator* allocator = m_LabelAllocators[label];
        if (allocator != m_TempAllocator || TempAllocator::ThreadHasAllocator())
            return allocator;
        return m_LabelAllocators[kMemDefault];
    }
    return GetCustomAllocator(label);
}

BaseAllocator* MemoryManager::GetCustomAllocator(int32_t label)
{
    if (label <= kMemLabelCount || m_CustomAllocators->count.load(std::memory_order_acquire) == 0)
        return nullptr;
    MutexLock lock(m_CustomAllocators->mutex);
    auto found = m_CustomAllocators->allocators.find(label);
    return found != m_CustomAllocators->allocators.end() ? found->second : nullptr;
}

BaseAllocator* MemoryManager::GetAllocator(int32_t label, DefaultAllocator*& defaultAllocator)
{
    if (label >= 0 && label < kMemLabelCount)
    {
        defaultAllocator = s_LabelDefaultAllocators[label].load(std::memory_order_relaxed);
        if (defaultAllocator != nullptr)
            return defaultAllocator;
    }
    BaseAllocator* allocator = GetAllocator(label);
    // A temporary label on a thread without a stack allocator.
    defaultAllocator = allocator == m_LabelAllocators[kMemDefault]
                           ? s_LabelDefaultAllocators[kMemDefault].load(std::memory_order_relaxed)
                           : nullptr;
    return allocator;
}

BaseAllocator* MemoryManager::FindAllocator(const void* ptr)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i]->Contains(ptr))
            return m_Allocators[i];
    if (m_CustomAllocators->count.load(std::memory_order_acquire) == 0)
        return nullptr;
    MutexLock lock(m_CustomAllocators->mutex);
    for (const auto& entry : m_CustomAllocators->allocators)
        if (entry.second->Contains(ptr))
            return entry.second;
    return nullptr;
}

bool MemoryManager::IsOwnedByAllocatorOtherThan(const void* ptr, const BaseAllocator* except)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] != except && m_Allocators[i]->Contains(ptr))
            return true;
    if (m_CustomAllocators->count.load(std::memory_order_acquire) == 0)
        return false;
    MutexLock lock(m_CustomAllocators->mutex);
    for (const auto& entry : m_CustomAllocators->allocators)
        if (entry.second != except && entry.second->Contains(ptr))
            return true;
    return false;
}

bool MemoryManager::RegisterCustomAllocator(int32_t label, BaseAllocator* allocator)
{
    if (label <= kMemLabelCount || allocator == nullptr)
    {
        ErrorString(allocator == nullptr
                        ? FormatString("No allocator given for custom memory label %d", label)
                        : FormatString("Memory label %d is not a custom label (custom labels start at %d)", label,
                                       kMemLabelCount + 1));
        return false;
    }
    MutexLock lock(m_CustomAllocators->mutex);
    m_CustomAllocators->allocators[label] = allocator;
    m_CustomAllocators->count.store(static_cast<int>(m_CustomAllocators->allocators.size()), std::memory_order_release);
    return true;
}

void MemoryManager::UnregisterCustomAllocator(int32_t label)
{
    MutexLock lock(m_CustomAllocators->mutex);
    m_CustomAllocators->allocators.erase(label);
    m_CustomAllocators->count.store(static_cast<int>(m_CustomAllocators->allocators.size()), std::memory_order_release);
}

void* MemoryManager::Allocate(size_t size, size_t align, int32_t label, int32_t options, const char* file, int line)
{
    if (size == 0)
        return nullptr;
    DefaultAllocator* defaultAllocator;
    BaseAllocator* allocator = GetAllocator(label, defaultAllocator);
    void* p;
    if (defaultAllocator != nullptr)
        p = defaultAllocator->DefaultAllocator::Allocate(size, align);
    else
        p = allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
    if (__builtin_expect(p == nullptr, 0) && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, align, label, file, line);
    return p;
}

void* MemoryManager::Reallocate(void* ptr, size_t size, size_t align, int32_t label, int32_t options,
                                const char* file, int line)
{
    BaseAllocator* allocator = GetAllocator(label);
    if (ptr != nullptr && (allocator == nullptr || !allocator->Contains(ptr)))
    {
        allocator = FindAllocator(ptr);
        // No allocator knows the pointer: it can only be the system heap's. realloc(p, 0) would
        // free it, so at least one byte is asked for.
        if (allocator == nullptr)
            return realloc(ptr, size != 0 ? size : 1);
    }
    if (ptr == nullptr && size == 0)
        return nullptr;
    void* p = allocator != nullptr ? allocator->Reallocate(ptr, size, align) : nullptr;
    if (p == nullptr && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        ReportOutOfMemory(size, align, label, file, line);
    return p;
}

bool MemoryManager::DeallocateNewDeleteBlock(void* ptr)
{
    // Custom allocators' blocks carry no marker and are asked after the slots: with any
    // registered, the full search decides.
    if (m_CustomAllocators->count.load(std::memory_order_acquire) != 0)
        return false;
    // Slot order: the thread's stack allocator first, then the default allocators.
    if (m_TempAllocator->Contains(ptr))
    {
        m_TempAllocator->Deallocate(ptr);
        return true;
    }
    uint16_t index = 0;
    switch (DefaultAllocator::PeekHeader(ptr, index))
    {
    case DefaultAllocator::HeaderPeek::kNotDefaultBlock:
        // No default allocator's block: the new/delete allocator owns it.
        m_NewDeleteAllocator->Deallocate(ptr);
        return true;
    case DefaultAllocator::HeaderPeek::kMarked:
        for (int i = 0; i < m_NumDefaultAllocators; ++i)
            if ((m_DefaultAllocators[i]->GetAllocatorIndex() & 0xFFFF) == index &&
                m_DefaultAllocators[i]->DeallocateIfOwned(ptr))
                return true;
        return false; // marker-like bytes of another block
    case DefaultAllocator::HeaderPeek::kUnknown:
        break;
    }
    return false;
}

void MemoryManager::Deallocate(void* ptr, int32_t label)
{
    if (ptr == nullptr)
        return;
    DefaultAllocator* defaultAllocator;
    BaseAllocator* allocator = GetAllocator(label, defaultAllocator);
    if (defaultAllocator != nullptr)
    {
        // Ownership and release in one locked step.
        if (defaultAllocator->DeallocateIfOwned(ptr))
            return;
    }
    else
    {
        if (allocator == m_NewDeleteAllocator)
        {
            if (DeallocateNewDeleteBlock(ptr))
                return;
        }
        else if (allocator != nullptr && allocator->Contains(ptr))
        {
            allocator->Deallocate(ptr);
            return;
        }
    }
    // Not the label's allocator's: the owner, or the system heap when no allocator owns it.
    allocator = FindAllocator(ptr);
    if (allocator != nullptr)
        allocator->Deallocate(ptr);
    else
        free(ptr);
}

void MemoryManager::SetupThreadTempAllocator(uint32_t blockSize)
{
    Instance();
    if (TempAllocator::GetCurrentAllocator() != nullptr)
        return;
    TempAllocator::SetCurrentAllocator(new (std::nothrow) StackAllocator(blockSize, "ALLOC_TEMP_THREAD"));
}

void MemoryManager::ReleaseThreadTempAllocator()
{
    StackAllocator* allocator = TempAllocator::GetCurrentAllocator();
    if (allocator == nullptr)
        return;
    TempAllocator::SetCurrentAllocator(nullptr);
    delete allocator;
}

void MemoryManager::MemoryOverview(std::string& text, int32_t label)
{
    WriteMemoryOverview(*this, label, [&text](const char* line) { text += line; });
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t align, int32_t label, const char* file, int line)
{
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;

    // Built on the thread's stack allocator when it has room, never on the exhausted heap; a
    // small buffer on the stack holds the report when even that fails.
    constexpr size_t kReportCapacity = 30720;
    char fallback[4096];
    char* buffer = static_cast<char*>(memory_allocate(kReportCapacity, 16, kMemMemoryProfilerStringTemp,
                                                      kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    ReportText text(buffer != nullptr ? buffer : fallback, buffer != nullptr ? kReportCapacity : sizeof(fallback));

    char line1[512];
    text.Append("Could not allocate memory: System out of memory!\n");
    snprintf(line1, sizeof(line1), "Trying to allocate: %zuB with %zu alignment. MemoryLabel: %s\n", size, align,
             GetMemoryLabelName(label));
    text.Append(line1);
    snprintf(line1, sizeof(line1), "Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
    text.Append(line1);
    WriteMemoryOverview(*this, label, [&text](const char* overviewLine) { text.Append(overviewLine); });

    console_printf("%s", text.c_str());
    try
    {
        ReportLogMessage(text.c_str(), 0, "Runtime/Allocator/MemoryManager", 611, kLogModeInternalError, 0, 0);
    }
    catch (...)
    {
        // The report itself needs a little memory; when even that fails it is dropped, and the
        // failing request still returns null to its caller.
    }

    memory_free(buffer, kMemMemoryProfilerStringTemp);
    t_ReportingOutOfMemory = false;
}

__attribute__((always_inline)) inline bool MemoryManager::DeallocateFast(void* ptr, int32_t label)
{
    if (label < 0 || label >= kMemLabelCount)
        return false;
    DefaultAllocator* allocator = s_LabelDefaultAllocators[label].load(std::memory_order_acquire);
    return allocator != nullptr && allocator->ReleaseKeptFast(ptr);
}

__attribute__((always_inline)) inline void* MemoryManager::AllocateFastInSlotHeap(size_t size, size_t align,
                                                                                  int32_t label)
{
    if (label < 0 || label >= kMemLabelCount || size == 0)
        return nullptr;
    DefaultAllocator* allocator = s_LabelDefaultAllocators[label].load(std::memory_order_acquire);
    return allocator != nullptr ? allocator->AllocateFastInSlotHeap(size, align) : nullptr;
}

__attribute__((always_inline)) inline bool MemoryManager::DeallocateFastInSlotHeap(void* ptr, int32_t label)
{
    if (label < 0 || label >= kMemLabelCount)
        return false;
    DefaultAllocator* allocator = s_LabelDefaultAllocators[label].load(std::memory_order_acquire);
    return allocator != nullptr && allocator->ReleaseKeptFastInSlotHeap(ptr);
}

namespace
{
// Flattened: the label look-up, the allocator's own steps and the low-level allocator are inlined
// here, up to the default allocator's out-of-line block steps.
__attribute__((noinline, flatten)) void* AllocateInManager(size_t size, size_t align, int32_t label, int32_t options,
                                                           const char* file, int line)
{
    return MemoryManager::Instance().Allocate(size, align, label, options, file, line);
}

__attribute__((noinline, flatten)) void DeallocateInManager(void* ptr, int32_t label)
{
    MemoryManager::Instance().Deallocate(ptr, label);
}

// After the inline attempt: the other threads' common case in their own heaps, with no stack
// frame of the whole operation's, and then the whole operation (a tail call).
__attribute__((noinline)) void* AllocateThroughManager(size_t size, size_t align, int32_t label, int32_t options,
                                                       const char* file, int line)
{
    if (void* p = MemoryManager::AllocateFastInSlotHeap(size, align, label))
        return p;
    return AllocateInManager(size, align, label, options, file, line);
}

__attribute__((noinline)) void DeallocateThroughManager(void* ptr, int32_t label)
{
    if (MemoryManager::DeallocateFastInSlotHeap(ptr, label))
        return;
    DeallocateInManager(ptr, label);
}
}

// The common case runs inline here without a call, so these entry points of every allocation
// need no stack frame for it; everything else is one tail call to the manager.
void* memory_allocate(size_t size, size_t align, int32_t label, int32_t options, const char* file, int line)
{
    if (void* p = MemoryManager::AllocateFast(size, align, label))
        return p;
    return AllocateThroughManager(size, align, label, options, file, line);
}

void* memory_allocate_default(size_t size, int32_t label, const char* file, int line)
{
    return memory_allocate(size, 16, label, kAllocateOptionNone, file, line);
}

void* memory_reallocate(void* ptr, size_t size, size_t align, int32_t label, int32_t options, const char* file,
                        int line)
{
    return MemoryManager::Instance().Reallocate(ptr, size, align, label, options, file, line);
}

void memory_free(void* ptr, int32_t label)
{
    if (ptr == nullptr)
        return;
    if (MemoryManager::DeallocateFast(ptr, label))
        return;
    DeallocateThroughManager(ptr, label);
}

void memory_free(void* ptr, int32_t label, const char*, int) { memory_free(ptr, label); }

// The global operator new and delete of the whole program. They live in the file that defines
// memory_allocate so that every program using the manager links them. A failed throwing form has
// made its out-of-memory report and throws, for the callers that can go on without the memory; a
// std::bad_alloc that nobody catches ends the process as a fatal error (EndOnUnrecoveredOutOfMemory).
// The nothrow forms return null.
namespace
{
void* OperatorNew(size_t size, size_t align, const char* file)
{
    if (size == 0)
        size = 4;
    return memory_allocate(size, align < 16 ? 16 : align, kMemNewDelete, kAllocateOptionNone, file, 0);
}

void* OperatorNewOrThrow(size_t size, size_t align, const char* file)
{
    void* p = OperatorNew(size, align, file);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
}

void* operator new(size_t size) { return OperatorNewOrThrow(size, 16, kOverloadedNewFile); }
void* operator new[](size_t size) { return OperatorNewOrThrow(size, 16, kOverloadedNewArrayFile); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return OperatorNew(size, 16, kOverloadedNewFile); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, 16, kOverloadedNewArrayFile);
}
void* operator new(size_t size, std::align_val_t align)
{
    return OperatorNewOrThrow(size, static_cast<size_t>(align), kOverloadedNewFile);
}
void* operator new[](size_t size, std::align_val_t align)
{
    return OperatorNewOrThrow(size, static_cast<size_t>(align), kOverloadedNewArrayFile);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, static_cast<size_t>(align), kOverloadedNewFile);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return OperatorNew(size, static_cast<size_t>(align), kOverloadedNewArrayFile);
}

void operator delete(void* p) noexcept { memory_free(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { memory_free(p, kMemNewDelete); }
void operator delete(void* p, const std::nothrow_t&) noexcept { memory_free(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { memory_free(p, kMemNewDelete); }
void operator delete(void* p, size_t) noexcept { memory_free(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { memory_free(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { memory_free(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { memory_free(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { memory_free(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { memory_free(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { memory_free(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { memory_free(p, kMemNewDelete); }
