// The content cache on a temporary root: indexing with expiry, versions from folder names, the
// "__info" texts, freeing room, and the start-up clean-up of temporary folders.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Misc/ContentCache.h"
#include "Runtime/Utilities/FileSystem.h"

namespace
{
// Reads in binary so that size() equals the byte count on disk; a file that can't be opened gives
// an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The parent folders come first, since ofstream makes files but not folders. The stream is a
// temporary, so the text is written out and closed when the statement ends, before a cache looks
// at it.
void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A process other than this one holding an exclusive flock on a file until the fixture ends.
class LockHolder
{
public:
    explicit LockHolder(const std::string& path)
    {
        // Two pipes carry the handshake: the child reports over ready whether it got the lock,
        // then blocks on m_Release until the destructor lets it go.
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_Release) != 0)
            return;
        m_Child = fork();
        if (m_Child == 0)
        {
            // The child opens the file itself, because a flock belongs to the open file
            // description and one inherited through fork would be shared with the parent.
            const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
            char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
            (void)!write(ready[1], &byte, 1);
            (void)!read(m_Release[0], &byte, 1);
            // _exit skips the exit handlers and static destructors copied from the test process;
            // the lock goes when the process ends.
            _exit(0);
        }
        char byte = 0;
        // Blocks until the child has answered, so the lock is already in place when the
        // constructor returns.
        m_Held = read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
        close(ready[1]);
    }
    ~LockHolder()
    {
        if (m_Child > 0)
        {
            (void)!write(m_Release[1], "x", 1);
            // Waiting means the lock is gone once the destructor returns, and no zombie process
            // stays behind.
            waitpid(m_Child, nullptr, 0);
        }
    }
    // Tests assert this before they rely on the lock; it stays false when a pipe or the lock could
    // not be had.
    bool Held() const { return m_Held; }

private:
    pid_t m_Child = -1;
    int m_Release[2] = {-1, -1};
    bool m_Held = false;
};

class ContentCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the name must be a writable array, not a literal.
        char folder[] = "/tmp/zentro-content-cache-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Root = folder;
    }
    void TearDown() override { std::filesystem::remove_all(m_Root); }

    std::string Entry(const std::string& name) const { return m_Root + "/Shared/" + name; }

    std::string m_Root;
};
}

TEST_F(ContentCacheTest, IndexingDeletesExpiredEntriesAndKeepsOnesWithoutTime)
{
    const long long now = std::time(nullptr);
    // The lines are -1, the time, the number of files and their names. This time lies 151 days
    // back, which the cache treats as expired.
    WriteText(Entry("expired") + "/__info", "-1\n" + std::to_string(now - 151 * 86400) + "\n1\nlevel0\n");
    WriteText(Entry("expired") + "/level0", "0123456789");
    WriteText(Entry("recent") + "/__info", "-1\n" + std::to_string(now - 3600) + "\n1\nlevel0\n");
    WriteText(Entry("recent") + "/level0", std::string(100, 'r'));
    WriteText(Entry("untimed") + "/level0", std::string(7, 'u'));
    // A text that can't be parsed gives time 0, so the entry is kept, and its 7 bytes still count
    // towards the size.
    WriteText(Entry("abc@7") + "/__info", "garbage");
    WriteText(Entry("abc@7") + "/sub/level0", std::string(20, 'a'));

    ContentCache cache(m_Root);
    cache.Initialize("Shared");
    cache.WaitForIndex();
    EXPECT_TRUE(cache.IsReady());
    EXPECT_FALSE(DirectoryExists(Entry("expired")));
    const std::vector<ContentCache::Entry> entries = cache.GetEntries();
    ASSERT_EQ(3u, entries.size());
    // Oldest first: the two without a valid time (0), then the recent one.
    EXPECT_EQ(0, entries[0].time);
    EXPECT_EQ(now - 3600, entries[2].time);
    EXPECT_EQ(Entry("recent"), entries[2].path);
    for (const ContentCache::Entry& entry : entries)
        if (entry.path == Entry("abc@7"))
        {
            EXPECT_EQ(7, entry.version);
            EXPECT_EQ(20 + 7, entry.size);
        }
        else
            EXPECT_EQ(0, entry.version);
    const int64_t recentInfo = static_cast<int64_t>(ReadText(Entry("recent") + "/__info").size());
    // Sizes include files in subfolders and the entries' own "__info". With a ten-digit time the
    // recent info has 23 bytes, so the sum is 7 + 27 + 123 = 157; the cache folder's own "__info"
    // is not counted.
    EXPECT_EQ(7 + (7 + 20) + (100 + recentInfo), cache.GetUsedBytes());

    // The cache folder's "__info": expiration time, 1, the oldest entry's time.
    const std::string info = ReadText(m_Root + "/Shared/__info");
    EXPECT_EQ(std::to_string(cache.GetExpirationTime()) + "\n1\n0\n", info);
    EXPECT_NEAR(static_cast<double>(now + ContentCache::kExpirationDelay), static_cast<double>(cache.GetExpirationTime()), 5);
}

