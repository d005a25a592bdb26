#pragma once
// Builds a serialized file that SerializedFile reads: format version 9, little-endian, engine
// version "3.5.6f4", target platform 9, no type trees, 32-bit path IDs. Objects are written through
// their own write pass when they are added and placed at multiples of 16 bytes, so that the padding
// a class writes (counted from the object's start) falls where the reader's alignment (counted from
// the file's start) expects it. The object table is written in ascending path-ID order.
//
// Used by the data builder and by tests; the player only reads files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/Serialize/ExternalFileReference.h"
#include "Runtime/Serialize/TransferFlags.h"

class Object;

class SerializedFileWriter
{
public:
    static constexpr uint32_t kFormatVersion = 9;
    static constexpr const char* kEngineVersion = "3.5.6f4";
    static constexpr int32_t kTargetPlatform = 9;
    static constexpr size_t kObjectAlignment = 16;

    SerializedFileWriter();
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    // Writes the object's fields now, as an object of its class at pathID. The reader reads every
    // reference in file form, so references are written in file form (kFileReferences) unless the
    // options say otherwise. False, with a report, for a path ID below 1 or already used, a class ID
    // that does not fit the table, or a failed write.
    bool AddObject(int32_t pathID, Object& object, int32_t options = kFileReferences);
    // Ready-made object bytes as an object of classID (tests, fuzzing seeds); destroyed marks the
    // entry as no longer in the file.
    bool AddObjectData(int32_t pathID, int32_t classID, const void* data, size_t size, bool destroyed = false);
    // Appends a reference and returns its local file ID (its position + 1), or 0, with a report,
    // when a text holds a zero byte (texts end at their first zero byte in the file).
    int32_t AddExternalReference(const ExternalFileReference& reference);

    size_t GetObjectCount() const { return m_Objects.size(); }
    size_t GetExternalReferenceCount() const { return m_Externals.size(); }

    // The whole file. False, with a report, when it would not fit the format's 32-bit positions.
    bool WriteToBuffer(dynamic_array<uint8_t>& file) const;
    bool WriteToFile(const std::string& path) const;

private:
    struct Entry
    {
        // Relative to the data region's start.
        size_t start = 0;
        size_t size = 0;
        int32_t classID = 0;
        bool destroyed = false;
    };

    bool CanAdd(int32_t pathID, int32_t classID) const;
    // Appends bytes to the data region at the next multiple of kObjectAlignment.
    bool AppendData(int32_t pathID, int32_t classID, const void* data, size_t size, bool destroyed);

    std::map<int32_t, Entry> m_Objects;
    std::vector<ExternalFileReference> m_Externals;
    dynamic_array<uint8_t> m_Data;
    dynamic_array<uint8_t> m_Scratch;
};
