/*
 * Tracks downloaded entry folders on disk and deletes old ones to stay within a size limit.
 * Initialize reads the stored expiration time and starts a thread that measures each entry folder
 * and passes it to AddEntry, which indexes it or deletes it as expired. The index is ordered by
 * completion time, so FreeSpace can work from the oldest entry onwards. The mutex guards the index
 * and the byte counts, while m_Ready both announces a finished index and tells the thread to stop.
 * ContentCacheManager owns the one shared cache and the temporary download folders beside it.
 */
#include "Runtime/Misc/ContentCache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SystemFolders.h"
#include "Runtime/Utilities/Word.h"

const char* const kCacheInfoFileName = "__info";
const char* const kCacheLockFileName = "__lock";

namespace
{
constexpr const char* kCacheRootName = "ZentroCache";
constexpr const char* kSharedCacheName = "Shared";
constexpr const char* kTemporaryFolderName = "Temp";

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which the callers treat like an invalid
    // "__info".
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> NonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (const std::string& line : SplitString(text, '\n'))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

bool ParseInteger(const std::string& text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    // The whole text has to be a number: "120" passes, while "", "12x" and "120" followed by a
    // carriage return fail.
    return end != text.c_str() && *end == '\0';
}

// The bytes of every regular file below folder (links are not followed).
int64_t FolderSize(const std::string& folder)
{
    int64_t size = 0;
    std::error_code error;
    // A missing folder gives 0, because the iterator reports the failure through error and the
    // loop never starts.
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            size += static_cast<int64_t>(it->file_size(error));
    return size;
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path, kFileWrite, kFileOpenSilent | kFileOpenRetry))
        return false;
    const bool written = file.Write(text.data(), text.size());
    // Close stands first so that the file is closed even when the write failed.
    return file.Close() && written;
}
}

ContentCache::ContentCache(std::string root) : m_Root(std::move(root))
{
    m_IndexThread.SetName("ContentCacheIndex");
}

ContentCache::~ContentCache()
{
    // BuildIndex stops before its next entry once this is true. The thread works on this object's
    // members, so it has to end before they are destroyed.
    m_Ready.store(true, std::memory_order_release);
    m_IndexThread.WaitForExit(true);
}

void ContentCache::Initialize(const std::string& name, int64_t maximumBytes)
{
    {
        MutexLock lock(m_Mutex);
        // Set before GetFolder is called below, which builds the path of the "__info" from it.
        m_Name = name;
        m_MaximumBytes = maximumBytes;
        m_ExpirationTime = Now() + kExpirationDelay;
        const std::vector<std::string> lines = NonEmptyLines(ReadText(PathJoin(GetFolder("", false), kCacheInfoFileName)));
        long long expiration = 0;
        if (!lines.empty() && ParseInteger(lines[0], expiration))
            m_ExpirationTime = expiration;
        m_UsedBytes = 0;
        m_Index.clear();
        // Has to be false before the thread starts, because BuildIndex takes true as the request
        // to stop.
        m_Ready.store(false, std::memory_order_release);
    }
    m_IndexThread.Run(&ContentCache::BuildIndex, this);
}

std::string ContentCache::GetFolder(const std::string& subPath, bool create)
{
    std::string folder = PathJoin(PathJoin(m_Root, m_Name), subPath);
    if (create && !DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
        return std::string();
    return folder;
}

void* ContentCache::BuildIndex(void* self)
{
    auto& cache = *static_cast<ContentCache*>(self);
    std::set<std::string> entries;
    ListDirectory(cache.GetFolder("", false), entries);
    for (const std::string& entry : entries)
    {
        if (cache.m_Ready.load(std::memory_order_acquire) || cache.m_IndexThread.IsQuitSignaled())
            break;
        // Skips plain files such as the cache's own "__info". The folder is measured without the
        // lock, which AddEntry takes only to record the result, so other callers are not held up
        // by the disk scan.
        if (DirectoryExists(entry))
            cache.AddEntry(entry, FolderSize(entry));
    }
    // WriteCacheInfo locks the same mutex again, so this relies on a mutex that its owner can lock
    // twice.
    MutexLock lock(cache.m_Mutex);
    cache.WriteCacheInfo(false);
    cache.m_Ready.store(true, std::memory_order_release);
    return nullptr;
}

int64_t ContentCache::ReadEntryInfoTime(const std::string& text)
{
    const std::vector<std::string> lines = NonEmptyLines(text);
    long long marker = 0;
    long long time = 0;
    long long count = 0;
    // The count is compared last, when at least three lines are known to exist and the subtraction
    // cannot wrap. The lines -1, 1700000000, 2, a, b give 1700000000; without the b only one name
    // is left for a count of 2 and the result is 0.
    if (lines.size() < 3 || !ParseInteger(lines[0], marker) || marker >= 0 || !ParseInteger(lines[1], time) ||
        !ParseInteger(lines[2], count) || count < 0 || lines.size() - 3 < static_cast<size_t>(count))
        return 0;
    return time;
}

void ContentCache::AddEntry(const std::string& folder, int64_t size)
{
    const int64_t time = ReadEntryInfoTime(ReadText(PathJoin(folder, kCacheInfoFileName)));
    // At time 1700000000 an entry completed before 1687040000 is expired. Time 0, an unreadable
    // "__info", does not count as expired: such an entry is indexed and, sorting first, is the
    // first that FreeSpace tries to delete.
    if (time > 0 && time < Now() - kExpirationDelay)
    {
        DeletePathRecursive(folder);
        return;
    }
    const std::string name = PathLastComponent(folder);
    const size_t at = name.rfind('@');
    // The number after the last '@' of the folder name: "Level@3" gives 3, a name without '@'
    // gives 0.
    const int32_t version = at == std::string::npos ? 0 : std::atoi(name.c_str() + at + 1);
    MutexLock lock(m_Mutex);
    m_UsedBytes += size;
    // Call this once per folder. The index accepts duplicates, so a second call would add another
    // record and count the bytes again.
    m_Index.insert(Entry{folder, size, version, time});
}

int32_t ContentCache::WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names)
{
    // The names must not be empty: ReadEntryInfoTime drops empty lines, would find fewer names
    // than this count and reject the file.
    std::string text = FormatString("-1\n%lld\n%d\n", static_cast<long long>(Now()), static_cast<int>(names.size()));
    for (const std::string& name : names)
        text += name + "\n";
    return WriteTextFile(PathJoin(folder, kCacheInfoFileName), text) ? static_cast<int32_t>(text.size()) : 0;
}