TEST_F(ContentCacheTest, TheExpirationTimeComesFromAnExistingInfo)
{
    // A time long past shows that the stored value is taken over as it is, not computed again from
    // the clock.
    WriteText(m_Root + "/Shared/__info", "1234567\n1\n0\n");
    ContentCache cache(m_Root);
    cache.Initialize("Shared");
    cache.WaitForIndex();
    EXPECT_EQ(1234567, cache.GetExpirationTime());
    EXPECT_EQ("1234567\n1\n0\n", ReadText(m_Root + "/Shared/__info"));
}

TEST_F(ContentCacheTest, EntryInfoTextsAreWrittenAndReadBack)
{
    const std::string folder = Entry("pack");
    std::filesystem::create_directories(folder);
    const long long before = std::time(nullptr);
    const int32_t written = ContentCache::WriteEntryInfo(folder, {"level0", "sharedassets1.assets"});
    const std::string text = ReadText(folder + "/__info");
    EXPECT_EQ(static_cast<size_t>(written), text.size());
    const int64_t time = ContentCache::ReadEntryInfoTime(text);
    EXPECT_GE(time, before);
    EXPECT_EQ("-1\n" + std::to_string(time) + "\n2\nlevel0\nsharedassets1.assets\n", text);
    EXPECT_EQ(0, ContentCache::WriteEntryInfo(m_Root + "/no/such/folder", {"x"}));

    // Time 0 stands for an invalid text. Blank lines are skipped, the first line must be -1, and
    // the count must match the names: a count of 2 with one name gives 0, while a count of 0
    // without names is valid.
    struct Row
    {
        const char* text;
        int64_t time;
    } rows[] = {
        {"-1\n100\n1\na\n", 100},   {"\n-1\n\n100\n1\n\na\n", 100}, {"1\n100\n1\na\n", 0},
        {"-1\n100\n2\na\n", 0},     {"-1\n100\n", 0},               {"", 0},
        {"-1\nsoon\n0\n", 0},       {"-1\n100\n0\n", 100},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.time, ContentCache::ReadEntryInfoTime(row.text)) << row.text;
}

TEST_F(ContentCacheTest, FreeingRoomDeletesTheOldestEntriesNotInUse)
{
    const long long now = std::time(nullptr);
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "entry" + std::to_string(i);
        WriteText(Entry(name) + "/__info", "-1\n" + std::to_string(now - 3000 + i * 1000) + "\n1\ndata\n");
        WriteText(Entry(name) + "/data", std::string(1000, 'x'));
    }
    // The three times have the same number of digits, so this size holds for the other two entries
    // as well.
    const int64_t infoSize = static_cast<int64_t>(ReadText(Entry("entry0") + "/__info").size());
    {
        ContentCache unlimited(m_Root);
        unlimited.Initialize("Shared");
        unlimited.WaitForIndex();
        EXPECT_TRUE(unlimited.FreeSpace(int64_t{1} << 40));
        EXPECT_EQ(3u, unlimited.GetEntries().size()) << "unlimited room frees nothing";
    }

    ContentCache cache(m_Root);
    // The limit equals what the three entries take, so the cache starts exactly full.
    cache.Initialize("Shared", 3 * (1000 + infoSize));
    cache.WaitForIndex();
    EXPECT_EQ(0, cache.GetFreeRoom());
    // The oldest entry is in use: the next one goes instead.
    LockHolder inUse(Entry("entry0") + "/data");
    ASSERT_TRUE(inUse.Held());
    EXPECT_TRUE(cache.FreeSpace(500));
    EXPECT_TRUE(DirectoryExists(Entry("entry0")));
    EXPECT_FALSE(DirectoryExists(Entry("entry1")));
    EXPECT_TRUE(DirectoryExists(Entry("entry2")));
    // Entries go whole: a request for 500 bytes frees the 1000 data bytes and the info of entry1.
    EXPECT_EQ(1000 + infoSize, cache.GetFreeRoom());
    // More than can be had: everything not in use goes, and the answer is no.
    EXPECT_FALSE(cache.FreeSpace(3 * (1000 + infoSize)));
    EXPECT_TRUE(DirectoryExists(Entry("entry0")));
    EXPECT_FALSE(DirectoryExists(Entry("entry2")));
}

TEST_F(ContentCacheTest, CleaningSparesOnlyTemporaryFoldersWhoseLockIsHeld)
{
    // Three cases: a lock file held by another process, a lock file nobody holds, and no lock
    // file. The last two folders are deleted.
    WriteText(m_Root + "/Temp/held/__lock", "");
    WriteText(m_Root + "/Temp/held/level0", "partial");
    WriteText(m_Root + "/Temp/free/__lock", "");
    WriteText(m_Root + "/Temp/unlocked/level0", "partial");
    LockHolder holder(m_Root + "/Temp/held/__lock");
    ASSERT_TRUE(holder.Held());
    ContentCacheManager::CleanTemporaryFolders(m_Root);
    EXPECT_TRUE(DirectoryExists(m_Root + "/Temp/held"));
    EXPECT_FALSE(DirectoryExists(m_Root + "/Temp/free"));
    EXPECT_FALSE(DirectoryExists(m_Root + "/Temp/unlocked"));
}
