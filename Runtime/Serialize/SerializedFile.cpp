#include "Runtime/Serialize/SerializedFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kReportName = "Runtime/Serialize/SerializedFile";
constexpr const char* kExpectedEngineVersion = "3.5.6f4";
constexpr uint32_t kFirstSupportedVersion = 2;
constexpr uint32_t kLayoutVersionWithHeaderMetadata = 9;
constexpr int64_t kInt32Max = 0x7FFFFFFF;

// What was wrong with a file: the field, its absolute position in the underlying bytes, what a
// sound file holds there and what this one holds.
struct Refusal
{
    std::string field;
    uint64_t offset = 0;
    std::string expected;
    std::string found;
};

std::string Describe(const std::string& path, const Refusal& refusal)
{
    return FormatString("Serialized file '%s': %s at offset %llu: expected %s, found %s", path.c_str(),
                        refusal.field.c_str(), static_cast<unsigned long long>(refusal.offset),
                        refusal.expected.c_str(), refusal.found.c_str());
}

std::string Decimal(int64_t value)
{
    return FormatString("%lld", static_cast<long long>(value));
}

// A metadata field's name, "type count" or "object 3 byte start": made into text only for a refusal,
// so that a table of many entries is read without formatting a name per field.
struct FieldName
{
    const char* name;
    const char* group = nullptr;
    int32_t index = 0;

    std::string Text() const
    {
        return group != nullptr ? FormatString("%s %d %s", group, index, name) : std::string(name);
    }
};

uint32_t BigEndianWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// Reads the metadata's numbers (in the file's byte order) and texts, never past its end. A number
// that does not fit records the refusal and reads as 0.
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* data, size_t size, uint64_t absoluteStart, bool swap)
        : m_Data(data), m_Size(size), m_AbsoluteStart(absoluteStart), m_Swap(swap)
    {
    }

    template <class T>
    bool Number(T& value, const FieldName& field)
    {
        value = 0;
        if (sizeof(T) > Remaining())
        {
            Fail(field.Text(), Offset(), FormatString("%zu bytes before the metadata end at %llu", sizeof(T),
                                               static_cast<unsigned long long>(m_AbsoluteStart + m_Size)),
                 FormatString("%zu", Remaining()));
            return false;
        }
        uint8_t bytes[sizeof(T)];
        memcpy(bytes, m_Data + m_Position, sizeof(T));
        if (m_Swap)
            std::reverse(bytes, bytes + sizeof(T));
        memcpy(&value, bytes, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }

    // count bytes at the position, which the caller has checked lie before the end; the position
    // moves past them.
    const uint8_t* TakeBytes(size_t count)
    {
        const uint8_t* bytes = m_Data + m_Position;
        m_Position += count;
        return bytes;
    }

    // A number in the file's byte order at bytes (inside the metadata).
    template <class T>
    T Decode(const uint8_t* bytes) const
    {
        uint8_t ordered[sizeof(T)];
        memcpy(ordered, bytes, sizeof(T));
        if (m_Swap)
            std::reverse(ordered, ordered + sizeof(T));
        T value;
        memcpy(&value, ordered, sizeof(T));
        return value;
    }

    // The bytes at the position (which stays where it is).
    const uint8_t* PeekBytes() const { return m_Data + m_Position; }
    bool IsSwapped() const { return m_Swap; }

    // A text ends at its zero byte or at the metadata's end.
    std::string Text()
    {
        // An empty metadata block has no buffer at all.
        if (Remaining() == 0)
            return std::string();
        const uint8_t* begin = m_Data + m_Position;
        const void* zero = memchr(begin, 0, Remaining());
        const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - begin) : Remaining();
        std::string text(reinterpret_cast<const char*>(begin), length);
        m_Position += zero != nullptr ? length + 1 : length;
        return text;
    }

    void Fail(const std::string& field, uint64_t offset, std::string expected, std::string found)
    {
        if (m_Failed)
            return;
        m_Failed = true;
        m_Refusal = {field, offset, std::move(expected), std::move(found)};
    }

    size_t Remaining() const { return m_Size - m_Position; }
    uint64_t Offset() const { return m_AbsoluteStart + m_Position; }
    uint64_t AbsoluteStart() const { return m_AbsoluteStart; }
    bool Failed() const { return m_Failed; }
    const Refusal& GetRefusal() const { return m_Refusal; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    uint64_t m_AbsoluteStart;
    bool m_Swap;
    bool m_Failed = false;
    Refusal m_Refusal;
};

