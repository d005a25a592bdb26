/*
 * Writes the packed files of a web stream into a temporary cache folder while data arrives, then
 * moves that folder into the cache. Both stream kinds feed a DiskCacheWriter: the first data
 * yields the directory, AddFile checks its names, ReserveRoom asks for space before the first
 * write, Write spreads the bytes over the files, and Finish calls Complete when the processed size
 * equals the total. Errors travel through the stream's m_Error, which the writer gets by
 * reference; once it is set, Write and Complete do nothing. Bytes must come in order, because one
 * packed file is open at a time.
 */
#include "Runtime/WebStream/FileStreamDiskCache.h"

#include <openssl/evp.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>

#include "Runtime/Misc/ContentCache.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileSystem.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The backup-exclusion attribute; Linux keeps attributes of this kind in the user namespace.
constexpr const char* kBackupExclusionAttribute = "user.com.apple.MobileBackup";

std::string UnsafeNameError(const std::string& name)
{
    std::string shown;
    // A zero byte is spelled out as \0 because the text is passed on through c_str(), which would
    // end the shown name there.
    for (const char c : name)
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return FormatString("Invalid Zentro Web File (the packed file name '%s' cannot be stored in a cache folder).",
                        shown.c_str());
}
}

std::string CacheFolderName(const std::string& url, int32_t version)
{
    // The query is cut before the version is added, so "data.web?x=1" with version 3 is hashed as
    // "data.web@3". Host, folders and query play no part in the name.
    std::string name = PathLastComponent(url);
    const size_t query = name.find('?');
    if (query != std::string::npos)
        name.erase(query);
    if (version != 0)
        name += FormatString("@%d", version);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha1(), nullptr) != 1)
        return std::string();
    std::string text;
    // Two digits per byte, with the leading zero kept (10 gives "0a"), so the 20 bytes of SHA-1
    // make 40 characters.
    for (unsigned int i = 0; i < length; ++i)
        text += FormatString("%02x", digest[i]);
    return text;
}

bool IsSafePackedFileName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos || IsAbsolutePath(name) || name[0] == '/')
        return false;
    // Whole parts are compared: "a/../b" is refused, while "a..b" passes.
    for (const std::string& part : SplitString(name, '/'))
        if (part == "..")
            return false;
    return name != kCacheInfoFileName && name != kCacheLockFileName;
}

// Defined here so that the header needs no File type. The writer's destructor has to stay in this
// file too, since unique_ptr can delete the struct only where it is complete.
struct DiskCacheWriter::Files
{
    File packed;
    File lock;
};

// Both owners pass their base class's m_Error, which is already constructed when this member is
// built. A failure reported here stays there and stops the later steps.
DiskCacheWriter::DiskCacheWriter(const std::string& cacheKey, int32_t cacheVersion, std::string& error)
    : m_Files(std::make_unique<Files>()), m_CacheVersion(cacheVersion), m_CacheKey(cacheKey)
{
    m_TemporaryFolder = ContentCacheManager::Instance().NewTemporaryFolder();
    if (m_TemporaryFolder.empty())
    {
        error = "Couldn't create a temporary cache folder.";
        return;
    }
    if (!m_Files->lock.Open(PathJoin(m_TemporaryFolder, kCacheLockFileName), kFileWrite))
        error = "Couldn't write to cache file!";
}

DiskCacheWriter::~DiskCacheWriter()
{
    // Complete empties m_TemporaryFolder after a successful move, so what is deleted here is an
    // entry that was not completed. The files are closed before their folder goes.
    if (!m_TemporaryFolder.empty() && DirectoryExists(m_TemporaryFolder))
    {
        m_Files->packed.Close();
        m_Files->lock.Close();
        DeletePathRecursive(m_TemporaryFolder);
    }
}

bool DiskCacheWriter::ReserveRoom(uint64_t totalSize, std::string& error)
{
    ContentCache& cache = ContentCacheManager::Instance().GetCache();
    const int64_t needed = static_cast<int64_t>(totalSize);
    // FreeSpace is asked for the full need, not for the difference: with 300 bytes free and 500
    // needed it gets 500.
    if (cache.GetFreeRoom() < needed && !cache.FreeSpace(needed))
    {
        error = "Not enough space in cache to write file.";
        return false;
    }
    return true;
}

