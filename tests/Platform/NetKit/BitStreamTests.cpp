// The kit's bit stream: bit order, right-aligned fields, big-endian values and reads that run short.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetKit.h"

namespace
{
// Checks the exact layout BitStream writes, its read position, and the string coding and address
// texts that go with it. Most tests write values and read them back from the same stream, whose
// read position is separate from its end, so reads must repeat the order and widths of the writes.
// Bytes copies the used bytes for comparison; a partly filled last byte counts, so 13 bits give
// two bytes.
std::vector<uint8_t> Bytes(const BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

TEST(BitStream, BitsGoMostSignificantFirstAndFieldsRightAligned)
{
    BitStream stream;
    stream.WriteBit(true);
    stream.WriteBit(false);
    stream.WriteBit(true);
    const uint16_t value = 677; // low byte 165, then bits 9 and 8 (1, 0)
    // The field is taken from memory low byte first: 10100101, then the two low bits of the next
    // byte, 10. Behind the bits 101 this gives 10110100 10110000, which is B4 B0 with three zero
    // bits of padding.
    stream.WriteBits(&value, 10);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 13u);
    EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0xB4, 0xB0}));

    uint16_t read = 0;
    bool bit = false;
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_TRUE(bit);
    // Skips the other two single bits; 1 + 2 + 10 uses up all 13.
    ASSERT_TRUE(stream.IgnoreBits(2));
    ASSERT_TRUE(stream.ReadBits(&read, 10));
    EXPECT_EQ(read, 677);
    EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, ValuesAreBigEndianAtAnyBitPosition)
{
    // The second round puts one bit in front, so that each value straddles byte borders. The bytes
    // are compared just in the unshifted round.
    for (const bool shifted : {false, true})
    {
        BitStream stream;
        if (shifted)
            stream.WriteBit(false);
        stream.WriteUInt32(1);
        stream.WriteUInt16(0x0102);
        stream.WriteUInt64(0x0102030405060708ull);
        stream.WriteFloat(-2.0f);
        stream.WriteInt32(-2);
        if (!shifted)
        {
            EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0, 0, 0, 1, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0xC0, 0, 0, 0, 0xFF,
                                                            0xFF, 0xFF, 0xFE}));
        }
        uint32_t a = 0;
        uint16_t b = 0;
        uint64_t c = 0;
        float d = 0;
        int32_t e = 0;
        stream.IgnoreBits(shifted ? 1 : 0);
        ASSERT_TRUE(stream.ReadUInt32(a) && stream.ReadUInt16(b) && stream.ReadUInt64(c) && stream.ReadFloat(d) &&
                    stream.ReadInt32(e));
        EXPECT_EQ(a, 1u);
        EXPECT_EQ(b, 0x0102);
        EXPECT_EQ(c, 0x0102030405060708ull);
        EXPECT_EQ(d, -2.0f);
        EXPECT_EQ(e, -2);
    }
}

// 24 bits are there, so reads of 32 and 64 and a skip of 25 must fail. The 16-bit read at the end
// still starts at the first byte, which proves that none of them moved the position.
TEST(BitStream, ShortReadsFailAndConsumeNothing)
{
    const uint8_t data[3] = {0xAB, 0xCD, 0xEF};
    BitStream stream(data, sizeof(data));
    uint32_t word = 7;
    EXPECT_FALSE(stream.ReadUInt32(word));
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    uint64_t wide = 0;
    EXPECT_FALSE(stream.ReadUInt64(wide));
    EXPECT_FALSE(stream.IgnoreBits(25));
    uint16_t half = 0;
    EXPECT_TRUE(stream.ReadUInt16(half));
    EXPECT_EQ(half, 0xABCD);
}

// Source has 33 bits of which one is read, so exactly the 32 bits of the value are copied, off the
// byte border on both sides.
TEST(BitStream, UnreadBitsOfAnotherStreamAreCopiedBitExactly)
{
    BitStream source;
    source.WriteBit(true);
    source.WriteUInt32(0xDEADBEEF);
    source.IgnoreBits(1);
    BitStream target;
    target.WriteBit(false);
    target.WriteUnreadBitsOf(source);
    uint32_t value = 0;
    target.IgnoreBits(1);
    ASSERT_TRUE(target.ReadUInt32(value));
    EXPECT_EQ(value, 0xDEADBEEFu);
}

// The leading bit makes the string start off a byte border.
TEST(StringCompressor, RoundTripsAndRefusesCountsPastTheBytes)
{
    BitStream stream;
    stream.WriteBit(true);
    StringCompressor::EncodeString("hello", 4096, stream);
    stream.IgnoreBits(1);
    std::string text;
    ASSERT_TRUE(StringCompressor::DecodeString(text, 4096, stream));
    EXPECT_EQ(text, "hello");

    const uint8_t lying[] = {0x00, 0x10, 'a', 'b'}; // claims 16 bytes, carries 2
    BitStream bad(lying, sizeof(lying));
    EXPECT_FALSE(StringCompressor::DecodeString(text, 4096, bad));
    EXPECT_EQ(bad.GetReadOffset(), 0u);
    // The count of 3 matches the bytes this time; the limit of 2 passed to DecodeString is what
    // refuses it.
    const uint8_t tooLong[] = {0x00, 0x03, 'a', 'b', 'c'};
    BitStream capped(tooLong, sizeof(tooLong));
    EXPECT_FALSE(StringCompressor::DecodeString(text, 2, capped));
}

// Text that does not parse, such as a part above 255, gives the unassigned address and no other
// sign of failure.
TEST(SystemAddress, TextFormsAndUnassigned)
{
    const SystemAddress address = SystemAddress::FromText("127.0.0.1", 10746);
    EXPECT_EQ(address.ToString(), "127.0.0.1:10746");
    EXPECT_EQ(address.ToString(false), "127.0.0.1");
    EXPECT_FALSE(address.IsUnassigned());
    EXPECT_TRUE(SystemAddress::FromText("not.an.address", 1).IsUnassigned());
    EXPECT_TRUE(SystemAddress::FromText("1.2.3.256", 1).IsUnassigned());
}
}
