#include "Runtime/Serialize/FileCacherRead.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kFileCacheReportName = "Runtime/Serialize/FileCache";
constexpr size_t kBlockAlignment = 16;
}

FileCacherRead::FileCacherRead(const std::string& path, size_t blockSize, size_t blockCount)
    : m_Path(MakeAbsolutePath(path)), m_BlockSize(blockSize), m_MaxBlocks(blockCount)
{
    if (!m_File.Open(m_Path, kFileRead, kFileOpenSilent))
    {
        m_FileSize = 0;
        ErrorStringAt(FormatString("Could not open file %s for read", m_Path.c_str()), kFileCacheReportName, __LINE__);
        return;
    }
    // The size of the file opened (0 for what is not a regular file, as GetFileLength gives).
    const int64_t length = m_File.GetSize();
    m_FileSize = length > 0 ? static_cast<size_t>(length) : 0;
}

FileCacherRead::~FileCacherRead()
{
    for (CachedBlock& cached : m_Blocks)
        memory_free(cached.data, kMemFile);
    m_Blocks.clear();
    m_File.Close();
}

FileCacherRead::CachedBlock* FileCacherRead::FindBlock(size_t block)
{
    for (CachedBlock& cached : m_Blocks)
        if (cached.index == block)
            return &cached;
    return nullptr;
}

void FileCacherRead::LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end)
{
    CachedBlock* cached = FindBlock(block);
    if (cached == nullptr)
    {
        cached = LoadBlock(block);
        if (cached == nullptr)
        {
            begin = end = nullptr;
            return;
        }
    }
    cached->lastUse = ++m_UseCounter;
    ++cached->lockCount;
    begin = cached->data;
    end = cached->data + cached->valid;
}

FileCacherRead::CachedBlock* FileCacherRead::LoadBlock(size_t block)
{
    if (m_Blocks.size() >= m_MaxBlocks)
        FreeLeastRecentlyUsedBlock();
    const size_t valid = ValidBytesOfBlock(block, m_BlockSize, m_FileSize);
    // Only the valid bytes are held: the last block of a file, and any block of a file smaller
    // than one block, need no more (nothing is read past a block's end).
    const size_t allocated = valid > 0 ? valid : 1;
    uint8_t* data = static_cast<uint8_t*>(ZENTRO_MALLOC_ALIGNED(kMemFile, allocated, kBlockAlignment));
    if (data == nullptr)
        return nullptr;
    // A short read (the file shrank) leaves zeros rather than stale memory.
    size_t read = 0;
    if (valid > 0 && m_File.IsOpen())
        read = m_File.ReadAt(static_cast<int64_t>(block * m_BlockSize), data, valid);
    if (read < allocated)
        memset(data + read, 0, allocated - read);
    m_Blocks.push_back(CachedBlock{block, data, valid, 0, 0});
    return &m_Blocks.back();
}

void FileCacherRead::UnlockBlock(size_t block)
{
    CachedBlock* cached = FindBlock(block);
    if (cached == nullptr || cached->lockCount == 0)
        return;
    if (--cached->lockCount == 0 && m_Blocks.size() > m_MaxBlocks)
        FreeLeastRecentlyUsedBlock();
}

void FileCacherRead::FreeLeastRecentlyUsedBlock()
{
    auto oldest = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        if (it->lockCount != 0)
            continue;
        if (oldest == m_Blocks.end() || it->lastUse < oldest->lastUse ||
            (it->lastUse == oldest->lastUse && it->index < oldest->index))
            oldest = it;
    }
    if (oldest == m_Blocks.end())
        return;
    memory_free(oldest->data, kMemFile);
    // Order among the cached blocks means nothing: the last one takes the freed one's place.
    *oldest = m_Blocks.back();
    m_Blocks.pop_back();
}

void FileCacherRead::ReadBytes(void* destination, size_t position, size_t size)
{
    size_t available = position < m_FileSize ? m_FileSize - position : 0;
    if (available < size)
        ErrorStringAt("m_FileSize - position < size", kFileCacheReportName, __LINE__);
    else
        available = size;
    size_t read = 0;
    if (available > 0 && m_File.IsOpen())
        read = m_File.ReadAt(static_cast<int64_t>(position), destination, available);
    // Whatever the file could not give reads as zeros, never as stale memory.
    if (read < size)
        memset(static_cast<uint8_t*>(destination) + read, 0, size - read);
}
