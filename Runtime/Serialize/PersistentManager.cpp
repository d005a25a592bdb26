#include "Runtime/Serialize/PersistentManager.h"

#include <algorithm>
#include <chrono>
#include <list>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Serialize/IntegrationEntry.h"
#include "Runtime/Serialize/NodePoolAllocator.h"
#include "Runtime/Serialize/PostLoadAwakeQueue.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kReportName = "Runtime/Serialize/PersistentManager";
constexpr const char* kResourceImageSuffixes[] = {"resG", "res", "resS"};
// The streamed image ("resS") is known by its path only; the others are read into memory.
constexpr int kStreamedResourceImage = 2;
constexpr double kIntegrationPollSeconds = 0.1;
constexpr int kIntegrationPoolBubbleSize = 16384;

PersistentManager* s_Instance = nullptr;

using FileMap = std::vector<std::pair<int32_t, int32_t>>;

bool FindMapped(const FileMap& map, int32_t key, int32_t& value)
{
    auto found = std::lower_bound(map.begin(), map.end(), key,
                                  [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (found == map.end() || found->first != key)
        return false;
    value = found->second;
    return true;
}

void SetMapped(FileMap& map, int32_t key, int32_t value)
{
    auto found = std::lower_bound(map.begin(), map.end(), key,
                                  [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    if (found != map.end() && found->first == key)
        found->second = value;
    else
        map.insert(found, {key, value});
}

std::string ToLowerCase(const std::string& path)
{
    std::string lower(path);
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower;
}

bool IsBuiltinResourcesName(const std::string& name)
{
    return StrICmp(name.c_str(), PersistentManager::kBuiltinResourcesPath) == 0;
}

double NowInSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void ReportError(const std::string& message, int line, int32_t instanceID = 0)
{
    ReportLogMessageString(message, 0, kReportName, line, kLogModeError, instanceID, 0);
}

// What the object layer reaches of the manager.
class ManagerObjectHooks : public PersistentObjectHooks
{
public:
    explicit ManagerObjectHooks(PersistentManager& manager) : m_Manager(manager) {}
    Object* LoadObject(int32_t instanceID) override { return m_Manager.LoadObject(instanceID); }
    Object* ReadObjectThreaded(int32_t instanceID) override { return m_Manager.ReadObjectThreaded(instanceID); }
    bool IsObjectAvailable(int32_t instanceID) override { return m_Manager.IsObjectAvailable(instanceID); }
    void MakeObjectUnpersistent(int32_t instanceID, int32_t mode) override
    {
        m_Manager.MakeObjectUnpersistent(instanceID, mode);
    }
    int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID) override
    {
        return m_Manager.LocalIdentifierToInstanceID(fileID, pathID);
    }
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        m_Manager.InstanceIDToLocalIdentifier(instanceID, fileID, pathID);
    }

private:
    PersistentManager& m_Manager;
};
}

void LoadProgress::Advance(float count)
{
    done = std::min(done + count, total);
    if (progress != nullptr)
        progress->store(total == 0.0f ? 1.0f : done * scale / total, std::memory_order_release);
}

// One file index: its open file (null while closed) and the resource images handed to it.
struct PersistentManager::StreamSlot
{
    std::unique_ptr<SerializedFile> file;
    std::unique_ptr<ResourceImage> images[SerializedFile::kResourceImageCount];
    // The lower-cased path under which a file loaded from memory is listed; empty otherwise.
    std::string memoryStreamKey;
    // Why the last attempt to open the file failed.
    std::string openFailure;
};

// Guarded by the integration mutex.
struct PersistentManager::IntegrationState
{
    using List = std::list<IntegrationEntry, NodePoolAllocator<IntegrationEntry>>;
    // Finds an ID's entry without walking the list.
    using Index = std::map<int32_t, List::iterator, std::less<int32_t>,
                           NodePoolAllocator<std::pair<const int32_t, List::iterator>>>;

    IntegrationState()
        : listPool("Remapper pool", kIntegrationPoolBubbleSize, kMemSerialization),
          indexPool("Remapper pool", kIntegrationPoolBubbleSize, kMemSerialization),
          list(List::allocator_type(listPool)),
          index(Index::allocator_type(indexPool))
    {
    }

    IntegrationEntry* Find(int32_t instanceID)
    {
        auto found = index.find(instanceID);
        return found != index.end() ? &*found->second : nullptr;
    }
    IntegrationEntry Take(Index::iterator at)
    {
        IntegrationEntry entry = *at->second;
        list.erase(at->second);
        index.erase(at);
        return entry;
    }

    NodePool listPool;
    NodePool indexPool;
    List list;
    Index index;
    std::set<int32_t> beingLoaded;
    bool integrationAllowed = false;
};

PersistentManager::PersistentManager(int32_t options, int32_t cacheBlockCount)
    : m_Remapper(std::make_unique<Remapper>()),
      m_CacheBlockCount(cacheBlockCount),
      m_Options(options),
      m_Integration(std::make_unique<IntegrationState>()),
      m_ObjectHooks(std::make_unique<ManagerObjectHooks>(*this))
{
    s_Instance = this;
    RegisterDefaultTypeRenames();
    SetPersistentObjectHooks(m_ObjectHooks.get());
}

PersistentManager::~PersistentManager()
{
    if (GetPersistentObjectHooks() == m_ObjectHooks.get())
        SetPersistentObjectHooks(nullptr);
    {
        MutexLock lock(m_Mutex);
        for (size_t index = 0; index < m_Streams.size(); ++index)
            CloseStream(static_cast<int32_t>(index));
        m_Remapper.reset();
        if (s_Instance == this)
            s_Instance = nullptr;
    }
    MutexLock lock(m_IntegrationMutex);
    // Objects still waiting were never entered into the instance-ID map: nobody else owns them.
    for (IntegrationEntry& entry : m_Integration->list)
        Object::DeleteObject(entry.object);
    m_Integration->index.clear();
    m_Integration->list.clear();
}

PersistentManager* PersistentManager::Instance() { return s_Instance; }

void PersistentManager::Lock() { m_Mutex.Lock(); }
void PersistentManager::Unlock() { m_Mutex.Unlock(); }

void PersistentManager::AddStream()
{
    MutexLock lock(m_Mutex);
    m_Streams.push_back(std::make_unique<StreamSlot>());
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

// --- Files ---

// Path names compare without regard to letter case (the first spelling met is kept), so the
// remap table is keyed by the lower-case name: "Library/x" and "library/x" are one file.
static std::string RemapKey(const std::string& path)
{
    std::string key(path);
    for (char& c : key)
        c = ToLowerAscii(c);
    return key;
}

void PersistentManager::SetPathRemap(const std::string& path, const std::string& realPath)
{
    MutexLock lock(m_Mutex);
    if (realPath.empty())
        m_PathRemap.erase(RemapKey(path));
    else
        m_PathRemap[RemapKey(path)] = realPath;
}

std::string PersistentManager::RemapPathName(const std::string& path)
{
    MutexLock lock(m_Mutex);
    auto found = m_PathRemap.find(RemapKey(path));
    if (found != m_PathRemap.end())
        return found->second;
    return MakeAbsolutePath(path);
}

bool PersistentManager::IsStreamLoaded(const std::string& path)
{
    MutexLock lock(m_Mutex);
    const int32_t index = InsertPathName(path, false);
    return index >= 0 && m_Streams[static_cast<size_t>(index)]->file != nullptr;
}

bool PersistentManager::IsStreamInState(const std::string& path)
{
    MutexLock lock(m_StreamSetMutex);
    return m_MemoryStreams.count(ToLowerCase(path)) != 0;
}

SerializedFile* PersistentManager::GetStream(int32_t fileIndex)
{
    MutexLock lock(m_Mutex);
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Streams.size())
        return nullptr;
    // The slot lives on the heap: it stays put while opening the file adds indexes.
    StreamSlot& slot = *m_Streams[static_cast<size_t>(fileIndex)];
    if (slot.file != nullptr)
        return slot.file.get();

    const std::string name = PathIDToPathName(fileIndex);
    if (name.empty())
    {
        slot.openFailure = "the file index has no path name";
        return nullptr;
    }
    const std::string realPath = RemapPathName(name);
    if (!FileExists(realPath))
    {
        slot.openFailure = "there is no file at '" + realPath + "'";
        return nullptr;
    }
    const int32_t options = IsBuiltinResourcesName(name) ? kBuiltinResourcesFile : 0;

    std::unique_ptr<ResourceImage> images[SerializedFile::kResourceImageCount];
    ResourceImage* imagePointers[SerializedFile::kResourceImageCount] = {};
    for (int i = 0; i < SerializedFile::kResourceImageCount; ++i)
    {
        const std::string imagePath = realPath + "." + kResourceImageSuffixes[i];
        // The streamed image is only its path: readers of streamed data keep the path, and a
        // missing file is reported by whoever opens it, with the object that needs it.
        if (i != kStreamedResourceImage && !FileExists(imagePath))
            continue;
        images[i] = std::make_unique<ResourceImage>(imagePath, i == kStreamedResourceImage);
        imagePointers[i] = images[i].get();
    }

    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeFromFile(realPath, imagePointers, kStreamBlockSize, static_cast<size_t>(m_CacheBlockCount),
                                  options, 0))
    {
        slot.openFailure = file->GetErrorDescription().empty() ? "its header or metadata was refused"
                                                                : file->GetErrorDescription();
        return nullptr;
    }
    slot.openFailure.clear();
    slot.file = std::move(file);
    for (int i = 0; i < SerializedFile::kResourceImageCount; ++i)
        slot.images[i] = std::move(images[i]);
    BuildFileMaps(fileIndex);
    return slot.file.get();
}