void DiskCacheWriter::Write(const std::vector<FileStream::FileEntry>& files, uint64_t offset, const uint8_t* bytes,
                            size_t length, uint64_t totalSize, std::string& error)
{
    if (!error.empty() || offset >= totalSize)
        return;
    // Bytes past the total are cut off: with a total of 1000, offset 900 and length 300, 100 bytes
    // remain.
    length = static_cast<size_t>(std::min<uint64_t>(length, totalSize - offset));
    const uint64_t end = offset + length;
    // Marks the files served in this call, so that a repeated pass does not write the same bytes
    // twice.
    std::vector<bool> handled(files.size(), false);
    // Files come in directory order; one file is open at a time, so a file whose data starts
    // before the open one ends waits for a later pass.
    for (bool repeat = true; repeat;)
    {
        repeat = false;
        bool progress = false;
        std::string waiting;
        for (size_t i = 0; i < files.size(); ++i)
        {
            const FileStream::FileEntry& file = files[i];
            // The part of the chunk that belongs to this file. Offset 1000 and length 500 against
            // a file at 1200 to 2000 give 1200 to 1500, written at position 0 of the packed file
            // from bytes + 200.
            const uint64_t from = std::max<uint64_t>(offset, file.start);
            const uint64_t to = std::min<uint64_t>(end, file.end);
            if (handled[i] || from >= to)
                continue;
            // The open file may be left from an earlier call. If A (100 to 300) is open and the
            // directory lists B (300 to 400) before A, a chunk of 200 to 400 skips B, finishes and
            // closes A, and writes B in the second pass.
            if (!m_OpenName.empty() && m_OpenName != file.name)
            {
                repeat = true;
                waiting = file.name;
                continue;
            }
            handled[i] = true;
            progress = true;
            if (m_OpenName.empty())
            {
                if (!m_Files->packed.Open(PathJoin(m_TemporaryFolder, file.name), kFileWrite))
                {
                    error = "Couldn't write to cache file!";
                    continue;
                }
                m_OpenName = file.name;
            }
            if (!m_Files->packed.Write(static_cast<int64_t>(from - file.start), bytes + (from - offset),
                                       static_cast<size_t>(to - from)))
                error = "Couldn't write to cache file!";
            m_Written += static_cast<int64_t>(to - from);
            // A file whose end lies beyond this chunk stays open, and the next call continues it.
            if (to == file.end)
            {
                m_Files->packed.Close();
                m_OpenName.clear();
            }
        }
        // With A at 0 to 300 and B at 100 to 200, a chunk of 0 to 250 leaves A open. The second
        // pass finds A handled and B still waiting, so no further pass could help.
        if (repeat && !progress)
        {
            // Only files that overlap the open one are left: their bytes would never be written.
            error = FormatString("Invalid Zentro Web File (the packed file '%s' overlaps '%s').", waiting.c_str(),
                                 m_OpenName.c_str());
            return;
        }
    }
}

void DiskCacheWriter::Complete(const std::vector<FileStream::FileEntry>& files, std::string& error)
{
    if (!error.empty() || m_TemporaryFolder.empty())
        return;
    ContentCache& cache = ContentCacheManager::Instance().GetCache();
    const std::string cacheFolder = cache.GetFolder("", true);
    std::vector<std::string> names;
    for (const FileStream::FileEntry& file : files)
        names.push_back(file.name);
    // The info file is written while the folder is still temporary, so the entry has it from the
    // moment it appears under its final name. A size of 0 means failure; otherwise it counts
    // towards the entry's size.
    const int32_t infoSize = ContentCache::WriteEntryInfo(m_TemporaryFolder, names);
    if (infoSize == 0)
    {
        error = "Couldn't write cache header file.";
        return;
    }
    m_Written += infoSize;
    const std::string finalPath = PathJoin(cacheFolder, CacheFolderName(m_CacheKey, m_CacheVersion));
    // An older entry has to go first: rename does not replace a directory that has files in it.
    if (DirectoryExists(finalPath) && !DeletePathRecursive(finalPath))
    {
        error = "Couldn't remove existing cached file.";
        return;
    }
    // Both files are closed and the lock file is removed before the move, so the finished entry
    // holds no lock file.
    m_Files->packed.Close();
    m_Files->lock.Close();
    std::remove(PathJoin(m_TemporaryFolder, kCacheLockFileName).c_str());
    if (cacheFolder.empty() || std::rename(m_TemporaryFolder.c_str(), finalPath.c_str()) != 0)
    {
        error = "Couldn't move cache data into place.";
        return;
    }
    // The folder now belongs to the cache. The empty name keeps the destructor from deleting
    // anything and makes a second Complete return at once.
    m_TemporaryFolder.clear();
    const char excluded = 1;
    for (const std::string& name : names)
        // Best effort: a file system without user attributes keeps the file in its backups.
        setxattr(PathJoin(finalPath, name).c_str(), kBackupExclusionAttribute, &excluded, 1, 0);
    console_printf("%s cached to %s\n", m_CacheKey.c_str(), finalPath.c_str());
    cache.AddEntry(finalPath, m_Written);
}

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& cacheKey, int32_t cacheVersion)
    : m_Writer(cacheKey, cacheVersion, m_Error)
{
}

