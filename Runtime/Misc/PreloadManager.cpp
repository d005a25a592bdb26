/*
 * Runs queued operations on one loading thread and finishes them on the main thread. An operation
 * moves from m_Queue to m_Current, may be handed over through m_AwaitingIntegration while the
 * thread blocks on the semaphore, and ends in m_Finished, from where the main thread reports and
 * releases it. Level loads use this split to read files in Perform and to enter the scene in
 * IntegrateMainThread. The main thread has to keep stepping the manager: without that the thread
 * is not started, and an operation handed over holds up those behind it.
 */
#include "Runtime/Misc/PreloadManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr double kEmptyQueuePollSeconds = 0.1;
constexpr double kWaitPollSeconds = 0.02;
constexpr double kStopPollSeconds = 0.01;
// The share of a level load's progress made on the loading thread.
constexpr float kThreadProgressScale = 0.9f;

PreloadManagerHooks gHooks;
PreloadManager* gPreloadManager = nullptr;

void UploadPendingTextures()
{
    if (gHooks.uploadPendingTextures != nullptr)
        gHooks.uploadPendingTextures();
}
}

// The loading thread reads the same table without a lock when it starts and ends, so the hooks
// belong in place before queued work is stepped.
void SetPreloadManagerHooks(const PreloadManagerHooks* hooks)
{
    gHooks = hooks != nullptr ? *hooks : PreloadManagerHooks();
}

const PreloadManagerHooks& GetPreloadManagerHooks()
{
    return gHooks;
}

// --- Level load ---

