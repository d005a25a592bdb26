/*
 * Gathers objects and external references in memory, then lays them out as one file: header,
 * metadata, data region. Adding an object checks its path ID and class ID, appends its bytes to
 * the data region and records where they landed. The bytes come either from the object's own write
 * pass, by way of a scratch buffer, or ready-made from the caller. WriteToBuffer builds the whole
 * file from that state without changing it, so more objects can be added afterwards and the file
 * built again. WriteToFile puts the same bytes on disk.
 */
#include "Runtime/Serialize/SerializedFileWriter.h"

#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr size_t kHeaderSize = 20;
constexpr size_t kEntrySize = 4 + 4 + 4 + 4 + 2 + 2;
// The reader keeps positions and sizes as int32_t, so the data region and the finished file are
// both held to this limit, which also makes the narrowing casts in WriteToBuffer lossless.
constexpr uint64_t kInt32Max = 0x7FFFFFFF;

size_t AlignUp(size_t value, size_t alignment)
{
    // Integer division drops the remainder, so a multiple stays as it is: with alignment 16, 32
    // gives 32 and 33 gives 48.
    return (value + alignment - 1) / alignment * alignment;
}

// The metadata's numbers are little-endian whatever the machine's order.
class LittleEndianBytes
{
public:
    explicit LittleEndianBytes(std::vector<uint8_t>& out) : m_Out(out) {}
    void UInt(uint64_t value, size_t size)
    {
        // Shifting takes the lowest byte first: the value 300 with size 4 becomes 2C 01 00 00.
        for (size_t i = 0; i < size; ++i)
            m_Out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Int32(int32_t value) { UInt(static_cast<uint32_t>(value), 4); }
    void Text(const std::string& text)
    {
        m_Out.insert(m_Out.end(), text.begin(), text.end());
        // The terminating zero is the only mark of a text's end, as no length is stored. An empty
        // text is therefore a single zero byte.
        m_Out.push_back(0);
    }

private:
    std::vector<uint8_t>& m_Out;
};

// The header's numbers are stored highest byte first, unlike the metadata's: 80 becomes 00 00 00
// 50.
void PutBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}
}

SerializedFileWriter::SerializedFileWriter() : m_Data(kMemSerialization), m_Scratch(kMemSerializationTemp) {}

SerializedFileWriter::~SerializedFileWriter() = default;

bool SerializedFileWriter::CanAdd(int32_t pathID, int32_t classID) const
{
    // Path ID 0 is the null reference; the persistent manager numbers scene objects from the path
    // IDs, so they must be positive.
    if (pathID < 1)
    {
        ErrorString(FormatString("Serialized file writer: path ID %d: expected 1 or more", pathID));
        return false;
    }
    if (m_Objects.count(pathID) != 0)
    {
        ErrorString(FormatString("Serialized file writer: path ID %d is already used", pathID));
        return false;
    }
    if (classID < 0 || classID > 0x7FFF)
    {
        ErrorString(FormatString("Serialized file writer: object with path ID %d has class ID %d: expected 0 to 32767 "
                                 "(the table keeps 16 bits)",
                                 pathID, classID));
        return false;
    }
    return true;
}

bool SerializedFileWriter::AppendData(int32_t pathID, int32_t classID, const void* data, size_t size, bool destroyed)
{
    // The gap is left before the new object, not after the last one: after a first object of 20
    // bytes, the second starts at 32 and bytes 20 to 31 belong to neither.
    const size_t start = AlignUp(m_Data.size(), kObjectAlignment);
    // The data region grows geometrically: growing it to the exact size for every object would copy
    // the whole region each time (quadratic in the object count).
    const size_t needed = start + size;
    // The limit is tested before reserving, so that an object too large for the file does not
    // first cause a huge allocation.
    if (needed <= kInt32Max && needed > m_Data.capacity())
        m_Data.reserve(needed > 2 * m_Data.capacity() ? needed : 2 * m_Data.capacity());
    if (needed > kInt32Max || !m_Data.resize(needed))
    {
        ErrorString(FormatString("Serialized file writer: object with path ID %d (%zu bytes) does not fit the file",
                                 pathID, size));
        return false;
    }
    if (size > 0)
        memcpy(m_Data.data() + start, data, size);
    // The start stays relative to the data region because the region's place in the file depends
    // on the metadata size, which still grows with each added object or reference.
    m_Objects[pathID] = Entry{start, size, classID, destroyed};
    return true;
}

