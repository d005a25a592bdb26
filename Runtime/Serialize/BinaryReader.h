#pragma once
// The read pass: a cursor over one byte range [start, start + size) of a CacheReaderBase. Values
// are copied from the locked block while they lie inside it and through ReadSlow otherwise. A read
// that leaves the range or the source is reported once per failed test and yields zeros, and so
// does every later slow read of the same cursor. Lengths and counts read from the stream that are
// negative or larger than the bytes left in the range are reported as corruption and read as 0.

#include <cstring>

#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SerializeTraits.h"

class ResourceImage;

class BinaryReader
{
public:
    // The order of a serialized file's resource images ("resG", "res", "resS").
    static constexpr int kResourceImageCount = 3;
    static constexpr int kStreamedResourceImage = 2;

    // resourceImages: the file's three images (entries may be null), or null for none.
    explicit BinaryReader(int32_t options, ResourceImage* const* resourceImages = nullptr) : m_Options(options)
    {
        if (resourceImages != nullptr)
            for (int i = 0; i < kResourceImageCount; ++i)
                m_ResourceImages[i] = resourceImages[i];
    }
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;
    ~BinaryReader();

    void Init(CacheReaderBase& source, size_t position, size_t size);
    // A reader that reads one range after another of the same source (a serialized file's objects,
    // in turn): after Init, each BeginRange starts a new range [position, position + size) with the
    // options given, exactly as a new reader initialised there would, except that the block the
    // previous range ended in stays locked and is used again when the new range starts in it.
    // EndRange checks and returns the position reached, leaving the block locked; End or the
    // destructor unlocks it.
    void BeginRange(size_t position, size_t size, int32_t options)
    {
        m_Options = options;
        m_ActiveResourceImage = nullptr;
        SetRange(position, size);
        const size_t offset = position - m_BlockStart;
        const size_t valid = static_cast<size_t>(m_BlockValidEnd - m_BlockBegin);
        if (m_Locked && offset < valid)
        {
            // The range starts in the locked block, so it ends at or after the block's start. Its
            // start is then a byte of the source, which is all the bounds test of a new range's
            // start asks (the range's own bounds hold by construction).
            m_Cursor = m_BlockBegin + offset;
            const size_t inRange = m_RangeEnd - m_BlockStart;
            m_BlockEnd = inRange < valid ? m_BlockBegin + inRange : m_BlockValidEnd;
        }
        else
            LockFirstBlock(position);
    }
    size_t EndRange()
    {
        const size_t position = GetPosition();
        CheckBounds(position, 0);
        return position;
    }
    void Seek(size_t position);
    void Skip(size_t count)
    {
        if (count > static_cast<size_t>(m_BlockEnd - m_Cursor))
            Seek(count <= ~size_t(0) - GetPosition() ? GetPosition() + count : ~size_t(0));
        else
            m_Cursor += count;
    }
    // Advances to the next multiple of 4.
    void Align()
    {
        const size_t padding = (0 - GetPosition()) & 3;
        if (padding <= static_cast<size_t>(m_BlockEnd - m_Cursor))
            m_Cursor += padding;
        else
            Seek(GetPosition() + padding);
    }
    void ReadDirect(void* destination, size_t size)
    {
        if (size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            CopyBytes(destination, m_Cursor, size);
            m_Cursor += size;
        }
        else
            ReadDirectAcrossBlocks(destination, size);
    }
    void ReadSlow(void* destination, size_t size);
    void CheckBounds(size_t position, size_t size)
    {
        // Inside the range and the source (m_ReadEnd is the nearer end): none of the tests fails.
        if (m_OutOfBounds || (size <= m_ReadEnd && position <= m_ReadEnd - size && position >= m_RangeStart))
            return;
        ReportBounds(position, size);
    }
    // Checks the position reached, unlocks the block and returns the position.
    size_t End();