SerializedFile* PersistentManager::GetSerializedFile(int32_t fileIndex)
{
    return fileIndex == -1 ? nullptr : GetStream(fileIndex);
}

SerializedFile* PersistentManager::GetSerializedFileByPath(const std::string& path)
{
    MutexLock lock(m_Mutex);
    return GetStream(InsertPathName(path, true));
}

std::string PersistentManager::GetStreamOpenFailure(const std::string& path)
{
    MutexLock lock(m_Mutex);
    const int32_t index = InsertPathName(path, false);
    if (index < 0 || m_Streams[static_cast<size_t>(index)]->file != nullptr)
        return std::string();
    return m_Streams[static_cast<size_t>(index)]->openFailure;
}

void PersistentManager::BuildFileMaps(int32_t fileIndex)
{
    const size_t f = static_cast<size_t>(fileIndex);
    SerializedFile& file = *m_Streams[f]->file;
    m_GlobalToLocal[f].clear();
    m_LocalToGlobal[f].clear();
    for (size_t i = 0; i < file.GetExternalRefCount(); ++i)
    {
        // May add indexes (and grow the per-file tables): index them afresh each time.
        const int32_t global = InsertFileIdentifier(file.GetExternalRef(i), true);
        const int32_t local = static_cast<int32_t>(i + 1);
        SetMapped(m_GlobalToLocal[f], global, local);
        SetMapped(m_LocalToGlobal[f], local, global);
    }
    // A file that names itself among its externals still refers to itself as file ID 0.
    SetMapped(m_GlobalToLocal[f], fileIndex, 0);
    SetMapped(m_LocalToGlobal[f], 0, fileIndex);
}