struct Metadata
{
    int32_t targetPlatform = SerializedFile::kTargetPlatformUnread;
    std::vector<ObjectTableEntry> objects;
    // The index of the first entry whose path ID is below the one before it; kInOrder while there
    // is none.
    static constexpr size_t kInOrder = ~size_t(0);
    size_t firstUnordered = kInOrder;
    std::vector<ExternalFileReference> externals;
};

// A number of the file's byte order at bytes.
template <class T, bool kSwap>
T LoadNumber(const uint8_t* bytes)
{
    T value;
    memcpy(&value, bytes, sizeof(T));
    if constexpr (kSwap && sizeof(T) == 2)
        value = static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(value)));
    else if constexpr (kSwap && sizeof(T) == 4)
        value = static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(value)));
    else if constexpr (kSwap && sizeof(T) == 8)
        value = static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)));
    return value;
}

// A little-endian entry with a 32-bit path ID holds the fields of ObjectTableEntry in its order
// and sizes, without padding, and in this machine's byte order.
constexpr bool kEntryIsFileLayout =
    sizeof(ObjectTableEntry) == 20 && offsetof(ObjectTableEntry, byteStart) == 4 &&
    offsetof(ObjectTableEntry, byteSize) == 8 && offsetof(ObjectTableEntry, typeID) == 12 &&
    offsetof(ObjectTableEntry, classID) == 16 && offsetof(ObjectTableEntry, destroyed) == 18 &&
    std::is_trivially_copyable_v<ObjectTableEntry> && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Why an object table entry's bytes do not fit: checked in this order, the first that holds.
enum class EntryBounds : uint8_t
{
    kFits,
    kNegativeStart,
    kNegativeSize,
    kPastInt32Max, // the data offset plus start plus size
    kPastDataEnd,
};

// The one test of an entry's start and size (relative to the data offset) against the data: the
// table's decoding and its report of a refused entry both ask it. The usual answer is one test.
[[gnu::always_inline]] inline EntryBounds CheckEntryBounds(int32_t byteStart, int32_t byteSize, int64_t dataOffset,
                                                           int64_t dataEnd)
{
    const int64_t end = int64_t(byteStart) + dataOffset + byteSize;
    if ((byteStart | byteSize) >= 0 && end <= (dataEnd < kInt32Max ? dataEnd : kInt32Max)) [[likely]]
        return EntryBounds::kFits;
    if (byteStart < 0)
        return EntryBounds::kNegativeStart;
    if (byteSize < 0)
        return EntryBounds::kNegativeSize;
    return end > kInt32Max ? EntryBounds::kPastInt32Max : EntryBounds::kPastDataEnd;
}

// The entry DecodeObjectEntries stopped at: its start and size as the file holds them, and why.
struct RefusedEntry
{
    int32_t byteStart = 0;
    int32_t byteSize = 0;
    EntryBounds bounds = EntryBounds::kFits;
};

