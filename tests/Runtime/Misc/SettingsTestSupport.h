/*
 * Lets a settings test work on both sides of serialization. A test appends fields to DataBytes in
 * transfer order and reads them into an object, or takes the bytes an object writes through
 * WrittenBytes and compares the two. Both directions pass kNoTransferOptions, so they describe the
 * same layout. ExpectChildren compares one level of a type tree with a table, and TemporaryFolder
 * owns a directory that lasts as long as the helper object.
 */
#pragma once
// Helpers of the settings-manager tests: the engine's classes with the three settings managers
// registered (they live above the class registry's own natives list), a writer of the bytes a
// serialized file holds, a temporary folder and type-tree inspection.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "support/EngineClasses.h"

class SettingsFixture : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        RegisterClassesWith({
            {BuildSettings::kClassID, &BuildSettings::RegisterClassInfo, nullptr, nullptr},
            {PlayerSettings::kClassID, &PlayerSettings::RegisterClassInfo, &PlayerSettings::InitializeClass, nullptr},
            {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
        });
    }
};

// Little-endian bytes as the write pass lays them out.
class DataBytes
{
public:
    // Copies the value's bytes as the host holds them, with no swap, so the layout is
    // little-endian only on a little-endian host: Int(1) appends 01 00 00 00.
    DataBytes& Int(int32_t value) { return Raw(&value, 4); }
    DataBytes& UInt(uint32_t value) { return Raw(&value, 4); }
    DataBytes& Float(float value) { return Raw(&value, 4); }
    // Adds one byte and no padding, so consecutive flags stay packed; call Align where the layout
    // pads after them.
    DataBytes& Bool(bool value)
    {
        m_Bytes.push_back(value ? 1 : 0);
        return *this;
    }
    // Pads with zeros to a multiple of four counted from the start of the buffer: 5 bytes grow to
    // 8, and 8 stay 8.
    DataBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    // The length prefix excludes the padding: "ab" on an aligned buffer becomes 02 00 00 00 61 62
    // 00 00.
    DataBytes& String(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        Raw(text.data(), text.size());
        return Align();
    }
    DataBytes& Strings(const std::vector<std::string>& texts)
    {
        Int(static_cast<int32_t>(texts.size()));
        for (const std::string& text : texts)
            String(text);
        return *this;
    }
    DataBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }

    // Runs the object's read pass over the bytes.
    void ReadInto(Object& object) const
    {
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        buffer.resize(m_Bytes.size());
        // An empty vector may return a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (!m_Bytes.empty())
            memcpy(buffer.data(), m_Bytes.data(), m_Bytes.size());
        ReadObjectFromBuffer(object, buffer, kNoTransferOptions);
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

inline std::vector<uint8_t> WrittenBytes(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(object, buffer, kNoTransferOptions);
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// One type-tree node as the tests compare it.
struct NodeFacts
{
    const char* name;
    const char* type;
    int32_t byteSize;
    int32_t metaFlags;
};

inline void ExpectChildren(const TypeTree& node, const std::vector<NodeFacts>& expected)
{
    // A wrong count returns here, before the loop could index past the end of expected. It leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(node.m_Children.size(), expected.size()) << "children of " << node.m_Name;
    size_t i = 0;
    for (const TypeTree& child : node.m_Children)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(child.m_Name, expected[i].name);
        EXPECT_EQ(child.m_Type, expected[i].type);
        EXPECT_EQ(child.m_ByteSize, expected[i].byteSize);
        EXPECT_EQ(child.m_MetaFlag, expected[i].metaFlags);
        ++i;
    }
}

// A folder under /tmp for one test, removed with the standard library afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zentro-settings-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        else
            m_Root = pattern;
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports file-system errors here instead of throwing them out of
        // the destructor.
        std::error_code error;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, error);
    }
    // A copy would remove the same folder a second time, possibly while the first owner still uses
    // it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Root; }
    void MakeFile(const std::string& name) const
    {
        FILE* file = std::fopen((m_Root + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fclose(file);
    }

private:
    std::string m_Root;
};