void PersistentManager::CloseStream(int32_t fileIndex)
{
    const size_t f = static_cast<size_t>(fileIndex);
    StreamSlot& slot = *m_Streams[f];
    if (slot.file == nullptr)
        return;
    slot.file.reset();
    for (std::unique_ptr<ResourceImage>& image : slot.images)
        image.reset();
    m_GlobalToLocal[f].clear();
    m_LocalToGlobal[f].clear();
    if (!slot.memoryStreamKey.empty())
    {
        MutexLock lock(m_StreamSetMutex);
        m_MemoryStreams.erase(slot.memoryStreamKey);
        slot.memoryStreamKey.clear();
    }
}

bool PersistentManager::IsActiveFile(int32_t fileIndex) const
{
    return std::find(m_ActiveFiles.begin(), m_ActiveFiles.end(), fileIndex) != m_ActiveFiles.end();
}

void PersistentManager::ReportUnopenedFile(const std::string& path, int32_t fileIndex)
{
    const std::string& why = fileIndex >= 0 ? m_Streams[static_cast<size_t>(fileIndex)]->openFailure : std::string();
    ReportError(FormatString("Cannot load the serialized file '%s': %s", path.c_str(),
                             why.empty() ? "it cannot be opened" : why.c_str()),
                __LINE__);
}

