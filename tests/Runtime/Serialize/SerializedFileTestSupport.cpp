/*
 * Implements the shared parts of the serialized file tests: two small classes to store, a fixture
 * that registers them and opens files from memory, a recorder of log messages, and the launching
 * of the Python fixture. RecordObject goes through the transfer framework, while ByteEchoObject
 * moves raw bytes, so a test can see exactly what the reader handed over. Recorders nest through
 * one static pointer and must end in the reverse order of their creation. The fixture owns the
 * memory behind files opened from memory, so those files must not outlive it.
 */
#include "SerializedFileTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"

// The order of these lines is the byte layout, base fields first. The closing Align pads after the
// bool, so that whatever follows starts aligned.
template <class TransferFunction>
void RecordObject::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(EditorExtension, transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Label);
    TRANSFER(m_Link);
    TRANSFER(m_Weight);
    TRANSFER(m_Flag);
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(RecordObject)

void RecordObject::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "RecordObject", static_cast<int32_t>(sizeof(RecordObject)),
                         &Object::ProduceInstance<RecordObject>, false);
}

void ByteEchoObject::RegisterClassInfo()
{
    Object::AddClassInfo(kClassID, EditorExtension::kClassID, "ByteEchoObject",
                         static_cast<int32_t>(sizeof(ByteEchoObject)), &Object::ProduceInstance<ByteEchoObject>, false);
}

// Writes the bytes without a length, which is why a reader has to be told the size through
// m_ReadSize.
void ByteEchoObject::WriteFields(BinaryWriter& writer)
{
    writer.Write(m_Bytes.data(), m_Bytes.size());
}

void ByteEchoObject::ReadFields(BinaryReader& reader)
{
    ++m_Reads;
    m_ReadOptions = reader.GetFlags();
    // Runs after the call is counted and its options are stored, but before any byte is taken, so
    // a callback sees m_Bytes as it was before this read.
    if (m_DuringRead)
        m_DuringRead();
    // Sizes and clears the buffer first, so no bytes of an earlier read remain. A size of 0 leaves
    // it empty and does not touch the reader.
    m_Bytes.assign(m_ReadSize, 0);
    if (m_ReadSize > 0)
        reader.ReadDirect(m_Bytes.data(), m_ReadSize);
}

void SerializedFileFixture::SetUp()
{
    // Recorded before the class table, so that InitializeAllClasses enters them with the rest.
    Object::RegisterClassCallbacks(TestBaseObject::kClassID, &TestBaseObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(AllKindsObject::kClassID, &AllKindsObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(LinkObject::kClassID, &LinkObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(RecordObject::kClassID, &RecordObject::RegisterClassInfo, nullptr, nullptr);
    Object::RegisterClassCallbacks(ByteEchoObject::kClassID, &ByteEchoObject::RegisterClassInfo, nullptr, nullptr);
    ClassRegistryFixture::SetUp();
}

bool SerializedFileFixture::OpenFromMemory(SerializedFile& file, const std::vector<uint8_t>& bytes, int32_t options,
                                           uint32_t baseOffset, const std::string& path)
{
    // Every block is an allocation of its own, so that a read running past one is caught.
    std::vector<std::vector<uint8_t>>& blocks = m_MemoryFiles.emplace_back();
    // The last block holds only the remainder: two full blocks and 10 bytes make three blocks, the
    // last 10 bytes long. Empty input makes none.
    for (size_t at = 0; at < bytes.size(); at += SerializedFile::kMemoryBlockSize)
        blocks.emplace_back(bytes.begin() + at,
                            bytes.begin() + std::min(bytes.size(), at + SerializedFile::kMemoryBlockSize));
    std::vector<uint8_t*>& pointers = m_BlockPointers.emplace_back();
    for (std::vector<uint8_t>& block : blocks)
        pointers.push_back(block.data());
    return file.InitializeFromMemory(path, pointers.data(), bytes.size(), baseOffset, options);
}

std::vector<uint8_t> WrittenFile(const SerializedFileWriter& writer)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    EXPECT_TRUE(writer.WriteToBuffer(buffer));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

namespace
{
// The innermost living recorder, the only one that receives messages; null when there is none.
ReportRecorder* s_ActiveRecorder = nullptr;
}

ReportRecorder::ReportRecorder() : m_Outer(s_ActiveRecorder)
{
    s_ActiveRecorder = this;
    SetLogMessageHook(&Hook);
}

// Hands recording back to the enclosing recorder. The log hook is removed only when the outermost
// one ends.
ReportRecorder::~ReportRecorder()
{
    s_ActiveRecorder = m_Outer;
    if (m_Outer == nullptr)
        SetLogMessageHook(nullptr);
}

void ReportRecorder::Hook(const char* message, std::string&, std::string&, int32_t, std::string& file, int32_t&,
                          int32_t mode, int32_t)
{
    if (s_ActiveRecorder != nullptr)
        s_ActiveRecorder->m_Reports.push_back({message, file, mode});
}

std::vector<std::string> ReportRecorder::Messages() const
{
    std::vector<std::string> messages;
    for (const Report& report : m_Reports)
        messages.push_back(report.message);
    return messages;
}

// Gives "[a] [b] " for two reports and an empty string for none, so comparing with "" checks for
// silence and shows the texts on failure.
std::string ReportRecorder::Joined() const
{
    std::string text;
    for (const Report& report : m_Reports)
        text += "[" + report.message + "] ";
    return text;
}

std::string SerializeTestSourceFolder()
{
    return ZENTRO_SERIALIZE_TEST_SOURCE_DIR;
}

// The arguments join the shell command unquoted, so spaces separate them. Only standard output is
// captured, and it is handed over even when the script fails, so a test can print it. If the pipe
// cannot be opened, output is left untouched.
bool RunFixture(const std::string& arguments, std::string* output)
{
    const std::string command = "/usr/bin/python3 -B " + SerializeTestSourceFolder() + "/serialized_file_fixture.py " +
                                arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    for (size_t count; (count = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, count);
    const int status = pclose(pipe);
    if (output != nullptr)
        *output = text;
    return status == 0;
}

// A file that cannot be opened gives an empty vector and no report. The stream buffer iterators
// take each byte as it is, without skipping white space.
std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}
