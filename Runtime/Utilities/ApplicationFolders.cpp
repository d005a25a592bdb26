/*
 * Builds the folder paths: the data and streaming assets paths are only joined, without a look at
 * the disk, while the caches and documents folders are checked, and created if needed, at each
 * call.
 */
#include "Runtime/Utilities/ApplicationFolders.h"

#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SystemFolders.h"

namespace
{
std::string ExistingFolderOrEmpty(const std::string& folder)
{
    // An empty input stays empty, and nothing is created for it.
    if (folder.empty())
        return std::string();
    if (DirectoryExists(folder) || CreateDirectoryRecursive(folder))
        return folder;
    return std::string();
}
}

std::string GetDataPath()
{
    return PathJoin(GetBundlePath(), "Data");
}

std::string GetStreamingAssetsPath()
{
    return PathJoin(GetDataPath(), "Raw");
}

std::string GetTemporaryCachePath()
{
    return ExistingFolderOrEmpty(GetCachesFolderPath());
}

std::string GetPersistentDataPath()
{
    return ExistingFolderOrEmpty(GetDocumentsFolderPath());
}
