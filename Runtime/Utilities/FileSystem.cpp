/*
 * Tests, creates, lists and deletes paths, and finds out whether files are in use. The public
 * functions refuse an empty path, make the others absolute and pass them to helpers that work on
 * absolute paths; creation recurses upwards through parents, deletion and the use test downwards
 * through entries. Nothing is logged: callers get a bool. Symbolic links matter throughout: the
 * existence tests follow them, while deletion does not.
 */
#include "Runtime/Utilities/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// mode is written only on success, so callers must test the result before they read it.
bool StatMode(const std::string& absolutePath, mode_t& mode)
{
    struct stat status;
    if (absolutePath.empty() || stat(absolutePath.c_str(), &status) != 0)
        return false;
    mode = status.st_mode;
    return true;
}

bool IsRegularFile(const std::string& absolutePath)
{
    mode_t mode;
    return StatMode(absolutePath, mode) && S_ISREG(mode);
}

bool IsDirectory(const std::string& absolutePath)
{
    mode_t mode;
    return StatMode(absolutePath, mode) && S_ISDIR(mode);
}

bool CreateDirectoryAbsolute(const std::string& path)
{
    // A file of that name is a failure, while an existing directory is a success, so creating the
    // same folder twice is fine.
    if (IsRegularFile(path))
        return false;
    if (IsDirectory(path))
        return true;
    return mkdir(path.c_str(), 0755) == 0;
}

// For "/a/b/c" where only "/a" exists, the call for "/a/b" finds its parent and creates it, then
// "/a/b/c" follows. Folders made before a failure stay.
bool CreateDirectoryRecursiveAbsolute(const std::string& path)
{
    const std::string parent = PathParent(path);
    // An empty parent is the root ("/name") or the process's working folder ("name"): both exist.
    if (parent.empty() || IsDirectory(parent))
        return CreateDirectoryAbsolute(path);
    if (!CreateDirectoryRecursiveAbsolute(parent))
        return false;
    return CreateDirectoryAbsolute(path);
}

bool EndsWithIgnoringCase(const char* name, size_t length, const char* suffix)
{
    const size_t suffixLength = std::strlen(suffix);
    // The length test comes first because a shorter name would put the compared pointer before its
    // start.
    return length >= suffixLength && StrICmp(name + length - suffixLength, suffix) == 0;
}

bool IsIgnoredName(const char* name)
{
    const size_t length = std::strlen(name);
    // The empty name is ruled out before name[length - 1] is read. The leading dot covers "." and
    // ".." as well as hidden entries.
    return length == 0 || name[0] == '.' || StrICmp(name, "cvs") == 0 || name[length - 1] == '~' ||
           EndsWithIgnoringCase(name, length, ".tmp");
}

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Returns 0 or the C library's -1 (errno tells why). Symbolic links are unlinked, not followed.
int DeletePathRecursiveInternal(const std::string& path)
{
    struct stat status;
    // lstat describes a link itself, so a link to a directory takes the unlink branch and the
    // target's contents survive.
    if (lstat(path.c_str(), &status) != 0)
        return -1;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str());

    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
        return -1;
    int result = 0;
    while (const dirent* entry = readdir(directory))
    {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        // The first failure ends the walk; entries deleted before it stay deleted.
        result = DeletePathRecursiveInternal(PathJoin(path, entry->d_name));
        if (result != 0)
            break;
    }
    // closedir may change errno, so the reason for the failure is saved across it.
    const int savedError = errno;
    closedir(directory);
    if (result != 0)
    {
        errno = savedError;
        return result;
    }
    // rmdir accepts only an empty directory, so it has to come after the entries.
    return rmdir(path.c_str());
}

bool IsRegularFileInUse(const std::string& path)
{
    // A file that cannot be opened counts as in use, whatever the reason.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    bool inUse = true;
    // Asking for an exclusive lock fails while another open of the file holds a shared or
    // exclusive flock, such as one taken by File::Lock. Use without such a lock goes unnoticed.
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
    {
        flock(descriptor, LOCK_UN);
        inUse = false;
    }
    close(descriptor);
    return inUse;
}

// Entries inside a directory are looked at without following symbolic links, so a link cycle
// cannot make the walk endless.
bool IsPathInUseInternal(const std::string& path, bool followLink)
{
    struct stat status;
    // A path that cannot be examined, for instance a missing one, counts as free. Only the top
    // path follows a link; a link met inside a directory is neither file nor directory here and
    // counts as free too.
    if ((followLink ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0)
        return false;
    if (S_ISREG(status.st_mode))
        return IsRegularFileInUse(path);
    if (!S_ISDIR(status.st_mode))
        return false;

    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
        return true; // what cannot be looked into cannot be shown to be free
    bool inUse = false;
    while (const dirent* entry = readdir(directory))
    {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        if (IsPathInUseInternal(PathJoin(path, entry->d_name), false))
        {
            inUse = true;
            break;
        }
    }
    // Reached after an early break as well, so the directory handle is released on both ways out
    // of the loop.
    closedir(directory);
    return inUse;
}
}

bool FileExists(const std::string& path)
{
    return !path.empty() && IsRegularFile(MakeAbsolutePath(path));
}

bool DirectoryExists(const std::string& path)
{
    return !path.empty() && IsDirectory(MakeAbsolutePath(path));
}

bool CreateDirectory(const std::string& path)
{
    return !path.empty() && CreateDirectoryAbsolute(MakeAbsolutePath(path));
}

bool CreateDirectoryRecursive(const std::string& path)
{
    return !path.empty() && CreateDirectoryRecursiveAbsolute(MakeAbsolutePath(path));
}

bool ListDirectory(const std::string& path, std::set<std::string>& entries)
{
    if (path.empty())
        return false;
    DIR* directory = opendir(MakeAbsolutePath(path).c_str());
    if (directory == nullptr)
        return false;
    while (const dirent* entry = readdir(directory))
    {
        // Entries carry the path as the caller gave it, not the absolute one, and are added to
        // what the set already holds.
        if (!IsIgnoredName(entry->d_name))
            entries.insert(PathJoin(path, entry->d_name));
    }
    closedir(directory);
    return true;
}

bool DeletePathRecursive(const std::string& path)
{
    return !path.empty() && DeletePathRecursiveInternal(MakeAbsolutePath(path)) == 0;
}

bool IsPathInUse(const std::string& path)
{
    return !path.empty() && IsPathInUseInternal(MakeAbsolutePath(path), true);
}
