#pragma once
// The content cache: folders of downloaded web-stream files under the user Library folder's
// "ZentroCache". The cache keeps an index of its entry folders (size, version, completion time),
// deletes entries older than the expiration delay while indexing, frees room by deleting the
// oldest entries not in use, and hands out temporary folders for downloads in progress. A thread
// builds the index when the cache starts.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

class ContentCache
{
public:
    struct Entry
    {
        std::string path;
        int64_t size;
        int32_t version;
        int64_t time; // seconds since 1970, 0 when the entry's "__info" is missing or invalid

        bool operator<(const Entry& other) const { return time < other.time; }
    };

    static constexpr int32_t kExpirationDelay = 12960000; // 150 days
    static constexpr int64_t kUnlimited = INT64_MAX;

    // root: the cache root ("ZentroCache" under the Library folder); the cache folder is root
    // joined with the name given to Initialize.
    explicit ContentCache(std::string root);
    // Stops the index thread and joins it.
    ~ContentCache();
    ContentCache(const ContentCache&) = delete;
    ContentCache& operator=(const ContentCache&) = delete;

    // Names the cache, reads its expiration time from the cache folder's "__info" (now + the delay
    // without one) and starts building the index.
    void Initialize(const std::string& name, int64_t maximumBytes = kUnlimited);

    // The cache folder joined with subPath (the folder itself for an empty one); with create the
    // folder and its parents are made, and an empty path is returned when that fails.
    std::string GetFolder(const std::string& subPath, bool create);
    const std::string& GetRoot() const { return m_Root; }

    // Deletes the oldest entries not in use until the free room reaches bytes; true when it does.
    bool FreeSpace(int64_t bytes);
    // Indexes an entry folder of this size, or deletes it when its "__info" is expired.
    void AddEntry(const std::string& folder, int64_t size);
    // Writes the entry "__info" (marker, now, the names) into folder; the bytes written, 0 on
    // failure.
    static int32_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names);
    // Writes the cache folder's "__info" when the folder exists: expiration time (renewed first when
    // asked), 1, the oldest entry's time.
    void WriteCacheInfo(bool renewExpiration);

    // The largest size the cache may take (kUnlimited in this system unless changed).
    void SetMaximumBytes(int64_t bytes);
    int64_t GetFreeRoom();
    int64_t GetUsedBytes();
    int64_t GetExpirationTime();
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    // Waits for the index thread to end (tests).
    void WaitForIndex() { m_IndexThread.WaitForExit(false); }
    std::vector<Entry> GetEntries();

    // The time of an entry "__info" text; 0 when it is invalid.
    static int64_t ReadEntryInfoTime(const std::string& text);

private:
    static void* BuildIndex(void* self);

    std::string m_Root;
    std::string m_Name;
    int64_t m_ExpirationTime = 0;
    int64_t m_UsedBytes = 0;
    int64_t m_MaximumBytes = kUnlimited;
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready{false};
    std::multiset<Entry> m_Index;
};

class ContentCacheManager
{
public:
    // The manager, made on first use: the "Shared" cache under the Library folder's cache root,
    // its index being built, the temporary folders of earlier runs cleaned.
    static ContentCacheManager& Instance();

    ContentCache& GetCache() { return *m_Cache; }
    // A new, created folder root/"Temp"/<unique identifier>; empty when it cannot be made.
    std::string NewTemporaryFolder();
    // Deletes every folder under root/"Temp" except one whose "__lock" another holder uses.
    static void CleanTemporaryFolders(const std::string& root);
    // root of the Library folder: Library/"ZentroCache", empty without a Library folder.
    static std::string GetCacheRoot();

private:
    ContentCacheManager();
    ContentCache* m_Cache = nullptr;
};

extern const char* const kCacheInfoFileName; // "__info"
extern const char* const kCacheLockFileName; // "__lock"
