#include "Runtime/Serialize/PathNamePersistentManager.h"

#include "Runtime/Utilities/Word.h"

namespace
{
std::string ToLowerCase(const std::string& path)
{
    std::string lower(path);
    for (char& c : lower)
        c = ToLowerAscii(c);
    return lower;
}
}

PathNamePersistentManager::PathNamePersistentManager(int32_t options, int32_t cacheBlockCount)
    : PersistentManager(options, cacheBlockCount)
{
}

PathNamePersistentManager::~PathNamePersistentManager() = default;

int32_t PathNamePersistentManager::InsertFileIdentifier(const ExternalFileReference& reference, bool create)
{
    return InsertPathName(reference.pathName, create);
}

int32_t PathNamePersistentManager::InsertPathName(const std::string& path, bool create)
{
    MutexLock lock(GetMainMutex());
    const std::string lower = ToLowerCase(path);
    auto found = m_LowerCasePathToIndex.find(lower);
    if (found != m_LowerCasePathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int32_t index = static_cast<int32_t>(m_PathNames.size());
    m_PathNames.push_back(path);
    m_LowerCasePathToIndex.emplace(lower, index);
    AddStream();
    return index;
}

std::string PathNamePersistentManager::PathIDToPathName(int32_t fileIndex)
{
    MutexLock lock(GetMainMutex());
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_PathNames.size())
        return std::string();
    return m_PathNames[static_cast<size_t>(fileIndex)];
}

ExternalFileReference PathNamePersistentManager::PathIDToFileIdentifier(int32_t fileIndex)
{
    ExternalFileReference reference;
    reference.pathName = PathIDToPathName(fileIndex);
    return reference;
}