PreloadLevelOperation::PreloadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                             int32_t levelIndex, int32_t loadMode, bool mustCompleteNextFrame)
    : m_LevelIndex(levelIndex),
      m_LevelPath(levelPath),
      m_SharedAssetsPath(sharedAssetsPath),
      m_LoadMode(loadMode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

// Only records the failure. The operation still has to reach SetComplete, or whoever polls IsDone
// would wait for ever.
void PreloadLevelOperation::Fail()
{
    m_Failed.store(true, std::memory_order_release);
}

// A shared-assets file that does not exist is no failure: hasSharedAssets stays false and the
// check goes on. One that exists but cannot be opened as a serialized file fails the load. An
// empty level path passes too, for a load of shared assets alone.
bool PreloadLevelOperation::CheckLevelFiles(bool& hasSharedAssets)
{
    PersistentManager& manager = *PersistentManager::Instance();
    hasSharedAssets = false;
    if (!m_SharedAssetsPath.empty() && FileExists(manager.RemapPathName(m_SharedAssetsPath)))
    {
        // A level without a shared-assets file has no shared assets; one whose file cannot be read
        // would enter with its references to them broken.
        if (manager.GetSerializedFileByPath(m_SharedAssetsPath) == nullptr)
        {
            ErrorString(FormatString("Cannot load the level '%s' (index %d): its shared-assets file '%s' is not a "
                                     "readable serialized file. The running level stays as it is",
                                     m_LevelPath.c_str(), m_LevelIndex, m_SharedAssetsPath.c_str()));
            return false;
        }
        hasSharedAssets = true;
    }
    if (m_LevelPath.empty() || manager.GetSerializedFileByPath(m_LevelPath) != nullptr)
        return true;
    const std::string realPath = manager.RemapPathName(m_LevelPath);
    const std::string why = FileExists(realPath) ? "the file is not a readable serialized file"
                                                 : "there is no file at '" + realPath + "'";
    ErrorString(FormatString("Cannot load the level '%s' (index %d): %s. The running level stays as it is",
                             m_LevelPath.c_str(), m_LevelIndex, why.c_str()));
    return false;
}

// Gathers instance IDs only; Perform loads the assets behind them. When there is no object at the
// fixed identifier, or it is of another class, the list stays empty and the load goes on without
// it.
void PreloadLevelOperation::ReadPreloadData()
{
    PersistentManager& manager = *PersistentManager::Instance();
    const int32_t instanceID =
        manager.InstanceIDFromPathAndLocalID(m_SharedAssetsPath, PreloadData::kLocalIdentifierInFile);
    // Off the main thread this finds the live object under the registry lock, or reads it into the
    // integration list; either way its fields are complete when it is returned.
    Object* object = Object::FindOrLoadByInstanceID(instanceID);
    if (object == nullptr || object->GetClassID() != PreloadData::kClassID)
        return;
    const PreloadData& data = *static_cast<PreloadData*>(object);
    m_PreloadAssets.reserve(data.m_Assets.size());
    for (const PPtr<Object>& asset : data.m_Assets)
        m_PreloadAssets.push_back(asset.GetInstanceID());
}

// With a level path, success and failure alike leave SetComplete to IntegrateMainThread. Without
// one HasIntegrateMainThread is false, so each exit taken here has to set the final progress and
// completion itself.
void PreloadLevelOperation::Perform()
{
    PersistentManager* manager = PersistentManager::Instance();
    if (manager == nullptr)
    {
        ErrorString(FormatString("Cannot load the level '%s' (index %d): no persistent manager exists",
                                 m_LevelPath.c_str(), m_LevelIndex));
        Fail();
        if (m_LevelPath.empty())
        {
            SetProgress(1.0f);
            SetComplete();
        }
        return;
    }

    // Nothing is read unless both files can be: a level is entered whole or not at all.
    bool hasSharedAssets = false;
    if (!CheckLevelFiles(hasSharedAssets))
    {
        Fail();
        if (m_LevelPath.empty())
        {
            SetProgress(1.0f);
            SetComplete();
        }
        return;
    }
    if (hasSharedAssets)
        ReadPreloadData();

    // The level file's objects to read, and where the level managers are among them.
    std::vector<int32_t> takenPathIDs;
    // Positions are kept because the instance IDs are known only after the read. If the taken
    // objects are manager, other, manager, the positions are 0 and 2, and m_LoadedObjects[0] and
    // [2] later become m_LevelManagers.
    std::vector<size_t> managerPositions;
    if (!m_LevelPath.empty())
    {
        // Held for as long as the file pointer is in use. The pass looks only at path and class
        // IDs; the objects are read after the unlock.
        manager->Lock();
        if (SerializedFile* file = manager->GetSerializedFileByPath(m_LevelPath))
        {
            std::vector<int32_t> pathIDs;
            file->GetAllObjectIDs(pathIDs);
            for (int32_t pathID : pathIDs)
            {
                const int32_t classID = file->GetClassIDOfObject(pathID);
                if (Object::IsClassDerivedFrom(classID, GlobalGameManager::kClassID))
                    continue;
                if (Object::IsClassDerivedFrom(classID, LevelGameManager::kClassID))
                {
                    // An additive level brings only its lightmaps of all its managers.
                    if (m_LoadMode == kLoadLevelAdditive && classID != ClassID::kLightmapSettings)
                        continue;
                    managerPositions.push_back(takenPathIDs.size());
                }
                takenPathIDs.push_back(pathID);
            }
        }
        manager->Unlock();
    }

    // With 30 level objects and 10 listed assets the total is 40, and the scale keeps the thread's
    // share of the bar at 0.9. The rest is added by the main-thread step.
    LoadProgress progress;
    progress.progress = &ProgressField();
    progress.scale = kThreadProgressScale;
    progress.total = static_cast<float>(takenPathIDs.size() + m_PreloadAssets.size());

    // The listed assets go first, ahead of the remainder of the shared-assets file.
    manager->LoadObjectsThreaded(m_PreloadAssets.data(), static_cast<int32_t>(m_PreloadAssets.size()), &progress);

    if (m_LevelPath.empty())
    {
        // Integration happens in the main thread's steps, so this blocks the loading thread until
        // they have caught up; only then may the operation count as complete.
        manager->WaitUntilAllIntegrated();
        SetProgress(1.0f);
        SetComplete();
        return;
    }

    if (hasSharedAssets)
        manager->LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, -1, false, &progress);
    // The shared assets are fully integrated before the first level object is read, so the level's
    // references find them in place.
    manager->WaitUntilAllIntegrated();
    // Sized before the call, which fills it through a raw pointer: one slot for each taken path
    // ID, in the same order.
    m_LoadedObjects.assign(takenPathIDs.size(), 0);
    if (manager->LoadFileCompletelyThreaded(m_LevelPath, takenPathIDs.data(), m_LoadedObjects.data(),
                                            static_cast<int32_t>(takenPathIDs.size()), true, &progress) != 0)
    {
        // Reported by the persistent manager; nothing of the level was read.
        m_LoadedObjects.clear();
        Fail();
    }
    else
    {
        for (size_t position : managerPositions)
            m_LevelManagers.push_back(m_LoadedObjects[position]);
    }
    SetProgress(kThreadProgressScale);
}