// Decodes object table entries (count of them at bytes, which the caller has checked lie in the
// metadata) for one byte order and path-ID size, appending them to the table. Stops before the
// first entry whose bytes do not fit (CheckEntryBounds), which it describes in refused for the
// caller's report; returns the number of entries appended. Kept out of ReadMetadata, whose many
// values would push the loop's own out of registers.
template <bool kSwap, bool kBigPathIDs>
__attribute__((noinline)) int32_t DecodeObjectEntries(const uint8_t* bytes, int32_t count, int64_t dataOffset,
                                                      int64_t dataEnd, Metadata& out, RefusedEntry& refused)
{
    constexpr size_t kPathIDSize = kBigPathIDs ? 8 : 4;
    constexpr size_t kEntrySize = kPathIDSize + 4 + 4 + 4 + 2 + 2;
    // Entries whose bytes are the entry in memory are copied at once and then checked in place.
    constexpr bool kCopyWhole = !kSwap && !kBigPathIDs && kEntryIsFileLayout;
    std::vector<ObjectTableEntry>& objects = out.objects;
    const size_t first = objects.size();
    if (kCopyWhole && reinterpret_cast<uintptr_t>(bytes) % alignof(ObjectTableEntry) == 0)
    {
        // Bytes that lie where an entry may: the table is copied from them at once as it grows,
        // rather than over entries cleared first.
        const auto* const begin = reinterpret_cast<const ObjectTableEntry*>(bytes);
        objects.insert(objects.end(), begin, begin + count);
    }
    else
    {
        objects.resize(first + static_cast<size_t>(count));
        if (kCopyWhole && count > 0)
            memcpy(static_cast<void*>(objects.data() + first), bytes, static_cast<size_t>(count) * kEntrySize);
    }
    ObjectTableEntry* const entries = objects.data() + first;
    int32_t previousPathID = first > 0 ? entries[-1].pathID : INT32_MIN;
    size_t firstUnordered = out.firstUnordered;
    int32_t index = 0;
    for (; index < count; ++index, bytes += kEntrySize)
    {
        // Each entry is written where it stays, field by field: an entry made on the side and
        // copied in would be read back whole right after its fields were written one by one,
        // which stalls the copy.
        ObjectTableEntry& entry = entries[index];
        const uint8_t* fields = bytes + kPathIDSize;
        const int32_t byteStart = kCopyWhole ? entry.byteStart : LoadNumber<int32_t, kSwap>(fields);
        const int32_t byteSize = kCopyWhole ? entry.byteSize : LoadNumber<int32_t, kSwap>(fields + 4);
        if (const EntryBounds bounds = CheckEntryBounds(byteStart, byteSize, dataOffset, dataEnd);
            bounds != EntryBounds::kFits) [[unlikely]]
        {
            refused = {byteStart, byteSize, bounds};
            break;
        }
        const int64_t absoluteStart = int64_t(byteStart) + dataOffset;
        if constexpr (!kCopyWhole)
        {
            if constexpr (kBigPathIDs)
                // Only the low 32 bits name the object.
                entry.pathID = static_cast<int32_t>(static_cast<uint32_t>(LoadNumber<uint64_t, kSwap>(bytes)));
            else
                entry.pathID = LoadNumber<int32_t, kSwap>(bytes);
            entry.byteSize = byteSize;
            entry.typeID = LoadNumber<int32_t, kSwap>(fields + 8);
            entry.classID = LoadNumber<int16_t, kSwap>(fields + 12);
            entry.destroyed = LoadNumber<uint16_t, kSwap>(fields + 14);
        }
        entry.byteStart = static_cast<int32_t>(absoluteStart);
        if (entry.pathID < previousPathID && firstUnordered == Metadata::kInOrder)
            firstUnordered = first + static_cast<size_t>(index);
        previousPathID = entry.pathID;
    }
    // Entries from the refused one on are dropped.
    objects.resize(first + static_cast<size_t>(index));
    out.firstUnordered = firstUnordered;
    return index;
}

bool EngineVersionMatches(const std::string& text)
{
    const size_t lineBreak = text.find('\n');
    if (lineBreak != std::string::npos)
        return text.compare(lineBreak + 1, std::string::npos, "1") == 0;
    return text == kExpectedEngineVersion;
}

