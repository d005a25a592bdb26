#pragma once
// The one place that knows which objects live in which serialized file. Every file path it hears
// of gets a file index (never reused); the file of an index is opened on first use and stays open
// until unloaded. Every persistent object (file index, path ID) gets an even positive instance ID,
// kept in both directions by the Remapper. Objects load on demand on the main thread, or in
// batches on the loading thread; those wait in the integration list, outside the instance-ID map,
// until the main thread integrates them (enters them into the map and wakes them with mode 3).
//
// Locks: the main mutex guards the files, the file maps, the remapper, the active-file stack and
// the path tables, and is held by the loading thread for a whole batch; the integration mutex
// guards the integration list, the being-loaded set and the integration-allowed flag. Wherever
// several are held the order is: main mutex, then integration mutex, then the object registry
// lock (Object::GetRegistryMutex). Wake-ups run with the integration mutex released where the
// main thread integrates within a budget.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialize/ExternalFileReference.h"
#include "Runtime/Threads/Mutex.h"

class Object;
class PersistentObjectHooks;
class PostLoadAwakeQueue;
class Remapper;
class SerializedFile;
struct IntegrationEntry;

// The progress of a threaded load: each object handled advances done (up to total); the float
// behind progress (when set) receives done * scale / total, or 1 when total is 0. The loading
// thread writes that float while the main thread reads it, hence the atomic.
struct LoadProgress
{
    std::atomic<float>* progress = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;

    void Advance(float count);
};

class PersistentManager
{
public:
    // Files on disk are read through blocks of this size (the block count is a construction
    // argument). Large blocks keep a load to a few reads of the file; a block holds no more than
    // the file has, so small files cost only their size.
    static constexpr size_t kStreamBlockSize = 65536;
    // The first persistent instance IDs of a level are above this.
    static constexpr int32_t kLevelInstanceIDStart = 10000;
    static constexpr const char* kBuiltinResourcesPath = "library/zentro default resources";

    // options is only kept; cacheBlockCount blocks are cached per open file. Sets the instance
    // and installs the object layer's persistent-object hooks.
    PersistentManager(int32_t options, int32_t cacheBlockCount);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // --- Naming files (the concrete manager names them by path) ---
    virtual int32_t InsertFileIdentifier(const ExternalFileReference& reference, bool create) = 0;
    // The file index of the path (compared without regard to case); -1 when missing and not create.
    virtual int32_t InsertPathName(const std::string& path, bool create) = 0;
    // Empty for an unknown index.
    virtual std::string PathIDToPathName(int32_t fileIndex) = 0;
    virtual ExternalFileReference PathIDToFileIdentifier(int32_t fileIndex) = 0;

    static PersistentManager* Instance();

    // --- Files ---
    // A non-empty real path enters or replaces the mapping; an empty one removes it.
    void SetPathRemap(const std::string& path, const std::string& realPath);
    // The mapped real path, else the path made absolute against the current directory.
    std::string RemapPathName(const std::string& path);
    // The path has an index with an open file.
    bool IsStreamLoaded(const std::string& path);
    // The path's file was loaded from memory and is still open.
    bool IsStreamInState(const std::string& path);
    // The file of the index, opened on first use; null when it cannot be opened.
    SerializedFile* GetStream(int32_t fileIndex);
    SerializedFile* GetSerializedFile(int32_t fileIndex);
    // Creates the path's index when needed.
    SerializedFile* GetSerializedFileByPath(const std::string& path);
    // Why the path's file could not be opened the last time it was asked for; empty when it is open
    // or was never asked for.
    std::string GetStreamOpenFailure(const std::string& path);
    // Opens the path's file from memory blocks of SerializedFile::kMemoryBlockSize bytes (not owned;
    // they must stay valid until the file is unloaded). Such files survive UnloadNonDirtyStreams.
    bool LoadFileFromMemory(const std::string& path, uint8_t* const* blocks, size_t fileSize, uint32_t baseOffset);
    // Closes the path's file. Keys and instance IDs stay: its objects are found again when the
    // file is reopened.
    void UnloadStream(const std::string& path);
    // Closes every file that was not loaded from memory.
    void UnloadNonDirtyStreams();

