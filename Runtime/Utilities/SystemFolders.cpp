#include "Runtime/Utilities/SystemFolders.h"

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "Platform/Host/Host.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Recursive, as the engine's Mutex (which lives in the threads library, above this one): the error
// report made under it may reach a log callback that asks for the bundle path again.
std::recursive_mutex& BundlePathMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
bool g_BundlePathRead = false;
std::string g_BundlePath;
}

std::string GetCachesFolderPath() { return Host::GetCachesFolder(); }
std::string GetLibraryFolderPath() { return Host::GetLibraryFolder(); }
std::string GetDocumentsFolderPath() { return Host::GetDocumentsFolder(); }

std::string GetBundlePath()
{
    std::lock_guard lock(BundlePathMutex());
    if (!g_BundlePathRead)
    {
        g_BundlePath = Host::GetBundleFolder();
        g_BundlePathRead = true;
        if (g_BundlePath.empty())
            ErrorString("The application bundle folder is unknown: the running executable's folder could not be read");
    }
    return g_BundlePath;
}

int SetNoBackupAttribute(const char* path)
{
    if (!path)
    {
        ErrorString("SetNoBackupAttribute: no file path given");
        errno = EINVAL;
        return -1;
    }
    const uint8_t exclude = 1;
    return Host::SetExtendedAttribute(path, "com.apple.MobileBackup", &exclude, sizeof exclude);
}

void ResetSystemFoldersForTests()
{
    std::lock_guard lock(BundlePathMutex());
    g_BundlePathRead = false;
    g_BundlePath.clear();
}
