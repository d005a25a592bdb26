/*
 * Gives persistent objects their instance IDs and turns IDs back into file index and path ID.
 * Ordinary keys are entered in two maps that mirror each other, while keys of the one open scene
 * range are computed in both directions without a map entry. Both ways draw on the same highest
 * ID, which only rises, so their IDs cannot collide.
 */
#include "Runtime/Serialize/Remapper.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kReportName = "Runtime/Serialize/PersistentManager";
}

Remapper::Remapper()
    : m_Pool("Remapper pool", kPoolBubbleSize, kMemSerialization),
      m_KeyToInstanceID(KeyMap::allocator_type(m_Pool)),
      m_InstanceIDToKey(IDMap::allocator_type(m_Pool))
{
}

int32_t Remapper::FileObjectKeyToInstanceID(int32_t fileIndex, int32_t pathID)
{
    if (fileIndex == -1)
        return 0;
    if (fileIndex == m_SceneFileIndex)
    {
        // Computed wide: a path ID the scene load did not number must not land on IDs that are
        // given later, nor wrap into the negative run-time IDs.
        const int64_t id = int64_t(m_SceneFirst) + 2 * int64_t(pathID);
        return id >= m_SceneFirst && id <= m_SceneLast ? static_cast<int32_t>(id) : 0;
    }

    const FileObjectKey key{fileIndex, pathID};
    auto found = m_KeyToInstanceID.find(key);
    if (found != m_KeyToInstanceID.end())
        return found->second;
    // Tested before the addition so that the sum cannot overflow: at 0x7FFFFFFC one last ID,
    // 0x7FFFFFFE, is still given.
    if (m_HighestInstanceID > kHighestPossibleInstanceID - 2)
    {
        ReportLogMessageString(FormatString("No instance ID is left for the object with path ID %d of file index %d: "
                                            "the highest instance ID given is %d (at most %d)",
                                            pathID, fileIndex, m_HighestInstanceID, kHighestPossibleInstanceID),
                               0, kReportName, __LINE__, kLogModeError, 0, 0);
        return 0;
    }
    m_HighestInstanceID += 2;
    m_KeyToInstanceID.emplace(key, m_HighestInstanceID);
    m_InstanceIDToKey.emplace(m_HighestInstanceID, key);
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToFileObjectKey(int32_t instanceID, FileObjectKey& key) const
{
    if (IsInSceneRange(instanceID))
    {
        // The inverse of first + 2 * path ID: with first 102, ID 108 gives path ID 3.
        key = {m_SceneFileIndex, (instanceID - m_SceneFirst) / 2};
        return true;
    }
    auto found = m_InstanceIDToKey.find(instanceID);
    if (found == m_InstanceIDToKey.end())
    {
        key = {-1, 0};
        return false;
    }
    key = found->second;
    return true;
}

void Remapper::Remove(int32_t instanceID)
{
    auto found = m_InstanceIDToKey.find(instanceID);
    if (found == m_InstanceIDToKey.end())
        return;
    // The key is read through the ID map's entry, so that entry must be erased last.
    m_KeyToInstanceID.erase(found->second);
    m_InstanceIDToKey.erase(found);
}

bool Remapper::OpenSceneRange(int32_t fileIndex, int32_t largestPathID)
{
    // With highest 100 and largest path ID 4, first is 102 and last is 110.
    const int64_t first = int64_t(m_HighestInstanceID) + 2;
    const int64_t last = first + 2 * int64_t(largestPathID);
    if (fileIndex < 0 || largestPathID < 0 || last > kHighestPossibleInstanceID)
        return false;
    m_SceneFileIndex = fileIndex;
    m_SceneFirst = static_cast<int32_t>(first);
    m_SceneLast = static_cast<int32_t>(last);
    // The whole range is claimed at once, so an ID made for another file during the load starts
    // above it, at 112 in the example.
    m_HighestInstanceID = m_SceneLast;
    return true;
}

void Remapper::CloseSceneRange()
{
    // The highest ID stays as it is, so the range's IDs are not given again.
    m_SceneFileIndex = -1;
    m_SceneFirst = 0;
    m_SceneLast = 0;
}

bool Remapper::IsInSceneRange(int32_t instanceID) const
{
    // An odd distance is refused, as the division by 2 would otherwise map 103 to the object of
    // 102.
    return m_SceneFileIndex != -1 && instanceID >= m_SceneFirst && instanceID <= m_SceneLast &&
           (instanceID - m_SceneFirst) % 2 == 0;
}

void Remapper::RaiseHighestInstanceID(int32_t atLeast)
{
    if (m_HighestInstanceID < atLeast)
        m_HighestInstanceID = atLeast;
}
