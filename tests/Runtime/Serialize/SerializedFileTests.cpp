/*
 * Builds small serialized files, opens them through SerializedFile and checks the objects, error
 * descriptions and reports that come out. Bytes come from SerializedFileWriter, or from the Python
 * fixture where a table out of order or another engine version text is needed, and some tests then
 * patch single fields. They are opened from memory blocks, from a file in a temporary folder, or
 * both ways in turn. ReadObject then gets either a null pointer, for which the file makes an
 * object that the test passes to Adopt, or an existing object to fill. A ReportRecorder must be
 * alive before the step whose reports count, because it sees nothing made earlier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "SerializeTestSupport.h"
#include "SerializedFileTestSupport.h"

namespace
{
// Positions in a file of SerializedFileWriter: the 20-byte header, then the metadata with the
// 8-byte engine version text, target platform, type count, big path-ID flag and object count, then
// 20-byte object entries.
constexpr size_t kTypeCountOffset = 32;
// The sum behind this: 20 header bytes + 8 of version text put the target platform at 28, the type
// count at 32, the path-ID flag at 36 and the object count at 40, so the entries start at 44.
// Another length of version text would move everything from the platform on.
constexpr size_t kFirstEntryOffset = 44;
// Relative to the start of an entry. The field is patched as 2 bytes, while path ID, byte start
// and byte size, at 0, 4 and 8, take 4 bytes each.
constexpr size_t kEntryClassIDOffset = 16;

// Overwrites size bytes in place, lowest byte first: 0xFFFB with size 2 becomes FB FF. The caller
// keeps offset + size inside the vector, which is not grown, and size at 4 or less, since a 32-bit
// value cannot be shifted by 32 or more.
void PatchLittleEndian(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The closing report of a file refused in its metadata, after the report that says what was wrong.
// Tests compare it whole, so the wording must match the reader's exactly.
std::string Corrupted(const std::string& path)
{
    return "Failed to read file '" + path + "' because it is corrupted.";
}

// Quotes text for a recipe. Quote, backslash and newline are the characters it escapes; other
// control characters would go out raw and make invalid JSON, so callers keep to these.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        // A raw line break is not allowed inside a JSON string, so it becomes the two characters
        // backslash and n. The version texts with a second line depend on this.
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Writes a file with the Python fixture from a JSON recipe (its "write" command).
std::vector<uint8_t> FixtureWrittenFile(const TemporaryFolder& folder, const std::string& recipe)
{
    FILE* out = std::fopen(folder.PathIn("recipe.json").c_str(), "w");
    // ASSERT macros return without a value and cannot be used in a function that returns a vector.
    // The failure is recorded here and an empty vector goes back, which callers catch with their
    // own ASSERT on empty().
    EXPECT_NE(out, nullptr);
    if (out == nullptr)
        return {};
    std::fputs(recipe.c_str(), out);
    // Closed before the fixture runs, because the text may still sit in the stream's buffer and
    // another process would find the recipe incomplete.
    std::fclose(out);
    std::string output;
    // A failed run marks the test as failed and shows the script's output, but does not stop here:
    // the function still goes on to read fixture.bin.
    EXPECT_TRUE(RunFixture("write " + folder.PathIn("recipe.json") + " " + folder.PathIn("fixture.bin"), &output))
        << output;
    return ReadWholeFile(folder.PathIn("fixture.bin"));
}

// Adds to the shared fixture what object references need, plus a standard record and its
// comparison. Without the hooks a reference such as m_Link would have no file form to go through.
class SerializedFileTest : public SerializedFileFixture
{
protected:
    void SetUp() override
    {
        // The base class sets up the class table first. The hooks are a member of this object, so
        // the pointer handed over stays valid for the whole test.
        SerializedFileFixture::SetUp();
        // References are written and read in file form; the fixture removes the hooks again.
        SetPersistentObjectHooks(&m_Hooks);
    }

    // Gives every field a value other than its default, so a field that is not read shows up. The
    // link -8 goes to the file as file ID 1, path ID 8 and comes back as -8 through the hooks.
    RecordObject* MakeRecord(int32_t value, const std::string& label)
    {
        RecordObject* record = Make<RecordObject>(RecordObject::kClassID);
        record->m_Value = value;
        record->m_Label = label;
        record->m_Link = PPtr<Object>(-8);
        record->m_Weight = 0.5f;
        record->m_Flag = true;
        return record;
    }

    // Uses EXPECT throughout, so one failure lists all the fields that differ. The weight may be
    // compared exactly because its bits are stored and read back without any arithmetic.
    static void ExpectSameRecord(const RecordObject& read, const RecordObject& written)
    {
        EXPECT_EQ(read.m_Value, written.m_Value);
        EXPECT_EQ(read.m_Label, written.m_Label);
        EXPECT_EQ(read.m_Link, written.m_Link);
        EXPECT_EQ(read.m_Weight, written.m_Weight);
        EXPECT_EQ(read.m_Flag, written.m_Flag);
    }

    // Must outlive every write and read of a test, as the engine is given its address and not a
    // copy.
    SignedFileReferenceHooks m_Hooks;
};

// One set of bytes is opened twice, from disk and from memory, and must give the same header
// values, external references and objects either way.
TEST_F(SerializedFileTest, ObjectsRoundTripFromDiskAndFromMemory)
{
    AllKindsObject* large = Make<AllKindsObject>(AllKindsObject::kClassID);
    // Far larger than the two 7168-byte blocks a file on disk is read through.
    large->Fill(3000);
    RecordObject* record = MakeRecord(42, "record");
    SerializedFileWriter writer;
    // Path ID 7 is added before 2, yet the list below is expected as {2, 7} and without the report
    // about a table out of order, so the written table has to be in ascending order already.
    ASSERT_TRUE(writer.AddObject(7, *large));
    ASSERT_TRUE(writer.AddObject(2, *record));
    ExternalFileReference shared;
    shared.pathName = "library/shared assets";
    shared.guid.data[0] = 0x01234567;
    shared.guid.data[3] = 0xCAFEBABE;
    shared.type = 2;
    // The result counts from 1, as file ID 0 means the file itself. The same reference is at index
    // 0 when it is read back with GetExternalRef.
    EXPECT_EQ(writer.AddExternalReference(shared), 1);
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    TemporaryFolder folder;
    folder.Write("sample.assets", bytes);

    for (bool fromMemory : {false, true})
    {
        SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
        // The objects of the first pass are adopted and live until the test ends, so the second
        // pass takes other instance IDs to keep the two sets apart in the instance-ID map.
        const int32_t firstID = fromMemory ? 2000 : 1000;
        SerializedFile file;
        // Created before the file is opened, so that the final check for no reports covers opening
        // as well as reading.
        ReportRecorder reports;
        ASSERT_TRUE(fromMemory ? OpenFromMemory(file, bytes)
                               : file.InitializeFromFile(folder.PathIn("sample.assets"), nullptr, 7168, 2, 0, 0))
            << file.GetErrorDescription();
        EXPECT_EQ(file.IsOpenedFromMemory(), fromMemory);
        EXPECT_FALSE(file.IsBigEndian());
        EXPECT_EQ(file.GetTargetPlatform(), 9);
        // Both ways of opening pass options 0, so this flag is one the file adds by itself.
        EXPECT_EQ(file.GetOptions(), kReadFromSerializedFile);
        EXPECT_EQ(file.GetErrorDescription(), "");
        ASSERT_EQ(file.GetExternalRefCount(), 1u);
        EXPECT_EQ(file.GetExternalRef(0).pathName, "library/shared assets");
        EXPECT_EQ(file.GetExternalRef(0).guid.data[0], 0x01234567u);
        EXPECT_EQ(file.GetExternalRef(0).guid.data[3], 0xCAFEBABEu);
        EXPECT_EQ(file.GetExternalRef(0).type, 2);
        std::vector<int32_t> ids;
        file.GetAllObjectIDs(ids);
        EXPECT_EQ(ids, (std::vector<int32_t>{2, 7}));
        EXPECT_EQ(file.GetClassIDOfObject(7), AllKindsObject::kClassID);
        // Path ID 3 lies between the two that exist; -1 stands for no entry, which keeps it apart
        // from class ID 0.
        EXPECT_EQ(file.GetClassIDOfObject(3), -1);

        // Mode 0 enters the object into the instance-ID map.
        Object* readLarge = nullptr;
        // The true before the object makes the result persistent; the second read passes false and
        // expects the opposite. The pointer starts as null, so the file makes the object itself.
        file.ReadObject(7, firstID, kCreationModeNormal, true, readLarge);
        Adopt(readLarge);
        ASSERT_NE(readLarge, nullptr);
        // Has to stop the test when it fails: the static_cast below would otherwise treat the
        // object as a class it is not.
        ASSERT_EQ(readLarge->GetClassID(), AllKindsObject::kClassID);
        // The references went through the file form and came back as the same instance IDs.
        EXPECT_TRUE(static_cast<AllKindsObject*>(readLarge)->SameFields(*large));
        EXPECT_TRUE(readLarge->IsPersistent());
        EXPECT_EQ(readLarge->GetInstanceID(), firstID);
        EXPECT_EQ(InstanceIDToObject(firstID), readLarge);

        // Mode 1 leaves it for the main thread to enter.
        Object* readRecord = nullptr;
        file.ReadObject(2, firstID + 2, kCreationModeLoadingThread, false, readRecord);
        Adopt(readRecord);
        ASSERT_NE(readRecord, nullptr);
        ASSERT_EQ(readRecord->GetClassID(), RecordObject::kClassID);
        ExpectSameRecord(*static_cast<RecordObject*>(readRecord), *record);
        EXPECT_FALSE(readRecord->IsPersistent());
        EXPECT_EQ(readRecord->GetInstanceID(), firstID + 2);
        // A lookup by ID finds nothing although the object already carries that ID, because a
        // loading-thread read does not touch the map.
        EXPECT_EQ(InstanceIDToObject(firstID + 2), nullptr);
        EXPECT_EQ(reports.Joined(), "");
    }
}

// Checks which option bits a read pass sees and which hide flags the object gets, depending on the
// file's options and the creation mode.
TEST_F(SerializedFileTest, ReadPassOptionsAndBuiltinHideFlags)
{
    SerializedFileWriter writer;
    // An entry of no bytes suits an echo object made by the file, whose m_ReadSize is 0, so the
    // byte counts agree and only the options matter.
    ASSERT_TRUE(writer.AddObjectData(1, ByteEchoObject::kClassID, nullptr, 0));
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    struct Row
    {
        int32_t fileOptions;
        ObjectCreationMode mode;
        int32_t readOptions;
        int32_t hideFlags;
    };
    // The expected options are the file's own options, the two flags present in each row, and
    // kLoadingThreadRead when the mode is the loading-thread one. Hide flags are expected for the
    // built-in resources file alone.
    const Row rows[] = {
        {0, kCreationModeNormal, kReadFromSerializedFile | kFileReferences, 0},
        {0, kCreationModeLoadingThread, kReadFromSerializedFile | kFileReferences | kLoadingThreadRead, 0},
        {kBuiltinResourcesFile, kCreationModeNormal, kBuiltinResourcesFile | kReadFromSerializedFile | kFileReferences,
         kHideFlagsMask},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.readOptions);
        SerializedFile file;
        ASSERT_TRUE(OpenFromMemory(file, bytes, row.fileOptions));
        Object* object = nullptr;
        file.ReadObject(1, 0, row.mode, true, object);
        Adopt(object);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(static_cast<ByteEchoObject*>(object)->m_ReadOptions, row.readOptions);
        EXPECT_EQ(object->GetHideFlags(), row.hideFlags);
    }
}

// When ReadObject is given an object, it fills that one in place and makes no new one.
TEST_F(SerializedFileTest, ReadingAgainRereadsIntoTheGivenObject)
{
    RecordObject* written = MakeRecord(5, "original");
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(1, *written));
    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer)));

    // Value, label and flag differ from the written record, so they show that the read replaced
    // them. Link and weight are the same in both and would not reveal a field left alone.
    RecordObject* target = MakeRecord(99, "changed at run time");
    target->m_Flag = false;
    Object* object = target;
    ReportRecorder reports;
    file.ReadObject(1, 0, kCreationModeNormal, true, object);
    // The pointer passed by reference must still name the caller's object after the read.
    EXPECT_EQ(object, target);
    ExpectSameRecord(*target, *written);
    EXPECT_TRUE(target->IsPersistent());
    EXPECT_EQ(reports.Joined(), "");
}

// An entry marked destroyed must behave like one that is absent: not available, not listed and
// silently not read, whether or not the caller brings an object.
TEST_F(SerializedFileTest, MissingAndDestroyedEntriesReadNothing)
{
    RecordObject* record = MakeRecord(1, "kept");
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(1, *record));
    const uint8_t gone[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The last argument marks the entry as destroyed. It still has a class and 8 bytes of data, so
    // nothing but the mark can make the file pass over it.
    ASSERT_TRUE(writer.AddObjectData(3, RecordObject::kClassID, gone, sizeof(gone), true));
    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer)));

    EXPECT_TRUE(file.IsAvailable(1));
    EXPECT_FALSE(file.IsAvailable(3));
    EXPECT_FALSE(file.IsAvailable(2));
    std::vector<int32_t> ids;
    file.GetAllObjectIDs(ids);
    EXPECT_EQ(ids, std::vector<int32_t>{1});

    ReportRecorder reports;
    // Path ID 2 has no entry at all and path ID 3 has a destroyed one.
    for (int32_t pathID : {2, 3})
    {
        SCOPED_TRACE(pathID);
        Object* nothing = nullptr;
        file.ReadObject(pathID, 0, kCreationModeNormal, true, nothing);
        EXPECT_EQ(nothing, nullptr);
        ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
        Object* given = echo;
        file.ReadObject(pathID, 0, kCreationModeNormal, true, given);
        EXPECT_EQ(given, echo);
        // Zero read passes shows that the given object was never touched, which its unchanged
        // pointer alone would not prove. Nor was it made persistent, though the call asked for it.
        EXPECT_EQ(echo->m_Reads, 0);
        EXPECT_FALSE(echo->IsPersistent());
    }
    EXPECT_EQ(reports.Joined(), "");
}

// The object reads 8 or 12 bytes of a 12-byte entry. Reading too few gives one error, but the
// object is kept with the fields it did read.
TEST_F(SerializedFileTest, ByteCountMismatchIsReportedAndTheObjectKept)
{
    const uint8_t data[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    struct Row
    {
        int32_t entryClassID;
        size_t readSize;
        const char* message; // null: no report
    };
    // In the first two rows the object is a ByteEchoObject; only the class ID stored in the entry
    // differs. That stored ID therefore picks the wording: 114 gives the script text, 214 the
    // builtin text with the class name.
    const Row rows[] = {
        {114, 8,
         "A script behaviour has a different serialization layout when loading. (Read 8 bytes but expected 12 "
         "bytes)\nDid you #ifdef ZENTRO_EDITOR a section of your serialized properties in any of your scripts?"},
        {ByteEchoObject::kClassID, 8,
         "Mismatched serialization in the builtin class 'ByteEchoObject'. (Read 8 bytes but expected 12 bytes)"},
        {ByteEchoObject::kClassID, 12, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.entryClassID);
        SerializedFileWriter writer;
        ASSERT_TRUE(writer.AddObjectData(4, row.entryClassID, data, sizeof(data)));
        SerializedFile file;
        ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer)));
        ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
        echo->m_ReadSize = row.readSize;
        Object* object = echo;
        ReportRecorder reports;
        file.ReadObject(4, 0, kCreationModeNormal, true, object);
        EXPECT_EQ(object, echo);
        // With a read size of 8 this expects bytes 10 to 17: reading starts at the entry's first
        // byte and the last four are left.
        EXPECT_EQ(echo->m_Bytes, std::vector<uint8_t>(data, data + row.readSize));
        if (row.message == nullptr)
        {
            EXPECT_EQ(reports.Joined(), "");
            continue;
        }
        // Ends the test unless there is exactly one report, since the lines below index into the
        // list.
        ASSERT_EQ(reports.Reports().size(), 1u) << reports.Joined();
        EXPECT_EQ(reports.Reports()[0].message, row.message);
        EXPECT_EQ(reports.Reports()[0].file, "Runtime/Serialize/SerializedFile");
        EXPECT_EQ(LogTypeForMode(reports.Reports()[0].mode), kLogTypeError);
    }
}

// Covers a class without native code, an unregistered ID, an abstract class and IDs outside the
// table. Each must leave the pointer null and the instance-ID map unchanged, and end with the same
// closing report.
TEST_F(SerializedFileTest, ObjectsThatCannotBeProducedAreReportedAndSkipped)
{
    // Class IDs come from the file: those outside [0, maximum class ID) name no class at all.
    const int32_t maximum = Object::GetDerivedFromMatrixWidth();
    // The rows spell out the limit as 220 and use 221 as the first ID beyond it. If a class with a
    // higher ID joins the table, this stops the test before the rows fail in a confusing way.
    ASSERT_EQ(maximum, 221);
    struct Row
    {
        int32_t classID;
        const char* detail;
    };
    const Row rows[] = {
        {114, "Cannot produce class MonoBehaviour (ID 114): it has no native implementation"},
        {209, "has class ID 209, which is not a registered class"},
        {0, "has class ID 0, the abstract class Object"},
        {221, "has class ID 221: expected a class ID from 0 to 220; the object table is corrupted"},
        {32767, "has class ID 32767: expected a class ID from 0 to 220"},
        {-5, "has class ID -5: expected a class ID from 0 to 220"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.classID);
        SerializedFileWriter writer;
        const uint8_t data[4] = {};
        // A negative class ID is not passed to the writer: a placeholder 1 is written and then
        // overwritten in the bytes. For -5 the 16-bit value is 65531, stored as FB FF, which must
        // read back as -5.
        ASSERT_TRUE(writer.AddObjectData(4, row.classID < 0 ? 1 : row.classID, data, sizeof(data)));
        std::vector<uint8_t> bytes = WrittenFile(writer);
        if (row.classID < 0)
            PatchLittleEndian(bytes, kFirstEntryOffset + kEntryClassIDOffset, static_cast<uint16_t>(row.classID), 2);
        SerializedFile file;
        ASSERT_TRUE(OpenFromMemory(file, bytes));
        // The entry exists and is not destroyed, so it counts as available and its class ID is
        // returned as stored. GetAllObjectIDs is stricter and leaves out entries whose class
        // cannot be produced.
        EXPECT_TRUE(file.IsAvailable(4));
        EXPECT_EQ(file.GetClassIDOfObject(4), row.classID);
        std::vector<int32_t> ids;
        file.GetAllObjectIDs(ids);
        EXPECT_TRUE(ids.empty());

        ReportRecorder reports;
        Object* object = nullptr;
        file.ReadObject(4, 10002, kCreationModeNormal, true, object);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(InstanceIDToObject(10002), nullptr);
        ASSERT_FALSE(reports.Reports().empty());
        // The reason comes first and this general message last, hence back() here and a search
        // through the joined text for the detail.
        EXPECT_EQ(reports.Reports().back().message, "Could not produce class with ID " + IntToString(row.classID));
        EXPECT_NE(reports.Joined().find(row.detail), std::string::npos) << reports.Joined();
        // For 114 the expected detail names the class, so the text with file and path ID is looked
        // for in the other rows only.
        if (row.classID != 114)
        {
            EXPECT_NE(reports.Reports()[0].message.find("'memory/sample.assets': the object with path ID 4"),
                      std::string::npos);
        }
    }
}

// The class itself can be produced, so the instance ID is the only cause of the refusal. Exactly
// two reports are expected, which catches a cause reported twice.
TEST_F(SerializedFileTest, AProducibleClassGivenAReservedInstanceIDIsRefusedWithEachReportOnce)
{
    SerializedFileWriter writer;
    const uint8_t data[4] = {};
    ASSERT_TRUE(writer.AddObjectData(4, EditorExtension::kClassID, data, sizeof(data)));
    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer)));
    for (const int32_t reserved : {kReservedInstanceIDEmpty, kReservedInstanceIDDeleted})
    {
        SCOPED_TRACE(reserved);
        // Lives inside the loop so that each reserved ID starts with an empty list and the count
        // of two holds for it alone.
        ReportRecorder reports;
        Object* object = nullptr;
        file.ReadObject(4, reserved, kCreationModeNormal, true, object);
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(reports.Reports().size(), 2u) << reports.Joined();
        EXPECT_NE(reports.Reports()[0].message.find("Cannot produce class EditorExtension with instance ID " +
                                                    IntToString(reserved)),
                  std::string::npos)
            << reports.Joined();
        // 18 is the class ID of EditorExtension, written out because the whole message is
        // compared.
        EXPECT_EQ(reports.Reports()[1].message, "Could not produce class with ID 18");
    }
}

// A serialized file may sit inside a larger one. Positions in its tables count from its own start,
// while the reader works on positions of the whole data, so the base offset has to be added
// consistently.
TEST_F(SerializedFileTest, FileAtABaseOffsetInsideLargerData)
{
    RecordObject* record = MakeRecord(77, "inside");
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(1, *record));
    const std::vector<uint8_t> inner = WrittenFile(writer);
    // The reader aligns on positions of the underlying data: the base offset keeps a multiple of 16.
    const uint32_t base = 48;
    // The filler 0xEE before and after the inner file makes a read at a wrong position visible,
    // and the 100 extra bytes show that data beyond the inner file is accepted.
    std::vector<uint8_t> outer(base + inner.size() + 100, 0xEE);
    memcpy(outer.data() + base, inner.data(), inner.size());
    TemporaryFolder folder;
    folder.Write("outer.bin", outer);
    // Ends one byte before the inner file does, which also drops the 100 bytes of filler, so the
    // header promises one byte more than there is.
    std::vector<uint8_t> cut(outer.begin(), outer.begin() + base + inner.size() - 1);
    folder.Write("cut.bin", cut);

    for (bool fromMemory : {false, true})
    {
        SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
        SerializedFile file;
        ASSERT_TRUE(fromMemory ? OpenFromMemory(file, outer, 0, base)
                               : file.InitializeFromFile(folder.PathIn("outer.bin"), nullptr, 7168, 2, 0, base))
            << file.GetErrorDescription();
        EXPECT_EQ(file.GetBaseOffset(), base);
        RecordObject* target = Make<RecordObject>(RecordObject::kClassID);
        Object* object = target;
        ReportRecorder reports;
        file.ReadObject(1, 0, kCreationModeNormal, false, object);
        ExpectSameRecord(*target, *record);
        EXPECT_EQ(reports.Joined(), "");

        // The header's file size reaches one byte past the data: refused without a report.
        SerializedFile truncated;
        EXPECT_FALSE(fromMemory ? OpenFromMemory(truncated, cut, 0, base)
                                : truncated.InitializeFromFile(folder.PathIn("cut.bin"), nullptr, 7168, 2, 0, base));
        // Offsets in errors count from the start of the whole data: base 48 plus 4 for the size
        // field gives 52. The limit, by contrast, is what remains after the base, the inner size
        // less one.
        EXPECT_NE(truncated.GetErrorDescription().find("file size at offset 52: expected at most " +
                                                       IntToString(static_cast<int32_t>(inner.size() - 1))),
                  std::string::npos)
            << truncated.GetErrorDescription();
        EXPECT_EQ(reports.Joined(), "");
    }
}

// Opening a path that does not exist fails when the header is read: 20 bytes are wanted and none
// are found.
TEST_F(SerializedFileTest, MissingFileOnDiskFailsAtTheHeader)
{
    TemporaryFolder folder;
    SerializedFile file;
    ReportRecorder reports;
    EXPECT_FALSE(file.InitializeFromFile(folder.PathIn("absent.assets"), nullptr, 7168, 2, 0, 0));
    // Only the cache's own report: header failures make none.
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"Could not open file " + folder.PathIn("absent.assets") +
                                                           " for read"});
    EXPECT_EQ(file.GetErrorDescription(), "Serialized file '" + folder.PathIn("absent.assets") +
                                              "': header at offset 0: expected 20 bytes, found 0");
}

TEST_F(SerializedFileTest, EmptyMetadataIsRefusedAsCorrupted)
{
    // A version-9 header claiming no metadata: even the engine version text is missing.
    SerializedFileWriter writer;
    std::vector<uint8_t> bytes = WrittenFile(writer);
    // Clears the 4-byte metadata size. Zero is the same in either byte order, so PatchLittleEndian
    // is not needed for it.
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
    SerializedFile file;
    ReportRecorder reports;
    EXPECT_FALSE(OpenFromMemory(file, bytes));
    // With no metadata, its end is at 20, right behind the header. The missing version text brings
    // no error of its own, so the first field refused is the target platform, whose 4 bytes do not
    // fit between 20 and 20.
    const std::string description = "Serialized file 'memory/sample.assets': target platform at offset 20: expected "
                                    "4 bytes before the metadata end at 20, found 0";
    EXPECT_EQ(file.GetErrorDescription(), description);
    // Unlike a failure in the header, one in the metadata is reported: first the description, then
    // the general message about a corrupted file.
    EXPECT_EQ(reports.Messages(), (std::vector<std::string>{description, Corrupted("memory/sample.assets")}));
}

TEST_F(SerializedFileTest, FileWithTypeTreesIsRefused)
{
    // The records that would follow the type count have no known layout, so the reader cannot step
    // over them; reading on would take them for the object table.
    SerializedFileWriter writer;
    const uint8_t data[4] = {};
    ASSERT_TRUE(writer.AddObjectData(1, RecordObject::kClassID, data, sizeof(data)));
    std::vector<uint8_t> bytes = WrittenFile(writer);
    // Only the count changes from 0 to 2; no type records are added. The refusal must come from
    // the count itself, before anything after it is read.
    PatchLittleEndian(bytes, kTypeCountOffset, 2, 4);
    SerializedFile file;
    ReportRecorder reports;
    EXPECT_FALSE(OpenFromMemory(file, bytes));
    const std::string description = "Serialized file 'memory/sample.assets': type count at offset 32: expected 0 "
                                    "(type trees cannot be read by this player), found 2";
    EXPECT_EQ(file.GetErrorDescription(), description);
    EXPECT_EQ(reports.Messages(),
              (std::vector<std::string>{
                  "Serialized file contains typetree's but the target can't use them. Will ignore typetrees.",
                  description, Corrupted("memory/sample.assets")}));
    for (const ReportRecorder::Report& report : reports.Reports())
    {
        EXPECT_EQ(report.file, "Runtime/Serialize/SerializedFile");
        EXPECT_EQ(LogTypeForMode(report.mode), kLogTypeError);
    }
    // The file does hold one object, so an empty table shows that reading stopped before the
    // entries were taken in.
    EXPECT_TRUE(file.GetObjectTable().empty());
}

// The lookup needs ascending path IDs. A table in another order is sorted on opening with one
// warning, and each entry must keep its own data while it moves.
TEST_F(SerializedFileTest, TableOutOfPathIDOrderIsSortedSoEveryObjectIsFound)
{
    TemporaryFolder folder;
    const std::vector<uint8_t> bytes = FixtureWrittenFile(
        folder, "{\"objects\": [{\"path_id\": 5, \"class_id\": 214, \"data\": \"0505\"},"
                " {\"path_id\": 1, \"class_id\": 214, \"data\": \"010101\"},"
                " {\"path_id\": 3, \"class_id\": 214, \"data\": \"03\"}]}");
    ASSERT_FALSE(bytes.empty());
    SerializedFile file;
    ReportRecorder reports;
    ASSERT_TRUE(OpenFromMemory(file, bytes)) << file.GetErrorDescription();
    ASSERT_EQ(reports.Reports().size(), 1u) << reports.Joined();
    EXPECT_EQ(LogTypeForMode(reports.Reports()[0].mode), kLogTypeWarning);
    // Entries count from 0 here, so object 1 is the second one: path ID 1 after path ID 5. The
    // third, 3 after 1, is ascending again.
    EXPECT_EQ(reports.Reports()[0].message, "Serialized file 'memory/sample.assets': object 1 (path ID 1) is not in "
                                            "ascending path-ID order; the object table is sorted by path ID");
    std::vector<int32_t> order;
    for (const ObjectTableEntry& entry : file.GetObjectTable())
        order.push_back(entry.pathID);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 5}));

    // The entries differ in length as well as content (3, 1 and 2 bytes), so a path ID joined to
    // another entry's start or size would show.
    const std::pair<int32_t, std::vector<uint8_t>> expected[] = {{1, {1, 1, 1}}, {3, {3}}, {5, {5, 5}}};
    for (const auto& [pathID, data] : expected)
    {
        SCOPED_TRACE(pathID);
        ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
        echo->m_ReadSize = data.size();
        Object* object = echo;
        file.ReadObject(pathID, 0, kCreationModeNormal, true, object);
        EXPECT_EQ(echo->m_Bytes, data);
    }
    // Still the one warning from opening: the reads add none, which also means that every byte
    // count matched.
    EXPECT_EQ(reports.Reports().size(), 1u) << reports.Joined();
}

// Tables of every small size: each path ID the table holds is found, and none between, below or
// above them (the edges of the search).
TEST_F(SerializedFileTest, LookupsFindExactlyTheTablesPathIDs)
{
    for (int32_t count = 0; count <= 9; ++count)
    {
        SCOPED_TRACE(count);
        SerializedFileWriter writer;
        const uint8_t data[4] = {};
        // Uses even path IDs so that there is a gap between any two neighbours. For a count of 3
        // the table holds 2, 4 and 6.
        for (int32_t i = 1; i <= count; ++i)
            ASSERT_TRUE(writer.AddObjectData(2 * i, RecordObject::kClassID, data, sizeof(data)));
        SerializedFile file;
        ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer)));
        // Runs from below the first ID to just above the last: for a count of 3 from -1 to 7, of
        // which 2, 4 and 6 are held. For a count of 0 it tries -1, 0 and 1, and none may be found.
        for (int32_t pathID = -1; pathID <= 2 * count + 1; ++pathID)
        {
            const bool held = pathID >= 2 && pathID <= 2 * count && pathID % 2 == 0;
            EXPECT_EQ(file.IsAvailable(pathID), held) << "path ID " << pathID;
            EXPECT_EQ(file.GetClassIDOfObject(pathID), held ? RecordObject::kClassID : -1) << "path ID " << pathID;
        }
    }
}

// Reads in table order take the entry after the last one read; every other order searches. Each
// order must reach the object of the path ID asked for, with missing path IDs in between.
TEST_F(SerializedFileTest, ObjectsAreFoundInEveryReadOrder)
{
    const int32_t pathIDs[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    SerializedFileWriter writer;
    // Value and label are both derived from the path ID, so the object itself tells which entry it
    // came from.
    for (int32_t pathID : pathIDs)
        ASSERT_TRUE(writer.AddObject(pathID, *MakeRecord(pathID * 10, "object " + std::to_string(pathID))));
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    TemporaryFolder folder;
    folder.Write("sample.assets", bytes);

    const struct
    {
        const char* name;
        std::vector<int32_t> order;
    } orders[] = {
        {"table order", {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233}},
        {"backwards", {233, 144, 89, 55, 34, 21, 13, 8, 5, 3, 2, 1}},
        {"the same twice and skipping", {1, 1, 3, 3, 13, 55, 233, 233, 2}},
        {"missing ones between", {0, 1, 4, 2, 3, 300, 5, -7, 8, 9, 13, 233, 234, 21}},
        {"scattered", {89, 2, 233, 13, 1, 144, 5, 34, 3, 55, 21, 8}},
    };
    for (bool fromMemory : {false, true})
    {
        SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
        SerializedFile file;
        ASSERT_TRUE(fromMemory ? OpenFromMemory(file, bytes)
                               : file.InitializeFromFile(folder.PathIn("sample.assets"), nullptr,
                                                         PersistentManager::kStreamBlockSize, 2, 0, 0));
        // All orders run on the same open file, so the position left by one order carries over
        // into the next: backwards begins with 233, the very entry that table order read last.
        for (const auto& row : orders)
        {
            SCOPED_TRACE(row.name);
            ReportRecorder reports;
            for (int32_t pathID : row.order)
            {
                // A plain search through the list of IDs, independent of the file's own lookup.
                // IDs such as 4, 300 and -7 must leave the pointer null, report nothing and not
                // disturb the read that follows.
                const bool held = std::find(std::begin(pathIDs), std::end(pathIDs), pathID) != std::end(pathIDs);
                Object* object = nullptr;
                file.ReadObject(pathID, 0, kCreationModeNormal, true, object);
                Adopt(object);
                if (!held)
                {
                    EXPECT_EQ(object, nullptr) << "path ID " << pathID;
                    continue;
                }
                ASSERT_NE(object, nullptr) << "path ID " << pathID;
                ASSERT_EQ(object->GetClassID(), RecordObject::kClassID);
                const RecordObject& record = *static_cast<RecordObject*>(object);
                EXPECT_EQ(record.m_Value, pathID * 10);
                EXPECT_EQ(record.m_Label, "object " + std::to_string(pathID));
            }
            EXPECT_EQ(reports.Joined(), "");
        }
    }
}

// A table out of order with a path ID twice: sorting keeps the two in file order, and every read of
// that path ID, in order or not, reaches the first of them.
TEST_F(SerializedFileTest, AnEqualPathIDAlwaysReadsItsFirstEntry)
{
    TemporaryFolder folder;
    const std::vector<uint8_t> bytes = FixtureWrittenFile(
        folder, "{\"objects\": [{\"path_id\": 4, \"class_id\": 214, \"data\": \"04\"},"
                " {\"path_id\": 2, \"class_id\": 214, \"data\": \"0a\"},"
                " {\"path_id\": 2, \"class_id\": 214, \"data\": \"0b\"},"
                " {\"path_id\": 1, \"class_id\": 214, \"data\": \"01\"}]}");
    ASSERT_FALSE(bytes.empty());
    SerializedFile file;
    ReportRecorder reports;
    ASSERT_TRUE(OpenFromMemory(file, bytes)) << file.GetErrorDescription();
    // Sorted, the entries are 1, 2 (0a), 2 (0b) and 4. After the first read of 2, the next entry
    // in the table also has path ID 2 but holds 0b; taking it because the ID fits would be wrong,
    // so the second read must still give 0a.
    const std::pair<int32_t, uint8_t> reads[] = {{1, 0x01}, {2, 0x0a}, {2, 0x0a}, {4, 0x04}, {2, 0x0a}};
    for (const auto& [pathID, first] : reads)
    {
        SCOPED_TRACE(pathID);
        ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
        echo->m_ReadSize = 1;
        Object* object = echo;
        file.ReadObject(pathID, 0, kCreationModeNormal, true, object);
        EXPECT_EQ(echo->m_Bytes, std::vector<uint8_t>{first});
    }
}

// A file reads its objects through one reader that keeps the block the last object ended in. Each
// object must still be read as by a reader of its own (a file opened for it alone): with blocks far
// smaller than the objects' spacing (objects cross block ends), in any order, and after an object
// whose read pass ran out of its range and the file (that object's reports, the same each time).
TEST_F(SerializedFileTest, EachObjectIsReadAsByAReaderOfItsOwn)
{
    const uint8_t echoed[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    const int32_t records[] = {1, 2, 3, 5, 6, 7, 8, 9};
    // Not among the IDs in records, so this entry alone takes the echo branch of readOne.
    constexpr int32_t kEcho = 4;
    SerializedFileWriter writer;
    for (int32_t pathID : records)
        ASSERT_TRUE(writer.AddObject(pathID, *MakeRecord(pathID * 10, "object number " + std::to_string(pathID))));
    // Its data come last, so that its read of 16 bytes runs past its range and past the file.
    ASSERT_TRUE(writer.AddObjectData(kEcho, ByteEchoObject::kClassID, echoed, sizeof(echoed)));
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    TemporaryFolder folder;
    folder.Write("sample.assets", bytes);

    // The result of one read as text, so that two reads can be compared as a whole, reports
    // included.
    struct Read
    {
        std::string fields;
        std::string reports;
    };
    // Reads pathID from file and describes what it read and what was reported.
    auto readOne = [&](SerializedFile& file, int32_t pathID) {
        ReportRecorder reports;
        std::string fields;
        if (pathID == kEcho)
        {
            // The echo object has to be supplied, since one made by the file would have a read
            // size of 0. Asking for 16 bytes of a 12-byte entry goes 4 bytes too far.
            ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
            echo->m_ReadSize = 16;
            Object* object = echo;
            file.ReadObject(pathID, 0, kCreationModeNormal, true, object);
            for (uint8_t byte : echo->m_Bytes)
                fields += std::to_string(byte) + " ";
        }
        else
        {
            Object* object = nullptr;
            file.ReadObject(pathID, 0, kCreationModeNormal, true, object);
            Adopt(object);
            if (object != nullptr && object->GetClassID() == RecordObject::kClassID)
            {
                const RecordObject& record = *static_cast<RecordObject*>(object);
                fields = FormatString("%d '%s' %d %g %d", record.m_Value, record.m_Label.c_str(),
                                      record.m_Link.GetInstanceID(), record.m_Weight, record.m_Flag ? 1 : 0);
            }
        }
        return Read{fields, reports.Joined()};
    };

    // The last order returns to the echo object, path ID 4, several times, so that different
    // records are read right after its failed read.
    const std::vector<int32_t> orders[] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9},
        {9, 8, 7, 6, 5, 4, 3, 2, 1},
        {4, 1, 4, 9, 2, 4, 8, 3, 7, 4, 6, 5},
    };
    // Blocks of 64 and 100 bytes make objects cross block ends. Files from memory ignore the block
    // size, so for them the three rounds are the same.
    for (size_t blockSize : {size_t(64), size_t(100), PersistentManager::kStreamBlockSize})
        for (bool fromMemory : {false, true})
        {
            SCOPED_TRACE(fromMemory ? std::string("from memory") : "blocks of " + std::to_string(blockSize));
            auto open = [&](SerializedFile& file) {
                return fromMemory ? OpenFromMemory(file, bytes)
                                  : file.InitializeFromFile(folder.PathIn("sample.assets"), nullptr, blockSize, 2, 0, 0);
            };
            // The baseline: each object is read from a file opened just for it, so no earlier read
            // can have influenced the result.
            std::map<int32_t, Read> alone;
            for (int32_t pathID = 1; pathID <= 9; ++pathID)
            {
                SerializedFile file;
                ASSERT_TRUE(open(file));
                alone[pathID] = readOne(file, pathID);
            }
            // Checks the baseline against fixed text. Without this, reads that were wrong in the
            // same way alone and in sequence would compare as equal.
            EXPECT_EQ(alone[3].fields, "30 'object number 3' -8 0.5 1");
            EXPECT_EQ(alone[3].reports, "");
            EXPECT_NE(alone[kEcho].reports.find("[Position out of bounds!]"), std::string::npos) << alone[kEcho].reports;

            // Opened once for all the orders, so the state left by each read, including the one
            // that ran out of range, is still there for the next.
            SerializedFile file;
            ASSERT_TRUE(open(file));
            for (const std::vector<int32_t>& order : orders)
                for (int32_t pathID : order)
                {
                    SCOPED_TRACE(pathID);
                    const Read read = readOne(file, pathID);
                    EXPECT_EQ(read.fields, alone[pathID].fields);
                    EXPECT_EQ(read.reports, alone[pathID].reports);
                }
        }
}

// A read pass that reads another object of the same file meanwhile (as a script component may, for
// its script) gets that object whole, and its own read goes on where it was.
TEST_F(SerializedFileTest, AReadPassMayReadAnotherObjectOfItsFile)
{
    const uint8_t echoed[12] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObject(1, *MakeRecord(10, "first")));
    ASSERT_TRUE(writer.AddObjectData(2, ByteEchoObject::kClassID, echoed, sizeof(echoed)));
    ASSERT_TRUE(writer.AddObject(3, *MakeRecord(30, "third")));
    const std::vector<uint8_t> bytes = WrittenFile(writer);
    TemporaryFolder folder;
    folder.Write("sample.assets", bytes);

    for (bool fromMemory : {false, true})
    {
        SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
        SerializedFile file;
        ASSERT_TRUE(fromMemory ? OpenFromMemory(file, bytes)
                               : file.InitializeFromFile(folder.PathIn("sample.assets"), nullptr, 64, 2, 0, 0));
        ReportRecorder reports;
        Object* first = nullptr;
        // An ordinary read comes first, so the file's reader has already been used and holds a
        // position when the nested read begins.
        file.ReadObject(1, 0, kCreationModeNormal, true, first);
        Adopt(first);

        ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
        echo->m_ReadSize = sizeof(echoed);
        Object* third = nullptr;
        int32_t nestedReads = 0;
        // Captures the locals by reference. It runs only inside the ReadObject calls below, while
        // they still exist.
        echo->m_DuringRead = [&]() {
            // Once: the nested read of the third object, and a second read of the echo's own entry
            // into the same object would recurse.
            if (nestedReads++ == 0)
            {
                file.ReadObject(3, 0, kCreationModeNormal, true, third);
                Adopt(third);
            }
        };
        Object* object = echo;
        file.ReadObject(2, 0, kCreationModeNormal, true, object);
        // All 12 bytes in order show that the nested read did not move the outer one: the echo
        // object takes its bytes after the callback returns, from the start of its own entry.
        EXPECT_EQ(echo->m_Bytes, std::vector<uint8_t>(echoed, echoed + sizeof(echoed)));
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(static_cast<RecordObject*>(third)->m_Value, 30);
        EXPECT_EQ(static_cast<RecordObject*>(third)->m_Label, "third");

        // The file's reader is free again and reads on as before.
        Object* again = nullptr;
        file.ReadObject(1, 0, kCreationModeNormal, true, again);
        Adopt(again);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(static_cast<RecordObject*>(again)->m_Label, "first");
        EXPECT_EQ(reports.Joined(), "");
    }
}

// Destroying an object marks its entry, or inserts a marked entry at the sorted position if the
// path ID has none. Order matters because lookups rely on it.
TEST_F(SerializedFileTest, MarkObjectDestroyedKeepsTheTableSorted)
{
    SerializedFileWriter writer;
    const uint8_t data[4] = {};
    ASSERT_TRUE(writer.AddObjectData(3, RecordObject::kClassID, data, sizeof(data)));
    ASSERT_TRUE(writer.AddObjectData(7, RecordObject::kClassID, data, sizeof(data)));
    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, WrittenFile(writer)));

    // Starting from {3, 7}: 7 is marked in place, 4 goes in between and 1 in front, which gives
    // the four entries {1, 3, 4, 7}.
    file.MarkObjectDestroyed(7);
    file.MarkObjectDestroyed(4);
    file.MarkObjectDestroyed(1);
    const std::vector<ObjectTableEntry>& table = file.GetObjectTable();
    ASSERT_EQ(table.size(), 4u);
    const int32_t order[] = {1, 3, 4, 7};
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].pathID, order[i]);
    // An inserted entry has zero fields.
    EXPECT_EQ(table[2].byteStart, 0);
    EXPECT_EQ(table[2].byteSize, 0);
    // The inserted entry gives class ID 0, not the -1 of an absent one, so it is found in the
    // table and yet is not available.
    EXPECT_EQ(file.GetClassIDOfObject(4), 0);
    EXPECT_TRUE(file.IsAvailable(3));
    for (int32_t pathID : {1, 4, 7})
    {
        SCOPED_TRACE(pathID);
        EXPECT_FALSE(file.IsAvailable(pathID));
        Object* object = nullptr;
        file.ReadObject(pathID, 0, kCreationModeNormal, true, object);
        EXPECT_EQ(object, nullptr);
    }
    std::vector<int32_t> ids;
    file.GetAllObjectIDs(ids);
    EXPECT_EQ(ids, std::vector<int32_t>{3});
}

// Each recipe holds one object, so the check applies to every row; the text alone and the file
// options decide whether the file opens.
TEST_F(SerializedFileTest, EngineVersionTextIsCheckedWhenTheFileHoldsObjects)
{
    struct Row
    {
        std::string text;
        int32_t options;
        bool accepted;
    };
    // In these rows a text of one line must equal 3.5.6f4 exactly, including case and trailing
    // blanks. With a line break the first line does not matter and the rest must be exactly 1: a
    // further line break or a 2 is refused.
    const Row rows[] = {
        {"3.5.6f4", 0, true},
        {"3.5.6f4 ", 0, false},
        {"3.5.6f", 0, false},
        {"3.5.6F4", 0, false},
        {"", 0, false},
        {"any first line\n1", 0, true},
        {"3.5.6f4\n1", 0, true},
        {"first\n1\n", 0, false},
        {"first\n2", 0, false},
        // The built-in resources file is not checked.
        {"9.9.9x9", kBuiltinResourcesFile, true},
    };
    TemporaryFolder folder;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const std::vector<uint8_t> bytes = FixtureWrittenFile(
            folder, "{\"engine_version\": " + JsonString(row.text) +
                        ", \"objects\": [{\"path_id\": 1, \"class_id\": 214, \"data\": \"00000000\"}]}");
        ASSERT_FALSE(bytes.empty());
        SerializedFile file;
        ReportRecorder reports;
        EXPECT_EQ(OpenFromMemory(file, bytes, row.options), row.accepted);
        if (row.accepted)
        {
            EXPECT_EQ(reports.Joined(), "");
            continue;
        }
        const std::vector<std::string> messages = reports.Messages();
        // The three reports come in a fixed order: the version found and expected, the error
        // description with its offset, and the message about a corrupted file.
        ASSERT_EQ(messages.size(), 3u) << reports.Joined();
        EXPECT_EQ(messages[0], "Invalid serialized file version. File: \"memory/sample.assets\". Expected version: "
                               "3.5.6f4. Actual version: " +
                                   row.text + ".");
        EXPECT_EQ(messages[1], file.GetErrorDescription());
        // Offset 20 is the first byte behind the header, where the version text begins.
        EXPECT_NE(messages[1].find("engine version at offset 20"), std::string::npos);
        EXPECT_EQ(messages[2], Corrupted("memory/sample.assets"));
    }
}

// An object table entry whose bytes do not fit the data is refused by the one bounds test, with the
// field, its offset, the limit and the value it holds; the entries before it were accepted.
TEST_F(SerializedFileTest, ObjectEntriesWhoseBytesDoNotFitAreRefusedNamingTheField)
{
    const uint8_t data[16] = {};
    SerializedFileWriter writer;
    ASSERT_TRUE(writer.AddObjectData(1, ByteEchoObject::kClassID, data, sizeof(data)));
    ASSERT_TRUE(writer.AddObjectData(2, ByteEchoObject::kClassID, data, sizeof(data)));
    const std::vector<uint8_t> good = WrittenFile(writer);
    // The table: the object count (2) and the first entry's path ID (1), then 20-byte entries.
    const uint8_t countAndFirstID[] = {2, 0, 0, 0, 1, 0, 0, 0};
    const auto found = std::search(good.begin(), good.end(), std::begin(countAndFirstID), std::end(countAndFirstID));
    ASSERT_NE(found, good.end());
    // Skips the 4-byte count and the first 20-byte entry. With the count at 40 the second entry
    // starts at 64, its byte start is at 68 and its byte size at 72.
    const size_t secondEntry = static_cast<size_t>(found - good.begin()) + 4 + 20;
    const size_t startAt = secondEntry + 4;
    const size_t sizeAt = secondEntry + 8;
    // Copies the bytes out because the position need not be aligned for an int32_t. They are taken
    // in the order of the machine, so this relies on a little-endian one, as the patching below
    // does.
    auto numberAt = [&good](size_t at) {
        int32_t value;
        std::memcpy(&value, good.data() + at, sizeof(value));
        return value;
    };
    // The entry's start is relative to the data, which ends where the file does.
    const int64_t dataOffset = static_cast<int64_t>(good.size()) - numberAt(startAt) - numberAt(sizeAt);

    struct Row
    {
        const char* what;
        int32_t byteStart;
        int32_t byteSize;
        std::string expected;
    };
    const std::string place = "object 1 byte start at offset " + std::to_string(startAt) + ": expected ";
    // The third row gives 2147483392 + 4096 = 2147487488, above the 32-bit limit even before the
    // data offset is added. In the last row 16 + 17 = 33 is one byte more than the 32 bytes of
    // data. Errors about a sum carry the offset of the byte start.
    const Row rows[] = {
        {"a negative start", -1, 16, place + "at least 0, found -1"},
        {"a negative size", 16, -5,
         "object 1 byte size at offset " + std::to_string(sizeAt) + ": expected at least 0, found -5"},
        {"an end past 32 bits", 0x7FFFFF00, 0x1000,
         "object 1 byte start + size at offset " + std::to_string(startAt) + ": expected at most 2147483647, found " +
             std::to_string(0x7FFFFF00 + dataOffset) + " + 4096 (data offset " + std::to_string(dataOffset) + " added)"},
        {"an end past the data", 16, 17,
         "object 1 byte start + size at offset " + std::to_string(startAt) + ": expected at most the data end " +
             std::to_string(good.size()) + ", found " + std::to_string(16 + dataOffset) + " + 17 = " +
             std::to_string(16 + dataOffset + 17)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each row patches a fresh copy, so the values of one row do not carry over into the next.
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + startAt, &row.byteStart, sizeof(row.byteStart));
        std::memcpy(bytes.data() + sizeAt, &row.byteSize, sizeof(row.byteSize));
        SerializedFile file;
        ReportRecorder reports;
        EXPECT_FALSE(OpenFromMemory(file, bytes));
        EXPECT_EQ(file.GetErrorDescription(), "Serialized file 'memory/sample.assets': " + row.expected);
    }
    // The untouched file opens with both objects.
    SerializedFile file;
    ASSERT_TRUE(OpenFromMemory(file, good)) << file.GetErrorDescription();
    std::vector<int32_t> ids;
    file.GetAllObjectIDs(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}
}