bool PersistentManager::LoadFileFromMemory(const std::string& path, uint8_t* const* blocks, size_t fileSize,
                                           uint32_t baseOffset)
{
    MutexLock lock(m_Mutex);
    if (blocks == nullptr && fileSize != 0)
    {
        ReportError(FormatString("Cannot load the serialized file '%s' from memory: %zu bytes without blocks",
                                 path.c_str(), fileSize),
                    __LINE__);
        return false;
    }
    const int32_t index = InsertPathName(path, true);
    const int32_t options = kReadFromSerializedFile | (IsBuiltinResourcesName(path) ? kBuiltinResourcesFile : 0);
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeFromMemory(RemapPathName(path), blocks, fileSize, baseOffset, options))
    {
        ReportError(FormatString("Cannot load the serialized file '%s' from memory: %s", path.c_str(),
                                 file->GetErrorDescription().empty() ? "its header or metadata was refused"
                                                                     : file->GetErrorDescription().c_str()),
                    __LINE__);
        return false;
    }
    if (IsActiveFile(index))
    {
        ReportError(FormatString("Cannot load the serialized file '%s' from memory while objects are read from it",
                                 path.c_str()),
                    __LINE__);
        return false;
    }
    // A file already open under the path is replaced.
    CloseStream(index);
    StreamSlot& slot = *m_Streams[static_cast<size_t>(index)];
    slot.file = std::move(file);
    slot.openFailure.clear();
    BuildFileMaps(index);
    slot.memoryStreamKey = ToLowerCase(path);
    MutexLock streamSetLock(m_StreamSetMutex);
    m_MemoryStreams.insert(slot.memoryStreamKey);
    return true;
}

void PersistentManager::UnloadStream(const std::string& path)
{
    MutexLock lock(m_Mutex);
    const int32_t index = InsertPathName(path, false);
    if (index < 0 || m_Streams[static_cast<size_t>(index)]->file == nullptr)
        return;
    if (IsActiveFile(index))
    {
        ReportError(FormatString("Cannot unload the serialized file '%s' while objects are read from it", path.c_str()),
                    __LINE__);
        return;
    }
    CloseStream(index);
}

void PersistentManager::UnloadNonDirtyStreams()
{
    MutexLock lock(m_Mutex);
    int closed = 0;
    int kept = 0;
    for (size_t index = 0; index < m_Streams.size(); ++index)
    {
        const SerializedFile* file = m_Streams[index]->file.get();
        if (file == nullptr)
            continue;
        if (file->IsOpenedFromMemory() || IsActiveFile(static_cast<int32_t>(index)))
        {
            ++kept;
            continue;
        }
        CloseStream(static_cast<int32_t>(index));
        ++closed;
    }
    console_printf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n",
                   closed, kept, 0);
}

// --- Identities ---

int32_t PersistentManager::InstanceIDFromPathAndLocalID(const std::string& path, int32_t pathID)
{
    MutexLock lock(m_Mutex);
    return m_Remapper->FileObjectKeyToInstanceID(InsertPathName(path, true), pathID);
}

