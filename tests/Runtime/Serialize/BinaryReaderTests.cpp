/*
 * Exercises BinaryReader over in-memory sources: reads across range and block ends, direct reads,
 * position moves and damaged lengths. Init binds a reader to a source and a byte range, Transfer
 * and ReadDirect advance through it, and End answers the final position. An out-of-range access
 * does not throw: it logs to the console and sets a flag that IsOutOfBounds answers, and a failed
 * Transfer gives zeros. The tests therefore open a ConsoleCapture before the failing step and
 * count the messages. RecordingReader has a chosen block size and records locks and direct reads,
 * which shows how the reader used its source.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "SerializeTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
int32_t LittleEndianAt(const std::vector<uint8_t>& bytes, size_t position)
{
    int32_t value;
    // memcpy allows any offset, aligned or not, and takes the bytes in the host's order.
    memcpy(&value, bytes.data() + position, 4);
    return value;
}

TEST(BinaryReader, ReadCrossingTheRangeEndInTheFirstBlockReportsAndYieldsZeros)
{
    const std::vector<uint8_t> data = CountingBytes(64, 1);
    MemoryCacheReader source(data.data(), data.size());
    BinaryReader reader(kNoTransferOptions);
    // The range is 6 bytes of a 64-byte source, so the second int32, at bytes 4 to 7, crosses the
    // range end but not the source end.
    reader.Init(source, 0, 6);
    ConsoleCapture capture;
    int32_t first = 0;
    // The nonzero start value proves that the failed read writes zeros instead of leaving the
    // variable alone.
    int32_t second = 7;
    reader.Transfer(first, "first");
    reader.Transfer(second, "second");
    const bool outOfBounds = reader.IsOutOfBounds();
    // Later slow reads give zeros too, without another report; what lies inside the block is read.
    int32_t third = 9;
    reader.Transfer(third, "third");
    // Failed reads do not move the position, so it is still 4. The two bytes left in the range are
    // 5 and 6, as the data counts up from 1.
    int16_t inside = 0;
    reader.Transfer(inside, "inside");
    reader.End();
    const std::string output = capture.Take();
    EXPECT_EQ(first, LittleEndianAt(data, 0));
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(outOfBounds);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(inside, 5 + 6 * 256);
    EXPECT_EQ(CountOf(output, "The file 'MemoryStream' is corrupted! Remove it and launch zentro again!\n"
                              "[Position out of bounds!]"),
              1u)
        << output;
}

// Every block is cut at the range end, not only the first: a read that crosses the range end in a
// later block gives zeros instead of the next object's bytes.
TEST(BinaryReader, ReadCrossingTheRangeEndInALaterBlockYieldsZeros)
{
    const std::vector<uint8_t> data = CountingBytes(1000, 1);
    MemoryCacheReader source(data.data(), data.size());
    BinaryReader reader(kNoTransferOptions);
    reader.Init(source, 0, 300);
    ConsoleCapture capture;
    // Bytes 296 to 299 are the last four of the range and must still be read; starting at 298 the
    // read would need 300 and 301, which the source has but the range does not.
    reader.Seek(296);
    int32_t inside = 0;
    reader.Transfer(inside, "inside");
    EXPECT_EQ(inside, LittleEndianAt(data, 296));
    reader.Seek(298);
    int32_t crossing = 5;
    reader.Transfer(crossing, "crossing");
    EXPECT_EQ(crossing, 0);
    EXPECT_EQ(CountOf(capture.Take(), kOutOfBoundsMessage), 1u);
}

// The source end and the range are tested separately, so one bad seek can report twice. With 16
// source bytes and a range of 0 to 8, seeking to 20 fails both tests, while 9 fails just the range
// test.
TEST(BinaryReader, EachFailedBoundsTestReportsOnce)
{
    const std::vector<uint8_t> data = CountingBytes(16);
    const struct
    {
        size_t rangeStart, rangeSize, seek;
        size_t reports;
    } rows[] = {
        {0, 100, 16, 0}, // the end of the source is a position, not a read
        {0, 100, 17, 1}, // past the source only
        {0, 8, 9, 1},    // past the range only
        {0, 8, 20, 2},   // past both
        {4, 8, 2, 1},    // before the range start
    };
    for (const auto& row : rows)
    {
        MemoryCacheReader source(data.data(), data.size());
        // A fresh reader per row is needed because the out-of-bounds flag stays set and would
        // silence the reports of later rows.
        BinaryReader reader(kNoTransferOptions);
        ConsoleCapture capture;
        reader.Init(source, row.rangeStart, row.rangeSize);
        reader.Seek(row.seek);
        reader.Seek(row.seek); // the flag is set: no second report
        EXPECT_EQ(CountOf(capture.Take(), kOutOfBoundsMessage), row.reports) << row.seek;
        EXPECT_EQ(reader.IsOutOfBounds(), row.reports > 0);
        reader.End();
    }
}

TEST(BinaryReader, ReadDirectSplitsAtBlockBoundariesAndBypassesTheCacheForWholeBlocks)
{
    RecordingReader source(CountingBytes(30000, 3), 7168);
    BinaryReader reader(kNoTransferOptions);
    reader.Init(source, 0, 30000);
    reader.Seek(100);
    std::vector<uint8_t> bytes(20000);
    reader.ReadDirect(bytes.data(), bytes.size());
    EXPECT_EQ(reader.GetPosition(), 20100u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), source.m_Bytes.begin() + 100));
    // 7068 bytes from block 0 through the cache, block 1 straight from the source, 5764 bytes from block 2.
    EXPECT_EQ(source.m_DirectReads, (std::vector<RecordingReader::DirectRead>{{7168, 7168}}));
    // Block 1 is missing from the locks because it was copied straight into the destination.
    EXPECT_EQ(source.m_Locks, (std::vector<size_t>{0, 2}));
    reader.End();
    // End releases the block that is still locked, so locks and unlocks balance.
    EXPECT_EQ(source.m_Locked, 0);
}

TEST(BinaryReader, SlowReadsAcrossABlockBoundaryJoinBothBlocks)
{
    // Blocks of 8 bytes make small reads cross: the int32 at 6 takes two bytes from block 0 and
    // two from block 1, and the double at 13 takes three from block 1 and five from block 2.
    RecordingReader source(CountingBytes(40, 1), 8);
    BinaryReader reader(kNoTransferOptions);
    reader.Init(source, 0, 40);
    reader.Seek(6);
    int32_t value = 0;
    reader.Transfer(value, "value");
    EXPECT_EQ(value, LittleEndianAt(source.m_Bytes, 6));
    EXPECT_EQ(reader.GetPosition(), 10u);
    double wide = 0;
    reader.Seek(13);
    reader.Transfer(wide, "wide");
    double expected;
    memcpy(&expected, source.m_Bytes.data() + 13, 8);
    EXPECT_EQ(wide, expected);
    EXPECT_EQ(reader.End(), 21u);
}

TEST(BinaryReader, SkipAlignAndSeekMoveThePosition)
{
    const std::vector<uint8_t> data = CountingBytes(1000);
    MemoryCacheReader source(data.data(), data.size());
    BinaryReader reader(kNoTransferOptions);
    // Starting at 1 shows that Align rounds the absolute position, not the offset from the range
    // start: 1 becomes 4, and an aligned position stays put.
    reader.Init(source, 1, 999);
    EXPECT_EQ(reader.GetPosition(), 1u);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.Align();
    EXPECT_EQ(reader.GetPosition(), 4u);
    reader.Skip(300); // past the first block
    EXPECT_EQ(reader.GetPosition(), 304u);
    uint8_t byte = 0;
    reader.Transfer(byte, "byte");
    EXPECT_EQ(byte, data[304]);
    // The one-byte read moved 304 to 305, so skipping 3 gives 308.
    reader.Skip(3);
    EXPECT_EQ(reader.GetPosition(), 308u);
    reader.Seek(999);
    reader.Transfer(byte, "byte");
    EXPECT_EQ(byte, data[999]);
    EXPECT_EQ(reader.End(), 1000u);

    // A skip so long that the position would wrap around is out of bounds, not a jump backwards.
    BinaryReader skipping(kNoTransferOptions);
    skipping.Init(source, 0, 1000);
    skipping.Skip(8);
    ConsoleCapture capture;
    // This length is the largest size_t minus 4. Added to 8 it would wrap to 3, a position inside
    // the range, so a check on the sum alone would accept it. The failed skip leaves the position
    // at 8.
    skipping.Skip(~size_t(0) - 4);
    const std::string output = capture.Take();
    EXPECT_TRUE(skipping.IsOutOfBounds());
    EXPECT_EQ(skipping.GetPosition(), 8u);
    EXPECT_EQ(CountOf(output, kOutOfBoundsMessage), 2u); // past the source and past the range
}

TEST(BinaryReader, BoolReadsAnyByteAsTrueOrFalse)
{
    // The first and third flags start as the opposite of what is expected, so a read that did
    // nothing would be noticed.
    bool flags[3] = {true, true, false};
    const std::vector<uint8_t> bytes = {0, 2, 255};
    MemoryCacheReader source(bytes.data(), bytes.size());
    BinaryReader reader(kNoTransferOptions);
    reader.Init(source, 0, 3);
    for (bool& flag : flags)
        reader.Transfer(flag, "flag");
    EXPECT_FALSE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_TRUE(flags[2]);
}

// A length or count from a damaged file never allocates more than the range could hold.
TEST(BinaryReader, CorruptLengthsAndCountsReadAsEmpty)
{
    // 12 bytes follow the length, so 13 is the smallest text length that is too long. 1 << 30
    // four-byte elements make 2^32 bytes, which would wrap to 0 in 32-bit arithmetic and look as
    // if it fitted. The lowest int32 is written as a subtraction because 2147483648 does not fit
    // an int literal.
    const int32_t lengths[] = {-1, -2147483647 - 1, 13, 2147483647, 1 << 30};
    for (int32_t length : lengths)
    {
        std::vector<uint8_t> bytes(16, 'a');
        memcpy(bytes.data(), &length, 4);
        SCOPED_TRACE(length);
        {
            ConsoleCapture capture;
            // The targets start filled where possible, to show that a rejected length empties them
            // instead of keeping old content.
            std::string text = "kept";
            DecodeField(bytes, text);
            EXPECT_EQ(text, "");
            EXPECT_EQ(CountOf(capture.Take(), kOutOfBoundsMessage), 1u);
        }
        {
            ConsoleCapture capture;
            std::vector<int32_t> numbers = {1, 2};
            DecodeField(bytes, numbers);
            EXPECT_TRUE(numbers.empty());
            EXPECT_EQ(CountOf(capture.Take(), kOutOfBoundsMessage), 1u);
        }
        {
            ConsoleCapture capture;
            std::map<std::string, std::string> map = {{"a", "b"}};
            DecodeField(bytes, map);
            EXPECT_TRUE(map.empty());
            EXPECT_EQ(CountOf(capture.Take(), kOutOfBoundsMessage), 1u);
        }
        {
            ConsoleCapture capture;
            dynamic_array<float> floats(kMemSerializationTemp);
            DecodeField(bytes, floats);
            EXPECT_TRUE(floats.empty());
            EXPECT_EQ(CountOf(capture.Take(), kOutOfBoundsMessage), 1u);
        }
    }
}

TEST(BinaryReader, CountThatFitsTheRangeIsRead)
{
    // 3 floats need 12 bytes: exactly what is left.
    std::vector<uint8_t> bytes = {3, 0, 0, 0};
    const float values[] = {1.5f, -2.0f, 8.0f};
    bytes.resize(16);
    memcpy(bytes.data() + 4, values, sizeof(values));
    std::vector<float> floats;
    ConsoleCapture capture;
    // DecodeField answers the end position: 4 bytes of count plus 12 of floats. A count that fills
    // the range exactly is accepted without a message, the counterpart of length 13 above.
    EXPECT_EQ(DecodeField(bytes, floats), 16u);
    EXPECT_EQ(floats, (std::vector<float>{1.5f, -2.0f, 8.0f}));
    EXPECT_EQ(capture.Take(), "");
}
}
