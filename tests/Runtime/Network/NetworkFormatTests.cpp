// The engine's bytes inside the kit's packets, against an independent writer of the same bit
// conventions (wire_format_oracle.py), and the compact view ID's reads at their edges.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "NetworkFormatOracle.h"
#include "Platform/NetKit/BitStream.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/NetworkViewID.h"

namespace
{
// The bits are taken from the four bytes at the address of value, so bits must not exceed 32 and
// the host must be little-endian. For example, 677 is 0x2A5: ten bits take the whole byte A5 and
// then the low two bits of the byte 02.
void Field(BitStream& stream, uint32_t value, size_t bits)
{
    stream.WriteBits(&value, bits); // the value's little-endian bytes, right-aligned
}

// A failed ASSERT returns only from this helper. The writer that called it carries on, and the
// test is still marked as failed.
void ID(BitStream& stream, const NetworkViewID& id)
{
    ASSERT_TRUE(id.WriteCompact(stream));
}

// The keys must equal the oracle's case names, because the test below looks each writer up by
// name. The table is built on the first call and shared by later ones.
const std::map<std::string, std::function<void(BitStream&)>>& EngineWriters()
{
    static const std::map<std::string, std::function<void(BitStream&)>> writers = {
        {"Field10Bits677", [](BitStream& s) { Field(s, 677, 10); }},
        {"Field4Bits11", [](BitStream& s) { Field(s, 11, 4); }},
        {"Int32One", [](BitStream& s) { s.WriteInt32(1); }},
        {"Int32MinusTwo", [](BitStream& s) { s.WriteInt32(-2); }},
        {"FloatOneAndHalf", [](BitStream& s) { s.WriteFloat(1.5f); }},
        {"SceneIDPrefix15ID1023", [](BitStream& s) { ID(s, NetworkViewID::Scene(1023, 15)); }},
        {"SceneIDPrefix16ID1023", [](BitStream& s) { ID(s, NetworkViewID::Scene(1023, 16)); }},
        {"SceneIDPrefix32767ID16383", [](BitStream& s) { ID(s, NetworkViewID::Scene(16383, 32767)); }},
        {"SceneIDPrefix3ID5", [](BitStream& s) { ID(s, NetworkViewID::Scene(5, 3)); }},
        {"AllocatedID16383", [](BitStream& s) { ID(s, NetworkViewID::Allocated(16383)); }},
        {"AllocatedID16384", [](BitStream& s) { ID(s, NetworkViewID::Allocated(16384)); }},
        {"AllocatedID536870911", [](BitStream& s) { ID(s, NetworkViewID::Allocated(536870911)); }},
        {"SceneIDThenInt32", [](BitStream& s) { ID(s, NetworkViewID::Scene(677, 1)); s.WriteInt32(7); }},
        {"BitThenInt32", [](BitStream& s) { s.WriteBit(true); s.WriteInt32(0x01020304); }},
        {"SystemAddress", [](BitStream& s) { WriteSystemAddress(s, SystemAddress::FromText("127.0.0.1", 10746)); }},
        {"TimestampedStateHeader",
         [](BitStream& s) {
             // The timestamp takes nine bytes, which puts the message number at index 9, where
             // DispatchIDOfPacket finds it.
             WriteTimestamp(s, 0x0102030405060708ull);
             s.WriteUInt8(kStateUpdateMessage);
             ID(s, NetworkViewID::Allocated(149));
         }},
        {"ClientInitRequest", [](BitStream& s) { s.WriteUInt8(kRequestClientInitMessage); s.WriteInt32(1); }},
        {"ClientInitTwoBatches",
         [](BitStream& s) {
             s.WriteUInt8(kClientInitMessage);
             for (int32_t value : {1, 0, 1})
                 s.WriteInt32(value);
             // Batch size 50, a count of 2, then the batch numbers 2 and 3: the payload a first
             // player gets when the server already holds batches 0 and 1.
             for (uint32_t value : {50u, 2u, 2u, 3u})
                 s.WriteUInt32(value);
         }},
    };
    return writers;
}

TEST(NetworkFormat, EngineWritesWhatTheIndependentWriterWrites)
{
    // Each oracle case has to find a writer below. With equal counts, and distinct names in the
    // oracle, no writer is left without a case either.
    ASSERT_EQ(WireFormatOracle().size(), EngineWriters().size());
    for (const WireFormatOracleCase& expected : WireFormatOracle())
    {
        SCOPED_TRACE(expected.name);
        auto writer = EngineWriters().find(expected.name);
        ASSERT_NE(writer, EngineWriters().end());
        BitStream stream;
        writer->second(stream);
        // The bit count is compared separately because the bytes alone can't show it: 10 bits and
        // 16 bits both fill two bytes.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), expected.bits);
        EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()), expected.bytes);
    }
}

