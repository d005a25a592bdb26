/*
 * Pins down the exact bytes that single fields encode to, and checks that decoding them gives the
 * values back. A table covers primitives, strings, containers and math types; a small record then
 * shows how a string's padding depends on what comes before it. The remaining tests cover object
 * references, which are stored either as a plain instance ID or, with kFileReferences, as a file
 * and path number translated by the registered hooks. Those hooks are shared state outside the
 * tests, so each reference test sets what it needs and the fixture clears them afterwards.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Serialize/SerializeTraitsContainers.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "SerializeTestSupport.h"
#include "support/ConsoleCapture.h"

namespace
{
// Wraps values of different types in one function type so they fit in a single table. The value is
// captured by copy and encoded when the row is run; mutable makes that copy non-const inside the
// lambda.
template <class T>
std::function<std::vector<uint8_t>()> Encoded(T value, int32_t options = kNoTransferOptions)
{
    return [value, options]() mutable { return EncodeField(value, options); };
}

// Expected bytes for consecutive floats without a count or padding, in the host's byte order:
// three values give 12 bytes.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Each element holds its own memory index, so the encoded values show directly which index was
// written where: 0, 4, 8, 12 is the first row.
Matrix4x4f CountingMatrix()
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    return matrix;
}

TEST(TransferEncoding, PrimitivesContainersAndValueTypes)
{
    // In these rows strings are the values that get padding, up to a multiple of 4: "abc" takes 4
    // + 3 = 7 bytes and one more, "abcd" ends at 8 and needs none. Numbers are packed, so the
    // pair's 16-bit value starts at byte 1. In the map row the key is at 4, the length at 5-8 and
    // 'z' at 9, leaving two padding bytes up to 12.
    const struct
    {
        const char* what;
        std::function<std::vector<uint8_t>()> encode;
        std::vector<uint8_t> expected;
    } rows[] = {
        {"string abc: length, bytes, one padding byte", Encoded(std::string("abc")), {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"empty string: four zero bytes", Encoded(std::string()), {0, 0, 0, 0}},
        {"string of four: no padding", Encoded(std::string("abcd")), {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
        {"bool", Encoded(true), {1}},
        {"char", Encoded('x'), {'x'}},
        {"UInt8", Encoded(uint8_t(0xF0)), {0xF0}},
        {"UInt16 little-endian", Encoded(uint16_t(0x1234)), {0x34, 0x12}},
        {"SInt16", Encoded(int16_t(-2)), {0xFE, 0xFF}},
        {"int", Encoded(int32_t(-2)), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"unsigned int", Encoded(uint32_t(0xA1B2C3D4)), {0xD4, 0xC3, 0xB2, 0xA1}},
        {"float", Encoded(1.0f), {0, 0, 0x80, 0x3F}},
        {"double", Encoded(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"vector: count then elements", Encoded(std::vector<int16_t>{1, -1}), {2, 0, 0, 0, 1, 0, 0xFF, 0xFF}},
        {"set in order", Encoded(std::set<uint8_t>{9, 3}), {2, 0, 0, 0, 3, 9}},
        {"list", Encoded(std::list<uint8_t>{7}), {1, 0, 0, 0, 7}},
        {"deque", Encoded(std::deque<uint8_t>{}), {0, 0, 0, 0}},
        {"map: count then key and value of each pair",
         Encoded(std::map<uint8_t, std::string>{{5, "z"}}),
         {1, 0, 0, 0, 5, 1, 0, 0, 0, 'z', 0, 0}},
        {"vector of strings pads each", Encoded(std::vector<std::string>{"a", ""}),
         {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0}},
        {"pair", Encoded(std::pair<uint8_t, uint16_t>{1, 2}), {1, 2, 0}},
        {"reference: instance ID and 0", Encoded(PPtr<Object>(-1234)), {0x2E, 0xFB, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"Vector3f", Encoded(Vector3f(1, 2, 3)), FloatBytes({1, 2, 3})},
        {"Quaternionf", Encoded(Quaternionf(1, 2, 3, 4)), FloatBytes({1, 2, 3, 4})},
        {"Rectf", Encoded(Rectf(1, 2, 3, 4)), FloatBytes({1, 2, 3, 4})},
        {"ColorRGBAf", Encoded(ColorRGBAf(1, 2, 3, 4)), FloatBytes({1, 2, 3, 4})},
        {"ColorRGBA32: rgba as one 32-bit value", Encoded(ColorRGBA32(1, 2, 3, 4)), {1, 2, 3, 4}},
        {"AABB: centre then extent", Encoded(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))), FloatBytes({1, 2, 3, 4, 5, 6})},
        {"Matrix4x4f row by row from column-major memory", Encoded(CountingMatrix()),
         FloatBytes({0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.encode(), row.expected) << row.what;
}

// A bool, a string and a byte: the string's padding depends on where it starts.
struct PaddedRecord
{
    static const char* GetTypeString() { return "PaddedRecord"; }
    // The order of these calls is the byte order. The same method serves encoding and decoding, so
    // both directions stay in step.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(text, "text");
        transfer.Transfer(after, "after");
    }
    bool flag = true;
    std::string text = "ab";
    uint8_t after = 9;
};

TEST(TransferEncoding, StringPaddingFollowsTheAbsolutePosition)
{
    PaddedRecord record;
    // flag at 0, length at 1-4, "ab" at 5-6, one byte of padding up to 8.
    EXPECT_EQ(EncodeField(record), (std::vector<uint8_t>{1, 2, 0, 0, 0, 'a', 'b', 0, 9}));
    PaddedRecord decoded;
    // The members are changed from their defaults, which equal the encoded values, so a decode
    // that skipped a field would be noticed.
    decoded.flag = false;
    decoded.text.clear();
    decoded.after = 0;
    // The result counts the padding byte too; without skipping it, after would read 0 instead of
    // 9.
    EXPECT_EQ(DecodeField(EncodeField(record), decoded), 9u);
    EXPECT_TRUE(decoded.flag);
    EXPECT_EQ(decoded.text, "ab");
    EXPECT_EQ(decoded.after, 9);
}

// File-local identifiers of a fake persistent manager: instance ID 2n is (file 1, path n).
class FakePersistentHooks : public PersistentObjectHooks
{
public:
    // Nothing can be loaded through this fake, so the reference tests compare instance IDs and
    // never need a real object.
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    // Path 0 or a file other than 1 gives the null ID 0; (1, 10) gives 20.
    int32_t LocalIdentifierToInstanceID(int32_t fileID, int32_t pathID) override
    {
        return pathID == 0 || fileID != 1 ? 0 : pathID * 2;
    }
    // Sets both outputs in either case: 20 becomes (1, 10), while zero and negative IDs become (0,
    // 0). An odd ID would lose its last bit, 21 coming back as 20, so tests that convert back need
    // even ones.
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        fileID = instanceID > 0 ? 1 : 0;
        pathID = instanceID > 0 ? instanceID / 2 : 0;
    }
};

class FileReferences : public testing::Test
{
protected:
    // Runs after each test, so hooks registered by one are not left in place for the next.
    void TearDown() override { SetPersistentObjectHooks(nullptr); }

    // Both steps must get the same options, since the two stored forms have the same size and
    // can't be told apart by length.
    static int32_t RoundTrip(int32_t instanceID, int32_t options)
    {
        PPtr<Object> reference(instanceID);
        // Starts from an ID that no caller passes, so a decode that leaves the reference untouched
        // fails the comparison.
        PPtr<Object> decoded(77);
        DecodeField(EncodeField(reference, options), decoded, options);
        return decoded.GetInstanceID();
    }
};

TEST_F(FileReferences, WithoutTheFileOptionTheInstanceIDIsKept)
{
    SetPersistentObjectHooks(nullptr);
    for (int32_t id : {0, -1234, 20000})
        EXPECT_EQ(RoundTrip(id, kNoTransferOptions), id);
    // m_PathID is dropped on reading.
    PPtr<Object> decoded;
    DecodeField(std::vector<uint8_t>{8, 0, 0, 0, 9, 0, 0, 0}, decoded);
    EXPECT_EQ(decoded.GetInstanceID(), 8);
}

TEST_F(FileReferences, WithTheFileOptionReferencesGoThroughThePersistentManager)
{
    FakePersistentHooks hooks;
    SetPersistentObjectHooks(&hooks);
    PPtr<Object> reference(20);
    // The hooks turn instance ID 20 into file 1, path 10, each stored as a 32-bit little-endian
    // number.
    EXPECT_EQ(EncodeField(reference, kFileReferences), (std::vector<uint8_t>{1, 0, 0, 0, 10, 0, 0, 0}));
    EXPECT_EQ(RoundTrip(20, kFileReferences), 20);
    PPtr<Object> null;
    EXPECT_EQ(EncodeField(null, kFileReferences), (std::vector<uint8_t>(8, 0)));
    EXPECT_EQ(RoundTrip(0, kFileReferences), 0);
}

// A reference's two numbers are read the same whether both lie in the block, or either crosses into
// the next; one the range end cuts reads as the null reference.
TEST_F(FileReferences, ReferencesAcrossBlockBoundariesResolveLikeAnyOther)
{
    FakePersistentHooks hooks;
    SetPersistentObjectHooks(&hooks);
    // (file 1, path 10) at every offset 0..8 of 16 bytes in blocks of 8.
    for (size_t offset = 0; offset <= 8; ++offset)
    {
        // The filler is nonzero, so reading from a wrong position would give numbers other than 1
        // and 10. With the block boundary at 8, offsets 1 to 3 split the path number, 5 to 7 split
        // the file number, and 4 puts the boundary between them.
        std::vector<uint8_t> bytes(16, 0xEE);
        const uint8_t reference[8] = {1, 0, 0, 0, 10, 0, 0, 0};
        memcpy(bytes.data() + offset, reference, 8);
        RecordingReader source(bytes, 8);
        BinaryReader reader(kFileReferences);
        reader.Init(source, offset, 8);
        PPtr<Object> decoded(5);
        reader.Transfer(decoded, "value");
        EXPECT_EQ(decoded.GetInstanceID(), 20) << "offset " << offset;
        EXPECT_EQ(reader.End(), offset + 8) << "offset " << offset;
        EXPECT_FALSE(reader.IsOutOfBounds()) << "offset " << offset;
    }
    std::vector<uint8_t> bytes{0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    RecordingReader source(bytes, 8);
    BinaryReader reader(kFileReferences);
    // The range covers bytes 2 to 7. The file number at 2-5 fits, but the path number at 6-9 runs
    // past the end, although the source itself holds those bytes.
    reader.Init(source, 2, 6);
    ConsoleCapture capture;
    PPtr<Object> cut(5);
    reader.Transfer(cut, "value");
    // Neither the old value 5 nor the 20 that the full bytes would give: a half-read reference
    // must not resolve to an object.
    EXPECT_EQ(cut.GetInstanceID(), 0);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_NE(capture.Take().find("[Position out of bounds!]"), std::string::npos);
}

// Without hooks there is nothing to translate with, so both directions fall back to null instead
// of storing or keeping a raw instance ID.
TEST_F(FileReferences, WithoutAPersistentManagerFileReferencesAreNull)
{
    SetPersistentObjectHooks(nullptr);
    PPtr<Object> reference(20);
    EXPECT_EQ(EncodeField(reference, kFileReferences), (std::vector<uint8_t>(8, 0)));
    // Starts nonzero to show that decoding overwrites it with null, even though the bytes name
    // file 1, path 10.
    PPtr<Object> decoded(5);
    DecodeField(std::vector<uint8_t>{1, 0, 0, 0, 10, 0, 0, 0}, decoded, kFileReferences);
    EXPECT_EQ(decoded.GetInstanceID(), 0);
}
}