void ContentCache::WriteCacheInfo(bool renewExpiration)
{
    MutexLock lock(m_Mutex);
    const std::string folder = GetFolder("", false);
    if (!DirectoryExists(folder))
        return;
    if (renewExpiration)
        m_ExpirationTime = Now() + kExpirationDelay;
    // The first entry is the oldest because the index is sorted by time.
    const unsigned long long oldest = m_Index.empty() ? 0 : static_cast<unsigned long long>(m_Index.begin()->time);
    WriteTextFile(PathJoin(folder, kCacheInfoFileName),
                  FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpirationTime), 1, oldest));
}

bool ContentCache::FreeSpace(int64_t bytes)
{
    MutexLock lock(m_Mutex);
    // With a maximum of 100, 90 used and 30 wanted, the free room is 10; deleting entries of 15
    // and 10 raises it to 25 and then 35, where the loop stops. Entries in use, or that cannot be
    // deleted, are passed over and still count.
    for (auto entry = m_Index.begin(); entry != m_Index.end() && m_MaximumBytes - m_UsedBytes < bytes;)
    {
        // An entry whose folder has already disappeared is dropped from the index too, and its
        // bytes are given back.
        if (!DirectoryExists(entry->path) || (!IsPathInUse(entry->path) && DeletePathRecursive(entry->path)))
        {
            m_UsedBytes -= entry->size;
            entry = m_Index.erase(entry);
        }
        else
            ++entry;
    }
    return m_MaximumBytes - m_UsedBytes >= bytes;
}

void ContentCache::SetMaximumBytes(int64_t bytes)
{
    MutexLock lock(m_Mutex);
    // Lowering the limit deletes nothing by itself; the free room may be negative until FreeSpace
    // is called.
    m_MaximumBytes = bytes;
}

int64_t ContentCache::GetFreeRoom()
{
    MutexLock lock(m_Mutex);
    return m_MaximumBytes - m_UsedBytes;
}

int64_t ContentCache::GetUsedBytes()
{
    MutexLock lock(m_Mutex);
    // Covers only the folders indexed so far while the index thread is still running.
    return m_UsedBytes;
}

int64_t ContentCache::GetExpirationTime()
{
    MutexLock lock(m_Mutex);
    return m_ExpirationTime;
}

std::vector<ContentCache::Entry> ContentCache::GetEntries()
{
    MutexLock lock(m_Mutex);
    return std::vector<Entry>(m_Index.begin(), m_Index.end());
}

std::string ContentCacheManager::GetCacheRoot()
{
    const std::string library = GetLibraryFolderPath();
    return library.empty() ? std::string() : PathJoin(library, kCacheRootName);
}

ContentCacheManager::ContentCacheManager()
{
    const std::string root = GetCacheRoot();
    m_Cache = new ContentCache(root);
    // The cache has no name yet: its folder is still the root.
    if (!root.empty() && DirectoryExists(root))
        WriteTextFile(PathJoin(root, kCacheInfoFileName),
                      FormatString("%llu\n%d\n%llu\n",
                                   static_cast<unsigned long long>(Now() + ContentCache::kExpirationDelay), 1, 0ull));
    m_Cache->Initialize(kSharedCacheName);
    // The temporary folders lie beside the "Shared" folder, not in it, so deleting them does not
    // disturb the index thread started above.
    CleanTemporaryFolders(root);
}

ContentCacheManager& ContentCacheManager::Instance()
{
    // Lives until the process ends: web-stream threads may still use it during shut-down.
    static ContentCacheManager* manager = new ContentCacheManager();
    return *manager;
}

std::string ContentCacheManager::NewTemporaryFolder()
{
    const std::string root = m_Cache->GetRoot();
    if (root.empty())
        return std::string();
    // The folder is created without a "__lock". Until its user holds one there,
    // CleanTemporaryFolders would delete it.
    const std::string folder = PathJoin(PathJoin(root, kTemporaryFolderName), GUIDToString(CreateGUID()));
    return CreateDirectoryRecursive(folder) ? folder : std::string();
}

void ContentCacheManager::CleanTemporaryFolders(const std::string& root)
{
    if (root.empty())
        return;
    std::set<std::string> folders;
    ListDirectory(PathJoin(root, kTemporaryFolderName), folders);
    for (const std::string& folder : folders)
    {
        const std::string lock = PathJoin(folder, kCacheLockFileName);
        // A lock file that nobody holds was left by a download that has ended, so its folder is
        // deleted as well.
        if (FileExists(lock) && IsPathInUse(lock))
            continue;
        DeletePathRecursive(folder);
    }
}
