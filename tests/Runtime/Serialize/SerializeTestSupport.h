#pragma once
// Helpers of the serialization tests: a temporary folder, block sources that record what the
// reader asks of them, report counting, and encoding one value through the writer and reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

// Counts the occurrences of needle in text.
inline size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

inline constexpr const char* kOutOfBoundsMessage = "is corrupted! Remove it and launch zentro again!\n[Position out of bounds!]";

// A folder under /tmp for one test, removed afterwards with the standard library.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/zentro-serialize-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        else
            m_Root = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, error);
    }
    std::string PathIn(const std::string& name) const { return m_Root + "/" + name; }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        FILE* file = std::fopen(PathIn(name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << PathIn(name);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

private:
    std::string m_Root;
};

// Bytes 0, 1, 2 ... 255, 0, 1 ... so that every position is recognisable.
inline std::vector<uint8_t> CountingBytes(size_t size, uint8_t start = 0)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(start + i);
    return bytes;
}

// A block source over a byte vector with any block size that records the reader's requests.
class RecordingReader : public CacheReaderBase
{
public:
    RecordingReader(std::vector<uint8_t> bytes, size_t blockSize) : m_Bytes(std::move(bytes)), m_BlockSize(blockSize) {}

    struct DirectRead
    {
        size_t position;
        size_t size;
        bool operator==(const DirectRead&) const = default;
    };

    void ReadBytes(void* destination, size_t position, size_t size) override
    {
        m_DirectReads.push_back({position, size});
        memcpy(destination, m_Bytes.data() + position, size);
    }
    void LockBlock(size_t block, const uint8_t*& begin, const uint8_t*& end) override
    {
        m_Locks.push_back(block);
        const size_t valid = ValidBytesOfBlock(block, m_BlockSize, m_Bytes.size());
        begin = m_Bytes.data() + (valid > 0 ? block * m_BlockSize : 0);
        end = begin + valid;
        ++m_Locked;
    }
    void UnlockBlock(size_t) override { --m_Locked; }
    size_t BlockSize() const override { return m_BlockSize; }
    std::string SourceName() const override { return "recorded"; }
    size_t Length() const override { return m_Bytes.size(); }

    std::vector<uint8_t> m_Bytes;
    size_t m_BlockSize;
    std::vector<size_t> m_Locks;
    std::vector<DirectRead> m_DirectReads;
    int m_Locked = 0;
};

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& buffer)
{
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

inline void FromVector(const std::vector<uint8_t>& bytes, dynamic_array<uint8_t>& buffer)
{
    buffer.resize(bytes.size());
    if (!bytes.empty())
        memcpy(buffer.data(), bytes.data(), bytes.size());
}

// The bytes the writer makes of one field.
template <class T>
std::vector<uint8_t> EncodeField(T& value, int32_t options = kNoTransferOptions)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    MemoryCacheWriter sink(buffer);
    BinaryWriter writer;
    writer.Init(sink, options);
    writer.Transfer(value, "value");
    size_t written = 0;
    EXPECT_TRUE(writer.Complete(written));
    EXPECT_EQ(written, buffer.size());
    return ToVector(buffer);
}

// Reads one field from bytes; returns the position the reader ended at.
template <class T>
size_t DecodeField(const std::vector<uint8_t>& bytes, T& value, int32_t options = kNoTransferOptions)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    BinaryReader reader(options);
    reader.Init(source, 0, bytes.size());
    reader.Transfer(value, "value");
    return reader.End();
}