    size_t GetPosition() const { return reinterpret_cast<uintptr_t>(m_Cursor) + m_PositionBias; }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    CacheReaderBase* GetCacheReader() const { return m_Source; }
    std::string GetSourceName() const;
    int32_t GetFlags() const { return m_Options; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    // The active resource image: while it is set, the next array read takes "ri_size" and
    // "ri_offset" instead of its elements (then it is cleared). Index into the file's images.
    void ActivateResourceImage(int index);
    ResourceImage* GetActiveResourceImage() const { return m_ActiveResourceImage; }
    void ClearActiveResourceImage() { m_ActiveResourceImage = nullptr; }
    ResourceImage* GetResourceImage(int index) const;

    // --- The operations of a transfer routine ---
    template <class T>
    void Transfer(T& data, const char* /*name*/, int32_t /*metaFlags*/ = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* /*name*/, const char* /*typeName*/,
                                int32_t /*metaFlags*/ = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    void SetVersion(int32_t) {}
    void AddMetaFlag(int32_t) {}
    // A raw byte block: the size (0 when corrupt), then (TransferRawBytes) the bytes and padding.
    void TransferRawBytesHeader(int32_t& size, const char* /*name*/, int32_t /*metaFlags*/ = kNoTransferFlags)
    {
        size = static_cast<int32_t>(ReadLength(1));
    }
    void TransferRawBytes(void* data, int32_t size)
    {
        if (size > 0)
            ReadDirect(data, static_cast<size_t>(size));
        Align();
    }

    // --- Primitive kinds, called by SerializeTraits ---
    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte;
            Read(byte);
            data = byte != 0;
        }
        else
            Read(data);
    }
    template <class String>
    void TransferStringData(String& data)
    {
        if (m_ActiveResourceImage != nullptr)
        {
            ReadResourceImageReference();
            return;
        }
        const size_t length = ReadLength(1);
        if (data.empty() && length > 0 && length <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            // A string read for the first time (a new object's) takes its bytes as it grows.
            data.append(reinterpret_cast<const char*>(m_Cursor), length);
            m_Cursor += length;
        }
        else
        {
            data.resize(length);
            if (length > 0)
                ReadDirect(&data[0], length);
        }
        Align();
    }
    template <class Container>
    void TransferArray(Container& data)
    {
        using T = typename Container::value_type;
        constexpr bool kBlock = IsContiguousArray<Container>::value && SerializeTraits<T>::kStoredAsMemory;
        if (m_ActiveResourceImage != nullptr)
        {
            void* address = nullptr;
            const size_t byteSize = ReadResourceImageReference(&address);
            // A dynamic array of plain values becomes a view of the image (it never frees it).
            if constexpr (IsDynamicArray<Container>::value && kBlock)
                if (address != nullptr && reinterpret_cast<uintptr_t>(address) % alignof(T) == 0)
                    data.assign_external(static_cast<T*>(address), byteSize / sizeof(T));
            return;
        }
        const size_t count = ReadLength(kBlock ? sizeof(T) : 1);
        if constexpr (IsDynamicArray<Container>::value)
        {
            // Out of memory has been reported by the memory manager; the rest of the object is lost.
            if (!data.resize(count))
            {
                m_OutOfBounds = true;
                return;
            }
        }
        else
            data.resize(count);
        if constexpr (kBlock)
        {
            if (count > 0)
                ReadDirect(data.data(), count * sizeof(T));
        }
        else
            for (auto& element : data)
                Transfer(element, "data");
    }
    template <class Container>
    void TransferSet(Container& data)
    {
        using T = typename Container::value_type;
        if (m_ActiveResourceImage != nullptr)
        {
            ReadResourceImageReference();
            return;
        }
        const size_t count = ReadLength(1);
        data.clear();
        for (size_t i = 0; i < count; ++i)
        {
            T element{};
            Transfer(element, "data");
            data.insert(data.end(), std::move(element));
        }
    }
    template <class Container>
    void TransferMap(Container& data)
    {
        using Key = typename Container::key_type;
        using Value = typename Container::mapped_type;
        if (m_ActiveResourceImage != nullptr)
        {
            ReadResourceImageReference();
            return;
        }
        const size_t count = ReadLength(1);
        data.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Key key{};
            Value value{};
            Transfer(key, "first");
            Transfer(value, "second");
            data.emplace_hint(data.end(), std::move(key), std::move(value));
        }
    }
    // With kFileReferences the (m_FileID, m_PathID) pair becomes an instance ID through the
    // persistent manager; without it m_FileID is the instance ID and m_PathID is dropped.
    void TransferPPtr(int32_t& instanceID)
    {
        int32_t fileID;
        int32_t pathID;
        if (reinterpret_cast<uintptr_t>(m_Cursor) + 8 <= reinterpret_cast<uintptr_t>(m_BlockEnd))
        {
            // Both numbers from the block at once.
            memcpy(&fileID, m_Cursor, 4);
            memcpy(&pathID, m_Cursor + 4, 4);
            m_Cursor += 8;
        }
        else
        {
            TransferBasicData(fileID);
            TransferBasicData(pathID);
        }
        if ((m_Options & kFileReferences) == 0)
            instanceID = fileID;
        else
            // Path ID 0 is the null reference in every file; it needs no trip to the persistent manager.
            instanceID = pathID != 0 ? FileIDToInstanceID(fileID, pathID) : 0;
    }

    template <class T>
    void Read(T& value)
    {
        // As addresses: one addition and one comparison (block addresses are far from wrapping).
        if (reinterpret_cast<uintptr_t>(m_Cursor) + sizeof(T) <= reinterpret_cast<uintptr_t>(m_BlockEnd))
        {
            // Through a local: a copy straight into value could, for all the compiler knows, change
            // this reader's own fields, which would then be loaded again after every value read.
            T read;
            memcpy(&read, m_Cursor, sizeof(T));
            value = read;
            m_Cursor += sizeof(T);
        }
        else
            // Returned, not read into value: a local's address never escapes, so it can stay in a
            // register on the fast path.
            value = ReadSlowValue<T>();
    }