// Parses the metadata. The refusals with a message of their own report it here; the caller
// reports the refusal's detail and the corruption.
bool ReadMetadata(MetadataCursor& cursor, uint32_t version, int64_t dataOffset, int64_t dataEnd, int32_t options,
                  const std::string& pathName, Metadata& out)
{
    std::string engineVersion;
    if (version >= 7)
        engineVersion = cursor.Text();

    if (version >= 8)
    {
        const uint64_t offset = cursor.Offset();
        if (!cursor.Number(out.targetPlatform, FieldName{"target platform"}))
            return false;
        if (out.targetPlatform != SerializedFile::kSupportedTargetPlatform)
        {
            ErrorStringAt(FormatString("The file can not be loaded because it was created for another build target "
                                       "that is not compatible with this platform.\nPlease make sure to build asset "
                                       "bundles using the build target platform that it is used by.\nFile's Build "
                                       "target is: %d\n",
                                       out.targetPlatform),
                          kReportName, __LINE__);
            cursor.Fail("target platform", offset, Decimal(SerializedFile::kSupportedTargetPlatform),
                        Decimal(out.targetPlatform));
            return false;
        }
    }

    // Type-tree records have no layout this reader knows, so it cannot step over them: reading on
    // would take their bytes for the fields that follow. Such a file is refused.
    const uint64_t typeCountOffset = cursor.Offset();
    int32_t typeCount = 0;
    if (!cursor.Number(typeCount, FieldName{"type count"}))
        return false;
    if (typeCount != 0)
    {
        ErrorStringAt("Serialized file contains typetree's but the target can't use them. Will ignore typetrees.",
                      kReportName, __LINE__);
        cursor.Fail("type count", typeCountOffset, "0 (type trees cannot be read by this player)", Decimal(typeCount));
        return false;
    }

    int32_t bigPathIDs = 0;
    if (version >= 7 && !cursor.Number(bigPathIDs, FieldName{"big path-ID flag"}))
        return false;

    const size_t entrySize = (bigPathIDs != 0 ? 8 : 4) + 4 + 4 + 4 + 2 + 2;
    const uint64_t countOffset = cursor.Offset();
    int32_t objectCount = 0;
    if (!cursor.Number(objectCount, FieldName{"object count"}))
        return false;
    // A count the metadata cannot hold would only make the table reserve memory for nothing.
    if (objectCount < 0 || static_cast<size_t>(objectCount) > cursor.Remaining() / entrySize)
    {
        cursor.Fail("object count", countOffset,
                    FormatString("0 to %zu (%zu-byte entries in %zu bytes)", cursor.Remaining() / entrySize, entrySize,
                                 cursor.Remaining()),
                    Decimal(objectCount));
        return false;
    }
    out.objects.reserve(static_cast<size_t>(objectCount));
    // The entries in one pass for the file's byte order and path-ID size, up to the first whose bytes
    // do not fit, which is then reported.
    const bool swap = cursor.IsSwapped();
    const uint8_t* table = cursor.PeekBytes();
    RefusedEntry refused;
    int32_t decoded;
    if (bigPathIDs != 0)
        decoded = swap ? DecodeObjectEntries<true, true>(table, objectCount, dataOffset, dataEnd, out, refused)
                       : DecodeObjectEntries<false, true>(table, objectCount, dataOffset, dataEnd, out, refused);
    else
        decoded = swap ? DecodeObjectEntries<true, false>(table, objectCount, dataOffset, dataEnd, out, refused)
                       : DecodeObjectEntries<false, false>(table, objectCount, dataOffset, dataEnd, out, refused);
    cursor.TakeBytes(static_cast<size_t>(decoded) * entrySize);
    if (decoded < objectCount)
    {
        auto fieldText = [decoded](const char* name) { return FieldName{name, "object", decoded}.Text(); };
        const uint64_t startOffset = cursor.Offset() + (bigPathIDs != 0 ? 8 : 4);
        const uint64_t sizeOffset = startOffset + 4;
        const int64_t absoluteStart = int64_t(refused.byteStart) + dataOffset;
        const int64_t end = absoluteStart + refused.byteSize;
        switch (refused.bounds)
        {
            case EntryBounds::kNegativeStart:
                cursor.Fail(fieldText("byte start"), startOffset, "at least 0", Decimal(refused.byteStart));
                break;
            case EntryBounds::kNegativeSize:
                cursor.Fail(fieldText("byte size"), sizeOffset, "at least 0", Decimal(refused.byteSize));
                break;
            case EntryBounds::kPastInt32Max:
                cursor.Fail(fieldText("byte start + size"), startOffset, "at most " + Decimal(kInt32Max),
                            FormatString("%lld + %d (data offset %lld added)", static_cast<long long>(absoluteStart),
                                         refused.byteSize, static_cast<long long>(dataOffset)));
                break;
            // The pass stops only at an entry that does not fit, so kFits is not seen here.
            case EntryBounds::kFits:
            case EntryBounds::kPastDataEnd:
                cursor.Fail(fieldText("byte start + size"), startOffset, "at most the data end " + Decimal(dataEnd),
                            FormatString("%lld + %d = %lld", static_cast<long long>(absoluteStart), refused.byteSize,
                                         static_cast<long long>(end)));
                break;
        }
        return false;
    }

    if (!out.objects.empty() && (options & kBuiltinResourcesFile) == 0 && !EngineVersionMatches(engineVersion))
    {
        ErrorStringAt(FormatString("Invalid serialized file version. File: \"%s\". Expected version: 3.5.6f4. Actual "
                                   "version: %s.",
                                   pathName.c_str(), engineVersion.c_str()),
                      kReportName, __LINE__);
        cursor.Fail("engine version", cursor.AbsoluteStart(),
                    engineVersion.find('\n') != std::string::npos ? "'1' after the first line break"
                                                                    : std::string("'") + kExpectedEngineVersion + "'",
                    version >= 7 ? "'" + engineVersion + "'"
                                 : FormatString("no version text (version %u files have none)", version));
        return false;
    }

    const size_t minimumExternalSize = (version >= 6 ? 1 : 0) + (version >= 5 ? 20 : 0) + 1;
    const uint64_t externalCountOffset = cursor.Offset();
    int32_t externalCount = 0;
    if (!cursor.Number(externalCount, FieldName{"external reference count"}))
        return false;
    if (externalCount < 0 || static_cast<size_t>(externalCount) > cursor.Remaining() / minimumExternalSize)
    {
        cursor.Fail("external reference count", externalCountOffset,
                    FormatString("0 to %zu (references of at least %zu bytes in %zu bytes)",
                                 cursor.Remaining() / minimumExternalSize, minimumExternalSize, cursor.Remaining()),
                    Decimal(externalCount));
        return false;
    }
    out.externals.reserve(static_cast<size_t>(externalCount));
    for (int32_t index = 0; index < externalCount; ++index)
    {
        ExternalFileReference reference;
        if (version >= 6)
            reference.text = cursor.Text();
        if (version >= 5)
        {
            for (uint32_t& word : reference.guid.data)
                if (!cursor.Number(word, FieldName{"GUID", "external", index}))
                    return false;
            if (!cursor.Number(reference.type, FieldName{"type", "external", index}))
                return false;
        }
        reference.pathName = cursor.Text();
        out.externals.push_back(std::move(reference));
    }
    if (version >= 5)
        cursor.Text();
    return true;
}