    // --- Identities ---
    // Creates the index and the key when missing.
    int32_t InstanceIDFromPathAndLocalID(const std::string& path, int32_t pathID);
    // Empty when the ID has no file.
    std::string PathNameFromInstanceID(int32_t instanceID);
    // -1 when the object is not available.
    int32_t GetClassIDFromPathAndLocalID(const std::string& path, int32_t pathID);
    bool IsObjectAvailable(int32_t instanceID);
    // Drops the object's file mapping and clears its persistent bit; modes 1 and 2 also mark it
    // destroyed in its open file.
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode);
    // The highest instance ID given becomes at least kLevelInstanceIDStart.
    void RaiseNextInstanceID();
    // References of the file being read (the top of the active-file stack). They take no lock:
    // the reading operation holds the main mutex. With no file being read they give 0 and (0, 0).
    int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID);
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID);
    // The (file index, path ID) <-> instance ID tables; use them between Lock and Unlock.
    Remapper& GetRemapper() { return *m_Remapper; }

    // --- Loading ---
    // Main thread: the live object, the waiting threaded one (integrated now), or the object read
    // from its file and woken with mode 1; null when it cannot be loaded.
    Object* LoadObject(int32_t instanceID);
    // Rereads the object's fields from its file; false, with a report, when it has none.
    bool ReloadFromDisk(Object* object);
    // Loading thread: reads count objects of the file (count -1: all of them, in which case the
    // arrays are not used) into the integration list; instanceIDs receives their IDs. A scene load
    // gives fresh IDs arithmetically (first + 2 * path ID) and reads non-persistent objects.
    // 0 on success; 1, with a report, when the file cannot be opened or a scene's path IDs cannot
    // be numbered (nothing is read then).
    int LoadFileCompletelyThreaded(const std::string& path, const int32_t* pathIDs, int32_t* instanceIDs,
                                   int32_t count, bool loadingScene, LoadProgress* progress);
    // Loading thread: reads the objects that are neither live nor waiting.
    void LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress* progress);
    // Any thread but the main one: the waiting object, or the object read now into the
    // integration list; null when it cannot be loaded. Called without the registry lock.
    Object* ReadObjectThreaded(int32_t instanceID);
    bool IsBeingLoaded(int32_t instanceID);
    // Whether an entry for the ID waits in the integration list.
    bool FindInIntegrationList(int32_t instanceID);
    bool HasThreadedObjectsToIntegrate();

    // Main thread, each frame: while the loading thread waits in WaitUntilAllIntegrated,
    // integrates waiting objects in list order until more than budgetSeconds have passed (the
    // first one always); never blocks on the loading thread.
    void IntegrateThreadedObjects(double budgetSeconds);
    // Main thread: integrates everything waiting, woken in the awake queue's class order.
    void IntegrateAllThreadedObjects();
    // Main thread: integrates the waiting entry of the ID; null (with a report when the loading
    // thread has not finished with it) when none can be.
    Object* IntegrateThreadedObject(int32_t instanceID);
    // Loading thread: allows integration and returns once the integration list is empty.
    void WaitUntilAllIntegrated();
    // The two halves of IntegrateAllThreadedObjects: the first enters every waiting object into
    // the instance-ID map and the queue and returns with the main and integration mutexes held;
    // the second wakes the queue and releases them. The caller may work in between.
    void ExtractIntegrationEntries(PostLoadAwakeQueue& queue);
    void AwakeExtractedObjects(PostLoadAwakeQueue& queue);

    // The main mutex, for callers that open several files in a row.
    void Lock();
    void Unlock();

protected:
    // Grows every per-file table by one empty slot: the next file index.
    void AddStream();
    Mutex& GetMainMutex() { return m_Mutex; }

private:
    struct StreamSlot;
    struct IntegrationState;
    using FileMap = std::vector<std::pair<int32_t, int32_t>>;

    void BuildFileMaps(int32_t fileIndex);
    void CloseStream(int32_t fileIndex);
    bool IsActiveFile(int32_t fileIndex) const;
    void PushActiveFile(int32_t fileIndex) { m_ActiveFiles.push_back(fileIndex); }
    void PopActiveFile() { m_ActiveFiles.pop_back(); }
    // Reports why a file that a whole-file load asked for could not be opened.
    void ReportUnopenedFile(const std::string& path, int32_t fileIndex);

    // Sets to 0 every ID that waits in the integration list or names a live object.
    void FilterIDsToLoad(int32_t* instanceIDs, int32_t count);
    // Null when an entry for the ID already waits.
    IntegrationEntry* AddIntegrationEntry(int32_t instanceID);
    // Runs the loading thread's part of the object (OnLoadedThreaded) and marks it done.
    void CompleteIntegrationEntry(IntegrationEntry& entry, Object* object);
    void ClearBeingLoaded();
    // With the integration mutex held once by the caller: enters the object into the instance-ID
    // map, releases the integration mutex and wakes the object.
    Object* IntegrateEntryAndUnlock(const IntegrationEntry& entry);
    // Under the main mutex: integrates the waiting entry of the ID; waiting tells whether there was one.
    Object* IntegrateWaitingObject(int32_t instanceID, bool& waiting);

    std::vector<std::unique_ptr<StreamSlot>> m_Streams;
    std::vector<FileMap> m_GlobalToLocal;
    std::vector<FileMap> m_LocalToGlobal;
    std::unique_ptr<Remapper> m_Remapper;
    std::map<std::string, std::string> m_PathRemap;
    std::vector<int32_t> m_ActiveFiles;
    int32_t m_CacheBlockCount;
    int32_t m_Options;

    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_StreamSetMutex;
    // Lower-cased paths of the open files loaded from memory; guarded by m_StreamSetMutex.
    std::set<std::string> m_MemoryStreams;
    std::unique_ptr<IntegrationState> m_Integration;
    std::unique_ptr<PersistentObjectHooks> m_ObjectHooks;
};
