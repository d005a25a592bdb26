#pragma once
// Classes, a fixture and helpers of the serialized-file tests: small serializable classes, the
// engine's class table with the test classes added, files held in memory blocks the way the
// persistent manager hands them over, report recording and the Python fixture's command line.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "SerializeTestClasses.h"

// A few fields of common kinds, with padding after the bool.
class RecordObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = 213;
    RecordObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    ZENTRO_DECLARE_TRANSFER()

    int32_t m_Value = 0;
    std::string m_Label;
    PPtr<Object> m_Link;
    float m_Weight = 0.0f;
    bool m_Flag = false;

protected:
    ~RecordObject() override = default;
};

// Reads exactly m_ReadSize bytes of whatever its range holds and writes m_Bytes back as they are:
// shows which bytes the file hands an object, and reads more or fewer than an entry holds.
class ByteEchoObject : public EditorExtension
{
public:
    static constexpr int32_t kClassID = 214;
    ByteEchoObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    void WriteFields(BinaryWriter& writer) override;
    void ReadFields(BinaryReader& reader) override;

    size_t m_ReadSize = 0;
    std::vector<uint8_t> m_Bytes;
    int32_t m_Reads = 0;
    int32_t m_ReadOptions = 0;
    // Called at the start of the read pass, before any byte is read (a read pass that reads
    // another object, for instance).
    std::function<void()> m_DuringRead;

protected:
    ~ByteEchoObject() override = default;
};

// File-form references without a persistent manager: instance ID -n is (file ID 1, path ID n) and
// n is (file ID 0, path ID n); other file IDs give null.
class SignedFileReferenceHooks : public PersistentObjectHooks
{
public:
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID) override
    {
        if (pathID == 0 || (fileID != 0 && fileID != 1))
            return 0;
        return fileID == 1 ? -pathID : pathID;
    }
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        fileID = instanceID < 0 ? 1 : 0;
        pathID = instanceID < 0 ? -instanceID : instanceID;
    }
};

// The class table with the engine's native classes, the transfer tests' classes and the two above.
class SerializedFileFixture : public ClassRegistryFixture
{
protected:
    void SetUp() override;

    // An object made by a read that the fixture destroys at the end of the test.
    void Adopt(Object* object)
    {
        if (object != nullptr)
            m_Created.push_back(object);
    }
    // Opens bytes as a file held in memory blocks (kept until the end of the test).
    bool OpenFromMemory(SerializedFile& file, const std::vector<uint8_t>& bytes, int32_t options = 0,
                        uint32_t baseOffset = 0, const std::string& path = "memory/sample.assets");

    std::deque<std::vector<std::vector<uint8_t>>> m_MemoryFiles;
    std::deque<std::vector<uint8_t*>> m_BlockPointers;
};

std::vector<uint8_t> WrittenFile(const SerializedFileWriter& writer);

// Records every report (message, source file, mode) made while it lives. Recorders nest: the
// innermost one records. (The console output is left alone, so that test failures stay visible.)
class ReportRecorder
{
public:
    struct Report
    {
        std::string message;
        std::string file;
        int32_t mode;
    };
    ReportRecorder();
    ~ReportRecorder();
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::vector<Report>& Reports() const { return m_Reports; }
    std::vector<std::string> Messages() const;
    // All messages, one after another, for failure output.
    std::string Joined() const;

private:
    static void Hook(const char* message, std::string&, std::string&, int32_t, std::string& file, int32_t&,
                     int32_t mode, int32_t);

    ReportRecorder* m_Outer;
    std::vector<Report> m_Reports;
};

// The folder of this file's sources, where the Python fixture lives.
std::string SerializeTestSourceFolder();
// Runs the Python fixture with arguments; false when it could not run or failed.
bool RunFixture(const std::string& arguments, std::string* output = nullptr);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