// The index of the first entry whose path ID is not below pathID (the table's size when there is
// none). The halving step chooses its half with a conditional move rather than a branch: the
// comparisons of a search are unpredictable, and mispredicted branches were most of its cost.
size_t LowerBoundByPathID(const std::vector<ObjectTableEntry>& table, int32_t pathID)
{
    size_t count = table.size();
    if (count == 0)
        return 0;
    const ObjectTableEntry* const first = table.data();
    const ObjectTableEntry* base = first;
    while (count > 1)
    {
        const size_t half = count / 2;
        base = base[half].pathID < pathID ? base + half : base;
        count -= half;
    }
    return static_cast<size_t>(base - first) + (base->pathID < pathID ? 1 : 0);
}

// The entry of pathID (the first of equal ones), or null.
const ObjectTableEntry* FindByPathID(const std::vector<ObjectTableEntry>& table, int32_t pathID)
{
    const size_t index = LowerBoundByPathID(table, pathID);
    return index < table.size() && table[index].pathID == pathID ? &table[index] : nullptr;
}
}

SerializedFile::SerializedFile() = default;

SerializedFile::~SerializedFile()
{
    // The reader may hold a block of the cache reader.
    m_IdleReader = nullptr;
    m_Reader.reset();
}

bool SerializedFile::InitializeFromFile(const std::string& path, ResourceImage* const* resourceImages, size_t blockSize,
                                        size_t blockCount, int32_t options, uint32_t baseOffset)
{
    auto reader = std::make_unique<FileCacherRead>(path, blockSize, blockCount);
    m_PathName = reader->SourceName();
    // A reader of the previous source (which it may hold a block of) goes with it; so do its images.
    m_IdleReader = nullptr;
    m_Reader.reset();
    m_CacheReader = std::move(reader);
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = resourceImages != nullptr ? resourceImages[i] : nullptr;
    m_BaseOffset = baseOffset;
    return InitializeRead(options);
}

bool SerializedFile::InitializeFromMemory(const std::string& path, uint8_t* const* blocks, size_t fileSize,
                                          uint32_t baseOffset, int32_t options)
{
    m_OpenedFromMemory = 1;
    m_IdleReader = nullptr;
    m_Reader.reset();
    m_CacheReader = std::make_unique<MemoryCacherReadBlocks>(blocks, fileSize, kMemoryBlockSize);
    // The memory source names itself "none"; the reports name the path the file is known by.
    m_PathName = path;
    m_BaseOffset = baseOffset;
    return InitializeRead(options);
}

bool SerializedFile::InitializeRead(int32_t options)
{
    m_Options = options | kReadFromSerializedFile;
    m_ErrorDescription.clear();
    if (m_CacheReader == nullptr)
        return true;
    return ReadHeader();
}

