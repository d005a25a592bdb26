#include "Runtime/GameCode/CallDelayed.h"

#include <cmath>
#include <new>
#include <set>

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kCallDelayedSource = "Runtime/GameCode/CallDelayed";
// The record pool grows by this many bytes at a time.
constexpr int kRecordPoolGrowth = 0x8000;

#if defined(__SANITIZE_ADDRESS__)
// Pool blocks are never poisoned: under AddressSanitizer every record is its own allocation, so a
// record used after its removal is caught.
constexpr bool kPoolRecords = false;
#else
constexpr bool kPoolRecords = true;
#endif

// Every record comes, together with its node of the record set, from one process-wide pool of
// equal blocks. Only single nodes are ever requested; anything else goes to the memory manager.
template <class T>
class CallRecordAllocator
{
public:
    using value_type = T;

    CallRecordAllocator() noexcept = default;
    template <class U>
    CallRecordAllocator(const CallRecordAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count != 1 || !kPoolRecords)
            return STLAllocator<T, kMemPoolAlloc>().allocate(count);
        void* block = Pool().Allocate(sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t count) noexcept
    {
        if (count != 1 || !kPoolRecords)
            STLAllocator<T, kMemPoolAlloc>().deallocate(p, count);
        else
            Pool().Deallocate(p);
    }

    template <class U>
    bool operator==(const CallRecordAllocator<U>&) const noexcept
    {
        return true;
    }

private:
    static MemoryPool& Pool()
    {
        // Never destroyed: managers may still release records while the process exits.
        static MemoryPool* pool =
            new MemoryPool(false, "DelayedCallRecords", static_cast<int>(sizeof(T)), kRecordPoolGrowth, kMemPoolAlloc);
        return *pool;
    }
};

struct CallRecord
{
    float time;            // due, on the time manager's current clock
    int32_t earliestFrame; // -1, or the frame number before which the call may not run
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallFunction callback;
    CleanupUserDataFunction cleanup;
    int32_t object; // instance ID
    int32_t mode;   // DelayedCallMode bits
    int32_t passStamp;
};

// Due time ascending. A NaN due time (a NaN delay from a script) sorts after every number, so the
// order stays a strict weak order and such a call can never stop the calls behind it; it is never
// due.
struct DueTimeOrder
{
    bool operator()(const CallRecord& a, const CallRecord& b) const
    {
        if (std::isnan(b.time))
            return !std::isnan(a.time);
        return a.time < b.time;
    }
};

void ReleaseUserData(CleanupUserDataFunction cleanup, void* userData)
{
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

int32_t IncrementWrapping(int32_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
}

DelayedDestroyFunction s_DelayedDestroy = nullptr;

void DestroyWhenDue(Object* object, void* /*userData*/)
{
    if (s_DelayedDestroy == nullptr)
    {
        ErrorStringObject(FormatString("Cannot destroy %s (instance ID %d) after its delay: no destroy function is "
                                       "installed",
                                       Object::ClassNameOfInstance(object), object->GetInstanceID()),
                          object);
        return;
    }
    s_DelayedDestroy(object);
}

Object* ProduceDelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
}

struct DelayedCallManager::CallRecords
{
    // A new record goes after the records of equal due time (multiset insertion).
    using Set = std::multiset<CallRecord, DueTimeOrder, CallRecordAllocator<CallRecord>>;
    using Iterator = Set::iterator;

    // Removes one record. The pass's next position moves past it first, so a pass never continues
    // at an erased record; the user data is released after the erase, when asked.
    void Remove(Iterator record, bool withCleanup)
    {
        if (record == next)
            ++next;
        const CleanupUserDataFunction cleanup = record->cleanup;
        void* const userData = record->userData;
        set.erase(record);
        if (withCleanup)
            ReleaseUserData(cleanup, userData);
    }

    void Handle(Iterator record, int32_t frame, int32_t passCounter)
    {
        Object* object = InstanceIDToObject(record->object);
        if (object == nullptr)
        {
            Remove(record, true);
            return;
        }
        const DelayedCallFunction callback = record->callback;
        void* const userData = record->userData;
        if (record->repeat)
        {
            CallRecord repeated = *record;
            repeated.time = record->time + record->repeatRate;
            if ((repeated.mode & kWaitForNextFrame) != 0)
                repeated.earliestFrame = IncrementWrapping(frame);
            // A rate too small to move the due time at this clock value would let two such calls
            // overtake each other for ever within one pass; such a copy waits for the next pass.
            if (repeated.time == record->time)
                repeated.passStamp = passCounter;
            set.insert(repeated);
            Remove(record, false);
            callback(object, userData);
        }
        else
        {
            const CleanupUserDataFunction cleanup = record->cleanup;
            Remove(record, false);
            callback(object, userData);
            ReleaseUserData(cleanup, userData);
        }
    }

    Set set;
    // The record the running pass visits next; the end outside a pass.
    Iterator next = set.end();
};

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Calls(new CallRecords)
{
}

DelayedCallManager::~DelayedCallManager()
{
    Clear();
    delete m_Calls;
}

