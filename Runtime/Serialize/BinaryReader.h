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
        const size_t padding = (4 - (GetPosition() & 3)) & 3;
        if (padding <= static_cast<size_t>(m_BlockEnd - m_Cursor))
            m_Cursor += padding;
        else
            Seek(GetPosition() + padding);
    }
    void ReadDirect(void* destination, size_t size)
    {
        if (size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            if (size > 0)
                memcpy(destination, m_Cursor, size);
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

    size_t GetPosition() const { return static_cast<size_t>(m_Cursor - m_BlockBegin) + m_BlockStart; }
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
        data.resize(length);
        if (length > 0)
            ReadDirect(&data[0], length);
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
    void TransferPPtr(int32_t& instanceID);

    template <class T>
    void Read(T& value)
    {
        if (sizeof(T) <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            ReadSlow(&value, sizeof(T));
    }

private:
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
    CacheReaderBase* m_Source = nullptr;
    // The source's length, taken at Init: a source does not change length while it is read, and
    // the bounds tests of every read would otherwise ask it through a virtual call.
    size_t m_SourceLength = 0;
    // The first of the source's length and the range end: no read goes past it.
    size_t m_ReadEnd = 0;
    size_t m_Block = 0;
    // m_Block * m_BlockSize: the position of the block's first byte.
    size_t m_BlockStart = 0;
    size_t m_BlockSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    bool m_Locked = false;
    bool m_OutOfBounds = false;
    ResourceImage* m_ActiveResourceImage = nullptr;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {};
    int32_t m_Options;
};