bool SerializedFile::ReadHeader()
{
    CacheReaderBase& source = *m_CacheReader;
    const uint64_t length = source.Length();
    const uint64_t base = m_BaseOffset;
    // Header refusals make no report; the opener may print the description.
    auto refuse = [&](const char* field, uint64_t offset, std::string expected, std::string found) {
        m_ErrorDescription = Describe(m_PathName, {field, offset, std::move(expected), std::move(found)});
        return false;
    };

    if (length < base || length - base < kHeaderSize)
        return refuse("header", base, FormatString("%zu bytes", kHeaderSize),
                      Decimal(length > base ? static_cast<int64_t>(length - base) : 0));
    uint8_t header[kHeaderSize];
    source.ReadBytes(header, static_cast<size_t>(base), kHeaderSize);
    const uint32_t metadataSize = BigEndianWord(header);
    const uint32_t fileSize = BigEndianWord(header + 4);
    const uint32_t version = BigEndianWord(header + 8);
    const uint32_t dataOffsetField = BigEndianWord(header + 12);

    if (metadataSize == 0xFFFFFFFFu)
        return refuse("metadata size", base, "not 0xFFFFFFFF", "0xFFFFFFFF");
    // Version 0 has neither layout: it is refused like 1 and those above 9.
    if (version < kFirstSupportedVersion || version > kLayoutVersionWithHeaderMetadata)
        return refuse("format version", base + 8, "2 to 9", Decimal(version));
    auto fileFits = [&]() { return base + fileSize <= length; };
    auto refuseFileSize = [&]() {
        return refuse("file size", base + 4,
                      FormatString("at most %llu (bytes after the base offset)",
                                   static_cast<unsigned long long>(length - base)),
                      Decimal(fileSize));
    };

    uint64_t metadataStart;
    uint64_t metadataBytes;
    uint64_t endiannessPosition;
    uint8_t endianness;
    int64_t dataOffset;
    int64_t dataEnd;
    if (version == kLayoutVersionWithHeaderMetadata)
    {
        if (!fileFits())
            return refuseFileSize();
        if (dataOffsetField > fileSize)
            return refuse("data offset", base + 12, "at most the file size " + Decimal(fileSize),
                          Decimal(dataOffsetField));
        // Metadata running past the file would be read from whatever follows it.
        if (uint64_t(kHeaderSize) + metadataSize > fileSize)
            return refuse("metadata size", base,
                          FormatString("at most file size - %zu = %lld", kHeaderSize,
                                       static_cast<long long>(int64_t(fileSize) - int64_t(kHeaderSize))),
                          Decimal(metadataSize));
        endiannessPosition = 16;
        endianness = header[16];
        metadataStart = kHeaderSize;
        metadataBytes = metadataSize;
        dataOffset = dataOffsetField;
        dataEnd = fileSize;
    }
    else
    {
        if (metadataSize == 0)
            return refuse("metadata size", base, "at least 1 (the endianness byte)", "0");
        if (!fileFits())
            return refuseFileSize();
        if (metadataSize > fileSize)
            return refuse("metadata size", base, "at most the file size " + Decimal(fileSize), Decimal(metadataSize));
        endiannessPosition = fileSize - metadataSize;
        source.ReadBytes(&endianness, static_cast<size_t>(base + endiannessPosition), 1);
        metadataStart = endiannessPosition + 1;
        metadataBytes = metadataSize - 1;
        dataOffset = 0;
        dataEnd = fileSize - metadataSize;
    }
    if (endianness > 1)
        return refuse("endianness", base + endiannessPosition, "0 or 1", Decimal(endianness));
    m_BigEndian = endianness;

    // Reserved, not resized: the read fills every byte (zeros for any it cannot give), so the
    // buffer is not cleared first.
    dynamic_array<uint8_t> metadata(kMemSerialization);
    if (!metadata.reserve(static_cast<size_t>(metadataBytes)))
        return refuse("metadata size", base, "a size that can be allocated", Decimal(metadataSize));
    if (metadataBytes > 0)
        source.ReadBytes(metadata.data(), static_cast<size_t>(base + metadataStart), static_cast<size_t>(metadataBytes));

    MetadataCursor cursor(metadata.data(), static_cast<size_t>(metadataBytes), base + metadataStart, endianness == 1);
    Metadata parsed;
    if (!ReadMetadata(cursor, version, dataOffset, dataEnd, m_Options, m_PathName, parsed))
    {
        m_ErrorDescription = Describe(m_PathName, cursor.GetRefusal());
        ErrorStringAt(m_ErrorDescription, kReportName, __LINE__);
        ErrorStringAt(FormatString("Failed to read file '%s' because it is corrupted.", m_PathName.c_str()), kReportName,
                      __LINE__);
        return false;
    }

    // Lookups bisect on the path ID. A table out of order is sorted here (equal IDs keep their file
    // order) so that every object can still be found.
    auto pathOrder = [](const ObjectTableEntry& a, const ObjectTableEntry& b) { return a.pathID < b.pathID; };
    if (parsed.firstUnordered != Metadata::kInOrder)
    {
        const auto unordered = parsed.objects.begin() + static_cast<ptrdiff_t>(parsed.firstUnordered);
        WarningString(FormatString("Serialized file '%s': object %zu (path ID %d) is not in ascending path-ID order; "
                                   "the object table is sorted by path ID",
                                   m_PathName.c_str(), static_cast<size_t>(unordered - parsed.objects.begin()),
                                   unordered->pathID));
        std::stable_sort(parsed.objects.begin(), parsed.objects.end(), pathOrder);
    }
    m_TargetPlatform = parsed.targetPlatform;
    m_Objects = std::move(parsed.objects);
    m_Externals = std::move(parsed.externals);
    return true;
}

