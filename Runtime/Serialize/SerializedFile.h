#pragma once
// One open serialized file: a header, a metadata block (engine version, target platform, the
// object table and the external references) and a data region holding each object's fields as the
// write pass made them. The header and the metadata are checked once when the file is opened;
// afterwards single objects are produced and read by their path ID on request.
//
// Positions are relative to the file's base offset (the start of its bytes inside the underlying
// file or memory). A file that fails to open must be destroyed by its opener; GetErrorDescription
// tells why, including for the header failures that make no report.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Serialize/ExternalFileReference.h"

enum ObjectCreationMode : int32_t;
class BinaryReader;
class CacheReaderBase;
class Object;
class ResourceImage;

struct ObjectTableEntry
{
    int32_t pathID = 0;
    // Relative to the base offset: the data offset is already added.
    int32_t byteStart = 0;
    int32_t byteSize = 0;
    int32_t typeID = 0;
    int16_t classID = 0;
    // Not 0: the object is no longer in the file.
    uint16_t destroyed = 0;
};

class SerializedFile
{
public:
    static constexpr int kResourceImageCount = 3;
    // The only target platform this player loads.
    static constexpr int32_t kSupportedTargetPlatform = 9;
    static constexpr int32_t kTargetPlatformUnread = -2;
    static constexpr size_t kHeaderSize = 20;
    // Block size of files held in memory.
    static constexpr size_t kMemoryBlockSize = 102400;

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Reads the file through a block cache (blockSize bytes, blockCount blocks). resourceImages
    // holds the file's three images ("resG", "res", "resS"; entries may be null) or is null; they
    // are not owned and are handed to every object read.
    bool InitializeFromFile(const std::string& path, ResourceImage* const* resourceImages, size_t blockSize,
                            size_t blockCount, int32_t options, uint32_t baseOffset);
    // Reads a file held in memory blocks of kMemoryBlockSize bytes (fileSize bytes in all). The
    // blocks are not owned and must outlive this file.
    bool InitializeFromMemory(const std::string& path, uint8_t* const* blocks, size_t fileSize, uint32_t baseOffset,
                              int32_t options);
    // Stores the options (always with kReadFromSerializedFile) and reads the header and the metadata
    // when there is a cache reader.
    bool InitializeRead(int32_t options);

    // Reads the object with this path ID. A missing or destroyed entry leaves object untouched.
    // With object null, one of the entry's class is produced with the instance ID (mode
    // kCreationModeLoadingThread leaves it out of the instance-ID map) and returned in object.
    void ReadObject(int32_t pathID, int32_t instanceID, ObjectCreationMode mode, bool persistent, Object*& object);

    // The table holds the path ID and it is not destroyed.
    bool IsAvailable(int32_t pathID) const;
    // The class ID of the path ID's entry, -1 when there is none.
    int32_t GetClassIDOfObject(int32_t pathID) const;
    // Appends, in table order, the path IDs that are not destroyed and whose class can be produced.
    void GetAllObjectIDs(std::vector<int32_t>& pathIDs) const;
    // Marks the entry destroyed, inserting a destroyed entry at its sorted place when there is none.
    void MarkObjectDestroyed(int32_t pathID);
    // Sorted by path ID.
    const std::vector<ObjectTableEntry>& GetObjectTable() const { return m_Objects; }

    size_t GetExternalRefCount() const { return m_Externals.size(); }
    // The reference of local file ID index + 1.
    const ExternalFileReference& GetExternalRef(size_t index) const { return m_Externals[index]; }
    void AddExternalRef(const ExternalFileReference& reference) { m_Externals.push_back(reference); }

    bool IsBigEndian() const { return m_BigEndian != 0; }
    bool IsOpenedFromMemory() const { return m_OpenedFromMemory != 0; }
    int32_t GetOptions() const { return m_Options; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    // The name the file's reports use: the cache reader's path, or the path given for memory.
    const std::string& GetPathName() const { return m_PathName; }
    // Why opening failed (file, field, offset, expected and found); empty after a success.
    const std::string& GetErrorDescription() const { return m_ErrorDescription; }

private:
    bool ReadHeader();
    // Produces an object of the entry's class (reporting why when it cannot be: null).
    __attribute__((always_inline)) Object* ProduceObject(int32_t classID, int32_t pathID, int32_t instanceID,
                                                         ObjectCreationMode mode) const;
    // ProduceObject for a class ID that names no producible class: finds out why and reports it
    // (a class without a factory is still handed to Object::Produce, which says so); null.
    __attribute__((noinline, cold)) Object* ProduceObjectOrReport(int32_t classID, int32_t pathID,
                                                                  int32_t instanceID, ObjectCreationMode mode) const;
    // The report of a class whose production gave null.
    __attribute__((noinline, cold)) static void ReportNotProduced(int32_t classID);
    // Reads the object's fields through m_Reader when the file has none yet, else through a reader
    // of its own (m_Reader is busy with an object whose read reached this file again). Returns the
    // position the read ended at.
    __attribute__((noinline)) size_t ReadFieldsThroughNewReader(Object& object, size_t start, size_t size,
                                                                int32_t options);
    // Reports an object whose read pass read another number of bytes than its entry holds.
    void ReportSizeMismatch(int32_t classID, int32_t byteSize, Object* object, int64_t bytesRead) const;

    std::string m_PathName;
    std::string m_ErrorDescription;
    std::vector<ObjectTableEntry> m_Objects;
    std::vector<ExternalFileReference> m_Externals;
    std::unique_ptr<CacheReaderBase> m_CacheReader;
    // The reader of the objects read in turn; it keeps the block the last object ended in locked
    // for the next one (files are mostly read in table order). Declared after the cache reader, so
    // that it is destroyed, unlocking that block, before the cache reader is.
    std::unique_ptr<BinaryReader> m_Reader;
    // m_Reader while it exists and no object is being read through it; null otherwise.
    BinaryReader* m_IdleReader = nullptr;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
    uint32_t m_BaseOffset = 0;
    int32_t m_Options = 0;
    int32_t m_TargetPlatform = kTargetPlatformUnread;
    // The table index ReadObject tries first: the one after the entry it found last.
    size_t m_NextReadIndex = 0;
    uint8_t m_BigEndian = 0;
    uint8_t m_OpenedFromMemory = 0;
};