std::string PersistentManager::PathNameFromInstanceID(int32_t instanceID)
{
    MutexLock lock(m_Mutex);
    FileObjectKey key;
    if (!m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
        return std::string();
    return PathIDToPathName(key.fileIndex);
}

int32_t PersistentManager::GetClassIDFromPathAndLocalID(const std::string& path, int32_t pathID)
{
    MutexLock lock(m_Mutex);
    SerializedFile* file = GetStream(InsertPathName(path, true));
    if (file == nullptr || !file->IsAvailable(pathID))
        return -1;
    return file->GetClassIDOfObject(pathID);
}

bool PersistentManager::IsObjectAvailable(int32_t instanceID)
{
    MutexLock lock(m_Mutex);
    {
        MutexLock integrationLock(m_IntegrationMutex);
        if (m_Integration->index.count(instanceID) != 0 || m_Integration->beingLoaded.count(instanceID) != 0)
            return true;
    }
    FileObjectKey key;
    if (!m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
        return false;
    SerializedFile* file = GetStream(key.fileIndex);
    if (file == nullptr || !file->IsAvailable(key.pathID))
        return false;
    const ClassInfo* info = Object::FindClassInfo(file->GetClassIDOfObject(key.pathID));
    return info != nullptr && !info->isAbstract;
}

void PersistentManager::MakeObjectUnpersistent(int32_t instanceID, int32_t mode)
{
    // Looked up before the main mutex: the registry lock comes after it.
    Object* object = Object::FindByInstanceIDLocked(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    MutexLock lock(m_Mutex);
    FileObjectKey key;
    if ((mode == 1 || mode == 2) && m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
    {
        SerializedFile* file = m_Streams[static_cast<size_t>(key.fileIndex)]->file.get();
        if (file != nullptr)
            file->MarkObjectDestroyed(key.pathID);
    }
    m_Remapper->Remove(instanceID);
    if (object != nullptr)
        Object::SetPersistent(object, false);
}

void PersistentManager::RaiseNextInstanceID()
{
    MutexLock lock(m_Mutex);
    m_Remapper->RaiseHighestInstanceID(kLevelInstanceIDStart);
}

int32_t PersistentManager::LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID)
{
    if (pathID == 0 || m_ActiveFiles.empty())
        return 0;
    const int32_t active = m_ActiveFiles.back();
    int32_t global = active;
    if (fileID != 0 && !FindMapped(m_LocalToGlobal[static_cast<size_t>(active)], fileID, global))
        return 0;
    return m_Remapper->FileObjectKeyToInstanceID(global, pathID);
}

void PersistentManager::InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID)
{
    fileID = 0;
    pathID = 0;
    FileObjectKey key;
    if (instanceID == 0 || m_ActiveFiles.empty() || !m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
        return;
    const size_t active = static_cast<size_t>(m_ActiveFiles.back());
    int32_t local = 0;
    if (!FindMapped(m_GlobalToLocal[active], key.fileIndex, local))
    {
        SerializedFile* file = m_Streams[active]->file.get();
        if (file == nullptr)
            return;
        // The active file learns of the other file: a new external reference names it.
        file->AddExternalRef(PathIDToFileIdentifier(key.fileIndex));
        local = static_cast<int32_t>(file->GetExternalRefCount());
        SetMapped(m_GlobalToLocal[active], key.fileIndex, local);
        SetMapped(m_LocalToGlobal[active], local, key.fileIndex);
    }
    fileID = local;
    pathID = key.pathID;
}

// --- Loading on the main thread ---

Object* PersistentManager::LoadObject(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    MutexLock lock(m_Mutex);
    // Another path may have loaded or integrated it since the caller looked.
    if (Object* live = Object::FindByInstanceIDLocked(instanceID))
        return live;
    bool waiting = false;
    Object* integrated = IntegrateWaitingObject(instanceID, waiting);
    if (waiting)
        return integrated;

    FileObjectKey key;
    if (!m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
        return nullptr;
    SerializedFile* file = GetStream(key.fileIndex);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    PushActiveFile(key.fileIndex);
    file->ReadObject(key.pathID, instanceID, kCreationModeNormal, !m_Remapper->IsInSceneRange(instanceID), object);
    PopActiveFile();
    if (object != nullptr)
    {
        object->CheckConsistency();
        object->OnLoadedOrCreated(kLoadedFromFile);
    }
    return object;
}

bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (object == nullptr)
        return false;
    const int32_t instanceID = object->GetInstanceID();
    MutexLock lock(m_Mutex);
    FileObjectKey key;
    if (!m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
    {
        ReportError("Trying to reload asset from disk that is not stored on disk", __LINE__, instanceID);
        return false;
    }
    SerializedFile* file = GetStream(key.fileIndex);
    if (file == nullptr || !file->IsAvailable(key.pathID))
    {
        ReportError("Trying to reload asset but can't find object on disk", __LINE__, instanceID);
        return false;
    }
    Object* target = object;
    PushActiveFile(key.fileIndex);
    file->ReadObject(key.pathID, instanceID, kCreationModeNormal, true, target);
    PopActiveFile();
    object->CheckConsistency();
    object->OnLoadedOrCreated(kLoadedFromFile);
    return true;
}

// --- Loading on the loading thread ---

void PersistentManager::FilterIDsToLoad(int32_t* instanceIDs, int32_t count)
{
    {
        MutexLock lock(m_IntegrationMutex);
        for (int32_t i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && m_Integration->index.count(instanceIDs[i]) != 0)
                instanceIDs[i] = 0;
    }
    Object::ClearLoadedInstanceIDs(instanceIDs, count);
}

IntegrationEntry* PersistentManager::AddIntegrationEntry(int32_t instanceID)
{
    MutexLock lock(m_IntegrationMutex);
    IntegrationState& state = *m_Integration;
    if (state.index.count(instanceID) != 0)
        return nullptr;
    IntegrationEntry entry;
    entry.instanceID = instanceID;
    state.list.push_back(entry);
    state.index.emplace(instanceID, std::prev(state.list.end()));
    return &state.list.back();
}

void PersistentManager::CompleteIntegrationEntry(IntegrationEntry& entry, Object* object)
{
    // The main thread reads an entry only once it is done, and only under the integration mutex.
    {
        MutexLock lock(m_IntegrationMutex);
        entry.object = object;
    }
    if (object != nullptr)
        object->OnLoadedThreaded(entry);
    MutexLock lock(m_IntegrationMutex);
    entry.threadAwakeDone = 1;
}

void PersistentManager::ClearBeingLoaded()
{
    MutexLock lock(m_IntegrationMutex);
    m_Integration->beingLoaded.clear();
}

int PersistentManager::LoadFileCompletelyThreaded(const std::string& path, const int32_t* pathIDs,
                                                  int32_t* instanceIDs, int32_t count, bool loadingScene,
                                                  LoadProgress* progress)
{
    MutexLock lock(m_Mutex);
    auto advance = [progress](float n) {
        if (progress != nullptr)
            progress->Advance(n);
    };
    const int32_t index = InsertPathName(path, true);
    SerializedFile* file = GetStream(index);
    if (file == nullptr)
    {
        ReportUnopenedFile(path, index);
        return 1;
    }

    std::vector<int32_t> allPathIDs;
    std::vector<int32_t> allInstanceIDs;
    if (count == -1)
    {
        file->GetAllObjectIDs(allPathIDs);
        count = static_cast<int32_t>(allPathIDs.size());
        if (progress != nullptr)
            progress->total += static_cast<float>(count);
        allInstanceIDs.assign(allPathIDs.size(), 0);
        pathIDs = allPathIDs.data();
        instanceIDs = allInstanceIDs.data();
    }
    else if (count < 0 || (count > 0 && (pathIDs == nullptr || instanceIDs == nullptr)))
    {
        ReportError(FormatString("Cannot load the serialized file '%s': %d objects asked for%s", path.c_str(), count,
                                 count < 0 ? " (expected -1 for all of them, or 0 or more)" : " without path-ID arrays"),
                    __LINE__);
        return 1;
    }

    if (loadingScene)
    {
        // The scene's IDs are first + 2 * path ID: every path ID must be numbered inside the range,
        // and the range must end below the largest even int32. A path ID read from a file can be
        // anything (the low 32 bits of a 64-bit one); unchecked, the arithmetic would wrap into
        // the negative run-time IDs or onto IDs that are given later.
        int32_t largest = 0;
        int32_t smallest = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            largest = std::max(largest, pathIDs[i]);
            smallest = std::min(smallest, pathIDs[i]);
        }
        const int32_t highest = m_Remapper->GetHighestInstanceID();
        if (smallest < 0 || !m_Remapper->OpenSceneRange(index, largest))
        {
            if (smallest < 0)
                ReportError(FormatString("Cannot load the scene file '%s': path ID %d is negative; scene objects are "
                                         "numbered from their path IDs, which must be 0 or more. Nothing was loaded",
                                         path.c_str(), smallest),
                            __LINE__);
            else
                ReportError(FormatString("Cannot load the scene file '%s': path ID %d would give instance ID %lld "
                                         "(the highest instance ID given is %d, and instance IDs end at %d). Nothing "
                                         "was loaded",
                                         path.c_str(), largest, static_cast<long long>(highest) + 2 + 2 * int64_t(largest),
                                         highest, Remapper::kHighestPossibleInstanceID),
                            __LINE__);
            for (int32_t i = 0; i < count; ++i)
                instanceIDs[i] = 0;
            advance(static_cast<float>(count));
            return 1;
        }
    }
    // Inside an open scene range these are first + 2 * path ID, fresh and touching no map.
    for (int32_t i = 0; i < count; ++i)
        instanceIDs[i] = m_Remapper->FileObjectKeyToInstanceID(index, pathIDs[i]);
    if (!loadingScene)
        FilterIDsToLoad(instanceIDs, count);

    PushActiveFile(index);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t instanceID = instanceIDs[i];
        IntegrationEntry* entry = instanceID != 0 && !IsBeingLoaded(instanceID) ? AddIntegrationEntry(instanceID) : nullptr;
        if (entry == nullptr)
        {
            advance(1.0f);
            continue;
        }
        Object* object = nullptr;
        file->ReadObject(pathIDs[i], instanceID, kCreationModeLoadingThread, !loadingScene, object);
        advance(1.0f);
        CompleteIntegrationEntry(*entry, object);
    }
    PopActiveFile();
    ClearBeingLoaded();
    if (loadingScene)
        m_Remapper->CloseSceneRange();
    return 0;
}

void PersistentManager::LoadObjectsThreaded(const int32_t* instanceIDs, int32_t count, LoadProgress* progress)
{
    MutexLock lock(m_Mutex);
    if (instanceIDs == nullptr || count <= 0)
        return;
    std::vector<int32_t> toLoad(instanceIDs, instanceIDs + count);
    FilterIDsToLoad(toLoad.data(), count);
    for (int32_t instanceID : toLoad)
    {
        FileObjectKey key;
        SerializedFile* file = nullptr;
        if (instanceID != 0 && !IsBeingLoaded(instanceID) && m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
            file = GetStream(key.fileIndex);
        // An object its file does not hold gets no entry: it would count as available until integrated.
        IntegrationEntry* entry =
            file != nullptr && file->IsAvailable(key.pathID) ? AddIntegrationEntry(instanceID) : nullptr;
        if (entry == nullptr)
        {
            if (progress != nullptr)
                progress->Advance(1.0f);
            continue;
        }
        PushActiveFile(key.fileIndex);
        Object* object = nullptr;
        file->ReadObject(key.pathID, instanceID, kCreationModeLoadingThread, true, object);
        if (progress != nullptr)
            progress->Advance(1.0f);
        CompleteIntegrationEntry(*entry, object);
        PopActiveFile();
    }
    ClearBeingLoaded();
}

Object* PersistentManager::ReadObjectThreaded(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    MutexLock lock(m_Mutex);
    // The main thread may have loaded or integrated it since the caller looked.
    if (Object* live = Object::FindByInstanceIDLocked(instanceID))
        return live;
    {
        MutexLock integrationLock(m_IntegrationMutex);
        if (IntegrationEntry* waiting = m_Integration->Find(instanceID))
            return waiting->object;
    }
    FileObjectKey key;
    if (!m_Remapper->InstanceIDToFileObjectKey(instanceID, key))
        return nullptr;
    SerializedFile* file = GetStream(key.fileIndex);
    if (file == nullptr || !file->IsAvailable(key.pathID))
        return nullptr;

    PushActiveFile(key.fileIndex);
    IntegrationEntry* entry = AddIntegrationEntry(instanceID);
    {
        MutexLock integrationLock(m_IntegrationMutex);
        m_Integration->beingLoaded.insert(instanceID);
    }
    Object* object = nullptr;
    file->ReadObject(key.pathID, instanceID, kCreationModeLoadingThread, !m_Remapper->IsInSceneRange(instanceID),
                     object);
    PopActiveFile();
    if (entry != nullptr)
        CompleteIntegrationEntry(*entry, object);
    return object;
}

bool PersistentManager::IsBeingLoaded(int32_t instanceID)
{
    MutexLock lock(m_IntegrationMutex);
    return m_Integration->beingLoaded.count(instanceID) != 0;
}

bool PersistentManager::FindInIntegrationList(int32_t instanceID)
{
    MutexLock lock(m_IntegrationMutex);
    return m_Integration->Find(instanceID) != nullptr;
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    MutexLock lock(m_IntegrationMutex);
    return !m_Integration->list.empty();
}

// --- Integration on the main thread ---

Object* PersistentManager::IntegrateEntryAndUnlock(const IntegrationEntry& entry)
{
    Object* object = entry.object;
    if (object != nullptr)
    {
        MutexLock registryLock(Object::GetRegistryMutex());
        Object* holder = Object::FindByInstanceIDLocked(entry.instanceID);
        if (holder != nullptr && holder != object)
        {
            // The map keeps its first entry: the copy would be reachable by nobody.
            ReportError(FormatString("Object with instance ID %d was loaded twice; the copy read on the loading thread "
                                     "is dropped",
                                     entry.instanceID),
                        __LINE__, entry.instanceID);
            Object::DeleteObject(object);
            m_IntegrationMutex.Unlock();
            return holder;
        }
        Object::RegisterInstanceIDNoLock(object);
    }
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
    {
        object->CheckConsistency();
        object->OnLoadedOrCreated(kLoadedAndIntegrated);
    }
    return object;
}

Object* PersistentManager::IntegrateWaitingObject(int32_t instanceID, bool& waiting)
{
    m_IntegrationMutex.Lock();
    IntegrationState& state = *m_Integration;
    auto found = state.index.find(instanceID);
    waiting = found != state.index.end();
    if (!waiting)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (found->second->threadAwakeDone == 0)
    {
        m_IntegrationMutex.Unlock();
        ReportError("Internal thread activation error. Activating object that has not been fully thread loaded.",
                    __LINE__, instanceID);
        return nullptr;
    }
    return IntegrateEntryAndUnlock(state.Take(found));
}

Object* PersistentManager::IntegrateThreadedObject(int32_t instanceID)
{
    bool waiting = false;
    return IntegrateWaitingObject(instanceID, waiting);
}

void PersistentManager::IntegrateThreadedObjects(double budgetSeconds)
{
    if (!m_IntegrationMutex.TryLock())
        return;
    IntegrationState& state = *m_Integration;
    const double start = NowInSeconds();
    while (!state.list.empty() && state.integrationAllowed)
    {
        if (state.list.front().threadAwakeDone == 0)
        {
            ReportLogMessage("Stalling Integration because ThreadAwake for object is not completed", 0, kReportName,
                             __LINE__, kLogModeScriptingWarning, state.list.front().instanceID, 0);
            break;
        }
        IntegrateEntryAndUnlock(state.Take(state.index.find(state.list.front().instanceID)));
        if (!m_IntegrationMutex.TryLock())
            return;
        if (NowInSeconds() - start > budgetSeconds)
            break;
    }
    m_IntegrationMutex.Unlock();
}

void PersistentManager::WaitUntilAllIntegrated()
{
    // Only the main thread integrates: waiting there for it would never end.
    if (Thread::CurrentThreadIsMainThread())
    {
        IntegrateAllThreadedObjects();
        return;
    }
    {
        MutexLock lock(m_IntegrationMutex);
        m_Integration->integrationAllowed = true;
    }
    for (;;)
    {
        bool empty;
        {
            MutexLock lock(m_IntegrationMutex);
            empty = m_Integration->list.empty();
        }
        if (empty)
            break;
        Thread::Sleep(kIntegrationPollSeconds);
    }
    MutexLock lock(m_IntegrationMutex);
    m_Integration->integrationAllowed = false;
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    PostLoadAwakeQueue queue;
    ExtractIntegrationEntries(queue);
    AwakeExtractedObjects(queue);
}

void PersistentManager::ExtractIntegrationEntries(PostLoadAwakeQueue& queue)
{
    // The main mutex first, as the lock order asks: the wake-ups that follow may load objects, and
    // no batch of the loading thread is half read while it is held.
    m_Mutex.Lock();
    m_IntegrationMutex.Lock();
    IntegrationState& state = *m_Integration;
    queue.Reserve(state.list.size());
    MutexLock registryLock(Object::GetRegistryMutex());
    for (auto at = state.list.begin(); at != state.list.end();)
    {
        IntegrationEntry& entry = *at;
        if (entry.threadAwakeDone == 0)
        {
            ++at;
            continue;
        }
        if (Object* object = entry.object)
        {
            Object* holder = Object::FindByInstanceIDLocked(entry.instanceID);
            if (holder != nullptr && holder != object)
            {
                ReportError(FormatString("Object with instance ID %d was loaded twice; the copy read on the loading "
                                         "thread is dropped",
                                         entry.instanceID),
                            __LINE__, entry.instanceID);
                Object::DeleteObject(object);
            }
            else
            {
                Object::RegisterInstanceIDNoLock(object);
                queue.Add(*object);
            }
        }
        state.index.erase(entry.instanceID);
        at = state.list.erase(at);
    }
}

void PersistentManager::AwakeExtractedObjects(PostLoadAwakeQueue& queue)
{
    // Every object is repaired before any is woken, so that wake-ups see consistent links.
    queue.CheckConsistencyAll();
    queue.AwakeAllSorted(kLoadedAndIntegrated);
    m_IntegrationMutex.Unlock();
    m_Mutex.Unlock();
}