void SerializedFile::ReadObject(int32_t pathID, int32_t instanceID, ObjectCreationMode mode, bool persistent,
                                Object*& object)
{
    // Files are mostly read in table order, so the entry after the last one read is tried before
    // a search. It must be the first entry of its path ID, as the search would find.
    const ObjectTableEntry* const table = m_Objects.data();
    // The end as an address, so that no entry count is divided out of the table's byte size.
    const ObjectTableEntry* const tableEnd = std::to_address(m_Objects.cend());
    size_t index = m_NextReadIndex;
    const ObjectTableEntry* found = table + index;
    if (found >= tableEnd || found->pathID != pathID || (index > 0 && found[-1].pathID == pathID))
    {
        index = LowerBoundByPathID(m_Objects, pathID);
        found = table + index;
        if (found == tableEnd || found->pathID != pathID)
            return;
    }
    m_NextReadIndex = index + 1;
    if (found->destroyed != 0 || m_CacheReader == nullptr)
        return;
    // Copies: reading an object may reach the persistent manager, which may change the table.
    const int32_t byteStart = found->byteStart;
    const int32_t byteSize = found->byteSize;
    const int32_t classID = found->classID;

    if (object == nullptr)
    {
        object = ProduceObject(classID, pathID, instanceID, mode);
        if (object == nullptr)
            return;
    }
    Object::SetPersistent(object, persistent);

    // Big-endian object data are not read: the object keeps its constructed state.
    if (m_BigEndian == 0)
    {
        int32_t options = m_Options | kFileReferences;
        if (mode == kCreationModeLoadingThread)
            options |= kLoadingThreadRead;
        const size_t start = size_t(m_BaseOffset) + size_t(byteStart);
        const size_t size = static_cast<size_t>(byteSize);
        size_t end;
        if (BinaryReader* reader = m_IdleReader)
        {
            // The file's own reader, which keeps the block the last object ended in. A read pass
            // that reads another object of this file meanwhile finds it busy and makes its own.
            m_IdleReader = nullptr;
            reader->BeginRange(start, size, options);
            object->ReadFields(*reader);
            end = reader->EndRange();
            m_IdleReader = reader;
        }
        else
            end = ReadFieldsThroughNewReader(*object, start, size, options);
        const int64_t bytesRead = static_cast<int64_t>(end) - static_cast<int64_t>(start);
        if (bytesRead != byteSize)
            ReportSizeMismatch(classID, byteSize, object, bytesRead);
    }

    if (m_Options & kBuiltinResourcesFile)
        object->SetHideFlags(kHideFlagsMask);
}

size_t SerializedFile::ReadFieldsThroughNewReader(Object& object, size_t start, size_t size, int32_t options)
{
    if (m_Reader == nullptr)
    {
        m_Reader = std::make_unique<BinaryReader>(options, m_ResourceImages);
        BinaryReader* created = m_Reader.get();
        created->Init(*m_CacheReader, start, size);
        object.ReadFields(*created);
        const size_t end = created->EndRange();
        m_IdleReader = created;
        return end;
    }
    BinaryReader reader(options, m_ResourceImages);
    reader.Init(*m_CacheReader, start, size);
    object.ReadFields(reader);
    return reader.End();
}

inline Object* SerializedFile::ProduceObject(int32_t classID, int32_t pathID, int32_t instanceID,
                                             ObjectCreationMode mode) const
{
    // The common case in one registry access; a class ID that names no producible class takes the
    // full checks and their reports.
    const ClassInfo* info = Object::FindProducibleClassInfo(classID);
    if (info == nullptr)
        return ProduceObjectOrReport(classID, pathID, instanceID, mode);
    Object* produced = Object::ProduceProducible(*info, instanceID, kMemBaseObject, mode);
    if (produced == nullptr)
        ReportNotProduced(classID);
    return produced;
}