void CompressedFileStreamDiskCache::AddFile(const std::string& name, uint32_t start, uint32_t end)
{
    // A refused name is left out of the list and the first error is kept. ReadDirectory gets no
    // result from here, so ConsumeOutput checks m_Error after the reading.
    if (!IsSafePackedFileName(name))
    {
        if (m_Error.empty())
            m_Error = UnsafeNameError(name);
        return;
    }
    m_Files.push_back(FileEntry{name, start, end});
}

void CompressedFileStreamDiskCache::ConsumeOutput(size_t count)
{
    if (!m_DirectoryRead)
    {
        // Set before the steps that can fail, so a later window is not mistaken for the start of
        // the directory.
        m_DirectoryRead = true;
        if (!m_Writer.ReserveRoom(GetTotalSize(), m_Error))
            return;
        // The directory lies within the first decoded window.
        std::string error;
        if (ReadDirectory(GetWindow(), count, error) != kDirectoryRead)
        {
            // An error already set by AddFile names the cause more closely and is kept.
            if (m_Error.empty())
                m_Error = error;
            return;
        }
        if (!m_Error.empty())
            return;
    }
    // The processed size serves as the unpacked offset of the window's first byte, so it must not
    // include these count bytes yet.
    m_Writer.Write(m_Files, GetProcessedSize(), GetWindow(), count, GetTotalSize(), m_Error);
}

// A stream that ends before all of its data arrived (too short, failed, stopped) is not cached: its
// temporary folder goes with the stream.
void CompressedFileStreamDiskCache::Finish()
{
    if (GetProcessedSize() == GetTotalSize())
        m_Writer.Complete(m_Files, m_Error);
    CompressedFileStream::Finish();
}

UncompressedFileStreamDiskCache::UncompressedFileStreamDiskCache(const std::string& cacheKey, int32_t cacheVersion,
                                                                 uint32_t expectedSize)
    : UncompressedFileStream(expectedSize), m_Writer(cacheKey, cacheVersion, m_Error)
{
}

void UncompressedFileStreamDiskCache::AddFile(const std::string& name, uint32_t start, uint32_t end)
{
    if (!IsSafePackedFileName(name))
    {
        if (m_Error.empty())
            m_Error = UnsafeNameError(name);
        return;
    }
    m_Files.push_back(FileEntry{name, start, end});
}

void UncompressedFileStreamDiskCache::ProcessData(const uint8_t* bytes, size_t length)
{
    // Large input goes through in pieces: 600000 bytes become 262144, 262144 and 75712. An error
    // from one piece ends the loop before the next.
    while (length > 0 && m_Error.empty())
    {
        const size_t piece = std::min(length, kPieceSize);
        if (!m_DirectoryRead)
        {
            // The first piece holds the whole directory.
            m_DirectoryRead = true;
            std::string error;
            if (ReadDirectory(bytes, piece, error) != kDirectoryRead)
            {
                m_Error = error;
                return;
            }
            if (!m_Error.empty() || !m_Writer.ReserveRoom(GetTotalSize(), m_Error))
                return;
        }
        const uint32_t received = GetProcessedSize();
        m_Writer.Write(m_Files, received, bytes, piece, GetTotalSize(), m_Error);
        // Counted after the write, since the received size was its offset. The cut matches the one
        // in Write, so the count stops at the total when more bytes come.
        AddReceived(static_cast<uint32_t>(std::min<uint64_t>(piece, GetTotalSize() - received)));
        bytes += piece;
        length -= piece;
    }
}

void UncompressedFileStreamDiskCache::Finish()
{
    if (GetProcessedSize() == GetTotalSize())
        m_Writer.Complete(m_Files, m_Error);
}
