#pragma once
// The two directions between persistent objects, named by (file index, path ID), and their
// instance IDs. Persistent instance IDs are positive and even and are never reused; run-time
// objects take negative ones. During a scene load a range of IDs is given arithmetically
// (first + 2 * path ID) without entering the maps. Guarded by the persistent manager's main mutex.

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Serialize/NodePoolAllocator.h"

struct FileObjectKey
{
    int32_t fileIndex = -1;
    int32_t pathID = 0;

    bool operator<(const FileObjectKey& other) const
    {
        return fileIndex != other.fileIndex ? fileIndex < other.fileIndex : pathID < other.pathID;
    }
    bool operator==(const FileObjectKey& other) const = default;
};

class Remapper
{
public:
    // The largest even int32: no instance ID is given above it.
    static constexpr int32_t kHighestPossibleInstanceID = 0x7FFFFFFE;
    static constexpr int kPoolBubbleSize = 16384;

    Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // File index -1 gives 0. Inside the active scene range of the index: first + 2 * path ID, or 0
    // for a path ID outside the range (no such object was numbered by the scene load). Otherwise
    // the key's ID, made (highest + 2) when missing; 0, with a report, once no even positive ID
    // is left.
    int32_t FileObjectKeyToInstanceID(int32_t fileIndex, int32_t pathID);
    // False, with the key (-1, 0), for an ID that neither the range nor the maps know.
    bool InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& key) const;
    void Remove(int32_t instanceID);

    // Opens the scene range of a scene load whose path IDs lie in [0, largestPathID]: first is
    // highest + 2, and last and highest become highest + 2 * largestPathID + 2. Refused (nothing
    // changes) when largestPathID is negative or last would pass kHighestPossibleInstanceID.
    bool OpenSceneRange(int32_t fileIndex, int32_t largestPathID);
    void CloseSceneRange();
    bool IsInSceneRange(int32_t instanceID) const;
    int32_t GetSceneRangeFirst() const { return m_SceneFirst; }
    int32_t GetSceneRangeLast() const { return m_SceneLast; }
    int32_t GetSceneRangeFileIndex() const { return m_SceneFileIndex; }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    // The highest ID given becomes at least this (an even value).
    void RaiseHighestInstanceID(int32_t atLeast);
    size_t GetKeyCount() const { return m_KeyToInstanceID.size(); }

private:
    using KeyMap = std::map<FileObjectKey, int32_t, std::less<FileObjectKey>,
                            NodePoolAllocator<std::pair<const FileObjectKey, int32_t>>>;
    using IDMap = std::map<int32_t, FileObjectKey, std::less<int32_t>,
                           NodePoolAllocator<std::pair<const int32_t, FileObjectKey>>>;

    NodePool m_Pool;
    KeyMap m_KeyToInstanceID;
    IDMap m_InstanceIDToKey;
    int32_t m_HighestInstanceID = 0;
    int32_t m_SceneFirst = 0;
    int32_t m_SceneLast = 0;
    int32_t m_SceneFileIndex = -1;
};
