#pragma once
// The persistent manager that names files by path. Path names compare without regard to case:
// the same path written with other capitals gets the same file index, and the index keeps the
// spelling it was first inserted with.

#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager(int32_t options, int32_t cacheBlockCount);
    ~PathNamePersistentManager() override;

    // Only the reference's path name is looked at.
    int32_t InsertFileIdentifier(const ExternalFileReference& reference, bool create) override;
    int32_t InsertPathName(const std::string& path, bool create) override;
    std::string PathIDToPathName(int32_t fileIndex) override;
    // A reference holding only the path name.
    ExternalFileReference PathIDToFileIdentifier(int32_t fileIndex) override;

private:
    std::vector<std::string> m_PathNames;
    std::map<std::string, int32_t> m_LowerCasePathToIndex;
};
