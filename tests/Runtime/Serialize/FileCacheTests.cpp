/*
 * Checks the block sources that binary readers pull from: a file cache with a limited number of
 * blocks, an array of separate memory blocks, and one contiguous buffer. The tests lock a block,
 * look at the begin and end pointers they get back, and unlock it; a range shorter than the block
 * size marks the end of the data, and an empty one lies past it. The eviction tests rewrite the
 * file behind a live cache, so the byte value seen tells whether a block came from memory or from
 * disk. Damaged or missing input is checked through captured console output.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "SerializeTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
constexpr size_t kDiskBlock = 7168;

// Returns a copy, because the pointers may be used only while the block is locked: once unlocked,
// a file cache may evict it. An empty range gives an empty vector, and the lock taken here is
// released again, so calls do not affect which blocks are held.
std::vector<uint8_t> BlockBytes(CacheReaderBase& source, size_t block)
{
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    source.LockBlock(block, begin, end);
    std::vector<uint8_t> bytes(begin, end);
    source.UnlockBlock(block);
    return bytes;
}

TEST(FileCacherRead, BlocksHoldTheFileUpToItsEnd)
{
    TemporaryFolder folder;
    const std::vector<uint8_t> contents = CountingBytes(10000);
    folder.Write("data", contents);
    FileCacherRead cache(folder.PathIn("data"), kDiskBlock, 2);
    EXPECT_EQ(cache.Length(), 10000u);
    EXPECT_EQ(cache.BlockSize(), kDiskBlock);
    EXPECT_EQ(cache.SourceName(), folder.PathIn("data"));

    const std::vector<uint8_t> first = BlockBytes(cache, 0);
    const std::vector<uint8_t> second = BlockBytes(cache, 1);
    ASSERT_EQ(first.size(), kDiskBlock);
    // 10000 - 7168 = 2832 bytes are left for the second block.
    ASSERT_EQ(second.size(), 2832u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), contents.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), contents.begin() + kDiskBlock));
    // A block past the end holds nothing.
    EXPECT_TRUE(BlockBytes(cache, 2).empty());
    EXPECT_TRUE(BlockBytes(cache, 1000).empty());
}

// Blocks of any size hold the file's bytes up to its end and nothing past it: a file smaller than
// one block, exactly one block, and one byte more.
TEST(FileCacherRead, EveryBlockSizeHoldsExactlyTheFilesBytes)
{
    const struct
    {
        size_t fileSize;
        size_t blockSize;
        std::vector<size_t> validBytes; // of blocks 0, 1, ...; the next block is empty
    } rows[] = {
        {100, 65536, {100}},
        {65536, 65536, {65536}},
        {65537, 65536, {65536, 1}},
        {20000, 7168, {7168, 7168, 5664}},
        {1, 1, {1}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.fileSize << " bytes in blocks of " << row.blockSize);
        TemporaryFolder folder;
        const std::vector<uint8_t> contents = CountingBytes(row.fileSize);
        folder.Write("data", contents);
        FileCacherRead cache(folder.PathIn("data"), row.blockSize, 2);
        // The loop runs one block past the list, so for 20000 bytes blocks 0 to 2 hold 7168 + 7168
        // + 5664 bytes and block 3 must be empty.
        for (size_t block = 0; block <= row.validBytes.size(); ++block)
        {
            const std::vector<uint8_t> bytes = BlockBytes(cache, block);
            if (block == row.validBytes.size())
            {
                EXPECT_TRUE(bytes.empty()) << "block " << block;
                continue;
            }
            // Stops the test on a wrong size, since the comparison below would otherwise run past
            // the end of the contents when a block is too long.
            ASSERT_EQ(bytes.size(), row.validBytes[block]) << "block " << block;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), contents.begin() + block * row.blockSize))
                << "block " << block;
        }
    }
}

// Which blocks are cached shows when the file changes on disk: cached blocks keep the old bytes,
// evicted ones are read again.
class FileCacherEviction : public testing::Test
{
protected:
    void SetUp() override
    {
        // Three blocks of ones against a cache allowed two: reading all three forces an eviction.
        m_Folder.Write("data", std::vector<uint8_t>(3 * kDiskBlock, 1));
        m_Cache = std::make_unique<FileCacherRead>(m_Folder.PathIn("data"), kDiskBlock, 2);
    }
    // Keeps the length and changes each byte from 1 to 2, so a 1 seen afterwards comes from a
    // cached block and a 2 from a new read.
    void ChangeFileOnDisk() { m_Folder.Write("data", std::vector<uint8_t>(3 * kDiskBlock, 2)); }
    uint8_t FirstByteOf(size_t block) { return BlockBytes(*m_Cache, block).at(0); }

    // Declared before the cache, so it is destroyed after it and the folder outlives the reader of
    // its file.
    TemporaryFolder m_Folder;
    std::unique_ptr<FileCacherRead> m_Cache;
};

TEST_F(FileCacherEviction, LeastRecentlyUsedUnlockedBlockGoesFirst)
{
    // Each call locks and unlocks its block, so the order of the calls is the order of use that
    // eviction goes by.
    FirstByteOf(0);
    FirstByteOf(1);
    FirstByteOf(2); // evicts block 0, the least recently used
    ChangeFileOnDisk();
    EXPECT_EQ(FirstByteOf(1), 1);
    EXPECT_EQ(FirstByteOf(2), 1);
    EXPECT_EQ(FirstByteOf(0), 2); // read again; evicts block 1 (used before block 2)
    EXPECT_EQ(FirstByteOf(2), 1);
    // Block 1 was dropped when block 0 was read again, so it too now comes from the changed file.
    EXPECT_EQ(FirstByteOf(1), 2);
}

TEST_F(FileCacherEviction, LockedBlocksStayAndTheCacheShrinksOnUnlock)
{
    const uint8_t* begin[3];
    const uint8_t* end[3];
    for (size_t block = 0; block < 3; ++block)
        m_Cache->LockBlock(block, begin[block], end[block]); // all locked: the cache grows to 3
    ChangeFileOnDisk();
    EXPECT_EQ(begin[0][0], 1);
    EXPECT_EQ(begin[2][kDiskBlock - 1], 1);
    m_Cache->UnlockBlock(1); // three cached, more than allowed: block 1, the only unlocked one, goes
    // Block 0 is still locked from the loop. This call locks it a second time and releases that
    // lock, and the first one must keep holding the block until the unlock below.
    EXPECT_EQ(FirstByteOf(0), 1);
    m_Cache->UnlockBlock(0);
    m_Cache->UnlockBlock(2);
    EXPECT_EQ(FirstByteOf(1), 2);
}

TEST(FileCacherRead, ReadBytesPastTheEndReportsAndGivesZeros)
{
    TemporaryFolder folder;
    folder.Write("data", CountingBytes(100, 1));
    FileCacherRead cache(folder.PathIn("data"), kDiskBlock, 2);
    std::vector<uint8_t> bytes(10, 0xEE);
    ConsoleCapture capture;
    // The file holds 1 to 100, so position 95 holds 96. Five bytes exist and five lie past the
    // end; the 0xEE fill shows that those five are really set to zero and not merely left alone.
    cache.ReadBytes(bytes.data(), 95, 10);
    const std::string output = capture.Take();
    EXPECT_EQ(CountOf(output, "m_FileSize - position < size"), 1u) << output;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{96, 97, 98, 99, 100, 0, 0, 0, 0, 0}));
}

TEST(FileCacherRead, MissingFileIsReportedAndReadsAsEmpty)
{
    TemporaryFolder folder;
    ConsoleCapture capture;
    FileCacherRead cache(folder.PathIn("missing"), kDiskBlock, 2);
    EXPECT_EQ(cache.Length(), 0u);
    EXPECT_TRUE(BlockBytes(cache, 0).empty());
    BinaryReader reader(kNoTransferOptions);
    // The reader is told to expect 8 bytes although the source has none, so the failure shows up
    // at the read: the value 5 is overwritten with 0 and one out-of-bounds message is printed.
    reader.Init(cache, 0, 8);
    int32_t value = 5;
    reader.Transfer(value, "value");
    EXPECT_EQ(value, 0);
    const std::string output = capture.Take();
    EXPECT_EQ(CountOf(output, "Could not open file " + folder.PathIn("missing") + " for read"), 1u) << output;
    EXPECT_EQ(CountOf(output, kOutOfBoundsMessage), 1u) << output;
}

TEST(FileCacherRead, HasNoAddressOfMemory)
{
    TemporaryFolder folder;
    folder.Write("data", CountingBytes(10));
    FileCacherRead cache(folder.PathIn("data"), kDiskBlock, 2);
    ConsoleCapture capture;
    EXPECT_EQ(cache.GetAddressOfMemory(), nullptr);
    EXPECT_NE(capture.Take().find("GetAddressOfMemory called on CacheReaderBase which does not support it"),
              std::string::npos);
}

TEST(MemoryCacherReadBlocks, BlocksAreUsedInPlace)
{
    std::vector<uint8_t> first = CountingBytes(100, 0);
    std::vector<uint8_t> second = CountingBytes(100, 100);
    std::vector<uint8_t> third = CountingBytes(50, 200);
    // The three vectors continue one count (0-99, 100-199, 200-249) but are separate allocations,
    // so a read that ran on past one block instead of following the next pointer would not find
    // the right bytes.
    uint8_t* blocks[] = {first.data(), second.data(), third.data()};
    MemoryCacherReadBlocks source(blocks, 250, 100);
    EXPECT_EQ(source.SourceName(), "none");
    EXPECT_EQ(source.Length(), 250u);
    EXPECT_EQ(source.GetAddressOfMemory(), first.data());

    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    source.LockBlock(1, begin, end);
    EXPECT_EQ(begin, second.data());
    EXPECT_EQ(end - begin, 100);
    source.LockBlock(2, begin, end);
    EXPECT_EQ(end - begin, 50);
    // Past the pointer array: nothing, and no read of a pointer that is not there.
    source.LockBlock(3, begin, end);
    EXPECT_EQ(begin, end);

    std::vector<uint8_t> bytes(200);
    // Bytes 40 to 239 take 60 bytes from the first block, all 100 of the second and 40 of the
    // third.
    source.ReadBytes(bytes.data(), 40, 200);
    EXPECT_EQ(bytes, CountingBytes(200, 40));
}

TEST(MemoryCacheReader, BlocksOf256BytesEndAtTheBuffer)
{
    const std::vector<uint8_t> data = CountingBytes(600);
    MemoryCacheReader source(data.data(), data.size());
    EXPECT_EQ(source.SourceName(), "MemoryStream");
    EXPECT_EQ(source.GetAddressOfMemory(), data.data());
    const struct
    {
        size_t block;
        ptrdiff_t size;
    } rows[] = {{0, 256}, {1, 256}, {2, 88}, {3, 0}};
    // 600 bytes split into 256 + 256 + 88. Block 3 starts past the end and gives null pointers,
    // not a pointer just behind the buffer.
    for (const auto& row : rows)
    {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        source.LockBlock(row.block, begin, end);
        EXPECT_EQ(end - begin, row.size) << row.block;
        if (row.size > 0)
            EXPECT_EQ(begin, data.data() + 256 * row.block);
        else
            EXPECT_EQ(begin, nullptr);
        source.UnlockBlock(row.block);
    }
}

TEST(MemoryCacheReader, EmptyBufferEndsAtZeroSilently)
{
    MemoryCacheReader source(nullptr, 0);
    BinaryReader reader(kNoTransferOptions);
    ConsoleCapture capture;
    // A null buffer of length 0 is valid input: Init must not report it as out of bounds.
    reader.Init(source, 0, 0);
    EXPECT_EQ(reader.End(), 0u);
    EXPECT_EQ(capture.Take(), "");
}
}
