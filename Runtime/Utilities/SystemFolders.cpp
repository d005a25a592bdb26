#include "Runtime/Utilities/SystemFolders.h"

#include <cerrno>
#include <cstdint>

#include "Platform/Host/Host.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
Mutex& BundlePathMutex()
{
    static Mutex mutex;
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
    MutexLock lock(BundlePathMutex());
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
    MutexLock lock(BundlePathMutex());
    g_BundlePathRead = false;
    g_BundlePath.clear();
}