bool SerializedFileWriter::AddObject(int32_t pathID, Object& object, int32_t options)
{
    const int32_t classID = object.GetClassID();
    if (!CanAdd(pathID, classID))
        return false;
    // The scratch buffer is shared by all AddObject calls and must be emptied first. Writing there
    // makes the object's padding count from its own start, and a failed write pass leaves the data
    // region and the table untouched.
    m_Scratch.resize(0);
    MemoryCacheWriter sink(m_Scratch);
    BinaryWriter writer;
    writer.Init(sink, options);
    object.WriteFields(writer);
    size_t written = 0;
    // The count the writer reports must equal the bytes that reached the scratch buffer; otherwise
    // the object is refused rather than stored incomplete.
    if (!writer.Complete(written) || written != m_Scratch.size())
    {
        ErrorString(FormatString("Serialized file writer: writing the object with path ID %d (class %s) failed",
                                 pathID, Object::ClassNameOfInstance(&object)));
        return false;
    }
    return AppendData(pathID, classID, m_Scratch.data(), m_Scratch.size(), false);
}

bool SerializedFileWriter::AddObjectData(int32_t pathID, int32_t classID, const void* data, size_t size, bool destroyed)
{
    return CanAdd(pathID, classID) && AppendData(pathID, classID, data, size, destroyed);
}

int32_t SerializedFileWriter::AddExternalReference(const ExternalFileReference& reference)
{
    for (const std::string* text : {&reference.text, &reference.pathName})
        if (text->find('\0') != std::string::npos)
        {
            ErrorString(FormatString("Serialized file writer: external reference '%s' holds a zero byte in a text",
                                     reference.pathName.c_str()));
            return 0;
        }
    m_Externals.push_back(reference);
    // The size after the append is the position + 1, so the first reference gets 1 and 0 stays
    // free to mean failure.
    return static_cast<int32_t>(m_Externals.size());
}

bool SerializedFileWriter::WriteToBuffer(dynamic_array<uint8_t>& file) const
{
    // The metadata is built apart from the file because the header, which comes first, needs its
    // size and the data offset that follows from it. The order of the writes below is the file
    // layout.
    std::vector<uint8_t> metadata;
    LittleEndianBytes out(metadata);
    out.Text(kEngineVersion);
    out.Int32(kTargetPlatform);
    out.Int32(0); // type count: no type trees
    out.Int32(0); // 32-bit path IDs
    // Room for the object count and the table; the references and the trailing text may still make
    // the vector grow.
    metadata.reserve(metadata.size() + 4 + m_Objects.size() * kEntrySize);
    out.Int32(static_cast<int32_t>(m_Objects.size()));
    // Starts are relative to the data offset, where the data region begins.
    for (const auto& [pathID, entry] : m_Objects)
    {
        out.Int32(pathID);
        out.Int32(static_cast<int32_t>(entry.start));
        out.Int32(static_cast<int32_t>(entry.size));
        out.Int32(entry.classID); // type ID
        out.UInt(static_cast<uint16_t>(entry.classID), 2);
        out.UInt(entry.destroyed ? 1 : 0, 2);
    }
    out.Int32(static_cast<int32_t>(m_Externals.size()));
    for (const ExternalFileReference& reference : m_Externals)
    {
        out.Text(reference.text);
        for (uint32_t word : reference.guid.data)
            out.UInt(word, 4);
        out.Int32(reference.type);
        out.Text(reference.pathName);
    }
    out.Text(""); // the trailing text

    // One object and no references give 49 metadata bytes; with the 20-byte header that is 69, so
    // the data region starts at 80. Since this offset and the starts inside the region are
    // multiples of 16, so are the object positions in the file.
    const size_t dataOffset = AlignUp(kHeaderSize + metadata.size(), kObjectAlignment);
    const size_t fileSize = dataOffset + m_Data.size();
    // AppendData limited the data region alone; the header, metadata and padding can still push
    // the total over.
    if (fileSize > kInt32Max)
    {
        ErrorString(FormatString("Serialized file writer: the file would hold %zu bytes: expected at most %llu",
                                 fileSize, static_cast<unsigned long long>(kInt32Max)));
        return false;
    }
    if (!file.resize(fileSize))
        return false;
    // Clears the bytes that nothing below writes: the last three of the header and the gap between
    // metadata and data region.
    memset(file.data(), 0, fileSize);
    PutBigEndian(file.data(), static_cast<uint32_t>(metadata.size()));
    PutBigEndian(file.data() + 4, static_cast<uint32_t>(fileSize));
    PutBigEndian(file.data() + 8, kFormatVersion);
    PutBigEndian(file.data() + 12, static_cast<uint32_t>(dataOffset));
    file[16] = 0; // little-endian
    memcpy(file.data() + kHeaderSize, metadata.data(), metadata.size());
    if (!m_Data.empty())
        memcpy(file.data() + dataOffset, m_Data.data(), m_Data.size());
    return true;
}

bool SerializedFileWriter::WriteToFile(const std::string& path) const
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    // The bytes are complete before the path is opened, so a failure to build them leaves an
    // existing file there untouched.
    if (!WriteToBuffer(bytes))
        return false;
    File file;
    if (!file.Open(path, kFileWrite))
        return false;
    const bool written = file.Write(0, bytes.data(), bytes.size());
    // Close comes first in the condition so that it also runs after a failed write; success needs
    // both.
    return file.Close() && written;
}
