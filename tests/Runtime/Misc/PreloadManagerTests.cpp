/*
 * Exercises reference-counted asynchronous operations and the manager that performs them on a
 * loading thread. A queued operation is performed on that thread, integrated on the main thread if
 * it has such a step, and then reported by a manager step, which resumes a waiting coroutine and
 * drops the queue's reference. Fake operations write their progress to a journal, which the tests
 * compare along with reference counts and coroutine records. As two threads take part, the tests
 * wait with bounded polling or WaitForAllOperations, and compare exact order only where it is
 * fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// What the fake operations did, from either thread.
struct OperationJournal
{
    // Guards events, which the loading thread appends to while the test reads. Add and Get both
    // take it.
    Mutex mutex;
    std::vector<std::string> events;

    void Add(const std::string& event)
    {
        MutexLock lock(mutex);
        events.push_back(event);
    }
    // Returns a copy made under the lock, so a test can walk the events while the loading thread
    // goes on adding more.
    std::vector<std::string> Get()
    {
        MutexLock lock(mutex);
        return events;
    }
};

// An operation in one of two shapes. Without a main-thread step, Perform completes it; with one,
// Perform stops at half progress and IntegrateMainThread completes it. Each call is journalled
// with the thread it really ran on, so a step on the wrong thread shows up as a different entry.
class FakeOperation : public PreloadManagerOperation
{
public:
    FakeOperation(OperationJournal& journal, std::string name, int32_t priority, bool mainThreadStep = false,
                  bool mustComplete = false)
        : m_Journal(journal), m_Name(std::move(name)), m_MainThreadStep(mainThreadStep), m_MustComplete(mustComplete)
    {
        SetPriority(priority);
    }
    // Writes to the journal from the destructor, so the journal must outlive every reference to
    // the operation, including the queue's.
    ~FakeOperation() override { m_Journal.Add(m_Name + ".deleted"); }

    void Perform() override
    {
        m_Journal.Add(m_Name + (Thread::CurrentThreadIsMainThread() ? ".perform(main)" : ".perform(thread)"));
        if (m_MainThreadStep)
            SetProgress(0.5f);
        else
        {
            // Progress is raised before completion is set, so that code which sees the operation
            // as done also reads full progress.
            SetProgress(1.0f);
            SetComplete();
        }
    }
    void IntegrateMainThread() override
    {
        m_Journal.Add(m_Name + (Thread::CurrentThreadIsMainThread() ? ".integrate(main)" : ".integrate(thread)"));
        SetProgress(1.0f);
        SetComplete();
    }
    bool HasIntegrateMainThread() override { return m_MainThreadStep; }
    // Asks the manager to finish this operation within the current update instead of spreading the
    // work over later ones.
    bool MustCompleteNextFrame() override { return m_MustComplete; }

private:
    OperationJournal& m_Journal;
    std::string m_Name;
    bool m_MainThreadStep;
    bool m_MustComplete;
};

// A plain operation to watch reference counting and the coroutine hooks.
class CountedOperation : public AsyncOperation
{
public:
    // Keeps a reference to the caller's flag, which must therefore outlive the operation.
    explicit CountedOperation(bool& deleted) : m_Deleted(deleted) {}
    ~CountedOperation() override { m_Deleted = true; }
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }

private:
    bool& m_Deleted;
};

// The coroutine layer's stand-in: records resumes and clean-ups of one record.
struct CoroutineRecord
{
    std::vector<std::string> calls;
    // Stays null when the record is only cleaned up, which tells a cancelled coroutine from a
    // resumed one.
    Object* resumedWith = nullptr;

    // The record travels as the opaque user data, so it must stay alive for as long as the
    // callback is registered.
    static void Resume(Object* behaviour, void* userData)
    {
        CoroutineRecord& record = *static_cast<CoroutineRecord*>(userData);
        record.calls.push_back("resume");
        record.resumedWith = behaviour;
    }
    static void Cleanup(void* userData) { static_cast<CoroutineRecord*>(userData)->calls.push_back("cleanup"); }
};

class AsyncOperationTest : public ClassRegistryFixture
{
};

TEST_F(AsyncOperationTest, ReleasingTheLastReferenceDestroysTheOperation)
{
    bool deleted = false;
    AsyncOperation* operation = new CountedOperation(deleted);
    // A new operation already counts its creator. The count goes 1, 2 after Retain, 1 after the
    // first Release, and the second Release brings it to 0 and deletes the object.
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    operation->Retain();
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    operation->Release();
    EXPECT_FALSE(deleted);
    operation->Release();
    EXPECT_TRUE(deleted);
}

TEST_F(AsyncOperationTest, TheWaitingCoroutineIsResumedOnceAndCleanedUp)
{
    bool deleted = false;
    AsyncOperation* operation = new CountedOperation(deleted);
    Object* behaviour = Make(TestTextAsset::kClassID);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    EXPECT_TRUE(operation->HasCoroutineCallback());

    operation->InvokeCoroutine();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"resume", "cleanup"}));
    EXPECT_EQ(record.resumedWith, behaviour);
    EXPECT_FALSE(operation->HasCoroutineCallback());
    // Only one coroutine waits, and only once.
    operation->InvokeCoroutine();
    // With the callback already used up, cancelling must not run the clean-up a second time, so
    // the record stays at two calls.
    operation->CancelCoroutineCallback();
    EXPECT_EQ(record.calls.size(), 2u);
    operation->Release();
}

TEST_F(AsyncOperationTest, ACoroutineOfADestroyedBehaviourIsCleanedUpWithoutResuming)
{
    bool deleted = false;
    AsyncOperation* operation = new CountedOperation(deleted);
    Object* behaviour = Make(TestTextAsset::kClassID);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);
    // The behaviour dies while its callback is still registered. Invoking must notice that and
    // skip the resume, yet still clean up the user data.
    Destroy(behaviour);
    operation->InvokeCoroutine();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"cleanup"}));
    operation->Release();
}

TEST_F(AsyncOperationTest, CancellingCleansUpWithoutResuming)
{
    bool deleted = false;
    AsyncOperation* operation = new CountedOperation(deleted);
    CoroutineRecord record;
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, Make(TestTextAsset::kClassID), &record,
                                    &CoroutineRecord::Cleanup);
    operation->CancelCoroutineCallback();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"cleanup"}));
    // Clearing with all four empty.
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, nullptr, &record, &CoroutineRecord::Cleanup);
    // Passing four nulls drops the pending callback without calling its clean-up: the record still
    // holds only the one entry from the cancel above.
    operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    operation->InvokeCoroutine();
    EXPECT_EQ(record.calls.size(), 1u);
    operation->Release();
}

TEST(PreloadBudgetTest, BackgroundLoadingPriorityGivesTheIntegrationBudget)
{
    // Priorities 0, 1, 2 and 4 have budgets of their own. The values 3, -1 and 5 are outside that
    // set and get the same 4 ms as priority 1. The function returns seconds, so 0.010 for priority
    // 2 becomes 10 here.
    const struct
    {
        int32_t priority;
        double milliseconds;
    } rows[] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {3, 4}, {-1, 4}, {5, 4}};
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(PreloadManager::IntegrationBudgetSeconds(row.priority) * 1000.0, row.milliseconds)
            << row.priority;
}

class PreloadManagerTest : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        ClassRegistryFixture::SetUp();
        m_Manager = std::make_unique<PreloadManager>();
    }
    void TearDown() override
    {
        // The manager goes first, while the persistent manager and the registered classes that its
        // operations may use still exist.
        m_Manager.reset();
        m_Persistent.reset();
        ClassRegistryFixture::TearDown();
    }

    // Queues the operation and drops the creator's reference: the queue keeps it alive.
    void Queue(FakeOperation* operation)
    {
        // The queue must take its own reference before the creator's is released; the other way
        // round, the release would delete the operation. After this call the caller must not touch
        // the pointer, since a manager step may delete it.
        m_Manager->AddToQueue(operation);
        operation->Release();
    }
    // Single steps until the operation is done (bounded).
    bool StepUntilDone(PreloadManagerOperation& operation)
    {
        // The bound is 2000 rounds of 5 ms, about ten seconds, after which the caller sees false
        // and the test fails instead of hanging. The caller must hold a reference of its own,
        // because an update may drop the queue's.
        for (int i = 0; i < 2000 && !operation.IsDone(); ++i)
        {
            m_Manager->UpdatePreloading();
            Thread::Sleep(0.005);
        }
        return operation.IsDone();
    }

    // Declared ahead of the manager and so destroyed after it: operations the manager still holds
    // write their deletion here.
    OperationJournal m_Journal;
    std::unique_ptr<PreloadManager> m_Manager;
    // Null except in the level operation test, which creates it.
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
};

TEST_F(PreloadManagerTest, TheThreadStartsOnDemandAndPerformsByPriorityThenQueueOrder)
{
    EXPECT_FALSE(m_Manager->IsThreadRunning());
    m_Manager->UpdatePreloading();
    EXPECT_FALSE(m_Manager->IsThreadRunning()) << "nothing queued, no thread";
    EXPECT_FALSE(m_Manager->IsLoadingOrQueued());

    // The letter gives the queue order and the digit the priority. All four are queued before a
    // step starts the thread, so it cannot take a0 early: 5 goes before 0, and equal priorities
    // keep their order, giving b5, d5, a0, c0.
    Queue(new FakeOperation(m_Journal, "a0", 0));
    Queue(new FakeOperation(m_Journal, "b5", 5));
    Queue(new FakeOperation(m_Journal, "c0", 0));
    Queue(new FakeOperation(m_Journal, "d5", 5));
    EXPECT_TRUE(m_Manager->IsLoadingOrQueued());
    m_Manager->WaitForAllOperations();
    EXPECT_TRUE(m_Manager->IsThreadRunning());
    EXPECT_FALSE(m_Manager->IsLoadingOrQueued());
    // Reported (and the queue's references dropped) at the next step.
    m_Manager->UpdatePreloading();
    std::vector<std::string> performed;
    std::vector<std::string> deleted;
    for (const std::string& event : m_Journal.Get())
        (event.find(".perform") != std::string::npos ? performed : deleted).push_back(event);
    EXPECT_EQ(performed, (std::vector<std::string>{"b5.perform(thread)", "d5.perform(thread)", "a0.perform(thread)",
                                                   "c0.perform(thread)"}));
    // Reports may come while later operations are still performed: each one is released once.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"a0.deleted", "b5.deleted", "c0.deleted", "d5.deleted"}));
    m_Manager->Stop();
    EXPECT_FALSE(m_Manager->IsThreadRunning());
}

TEST_F(PreloadManagerTest, TheMainThreadStepRunsOnTheMainThreadAndCompletesTheOperation)
{
    // Queued without the Queue helper so that the test keeps the creator's reference and can read
    // the operation after it is reported.
    FakeOperation* operation = new FakeOperation(m_Journal, "level", 0, true);
    m_Manager->AddToQueue(operation);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    CoroutineRecord record;
    Object* behaviour = Make(TestTextAsset::kClassID);
    operation->SetCoroutineCallback(&CoroutineRecord::Resume, behaviour, &record, &CoroutineRecord::Cleanup);

    ASSERT_TRUE(StepUntilDone(*operation));
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    // The coroutine is resumed when the manager reports the operation, on a later step.
    // The loading thread hands it into the finished list after the main-thread step.
    for (int i = 0; i < 2000 && record.calls.empty(); ++i)
    {
        Thread::Sleep(0.002);
        m_Manager->UpdatePreloadingSingleStep();
    }
    EXPECT_EQ(record.calls, (std::vector<std::string>{"resume", "cleanup"}));
    EXPECT_EQ(operation->GetReferenceCount(), 1) << "the queue's reference is released once reported";
    // No deletion is journalled yet, because the creator's reference still keeps the operation
    // alive.
    EXPECT_EQ(m_Journal.Get(), (std::vector<std::string>{"level.perform(thread)", "level.integrate(main)"}));
    operation->Release();
    m_Manager->Stop();
}

TEST_F(PreloadManagerTest, AnOperationReleasedByItsCreatorLivesUntilReported)
{
    FakeOperation* operation = new FakeOperation(m_Journal, "early", 0, true);
    m_Manager->AddToQueue(operation);
    operation->Release();
    // No manager step is made before this call, so the wait itself has to run the main-thread
    // step; waiting on the thread alone would block, as the operation cannot complete there.
    m_Manager->WaitForAllOperations();
    // Reported (and deleted) by the step after its main-thread step at the earliest.
    m_Manager->UpdatePreloadingSingleStep();
    EXPECT_EQ(m_Journal.Get(),
              (std::vector<std::string>{"early.perform(thread)", "early.integrate(main)", "early.deleted"}));
    m_Manager->Stop();
}

TEST_F(PreloadManagerTest, AnAsynchronousLoadQueuedBeforeASynchronousOneFinishesInTheSameFrame)
{
    FakeOperation* async = new FakeOperation(m_Journal, "async", 0, true);
    FakeOperation* sync = new FakeOperation(m_Journal, "sync", 0, true, true);
    m_Manager->AddToQueue(async);
    m_Manager->AddToQueue(sync);
    // A single update has to finish both. The second operation must complete now, and the first
    // has the same priority but was queued earlier, so it is performed before it and completes as
    // well.
    m_Manager->UpdatePreloading();
    EXPECT_TRUE(async->IsDone());
    EXPECT_TRUE(sync->IsDone());
    async->Release();
    sync->Release();
    m_Manager->Stop();
}

TEST_F(PreloadManagerTest, ThreadPriorityIsNormalUntilTheThreadStartsThenBelowNormal)
{
    EXPECT_EQ(m_Manager->GetThreadPriority(), kNormalPriority);
    m_Manager->SetThreadPriority(kHighPriority);
    EXPECT_EQ(m_Manager->GetThreadPriority(), kHighPriority);
    Queue(new FakeOperation(m_Journal, "start", 0));
    m_Manager->UpdatePreloadingSingleStep();
    EXPECT_TRUE(m_Manager->IsThreadRunning());
    // The high priority set before the start is not carried over: starting the thread puts it at
    // below normal. Later changes apply to the running thread.
    EXPECT_EQ(m_Manager->GetThreadPriority(), kBelowNormalPriority);
    m_Manager->SetThreadPriority(kLowPriority);
    EXPECT_EQ(m_Manager->GetThreadPriority(), kLowPriority);
    m_Manager->WaitForAllOperations();
    m_Manager->Stop();
}

TEST_F(PreloadManagerTest, StoppingDropsQueuedOperationsAndCleansUpTheirCoroutines)
{
    FakeOperation* queued = new FakeOperation(m_Journal, "queued", 0);
    m_Manager->AddToQueue(queued);
    CoroutineRecord record;
    queued->SetCoroutineCallback(&CoroutineRecord::Resume, Make(TestTextAsset::kClassID), &record,
                                 &CoroutineRecord::Cleanup);
    // No manager step came between queuing and stopping, so the thread has not started and the
    // operation is dropped unperformed. The journal at the end shows this by holding only the
    // deletion.
    m_Manager->Stop();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"cleanup"}));
    // The one reference left is the creator's; stopping has dropped the queue's.
    EXPECT_EQ(queued->GetReferenceCount(), 1);
    EXPECT_FALSE(queued->IsDone());
    EXPECT_FALSE(m_Manager->IsLoadingOrQueued());
    queued->Release();
    EXPECT_EQ(m_Journal.Get(), (std::vector<std::string>{"queued.deleted"}));
}

TEST_F(PreloadManagerTest, StoppingWhileAnOperationWaitsForItsMainThreadStepFinishesIt)
{
    FakeOperation* waiting = new FakeOperation(m_Journal, "waiting", 0, true);
    m_Manager->AddToQueue(waiting);
    // Starts the thread. No further step follows before Stop, so the main-thread step is left for
    // Stop to run.
    m_Manager->UpdatePreloadingSingleStep();
    // Let the thread pick it up and hand it over.
    for (int i = 0; i < 2000 && m_Journal.Get().empty(); ++i)
        Thread::Sleep(0.005);
    // A non-empty journal shows that Perform has begun. Stop must then see the operation through
    // its main-thread step, unlike one still waiting in the queue, which it drops.
    m_Manager->Stop();
    EXPECT_TRUE(waiting->IsDone());
    EXPECT_FALSE(m_Manager->IsThreadRunning());
    EXPECT_EQ(waiting->GetReferenceCount(), 1);
    waiting->Release();
    // A later queue entry starts the thread again.
    Queue(new FakeOperation(m_Journal, "again", 0));
    m_Manager->WaitForAllOperations();
    m_Manager->Stop();
    // No step follows the wait, yet the deletion is the last entry, so by the time Stop returns
    // the queue's reference is gone.
    EXPECT_EQ(m_Journal.Get().back(), "again.deleted");
}

TEST_F(PreloadManagerTest, ALevelOperationWithoutALevelCompletesOnTheLoadingThread)
{
    m_Persistent = std::make_unique<PathNamePersistentManager>(0, 2);
    PreloadLevelOperation* operation = new PreloadLevelOperation("", "", -1, kLoadLevelSingle, false);
    // With no level to load there is no main-thread step, so Perform alone has to complete the
    // operation.
    EXPECT_FALSE(operation->HasIntegrateMainThread());
    m_Manager->AddToQueue(operation);
    m_Manager->WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    // Having nothing to load counts as success, not as a failure.
    EXPECT_FALSE(operation->HasFailed());
    operation->Release();
    m_Manager->Stop();
}

TEST_F(PreloadManagerTest, TheSingletonIsCreatedOnFirstUseAndDestroyedAtShutDown)
{
    // Removes an instance an earlier test may have left, so that the first use below really
    // creates one.
    DestroyPreloadManager();
    EXPECT_EQ(GetPreloadManagerPtr(), nullptr);
    // Called with no instance present, so it has to accept a null singleton.
    StopPreloadManager();
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(GetPreloadManagerPtr(), &manager);
    UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsAsync();
    EXPECT_TRUE(manager.IsLoadingOrQueued());
    // The call returns a reference the caller owns, apart from the one the queue holds, so it must
    // be released here.
    unload->Release();
    // The operation is still queued without a manager step having run, so shutting down has to
    // deal with pending work. The manager reference above is dangling from here on.
    DestroyPreloadManager();
    EXPECT_EQ(GetPreloadManagerPtr(), nullptr);
}
}
