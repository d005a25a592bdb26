#pragma once
// Background loading. Operations (level loads, the unused-asset collection) are queued with the one
// PreloadManager, performed one at a time on its loading thread ("ZentroPreload") and finished on
// the main thread: each frame the main thread integrates what the thread has read for a budget of
// a few milliseconds that follows the background-loading priority, runs the main-thread step of an
// operation handed to it, and reports finished operations (resuming their waiting coroutines and
// dropping the queue's reference). A synchronous load is the same operation flagged to be
// completed, blocking, at the next per-frame update.
//
// Locks: the perform mutex (held by the loading thread from picking an operation up to handing it
// into the finished list), then the queue mutex (queue, finished list, current operation). The
// loading thread calls the persistent manager while holding the perform mutex only; the main
// thread holds neither while it calls the persistent manager, so the persistent manager's own
// order (main mutex, integration mutex, registry lock) is never crossed.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() override { return m_Complete.load(std::memory_order_acquire); }
    float GetProgress() override { return m_Progress.load(std::memory_order_acquire); }
    // Higher is performed first.
    int32_t GetPriority() override { return m_Priority.load(std::memory_order_relaxed); }
    void SetPriority(int32_t priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // The loading thread's work.
    virtual void Perform() = 0;
    // The main thread's work, run during a preload step when HasIntegrateMainThread says so.
    virtual void IntegrateMainThread() {}
    virtual bool HasIntegrateMainThread() { return false; }
    // Whether the whole queue must be finished, blocking, at the next per-frame update.
    virtual bool MustCompleteNextFrame() { return false; }

protected:
    PreloadManagerOperation() = default;

    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    // Written after the progress: a reader that sees complete also sees the final progress.
    void SetComplete() { m_Complete.store(true, std::memory_order_release); }
    std::atomic<float>& ProgressField() { return m_Progress; }

private:
    std::atomic<int32_t> m_Priority{0};
    std::atomic<bool> m_Complete{false};
    std::atomic<float> m_Progress{0.0f};
};

// How a loaded level enters the running scene.
enum LevelLoadMode : int32_t
{
    kLoadLevelSingle = 0,   // replaces the scene
    kLoadLevelAdditive = 1, // joins the scene
    kLoadFirstLevel = 2,    // the main data file at start-up
};

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    PreloadLevelOperation(const std::string& levelPath, const std::string& sharedAssetsPath, int32_t levelIndex,
                          int32_t loadMode, bool mustCompleteNextFrame);

    // Reads the shared assets' preload list, the shared assets and the level's objects.
    void Perform() override;
    // Hands the read level to the player's level activation (nothing when the level could not be
    // read: the running level stays as it is).
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() override { return !m_LevelPath.empty(); }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    const std::vector<int32_t>& GetPreloadAssets() const { return m_PreloadAssets; }
    const std::vector<int32_t>& GetLevelManagers() const { return m_LevelManagers; }
    const std::vector<int32_t>& GetLoadedObjects() const { return m_LoadedObjects; }
    int32_t GetLevelIndex() const { return m_LevelIndex; }
    int32_t GetLoadMode() const { return m_LoadMode; }
    // The level file or its shared-assets file could not be read; valid once done.
    bool HasFailed() const { return m_Failed.load(std::memory_order_acquire); }

private:
    // Whether both files can be read; reports why not otherwise.
    bool CheckLevelFiles(bool& hasSharedAssets);
    void ReadPreloadData();
    void Fail();

    std::vector<int32_t> m_PreloadAssets;
    int32_t m_LevelIndex;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int32_t m_LoadMode;
    bool m_MustCompleteNextFrame;
    std::vector<int32_t> m_LevelManagers;
    std::vector<int32_t> m_LoadedObjects;
    std::atomic<bool> m_Failed{false};
};

// Collects the assets that nothing references any more, on the main thread, after every operation
// queued before it.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    void Perform() override {}
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() override { return true; }
};

// What background loading needs of the script host and the texture code. Every entry may be null.
struct PreloadManagerHooks
{
    // The managed runtime's current domain, recorded on the main thread when the thread starts.
    void* (*getCurrentDomain)() = nullptr;
    // On the loading thread: attach to the recorded domain at the start, detach at the end.
    void (*attachThread)(void* domain) = nullptr;
    void (*detachThread)() = nullptr;
    // Main thread: upload the textures the loading thread has read.
    void (*uploadPendingTextures)() = nullptr;
};
// Copies the hooks; null restores the empty ones.
void SetPreloadManagerHooks(const PreloadManagerHooks* hooks);
const PreloadManagerHooks& GetPreloadManagerHooks();

class PreloadManager
{
public:
    static constexpr const char* kThreadName = "ZentroPreload";
    static constexpr uint32_t kThreadStackSize = 0x80000;

    PreloadManager();
    // Stops the thread first.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference for the queue.
    void AddToQueue(PreloadManagerOperation* operation);

    // Once per frame on the main thread: the whole queue when an operation must complete now,
    // else one single step.
    void UpdatePreloading();
    // Starts the thread when work is queued, integrates within the budget, runs a main-thread step
    // handed over and reports finished operations.
    void UpdatePreloadingSingleStep();
    // Returns once nothing is queued, current or being performed.
    void WaitForAllOperations();
    bool IsLoadingOrQueued();

    // The background-loading priority: the thread's priority kind (0 low, 1 below normal, 2 normal,
    // 4 high).
    int32_t GetThreadPriority() const;
    void SetThreadPriority(int32_t priority);
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    // Stops the thread (finishing the operation it performs) and drops what is still queued: their
    // coroutines are cleaned up without being resumed.
    void Stop();

    // The main thread's integration time per frame for a background-loading priority.
    static double IntegrationBudgetSeconds(int32_t priority);

private:
    static void* ThreadEntry(void* self);
    void Run();
    void ReportFinishedOperations();

    Thread m_Thread;
    Semaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    Mutex m_PerformMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    PreloadManagerOperation* m_Current = nullptr;
    std::atomic<PreloadManagerOperation*> m_AwaitingIntegration{nullptr};
    // Written by the main thread before the thread starts; read and cleared by the thread.
    void* m_ManagedDomain = nullptr;
    // Set by Stop: the thread leaves its loop and is not started again until Stop returns.
    std::atomic<bool> m_QuitRequested{false};
    bool m_Stopping = false;
};

// The manager, created on first use.
PreloadManager& GetPreloadManager();
// The manager when it was created, else null.
PreloadManager* GetPreloadManagerPtr();
// Stops the manager when it exists (player quit, before the script assemblies are reloaded).
void StopPreloadManager();
// Stops and deletes the manager (player shut-down).
void DestroyPreloadManager();

// A queued level load, returned with the creator's reference.
PreloadLevelOperation* QueueLevelLoadOperation(const std::string& levelPath, const std::string& sharedAssetsPath,
                                               int32_t levelIndex, int32_t loadMode, bool mustCompleteNextFrame);
// A queued unused-asset collection, returned with the creator's reference.
UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync();