private:
    // Copies size bytes: runs of at most 16 bytes (names, short texts) without a call.
    static void CopyBytes(void* destination, const uint8_t* source, size_t size)
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        if (size > 16)
            memcpy(out, source, size);
        else if (size >= 8)
        {
            // Two copies of 8 that overlap in the middle.
            uint64_t head;
            uint64_t tail;
            memcpy(&head, source, 8);
            memcpy(&tail, source + size - 8, 8);
            memcpy(out, &head, 8);
            memcpy(out + size - 8, &tail, 8);
        }
        else if (size >= 4)
        {
            uint32_t head;
            uint32_t tail;
            memcpy(&head, source, 4);
            memcpy(&tail, source + size - 4, 4);
            memcpy(out, &head, 4);
            memcpy(out + size - 4, &tail, 4);
        }
        else if (size > 0)
        {
            // 1 to 3 bytes: the first, the middle and the last (some the same byte).
            const uint8_t first = source[0];
            const uint8_t middle = source[size / 2];
            const uint8_t last = source[size - 1];
            out[0] = first;
            out[size / 2] = middle;
            out[size - 1] = last;
        }
    }
    template <class T>
    __attribute__((noinline)) T ReadSlowValue()
    {
        T read;
        ReadSlow(&read, sizeof(T));
        return read;
    }
    // The range [position, position + size) of the source; its block is not locked yet.
    void SetRange(size_t position, size_t size)
    {
        m_RangeStart = position;
        m_RangeEnd = size <= ~size_t(0) - position ? position + size : ~size_t(0);
        m_ReadEnd = m_RangeEnd < m_SourceLength ? m_RangeEnd : m_SourceLength;
        m_OutOfBounds = false;
    }
    // Every block ends at the range end, so the fast paths never read past the range.
    void ClampBlockToRange()
    {
        const size_t valid = static_cast<size_t>(m_BlockValidEnd - m_BlockBegin);
        const size_t inRange = m_RangeEnd > m_BlockStart ? m_RangeEnd - m_BlockStart : 0;
        m_BlockEnd = inRange < valid ? m_BlockBegin + inRange : m_BlockValidEnd;
    }
    // Init once the range is set: locks the position's block.
    void LockFirstBlock(size_t position);
    void LockBlock(size_t block);
    // The three tests of CheckBounds, each reported when it fails.
    void ReportBounds(size_t position, size_t size);
    void ReadDirectAcrossBlocks(void* destination, size_t size);
    void ReportOutOfBounds();
    // Bytes between the position and the end of the range (or of the source, if that comes first).
    size_t BytesLeftInRange() const
    {
        const size_t position = GetPosition();
        return m_ReadEnd > position ? m_ReadEnd - position : 0;
    }
    // An int32 length or count. Negative, or more elements of bytesPerElement than the range has
    // left, is corruption: reported, and read as 0.
    size_t ReadLength(size_t bytesPerElement)
    {
        int32_t length = 0;
        TransferBasicData(length);
        // Elements that fit in what is left of the block fit in the range too: a block ends at or
        // before the range's end (and the source's), so only longer lengths need the full test.
        if (length >= 0 && static_cast<size_t>(length) <= static_cast<size_t>(m_BlockEnd - m_Cursor) / bytesPerElement)
            return static_cast<size_t>(length);
        if (length >= 0 && static_cast<size_t>(length) <= BytesLeftInRange() / bytesPerElement)
            return static_cast<size_t>(length);
        RefuseLength();
        return 0;
    }
    // Reports a refused length (once: not when the cursor is already out of bounds).
    void RefuseLength();
    // Reads "ri_size" and "ri_offset", resolves them in the active image and clears it. Returns
    // ri_size; address receives the data (null when unresolved).
    size_t ReadResourceImageReference(void** address = nullptr);

    uint8_t const* m_Cursor = nullptr;
    uint8_t const* m_BlockBegin = nullptr;
    uint8_t const* m_BlockEnd = nullptr;
    // The end of the block's valid bytes (m_BlockEnd is that or the range end, whichever is first).
    uint8_t const* m_BlockValidEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    // The source's length, taken at Init: a source does not change length while it is read, and
    // the bounds tests of every read would otherwise ask it through a virtual call.
    size_t m_SourceLength = 0;
    // The first of the source's length and the range end: no read goes past it.
    size_t m_ReadEnd = 0;
    size_t m_Block = 0;
    // m_Block * m_BlockSize: the position of the block's first byte.
    size_t m_BlockStart = 0;
    // m_BlockStart minus the address of m_BlockBegin (modulo 2^64): an address in the block plus
    // this is its position in the source.
    size_t m_PositionBias = 0;
    size_t m_BlockSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    bool m_Locked = false;
    bool m_OutOfBounds = false;
    ResourceImage* m_ActiveResourceImage = nullptr;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
    int32_t m_Options;
};