void SerializedFile::ReportNotProduced(int32_t classID)
{
    ErrorStringAt("Could not produce class with ID " + IntToString(classID), kReportName, __LINE__);
}

Object* SerializedFile::ProduceObjectOrReport(int32_t classID, int32_t pathID, int32_t instanceID,
                                              ObjectCreationMode mode) const
{
    // Class IDs come from the file: one outside the registry's range is corruption, not an index.
    const int32_t maximumClassID = Object::GetDerivedFromMatrixWidth();
    const bool inRange = classID >= 0 && classID < maximumClassID;
    const ClassInfo* info = inRange ? Object::FindClassInfo(classID) : nullptr;
    Object* produced = nullptr;
    if (!inRange)
        ErrorStringAt(FormatString("Serialized file '%s': the object with path ID %d has class ID %d: expected a "
                                   "class ID from 0 to %d; the object table is corrupted",
                                   m_PathName.c_str(), pathID, classID, maximumClassID - 1),
                      kReportName, __LINE__);
    else if (info == nullptr)
        ErrorStringAt(FormatString("Serialized file '%s': the object with path ID %d has class ID %d, which is "
                                   "not a registered class",
                                   m_PathName.c_str(), pathID, classID),
                      kReportName, __LINE__);
    else if (info->isAbstract)
        ErrorStringAt(FormatString("Serialized file '%s': the object with path ID %d has class ID %d, the "
                                   "abstract class %s",
                                   m_PathName.c_str(), pathID, classID, info->className.c_str()),
                      kReportName, __LINE__);
    else
        produced = Object::Produce(*info, instanceID, kMemBaseObject, mode);
    if (produced == nullptr)
        ReportNotProduced(classID);
    return produced;
}

void SerializedFile::ReportSizeMismatch(int32_t classID, int32_t byteSize, Object* object, int64_t bytesRead) const
{
    if (classID == ClassID::kMonoBehaviour)
        ErrorStringAt(FormatString("A script behaviour has a different serialization layout when loading. "
                                   "(Read %d bytes but expected %d bytes)\nDid you #ifdef ZENTRO_EDITOR a "
                                   "section of your serialized properties in any of your scripts?",
                                   static_cast<int32_t>(bytesRead), byteSize),
                      kReportName, __LINE__);
    else
        ErrorStringAt(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but "
                                   "expected %d bytes)",
                                   Object::ClassNameOfInstance(object), static_cast<int32_t>(bytesRead),
                                   byteSize),
                      kReportName, __LINE__);
}

bool SerializedFile::IsAvailable(int32_t pathID) const
{
    const ObjectTableEntry* found = FindByPathID(m_Objects, pathID);
    return found != nullptr && found->destroyed == 0;
}

int32_t SerializedFile::GetClassIDOfObject(int32_t pathID) const
{
    const ObjectTableEntry* found = FindByPathID(m_Objects, pathID);
    return found != nullptr ? found->classID : -1;
}

void SerializedFile::GetAllObjectIDs(std::vector<int32_t>& pathIDs) const
{
    for (const ObjectTableEntry& entry : m_Objects)
    {
        if (entry.destroyed != 0)
            continue;
        const ClassInfo* info = Object::FindClassInfo(entry.classID);
        if (info != nullptr && info->factory != nullptr)
            pathIDs.push_back(entry.pathID);
        else
        {
            // A whole-file load never asks for this object, so this is where it is lost.
            ErrorStringAt(FormatString("Serialized file '%s': the object with path ID %d has class ID %d, which this "
                                       "engine cannot produce; it is skipped",
                                       m_PathName.c_str(), entry.pathID, entry.classID),
                          kReportName, __LINE__);
            ErrorStringAt("Could not produce class with ID " + IntToString(entry.classID), kReportName, __LINE__);
        }
    }
}

void SerializedFile::MarkObjectDestroyed(int32_t pathID)
{
    auto found = m_Objects.begin() + static_cast<ptrdiff_t>(LowerBoundByPathID(m_Objects, pathID));
    if (found == m_Objects.end() || found->pathID != pathID)
    {
        ObjectTableEntry entry;
        entry.pathID = pathID;
        found = m_Objects.insert(found, entry);
    }
    found->destroyed = 1;
}
