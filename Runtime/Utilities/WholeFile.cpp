#include "Runtime/Utilities/WholeFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>
#include <stdexcept>

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Opens a regular file for reading and learns its size by seeking to the end and back. A
// directory opens too on this system but has no meaningful size, so it is refused.
FILE* OpenForReading(const std::string& path, int64_t& size)
{
    FILE* file = fopen(MakeAbsolutePath(path).c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || fseeko(file, 0, SEEK_END) != 0 ||
        (size = ftello(file)) < 0 || fseeko(file, 0, SEEK_SET) != 0)
    {
        fclose(file);
        return nullptr;
    }
    return file;
}
}

int64_t GetFileLength(const std::string& path)
{
    int64_t size = 0;
    FILE* file = OpenForReading(path, size);
    if (file == nullptr)
        return 0;
    fclose(file);
    return size;
}

bool ReadWholeFile(const std::string& path, std::string& contents)
{
    int64_t size = 0;
    FILE* file = OpenForReading(path, size);
    if (file == nullptr)
        return false;
    bool complete = false;
    try
    {
        contents.resize(size_t(size));
        complete = fread(contents.data(), 1, contents.size(), file) == contents.size();
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }
    fclose(file);
    if (!complete)
        contents.clear();
    return complete;
}

bool ReadFileIntoBuffer(const std::string& path, void* buffer, size_t length)
{
    int64_t size = 0;
    FILE* file = OpenForReading(path, size);
    if (file == nullptr)
        return false;
    const bool complete = uint64_t(size) >= length && (length == 0 || fread(buffer, 1, length, file) == length);
    fclose(file);
    return complete;
}

bool WriteBytesToFile(const void* data, size_t length, const std::string& path)
{
    File file;
    if (!file.Open(path, kFileWrite, 0))
        return false;
    const bool written = file.Write(data, length);
    // Write errors of buffered data show only when the stream is closed.
    const bool closed = file.Close();
    return written && closed;
}
