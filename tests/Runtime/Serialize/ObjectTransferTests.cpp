/*
 * Sends whole objects through serialization and back and compares their fields. The usual path is
 * to fill a source object, write it to a buffer, and read that into a second object, either with
 * the helper functions or with a reader set up over a file, a block array or a plain buffer.
 * Truncated buffers must produce reports without leaving the buffer's bounds. Cloning adds the
 * wake-up calls on the target and a refusal when the classes differ. Console output is captured in
 * most of these checks, because a silent success and a reported failure can leave similar data.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "SerializeTestClasses.h"
#include "SerializeTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
using ObjectTransfer = SerializeFixture;

TEST_F(ObjectTransfer, EveryKindRoundTripsThroughABuffer)
{
    // Small data, then data far larger than the 256-byte memory blocks and the 7168-byte file blocks.
    for (size_t size : {0u, 3u, 3000u})
    {
        SCOPED_TRACE(size);
        AllKindsObject* source = Make<AllKindsObject>();
        AllKindsObject* target = Make<AllKindsObject>();
        source->Fill(size);
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        // Starts before both the write and the read, so a message from either one fails the round
        // trip.
        ConsoleCapture capture;
        WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
        ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
        EXPECT_EQ(capture.Take(), "");
        EXPECT_TRUE(target->SameFields(*source));
        if (size == 3000)
        {
            // More than 14336 bytes shows that the large case really spans more than two file
            // blocks.
            EXPECT_GT(buffer.size(), 2 * 7168u);
        }
        // The base class's field comes first.
        int32_t first;
        memcpy(&first, buffer.data(), 4);
        EXPECT_EQ(first, -77);
    }
}

TEST_F(ObjectTransfer, WritingEmptiesTheBufferFirst)
{
    AllKindsObject* object = Make<AllKindsObject>();
    object->Fill(2);
    dynamic_array<uint8_t> once(kMemSerializationTemp);
    WriteObjectToBuffer(*object, once, kNoTransferOptions);
    dynamic_array<uint8_t> reused(kMemSerializationTemp);
    // Old content much longer than the object: if writing did not start from an empty buffer, the
    // leftover bytes would make the two results differ.
    reused.resize(100000);
    WriteObjectToBuffer(*object, reused, kNoTransferOptions);
    EXPECT_EQ(ToVector(reused), ToVector(once));
}

// The object's bytes inside a larger file, read through each kind of block source.
TEST_F(ObjectTransfer, ReadsAcrossBlocksOfEverySource)
{
    AllKindsObject* source = Make<AllKindsObject>();
    source->Fill(3000);
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
    // Objects start at multiples of 4 in a file: padding is relative to the file, not the object.
    const size_t prefix = 100;
    // The object sits between 100 leading and 50 trailing 0xCC bytes, so a reader that is off by
    // some bytes picks up the filler and the field comparison fails.
    std::vector<uint8_t> file(prefix + buffer.size() + 50, 0xCC);
    memcpy(file.data() + prefix, buffer.data(), buffer.size());

    TemporaryFolder folder;
    folder.Write("file", file);
    FileCacherRead disk(folder.PathIn("file"), 7168, 2);

    const size_t memoryBlock = 1000;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint8_t*> blockPointers;
    // The last block may be shorter than 1000 bytes; std::min keeps its end inside the file.
    for (size_t start = 0; start < file.size(); start += memoryBlock)
        blocks.emplace_back(file.begin() + start, file.begin() + std::min(file.size(), start + memoryBlock));
    for (auto& block : blocks)
        blockPointers.push_back(block.data());
    // This source uses the blocks in place, so the vectors and the pointer array must stay alive
    // and unchanged while it is read.
    MemoryCacherReadBlocks memory(blockPointers.data(), file.size(), memoryBlock);
    MemoryCacheReader small(file.data(), file.size());

    CacheReaderBase* sources[] = {&disk, &memory, &small};
    for (CacheReaderBase* cache : sources)
    {
        SCOPED_TRACE(cache->SourceName());
        AllKindsObject* target = Make<AllKindsObject>();
        ConsoleCapture capture;
        BinaryReader reader(kNoTransferOptions);
        reader.Init(*cache, prefix, buffer.size());
        target->ReadFields(reader);
        // End is a position in the whole source, not in the object, so the prefix of 100 counts.
        EXPECT_EQ(reader.End(), prefix + buffer.size());
        EXPECT_EQ(capture.Take(), "");
        EXPECT_TRUE(target->SameFields(*source));
    }
}

// Every cut of an object's bytes reads without touching memory outside the buffer, reports the
// damage and leaves the position inside the buffer.
TEST_F(ObjectTransfer, TruncatedBuffersReadSafely)
{
    AllKindsObject* source = Make<AllKindsObject>();
    source->Fill(5);
    dynamic_array<uint8_t> full(kMemSerializationTemp);
    WriteObjectToBuffer(*source, full, kNoTransferOptions);
    AllKindsObject* target = Make<AllKindsObject>();
    // Starts at an empty buffer and stops one byte short of the full one, which would read without
    // a report. The same target is used for each cut; its fields are not compared, so values left
    // from an earlier cut do not matter.
    for (size_t cut = 0; cut < full.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        // An exact-size allocation, so that the sanitizer sees any read past the cut.
        std::vector<uint8_t> truncated(full.begin(), full.begin() + cut);
        MemoryCacheReader cache(truncated.data(), truncated.size());
        BinaryReader reader(kNoTransferOptions);
        ConsoleCapture capture;
        reader.Init(cache, 0, truncated.size());
        target->ReadFields(reader);
        EXPECT_LE(reader.End(), cut);
        EXPECT_GE(CountOf(capture.Take(), kOutOfBoundsMessage), 1u);
    }
}

TEST_F(ObjectTransfer, CloneCopiesFieldsKeepsReferencesAndWakesTheTarget)
{
    AllKindsObject* source = Make<AllKindsObject>();
    AllKindsObject* target = Make<AllKindsObject>();
    source->Fill(4);
    CloneObjectDataBySerialization(*source, *target);
    EXPECT_TRUE(target->SameFields(*source));
    // The reference must arrive with the same instance ID, as cloning copies the link and not the
    // object it names.
    EXPECT_EQ(target->m_Reference.GetInstanceID(), -1234);
    EXPECT_EQ(target->m_ResetAfterCopyCalls, 1);
    EXPECT_EQ(target->m_LastAwakeMode, kCreatedAtRuntime);
}

TEST_F(ObjectTransfer, CloneRefusesObjectsOfAnotherClass)
{
    AllKindsObject* source = Make<AllKindsObject>();
    LinkObject* target = Make<LinkObject>();
    source->Fill(1);
    // A marker value: the refused clone must leave the target as it was, so -8 has to survive.
    target->m_Ignored = PPtr<Object>(-8);
    ConsoleCapture capture;
    CloneObjectDataBySerialization(*source, *target);
    EXPECT_NE(capture.Take().find("Cannot copy the serialized data of an object of class AllKindsObject into one of class LinkObject"),
              std::string::npos);
    EXPECT_EQ(target->m_Ignored.GetInstanceID(), -8);
}
}
