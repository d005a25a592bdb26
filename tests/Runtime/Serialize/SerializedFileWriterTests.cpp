/*
 * Builds serialized files with SerializedFileWriter and checks them in two ways: by reading raw
 * bytes at known offsets, and by opening the same bytes again with SerializedFile. The tests add
 * objects or external references to a writer, take the finished bytes from WrittenFile, then
 * compare the object table and reference list with what was added. The header's numbers are
 * big-endian while the metadata and object data are little-endian, so the two byte helpers are not
 * interchangeable. Failures are observed through a ReportRecorder created before the call under
 * test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Utilities/LogAssert.h"
#include "SerializeTestSupport.h"
#include "SerializedFileTestSupport.h"

namespace
{
// Each byte is widened before the shift, because a uint8_t would promote to signed int and a first
// byte of 0x80 or more would reach the sign bit. Bytes 0, 0, 1, 32 give 288. The caller must leave
// four bytes from offset on.
uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           uint32_t(bytes[offset + 3]);
}

// Copies the bytes in the host's own order, so the result is the little-endian value on a
// little-endian host. memcpy also allows an offset that isn't aligned for int32_t.
int32_t LittleEndianAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

using SerializedFileWriterTest = SerializedFileFixture;

TEST_F(SerializedFileWriterTest, HeaderMetadataAndObjectPlacement)
{
    SerializedFileWriter writer;
    // Sizes that leave the next object off a multiple of 16.
    const uint8_t five[5] = {5, 5, 5, 5, 5};
    const uint8_t one[1] = {1};
    // Path IDs are added as 9, 2, 4, so adding order and ascending order differ. The objects start
    // at dataOffset + 0, + 16 and + 32, and the last one ends at + 37.
    ASSERT_TRUE(writer.AddObjectData(9, ByteEchoObject::kClassID, five, sizeof(five)));
    ASSERT_TRUE(writer.AddObjectData(2, ByteEchoObject::kClassID, one, sizeof(one)));
    ASSERT_TRUE(writer.AddObjectData(4, RecordObject::kClassID, five, sizeof(five), true));
    const std::vector<uint8_t> bytes = WrittenFile(writer);

    const uint32_t metadataSize = BigEndianAt(bytes, 0);
    const uint32_t dataOffset = BigEndianAt(bytes, 12);
    EXPECT_EQ(BigEndianAt(bytes, 4), bytes.size());
    EXPECT_EQ(BigEndianAt(bytes, 8), 9u);
    EXPECT_EQ(dataOffset % 16, 0u);
    // Together the two bounds make dataOffset the first multiple of 16 at or after the end of the
    // metadata, which starts at byte 20. Metadata ending at 100 would give 112.
    EXPECT_GE(dataOffset, 20 + metadataSize);
    EXPECT_LT(dataOffset, 20 + metadataSize + 16);
    EXPECT_EQ(bytes[16], 0); // little-endian
    // The string constructor stops at the zero terminator. Seven characters plus that zero fill
    // bytes 20 to 27, which is why the next number is read at 28.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 20)), "3.5.6f4");
    EXPECT_EQ(LittleEndianAt(bytes, 28), 9);  // target platform
    EXPECT_EQ(LittleEndianAt(bytes, 32), 0);  // type count
    EXPECT_EQ(LittleEndianAt(bytes, 36), 0);  // 32-bit path IDs
    EXPECT_EQ(LittleEndianAt(bytes, 40), 3);  // object count

    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, bytes)) << file.GetErrorDescription();
    const std::vector<ObjectTableEntry>& table = file.GetObjectTable();
    ASSERT_EQ(table.size(), 3u);
    const int32_t pathIDs[] = {2, 4, 9};
    const int32_t sizes[] = {1, 5, 5};
    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Written in ascending path-ID order whatever the order of adding, each at a multiple of 16.
        EXPECT_EQ(table[i].pathID, pathIDs[i]);
        EXPECT_EQ(table[i].byteSize, sizes[i]);
        EXPECT_EQ(table[i].byteStart % 16, 0);
        EXPECT_GE(table[i].byteStart, static_cast<int32_t>(dataOffset));
        EXPECT_EQ(table[i].typeID, table[i].classID);
    }
    // The true passed when path ID 4 was added comes back as destroyed.
    EXPECT_EQ(table[1].destroyed, 1);
    EXPECT_EQ(table[1].classID, RecordObject::kClassID);
    // Objects follow each other in the order they were added, with zero padding between them.
    EXPECT_EQ(table[2].byteStart, static_cast<int32_t>(dataOffset));
    EXPECT_EQ(bytes[dataOffset + 5], 0);
    // Padding goes between objects but not after the last one, so the object added last ends the
    // file.
    EXPECT_EQ(static_cast<size_t>(table[1].byteStart + table[1].byteSize), bytes.size());
}

// Each refusal must return its failure value, report once and leave the writer as it was, so the
// file written afterwards holds just the accepted object and references.
TEST_F(SerializedFileWriterTest, RefusedArgumentsAreReportedAndLeaveAValidFile)
{
    SerializedFileWriter writer;
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(writer.AddObjectData(1, RecordObject::kClassID, data, sizeof(data)));
    struct Row
    {
        int32_t pathID;
        int32_t classID;
        const char* message;
    };
    // Path ID 2 can appear in two rows because a refused object doesn't claim its ID; otherwise
    // the last row would report a duplicate instead.
    const Row rows[] = {
        {0, RecordObject::kClassID, "Serialized file writer: path ID 0: expected 1 or more"},
        {-3, RecordObject::kClassID, "Serialized file writer: path ID -3: expected 1 or more"},
        {1, RecordObject::kClassID, "Serialized file writer: path ID 1 is already used"},
        {2, -1, "Serialized file writer: object with path ID 2 has class ID -1: expected 0 to 32767 (the table keeps "
                "16 bits)"},
        {2, 40000, "Serialized file writer: object with path ID 2 has class ID 40000: expected 0 to 32767 (the table "
                   "keeps 16 bits)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        ReportRecorder reports;
        EXPECT_FALSE(writer.AddObjectData(row.pathID, row.classID, data, sizeof(data)));
        EXPECT_EQ(reports.Messages(), std::vector<std::string>{row.message});
    }
    ExternalFileReference broken;
    // The length is passed because the constructor would otherwise stop at the embedded zero: 8 +
    // 1 + 1 + 1 makes 11 characters.
    broken.pathName = std::string("library/a\0b", 11);
    {
        ReportRecorder reports;
        EXPECT_EQ(writer.AddExternalReference(broken), 0);
        ASSERT_EQ(reports.Reports().size(), 1u);
        EXPECT_NE(reports.Reports()[0].message.find("holds a zero byte"), std::string::npos);
    }
    ExternalFileReference first;
    first.pathName = "library/first";
    ExternalFileReference second;
    second.pathName = "library/second";
    second.text = "kept";
    // Returned numbers start at 1, with 0 for a refusal, and the refused reference used none up.
    // GetExternalRef counts from 0, so reference number 1 is index 0.
    EXPECT_EQ(writer.AddExternalReference(first), 1);
    EXPECT_EQ(writer.AddExternalReference(second), 2);
    EXPECT_EQ(writer.GetObjectCount(), 1u);

    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer))) << file.GetErrorDescription();
    ASSERT_EQ(file.GetObjectTable().size(), 1u);
    ASSERT_EQ(file.GetExternalRefCount(), 2u);
    EXPECT_EQ(file.GetExternalRef(0).pathName, "library/first");
    EXPECT_EQ(file.GetExternalRef(1).pathName, "library/second");
    EXPECT_EQ(file.GetExternalRef(1).text, "kept");
}

TEST_F(SerializedFileWriterTest, FileWithoutObjectsOpens)
{
    SerializedFileWriter writer;
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    SerializedFile file;
    // Created after the file is written, so it covers just the opening.
    ReportRecorder reports;
    ASSERT_TRUE(OpenFromMemory(file, bytes)) << file.GetErrorDescription();
    EXPECT_TRUE(file.GetObjectTable().empty());
    EXPECT_EQ(reports.Joined(), "");
}

TEST_F(SerializedFileWriterTest, WritesReferencesInFileFormByDefault)
{
    SignedFileReferenceHooks hooks;
    SetPersistentObjectHooks(&hooks);
    RecordObject* record = Make<RecordObject>(RecordObject::kClassID);
    record->m_Link = PPtr<Object>(-6);
    SerializedFileWriter writer;
    // The same record is added twice. With default options the hooks turn -6 into file 1, path 6;
    // with kNoTransferOptions the instance ID is stored as it is, followed by 0.
    ASSERT_TRUE(writer.AddObject(1, *record));
    ASSERT_TRUE(writer.AddObject(2, *record, kNoTransferOptions));
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, bytes));
    // RecordObject: m_Value, m_Label (an empty string is its length), then m_Link's two words.
    const size_t linkOffset = 8;
    const size_t first = static_cast<size_t>(file.GetObjectTable()[0].byteStart);
    const size_t second = static_cast<size_t>(file.GetObjectTable()[1].byteStart);
    EXPECT_EQ(LittleEndianAt(bytes, first + linkOffset), 1);
    EXPECT_EQ(LittleEndianAt(bytes, first + linkOffset + 4), 6);
    EXPECT_EQ(LittleEndianAt(bytes, second + linkOffset), -6);
    EXPECT_EQ(LittleEndianAt(bytes, second + linkOffset + 4), 0);
    SetPersistentObjectHooks(nullptr);
}

TEST_F(SerializedFileWriterTest, WriteToFileMatchesTheBuffer)
{
    RecordObject* record = Make<RecordObject>(RecordObject::kClassID);
    record->m_Label = "on disk";
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(3, *record));
    TemporaryFolder folder;
    ASSERT_TRUE(writer.WriteToFile(folder.PathIn("out.assets")));
    // WrittenFile runs after WriteToFile on the same writer, so writing to disk must not use up
    // the writer's contents.
    EXPECT_EQ(ReadWholeFile(folder.PathIn("out.assets")), WrittenFile(writer));
    ReportRecorder reports;
    // The parent folder doesn't exist, and the failure has to show both in the return value and as
    // a report.
    EXPECT_FALSE(writer.WriteToFile(folder.PathIn("missing folder/out.assets")));
    EXPECT_FALSE(reports.Reports().empty());
}
}
