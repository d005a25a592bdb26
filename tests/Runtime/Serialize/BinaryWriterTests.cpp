/*
 * Runs the binary writer over block-based sinks and compares the bytes that come out. Each writer
 * test attaches a sink with Init, writes, and then calls Complete, which returns success and the
 * byte count; the memory buffer is compared after that, once it is cut to the written length. A
 * sink with a single block provokes the failure path, and the last two tests call sinks directly,
 * without a writer.
 */
#include <gtest/gtest.h>

#include "SerializeTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
TEST(BinaryWriter, BufferEndsAtTheBytesWritten)
{
    // The memory sink hands out 256-byte blocks, so the sizes cover no data, a partial block, an
    // exact fit, one byte over and many blocks. 257 bytes need two blocks (512 bytes), and the
    // buffer must still end at 257.
    const size_t sizes[] = {0, 1, 255, 256, 257, 600, 7168 * 2 + 3};
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> bytes = CountingBytes(size, 9);
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        MemoryCacheWriter sink(buffer);
        BinaryWriter writer;
        writer.Init(sink, kNoTransferOptions);
        writer.Write(bytes.data(), bytes.size());
        EXPECT_EQ(writer.GetPosition(), size);
        size_t written = 0;
        EXPECT_TRUE(writer.Complete(written));
        EXPECT_EQ(written, size);
        EXPECT_EQ(ToVector(buffer), bytes);
    }
}

TEST(BinaryWriter, SmallWritesCrossBlocksInOrder)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    MemoryCacheWriter sink(buffer);
    BinaryWriter writer;
    writer.Init(sink, kNoTransferOptions);
    // 3-byte runs do not divide 256, so runs straddle every block boundary.
    std::vector<uint8_t> expected;
    for (int i = 0; i < 400; ++i)
    {
        // The high byte of i keeps run 256 (0, 1, 0x5A) distinct from run 0 (0, 0, 0x5A). Run 85
        // starts at byte 255, so one of its bytes lands in the first block and two in the next.
        const uint8_t run[3] = {uint8_t(i), uint8_t(i >> 8), 0x5A};
        writer.Write(run, 3);
        expected.insert(expected.end(), run, run + 3);
    }
    size_t written = 0;
    EXPECT_TRUE(writer.Complete(written));
    EXPECT_EQ(ToVector(buffer), expected);
}

TEST(BinaryWriter, AlignPadsWithZerosToAMultipleOfFour)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    MemoryCacheWriter sink(buffer);
    BinaryWriter writer;
    writer.Init(sink, kNoTransferOptions);
    const uint8_t one = 0xFF;
    writer.Align(); // already aligned
    writer.Write(&one, 1);
    writer.Align();
    writer.Write(&one, 1);
    writer.Write(&one, 1);
    writer.Align();
    size_t written = 0;
    EXPECT_TRUE(writer.Complete(written));
    // Position 1 is padded with three zeros and position 6 with two.
    EXPECT_EQ(ToVector(buffer), (std::vector<uint8_t>{0xFF, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

// A sink that runs out of blocks: the writer reports failure instead of success.
class ExhaustedSink : public CacheWriterBase
{
public:
    bool SetLength(size_t) override { return true; }
    void LockBlock(size_t block, uint8_t*& begin, uint8_t*& end) override
    {
        // Past block 0 both pointers are null, an empty range that tells the writer there is no
        // room.
        begin = block == 0 ? m_Block : nullptr;
        end = begin != nullptr ? begin + sizeof(m_Block) : nullptr;
    }
    void UnlockBlock(size_t) override {}
    size_t BlockSize() const override { return sizeof(m_Block); }
    std::string SourceName() const override { return "exhausted"; }
    size_t Length() const override { return 0; }

    uint8_t m_Block[16] = {};
};

TEST(BinaryWriter, CompleteFailsWhenTheSinkHasNoMoreBlocks)
{
    ExhaustedSink sink;
    BinaryWriter writer;
    writer.Init(sink, kNoTransferOptions);
    const std::vector<uint8_t> bytes = CountingBytes(40, 1);
    writer.Write(bytes.data(), bytes.size());
    size_t written = 0;
    // Of the 40 bytes, 16 fit and 24 have no block. SetLength returns true here, so the failure
    // must come from the writer meeting the empty range.
    EXPECT_FALSE(writer.Complete(written));
    EXPECT_TRUE(std::equal(sink.m_Block, sink.m_Block + 16, bytes.begin()));
}

TEST(MemoryCacheWriter, LockedBlocksGrowTheBuffer)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    MemoryCacheWriter sink(buffer);
    EXPECT_EQ(sink.SourceName(), "MemoryStream");
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    sink.LockBlock(2, begin, end);
    // Locking block 2 makes room for blocks 0 to 2: 3 * 256 = 768 bytes.
    EXPECT_EQ(buffer.size(), 768u);
    EXPECT_EQ(begin, buffer.data() + 512);
    EXPECT_EQ(end - begin, 256);
    sink.UnlockBlock(2);
    sink.LockBlock(0, begin, end); // inside the buffer: no change
    EXPECT_EQ(buffer.size(), 768u);
    sink.UnlockBlock(0);
    EXPECT_TRUE(sink.SetLength(600));
    EXPECT_EQ(sink.Length(), 600u);
    EXPECT_EQ(sink.GetAddressOfMemory(), buffer.data());
}

TEST(CacheWriterBase, AddressOfMemoryIsReportedWhereUnsupported)
{
    ExhaustedSink sink;
    ConsoleCapture capture;
    EXPECT_EQ(sink.GetAddressOfMemory(), nullptr);
    EXPECT_NE(capture.Take().find("GetAddressOfMemory called on CacheWriterBase which does not support it"),
              std::string::npos);
}
}