TEST(NetworkFormat, CompactViewIDsReadBackAsWritten)
{
    // The IDs sit at the edges of the forms: 1023 with prefix 15 and then 16, allocated 16383 and
    // then 16384, and the largest values that can still be written.
    for (const NetworkViewID& id : {NetworkViewID::Scene(1023, 15), NetworkViewID::Scene(1023, 16),
                                    NetworkViewID::Scene(16383, 32767), NetworkViewID::Scene(0, 0),
                                    NetworkViewID::Allocated(0), NetworkViewID::Allocated(16383),
                                    NetworkViewID::Allocated(16384), NetworkViewID::Allocated(536870911)})
    {
        SCOPED_TRACE(id.ToString());
        BitStream stream;
        stream.WriteBit(true); // any bit position
        ASSERT_TRUE(id.WriteCompact(stream));
        // A known field behind the ID. It reads back as -7 only if ReadCompact consumed exactly
        // the bits that WriteCompact produced.
        stream.WriteInt32(-7);
        stream.IgnoreBits(1);
        // Starts from an ID that is not in the list, so a read that left it untouched would fail
        // the comparison.
        NetworkViewID read = NetworkViewID::Scene(99, 9);
        ASSERT_TRUE(read.ReadCompact(stream));
        EXPECT_EQ(read, id);
        int32_t after = 0;
        ASSERT_TRUE(stream.ReadInt32(after));
        EXPECT_EQ(after, -7);
    }
}

TEST(NetworkFormat, CompactViewIDsTooLargeForEveryFormAreRefused)
{
    // Each ID is one past a limit: 16384 is 2^14 for a scene ID, 32768 is 2^15 for its prefix and
    // 536870912 is 2^29 for an allocated ID.
    for (const NetworkViewID& id :
         {NetworkViewID::Scene(16384, 0), NetworkViewID::Scene(5, 32768), NetworkViewID::Allocated(536870912)})
    {
        BitStream stream;
        EXPECT_FALSE(id.WriteCompact(stream)) << id.ToString();
        // A refusal must not leave half an ID in the stream, where it would shift the fields
        // written after it.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), 0u);
    }
}

TEST(NetworkFormat, ShortAndWideViewIDReads)
{
    // 15 bits left: the zero ID and failure.
    BitStream fifteen;
    Field(fifteen, 0x7FFF, 15);
    // Starts as an assigned ID, so the check below shows that the failed read cleared it.
    NetworkViewID id = NetworkViewID::Scene(3, 1);
    EXPECT_FALSE(id.ReadCompact(fifteen));
    EXPECT_TRUE(id.IsUnassigned());

    // A long form cut short: failure, the zero ID, nothing consumed.
    BitStream cut;
    cut.WriteBit(true);
    cut.WriteBit(false);
    Field(cut, 0, 20);
    EXPECT_FALSE(id.ReadCompact(cut));
    EXPECT_TRUE(id.IsUnassigned());
    EXPECT_EQ(cut.GetReadOffset(), 0u);

    // The 64-bit form: its 62 bits are consumed, so the field after it is read where it was written.
    for (const bool allocated : {false, true})
    {
        BitStream wide;
        wide.WriteBit(true);
        wide.WriteBit(true);
        wide.WriteBit(allocated);
        // The two leading ones select this form; the type bit and these 32 + 29 value bits are the
        // other 62 of its 64 bits.
        Field(wide, 0xFFFFFFFF, 32);
        Field(wide, 0x1FFFFFFF, 29);
        wide.WriteInt32(12345);
        ASSERT_TRUE(id.ReadCompact(wide));
        // The read succeeds even though the value bits are all ones: the number becomes 0 and only
        // the type bit is kept.
        EXPECT_EQ(id.m_ID, 0u);
        EXPECT_EQ(id.m_Type, allocated ? NetworkViewID::kAllocatedID : NetworkViewID::kSceneID);
        EXPECT_EQ(wide.GetReadOffset(), 64u);
        int32_t next = 0;
        ASSERT_TRUE(wide.ReadInt32(next));
        EXPECT_EQ(next, 12345);
    }
    BitStream wideCut;
    wideCut.WriteBit(true);
    wideCut.WriteBit(true);
    // 2 + 30 bits are half of the 64 the form needs.
    Field(wideCut, 0, 30);
    EXPECT_FALSE(id.ReadCompact(wideCut));
}

TEST(NetworkFormat, DispatchIDsAndTextForms)
{
    const uint8_t nine[9] = {27, 0, 0, 0, 0, 0, 0, 0, 1};
    const uint8_t ten[10] = {27, 0, 0, 0, 0, 0, 0, 0, 1, 128};
    const uint8_t plain[2] = {131, 0};
    // Nine bytes end with the timestamp, so its own 27 is the answer. With a tenth byte, that byte
    // (128) is the answer instead.
    EXPECT_EQ(DispatchIDOfPacket(nine, sizeof(nine)), 27);
    EXPECT_EQ(DispatchIDOfPacket(ten, sizeof(ten)), 128);
    EXPECT_EQ(DispatchIDOfPacket(plain, sizeof(plain)), 131);
    EXPECT_EQ(DispatchIDOfPacket(plain, 0), -1);

    EXPECT_EQ(NetworkViewID::Scene(12, 3).ToString(), "SceneID: 12 Level Prefix: 3");
    EXPECT_EQ(NetworkViewID::Allocated(149).ToString(), "AllocatedID: 149");

    BitStream stream;
    WriteSystemAddress(stream, SystemAddress::FromText("10.1.2.3", 50005));
    SystemAddress read;
    ASSERT_TRUE(ReadSystemAddress(stream, read));
    EXPECT_EQ(read.ToString(), "10.1.2.3:50005");
    // The first read used up the stream, so this one fails and must also clear the address read
    // before.
    EXPECT_FALSE(ReadSystemAddress(stream, read));
    EXPECT_TRUE(read.IsUnassigned());
}
}