// A failed load skips the activation but still sets progress and completion, so waiting code ends
// and can ask HasFailed. Additive loads pass on every loaded object, the other two modes only the
// level managers.
void PreloadLevelOperation::IntegrateMainThread()
{
    UploadPendingTextures();
    if (!HasFailed())
    {
        switch (m_LoadMode)
        {
        case kLoadLevelAdditive:
            PlayerAdditiveLevelLoaded(m_LevelPath, m_LoadedObjects);
            break;
        case kLoadLevelSingle:
            PlayerLevelLoaded(m_LevelIndex, m_LevelPath, m_LevelManagers);
            break;
        case kLoadFirstLevel:
            PlayerFirstLevelLoaded(m_LevelManagers);
            break;
        default:
            ErrorString(FormatString("Cannot enter the level '%s': load mode %d is not 0 (single), 1 (additive) or 2 "
                                     "(first level)",
                                     m_LevelPath.c_str(), m_LoadMode));
            Fail();
            break;
        }
    }
    SetProgress(1.0f);
    SetComplete();
}

// The loading thread is blocked on the integration semaphore while this runs, so no other queued
// operation is being performed during the collection.
void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets(true);
    SetProgress(1.0f);
    SetComplete();
}

// --- The manager ---

PreloadManager::PreloadManager()
{
    m_Thread.SetName(kThreadName);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

// The reference is taken before the loading thread can see the operation; ReportFinishedOperations
// or Stop gives it back. Queueing does not start the thread, the next step does.
void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    MutexLock lock(m_QueueMutex);
    operation->Retain();
    m_Queue.push_back(operation);
}

// A value without a case, such as 3, gets the same 4 ms as below normal.
double PreloadManager::IntegrationBudgetSeconds(int32_t priority)
{
    switch (priority)
    {
    case kLowPriority:
        return 0.002;
    case kBelowNormalPriority:
        return 0.004;
    case kNormalPriority:
        return 0.010;
    case kHighPriority:
        return 0.050;
    default:
        return 0.004;
    }
}

int32_t PreloadManager::GetThreadPriority() const
{
    return m_Thread.GetPriority();
}

void PreloadManager::SetThreadPriority(int32_t priority)
{
    m_Thread.SetPriority(static_cast<ThreadPriority>(priority));
}

// A single flagged operation, queued or current, makes this call block until the whole queue is
// done. The mutex is released before the wait, which takes it again itself.
void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        MutexLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        if (m_Current != nullptr)
            mustComplete = mustComplete || m_Current->MustCompleteNextFrame();
    }
    if (mustComplete)
        WaitForAllOperations();
    else
        UpdatePreloadingSingleStep();
}

void PreloadManager::UpdatePreloadingSingleStep()
{
    bool start;
    {
        MutexLock lock(m_QueueMutex);
        // The stop flag matters because Stop itself calls this step: without the test, queued work
        // would start the thread again while it is being shut down.
        start = !m_Thread.IsRunning() && !m_Queue.empty() && !m_Stopping;
    }
    if (start)
    {
        // A previous run that ended by itself has still to be joined before the object is reused.
        m_Thread.WaitForExit(false);
        // Written before Run because the new thread reads the field without a lock.
        m_ManagedDomain = gHooks.getCurrentDomain != nullptr ? gHooks.getCurrentDomain() : nullptr;
        // An earlier Stop leaves this flag set, and a thread started with it set would leave its
        // loop at once.
        m_QuitRequested.store(false, std::memory_order_release);
        // Each start goes back to below normal, so the integration budget is 4 ms until
        // SetThreadPriority changes it.
        m_Thread.SetPriority(kBelowNormalPriority);
        m_Thread.Run(&PreloadManager::ThreadEntry, this, kThreadStackSize);
    }

    UploadPendingTextures();
    if (PersistentManager* manager = PersistentManager::Instance())
        manager->IntegrateThreadedObjects(IntegrationBudgetSeconds(GetThreadPriority()));

    // The exchange empties the slot while reading it, so an operation handed over gets its
    // main-thread step once.
    if (PreloadManagerOperation* handed = m_AwaitingIntegration.exchange(nullptr, std::memory_order_acq_rel))
    {
        handed->IntegrateMainThread();
        // The semaphore orders the main thread's writes before the loading thread goes on.
        m_IntegrationSemaphore.Signal();
    }

    // After the signal the loading thread still has to move the operation into the finished list,
    // so its report may come only in a later step.
    ReportFinishedOperations();
}

// The list is swapped out so that the coroutines run without the queue mutex and may queue new
// operations. The release comes last, as it may drop the final reference.
void PreloadManager::ReportFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        MutexLock lock(m_QueueMutex);
        finished.swap(m_Finished);
    }
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCoroutine();
        operation->Release();
    }
}

// The two tests cover each other: m_Current is set before the perform mutex is taken and is
// cleared just before it is released, so a picked operation is seen at each point.
bool PreloadManager::IsLoadingOrQueued()
{
    if (m_PerformMutex.IsLocked())
        return true;
    MutexLock lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty();
}