void DelayedCallManager::Update(int32_t mode)
{
    if (m_InPass)
    {
        ZENTRO_REPORT(FormatString("DelayedCallManager::Update (%d) was called from inside a pass; the inner pass does "
                                   "not run",
                                   mode),
                      kLogModeAssert, GetInstanceID());
        return;
    }
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    m_PassCounter = IncrementWrapping(m_PassCounter);

    CallRecords& calls = *m_Calls;
    // Also when a callback leaves by an exception: the next position must not outlive the pass.
    struct PassScope
    {
        DelayedCallManager& manager;
        explicit PassScope(DelayedCallManager& owner) : manager(owner) { manager.m_InPass = true; }
        ~PassScope()
        {
            manager.m_Calls->next = manager.m_Calls->set.end();
            manager.m_InPass = false;
        }
    } scope(*this);

    // "now >= time" is false for a NaN due time, which ends the visit like a call not yet due.
    CallRecords::Iterator record = calls.set.begin();
    while (record != calls.set.end() && now >= record->time)
    {
        // Callbacks may remove records; removal moves this position past the removed one.
        calls.next = std::next(record);
        if ((record->mode & mode) != 0 && record->passStamp != m_PassCounter && frame >= record->earliestFrame)
            calls.Handle(record, frame, m_PassCounter);
        record = calls.next;
    }
}

template <class Matches>
void DelayedCallManager::RemoveMatching(Matches matches)
{
    struct Release
    {
        CleanupUserDataFunction cleanup;
        void* userData;
    };
    // The clean-ups run once every match is erased: a clean-up may change the set.
    dynamic_array<Release> releases(kMemTempAlloc);
    CallRecords& calls = *m_Calls;
    for (CallRecords::Iterator record = calls.set.begin(); record != calls.set.end();)
    {
        const CallRecords::Iterator current = record++;
        if (!matches(*current))
            continue;
        if (current->cleanup != nullptr && current->userData != nullptr &&
            !releases.push_back({current->cleanup, current->userData}))
            // Without room to keep it for later the data is released now rather than lost.
            current->cleanup(current->userData);
        calls.Remove(current, false);
    }
    for (const Release& release : releases)
        release.cleanup(release.userData);
}

void DelayedCallManager::CancelCallDelayed(PPtr<Object> object, DelayedCallFunction callback,
                                           ShouldCancelCallFunction match, void* userData)
{
    const int32_t instanceID = object.GetInstanceID();
    RemoveMatching([=](const CallRecord& record) {
        return record.object == instanceID && record.callback == callback &&
               (match == nullptr || match(record.userData, userData));
    });
}

void DelayedCallManager::CancelCallDelayed2(PPtr<Object> object, DelayedCallFunction callbackA,
                                            DelayedCallFunction callbackB)
{
    const int32_t instanceID = object.GetInstanceID();
    RemoveMatching([=](const CallRecord& record) {
        return record.object == instanceID && (record.callback == callbackA || record.callback == callbackB);
    });
}

void DelayedCallManager::ClearAll(PPtr<Object> object)
{
    const int32_t instanceID = object.GetInstanceID();
    RemoveMatching([=](const CallRecord& record) { return record.object == instanceID; });
}

void DelayedCallManager::Clear()
{
    CallRecords& calls = *m_Calls;
    // The records are taken out before any clean-up runs; whatever a clean-up schedules is
    // cleared in the next round, so the set ends empty.
    while (!calls.set.empty())
    {
        CallRecords::Set taken;
        taken.swap(calls.set);
        calls.next = calls.set.end();
        for (const CallRecord& record : taken)
            ReleaseUserData(record.cleanup, record.userData);
    }
    calls.next = calls.set.end();
}

DelayedCallManager* DelayedCallManager::Instance()
{
    return static_cast<DelayedCallManager*>(GetManagerSlot(kDelayedCallManagerSlot));
}

void DelayedCallManager::RegisterClassInfo()
{
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "DelayedCallManager",
                         static_cast<int32_t>(sizeof(DelayedCallManager)), &ProduceDelayedCallManager, false);
}

namespace
{
// Under the caller's memory label, with this unit as the allocation's source.
Object* ProduceDelayedCallManager(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = memory_allocate(sizeof(DelayedCallManager), alignof(DelayedCallManager), label,
                                   kAllocateOptionNone, kCallDelayedSource, __LINE__);
    return memory != nullptr ? ::new (memory) DelayedCallManager(label, mode) : nullptr;
}
}

void CallDelayed(DelayedCallFunction callback, PPtr<Object> object, float delay, void* userData, float repeatRate,
                 CleanupUserDataFunction cleanup, int32_t mode)
{
    DelayedCallManager* manager = DelayedCallManager::Instance();
    if (manager == nullptr || callback == nullptr)
    {
        ErrorString(FormatString(manager == nullptr ? "CallDelayed: no DelayedCallManager is loaded; the call for "
                                                      "instance ID %d is dropped"
                                                    : "CallDelayed: the call for instance ID %d has no callback and is "
                                                      "dropped",
                                 object.GetInstanceID()));
        ReleaseUserData(cleanup, userData);
        return;
    }
    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;

    CallRecord record;
    // A delay of exactly 0 means as soon as possible: a second in the past is due at once.
    record.time = static_cast<float>((delay == 0.0f ? -1.0 : static_cast<double>(delay)) + now);
    record.earliestFrame = (mode & kWaitForNextFrame) != 0 ? IncrementWrapping(frame) : -1;
    record.repeatRate = repeatRate;
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.callback = callback;
    record.cleanup = cleanup;
    record.object = object.GetInstanceID();
    record.mode = mode;
    // A call scheduled during a pass carries that pass's stamp and waits for the next pass.
    record.passStamp = manager->m_PassCounter;
    manager->m_Calls->set.insert(record);
}

void ScheduleDestroy(Object* object, float delay)
{
    CallDelayed(&DestroyWhenDue, object, delay, nullptr, 0.0f, nullptr, kDelayedDestroyMode);
}

void SetDelayedDestroyFunction(DelayedDestroyFunction destroy) { s_DelayedDestroy = destroy; }
