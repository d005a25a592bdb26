#pragma once
// The write pass: writes an object's fields into the blocks of a CacheWriterBase. Values are
// copied at the cursor while they end before the block end and across blocks otherwise; padding is
// written only by Align.

#include <cstring>

#include "Runtime/Serialize/CacheWriterBase.h"
#include "Runtime/Serialize/SerializeTraits.h"

class BinaryWriter
{
public:
    BinaryWriter() = default;
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;
    ~BinaryWriter();

    // Locks block 0 of the sink.
    void Init(CacheWriterBase& sink, int32_t options);
    // Unlocks the block and sets the sink's length to the position reached. False when the sink
    // refused the length or a block could not be had (the bytes meant for it are lost).
    bool Complete(size_t& bytesWritten);

    void Write(const void* bytes, size_t count)
    {
        if (count < static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            // An empty array may come with a null address.
            if (count > 0)
                memcpy(m_Cursor, bytes, count);
            m_Cursor += count;
        }
        else
            WriteInPieces(bytes, count);
    }
    // Zero bytes until the position is a multiple of 4.
    void Align();
    size_t GetPosition() const { return static_cast<size_t>(m_Cursor - m_BlockBegin) + m_Block * m_BlockSize; }
    int32_t GetFlags() const { return m_Options; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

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
    // A raw byte block: the size, then (TransferRawBytes) the bytes and padding to 4.
    void TransferRawBytesHeader(int32_t& size, const char* /*name*/, int32_t /*metaFlags*/ = kNoTransferFlags)
    {
        TransferBasicData(size);
    }
    void TransferRawBytes(void* data, int32_t size)
    {
        if (size > 0)
            Write(data, static_cast<size_t>(size));
        Align();
    }

    // --- Primitive kinds, called by SerializeTraits ---
    template <class T>
    void TransferBasicData(T& data)
    {
        Write(&data, sizeof(T));
    }
    template <class String>
    void TransferStringData(String& data)
    {
        int32_t length = static_cast<int32_t>(data.size());
        TransferBasicData(length);
        Write(data.data(), data.size());
        Align();
    }
    template <class Container>
    void TransferArray(Container& data)
    {
        using T = typename Container::value_type;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        if constexpr (IsContiguousArray<Container>::value && SerializeTraits<T>::kStoredAsMemory)
            Write(data.data(), data.size() * sizeof(T));
        else
            for (auto& element : data)
                Transfer(element, "data");
    }
    template <class Container>
    void TransferSet(Container& data)
    {
        using T = typename Container::value_type;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        // Writing changes no element, so the constant elements and keys are passed as they are.
        for (const T& element : data)
            Transfer(const_cast<T&>(element), "data");
    }
    template <class Container>
    void TransferMap(Container& data)
    {
        using Key = typename Container::key_type;
        int32_t count = static_cast<int32_t>(data.size());
        TransferBasicData(count);
        for (auto& entry : data)
        {
            Transfer(const_cast<Key&>(entry.first), "first");
            Transfer(entry.second, "second");
        }
    }
    // Without kFileReferences the instance ID is written as m_FileID and 0 as m_PathID; with it,
    // the (file ID, path ID) of the file being written.
    void TransferPPtr(int32_t& instanceID);

private:
    void WriteInPieces(const void* bytes, size_t count);
    void WriteSlow(const void* bytes, size_t count);
    void LockBlock(size_t block);

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    size_t m_Block = 0;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Sink = nullptr;
    int32_t m_Options = 0;
    bool m_Locked = false;
    bool m_Failed = false;
};
