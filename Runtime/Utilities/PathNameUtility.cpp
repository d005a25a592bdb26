/*
 * Splits, joins and rewrites path texts without looking at the disk. MakeAbsolutePath ties the
 * text functions to the shared current directory, which is read and written only under its mutex.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <mutex>

namespace
{
// Set at start-up on the main thread and read by any thread that resolves a path. (A standard
// mutex: the engine's Mutex lives in the threads library, which builds on this one.)
std::mutex& CurrentDirectoryMutex()
{
    // Built on first use, so static initialisers in other source files can already call the
    // functions that need it.
    static std::mutex mutex;
    return mutex;
}

std::string& CurrentDirectoryText()
{
    static std::string path;
    return path;
}
}

std::string PathJoin(std::string_view a, std::string_view b, char separator)
{
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    // At most one separator is dropped: "a/" and "/b" give "a/b", but "a//" and "/b" give "a//b".
    // A leading separator does not make b replace a.
    const bool aEnds = a.back() == separator;
    const bool bBegins = b.front() == separator;
    std::string result(a);
    if (aEnds && bBegins)
        result.append(b.substr(1));
    else if (aEnds || bBegins)
        result.append(b);
    else
    {
        result.push_back(separator);
        result.append(b);
    }
    return result;
}

std::string PathLastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PathParent(std::string_view path)
{
    // "/a" and "a" both give an empty parent.
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string PathWithoutExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot in a folder name is no extension: "a.b/c" comes back whole. A leading dot in the file
    // name does count, so "a/.x" becomes "a/".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string AppendPathExtension(std::string_view path, std::string_view extension)
{
    std::string result(path);
    if (!extension.empty())
    {
        result.push_back('.');
        result.append(extension);
    }
    return result;
}

void ConvertBackslashesToSlashes(std::string& path)
{
    for (char& c : path)
    {
        if (c == '\\')
            c = '/';
    }
}

std::vector<std::string> SplitString(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    size_t begin = 0;
    // The last piece sets begin to size + 1, which ends the loop. "a,,b," split at ',' gives "a"
    // and "b"; an empty text gives no pieces.
    while (begin <= text.size())
    {
        size_t end = text.find(separator, begin);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > begin)
            pieces.emplace_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return pieces;
}

bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

std::string MakeAbsolutePath(std::string_view path)
{
    if (IsAbsolutePath(path))
        return std::string(path);
    // While the current directory is still empty, PathJoin returns the relative path unchanged.
    return PathJoin(GetCurrentDirectory(), path);
}

void SetCurrentDirectory(std::string_view path)
{
    std::lock_guard lock(CurrentDirectoryMutex());
    CurrentDirectoryText() = path;
}

std::string GetCurrentDirectory()
{
    std::lock_guard lock(CurrentDirectoryMutex());
    // The copy is made while the lock is held, so a later SetCurrentDirectory cannot change what
    // the caller got.
    return CurrentDirectoryText();
}