// Has to step rather than just sleep, because the loading thread may itself be waiting for
// integration or for a main-thread step. It sleeps only when no read objects are pending.
// Operations may still be in the finished list on return; the next step reports them.
void PreloadManager::WaitForAllOperations()
{
    while (IsLoadingOrQueued())
    {
        UpdatePreloadingSingleStep();
        PersistentManager* manager = PersistentManager::Instance();
        if (manager == nullptr || !manager->HasThreadedObjectsToIntegrate())
            Thread::Sleep(kWaitPollSeconds);
        // Stopped meanwhile (or never able to start): what is queued would never be performed.
        if (!m_Thread.IsRunning() && m_Stopping)
            break;
    }
}

void* PreloadManager::ThreadEntry(void* self)
{
    static_cast<PreloadManager*>(self)->Run();
    return nullptr;
}

void PreloadManager::Run()
{
    if (gHooks.attachThread != nullptr)
        gHooks.attachThread(m_ManagedDomain);
    m_ManagedDomain = nullptr;

    // Quitting is tested between operations only, so one that has been picked is carried through
    // to the finished list.
    while (!m_QuitRequested.load(std::memory_order_acquire) && !m_Thread.IsQuitSignaled())
    {
        m_QueueMutex.Lock();
        if (m_Queue.empty())
        {
            m_QueueMutex.Unlock();
            Thread::Sleep(kEmptyQueuePollSeconds);
            continue;
        }
        // The highest priority; the first in queue order among equals.
        auto picked = m_Queue.begin();
        // The strict comparison keeps the earlier entry on a tie: with priorities 0, 5, 5 the
        // second entry is picked.
        for (auto at = m_Queue.begin() + 1; at != m_Queue.end(); ++at)
            if ((*at)->GetPriority() > (*picked)->GetPriority())
                picked = at;
        PreloadManagerOperation* operation = *picked;
        m_Current = operation;
        m_Queue.erase(picked);
        m_QueueMutex.Unlock();

        // Taken only after the queue mutex is released. The hand-in below locks the queue mutex
        // inside this one, and the opposite nesting here could deadlock.
        m_PerformMutex.Lock();
        operation->Perform();
        if (operation->HasIntegrateMainThread())
        {
            // The slot holds one operation, which is enough because the thread waits here until
            // the main thread has taken it and run its step.
            m_AwaitingIntegration.store(operation, std::memory_order_release);
            m_IntegrationSemaphore.WaitForSignal();
        }
        // Finishing and clearing m_Current share one lock, so the main thread cannot find the
        // operation in neither place.
        m_QueueMutex.Lock();
        m_Finished.push_back(operation);
        m_Current = nullptr;
        m_QueueMutex.Unlock();
        m_PerformMutex.Unlock();
    }

    if (gHooks.detachThread != nullptr)
        gHooks.detachThread();
}

// Belongs on the main thread, since it runs integration steps and coroutine callbacks.
void PreloadManager::Stop()
{
    {
        MutexLock lock(m_QueueMutex);
        m_Stopping = true;
    }
    m_QuitRequested.store(true, std::memory_order_release);
    // The operation being performed may wait for its main-thread step: keep stepping until the
    // thread has left its loop.
    while (m_Thread.IsRunning())
    {
        UpdatePreloadingSingleStep();
        Thread::Sleep(kStopPollSeconds);
    }
    m_Thread.WaitForExit(true);
    // The last operation may have entered the finished list after the final step of the loop, so
    // it is reported here.
    ReportFinishedOperations();

    std::vector<PreloadManagerOperation*> dropped;
    {
        MutexLock lock(m_QueueMutex);
        dropped.swap(m_Queue);
        m_ManagedDomain = nullptr;
        // Cleared so that a later step can start the thread again for new work.
        m_Stopping = false;
    }
    // Outside the lock: a clean-up may release the operation or queue new work.
    for (PreloadManagerOperation* operation : dropped)
    {
        operation->CancelCoroutineCallback();
        operation->Release();
    }
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = new PreloadManager();
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return gPreloadManager;
}

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

// The global pointer stays valid during Stop, so a clean-up that queues work reaches this manager.
// The destructor stops once more and drops such late work.
void DestroyPreloadManager()
{
    PreloadManager* manager = gPreloadManager;
    if (manager == nullptr)
        return;
    manager->Stop();
    gPreloadManager = nullptr;
    delete manager;
}

// The caller owns the creator's reference and has to release it; the queue holds one of its own,
// so either side may let go first.
PreloadLevelOperation* QueueLevelLoadOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                               int32_t levelIndex, int32_t loadMode, bool mustCompleteNextFrame)
{
    PreloadLevelOperation* operation =
        new PreloadLevelOperation(levelPath, sharedAssetsPath, levelIndex, loadMode, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation();
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
