/*
 * Checks which byte strings count as valid script text and how TextAsset stores and serializes its
 * text. IsValidScriptingStringText is tested on its own first; the asset tests then show its
 * verdict at work in SetScriptText, which filters invalid text unless told it is raw. The last
 * test writes an asset to a buffer, reads it into a second one, and compares the byte layout with
 * the type tree. The asset tests share a fixture that registers the classes and owns the created
 * objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Scripting/ScriptingStringValidation.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "support/EngineClasses.h"

namespace
{
// Tests get their assets from MakeAsset and must not destroy them, because TearDown destroys
// whatever m_Created lists.
class TextAssetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesWith({
            {TextAsset::kClassID, &TextAsset::RegisterClassInfo, nullptr, nullptr},
        });
    }
    // Objects go first, while their classes are still registered; the class table is cleaned up
    // after them.
    void TearDown() override
    {
        for (Object* object : m_Created)
            Object::DestroyObject(object);
        Object::CleanupAllClasses();
    }
    TextAsset* MakeAsset()
    {
        auto* asset = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Created.push_back(asset);
        return asset;
    }
    std::vector<Object*> m_Created;
};

// Validity is a yes or no for the whole string, decided mainly by lead bytes: an overlong lead, a
// stray trailing byte, a surrogate, a value above U+10FFFF or a sequence cut short makes it
// invalid.
TEST(ScriptingStringValidation, TheRuntimesDecoderRuleDecides)
{
    struct Row
    {
        const char* text;
        bool valid;
    };
    const Row rows[] = {
        {"", true},
        {"plain ASCII \x7f", true},
        {"caf\xc3\xa9", true},
        {"\xf0\x9f\x98\x80", true},             // U+1F600
        {"\xef\xbf\xbf", true},                 // U+FFFF
        {"\xc3\x28", true},                     // the runtime does not test trailing bytes' high bits
        {"\xe9", false},                        // a lead byte cut off by the end
        {"abc\xc3", false},
        {"\xc0\x80", false},                    // overlong lead bytes
        {"\xc1\xbf", false},
        {"\x80", false},                        // a stray trailing byte
        {"\xed\xa0\x80", false},                // an encoded surrogate
        {"\xf4\x90\x80\x80", false},            // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", false},        // five-byte forms decode above U+10FFFF
        {"\xfe", false},
        {"\xff", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsValidScriptingStringText(row.text), row.valid) << testing::PrintToString(std::string(row.text));
    // A null pointer counts as valid, like the empty string.
    EXPECT_TRUE(IsValidScriptingStringText(nullptr));
    // Only the text up to the first zero byte counts.
    const std::string embedded("ok\0\xe9", 4);
    EXPECT_TRUE(IsValidScriptingStringText(embedded.c_str()));
}

// The filter runs only when the whole text is invalid, and then drops bytes from 0x7F up. So 0x7F
// survives in "del \x7f kept", which is valid, but is lost in "\x7f ok \xe9", where the cut-off
// 0xE9 triggers the filter.
TEST_F(TextAssetTest, InvalidTextKeepsOnlyItsLowBytesUnlessRaw)
{
    struct Row
    {
        std::string text;
        bool raw;
        std::string stored;
    };
    const Row rows[] = {
        {"caf\xc3\xa9 cr\xc3\xa8me", false, "caf\xc3\xa9 cr\xc3\xa8me"},
        {"caf\xe9!", false, "caf!"},
        {"caf\xe9!", true, "caf\xe9!"},
        {"del \x7f kept", false, "del \x7f kept"},
        {"\x7f ok \xe9", false, " ok "},
        {std::string("a\0b", 3), false, std::string("a\0b", 3)},
    };
    TextAsset* asset = MakeAsset();
    for (const Row& row : rows)
    {
        EXPECT_TRUE(asset->SetScriptText(row.text, row.raw));
        EXPECT_EQ(asset->GetScriptText(), row.stored) << testing::PrintToString(row.text);
    }
    EXPECT_TRUE(asset->SetScriptText("\xe9x"));
    EXPECT_EQ(asset->GetScriptText(), "x") << "the one-argument form is not raw";
    EXPECT_EQ(asset->GetScriptClassName(), "");
}

TEST_F(TextAssetTest, TheTextAndPathSurviveTheTransferPassesInTheirOrder)
{
    TextAsset* source = MakeAsset();
    source->SetScriptText("<records/>", false);
    source->SetPathName("Assets/Data/Records.xml");
    source->SetName("Records");
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
    TextAsset* target = MakeAsset();
    ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
    EXPECT_EQ(target->GetScriptText(), "<records/>");
    EXPECT_EQ(target->GetPathName(), "Assets/Data/Records.xml");
    EXPECT_STREQ(target->GetName(), "Records");

    // The name first, then m_Script and m_PathName, each string padded to 4 bytes (7 bytes of name
    // become 8, 10 bytes of text become 12).
    int32_t length;
    // The length prefixes hold the unpadded sizes. They sit at offsets 0, 4 + 8 = 12 and 12 + 4 +
    // 12 = 28; the path's 23 bytes are padded to 24, which makes 56 bytes in all.
    memcpy(&length, buffer.data(), 4);
    EXPECT_EQ(length, 7);
    memcpy(&length, buffer.data() + 4 + 8, 4);
    EXPECT_EQ(length, 10);
    memcpy(&length, buffer.data() + 4 + 8 + 4 + 12, 4);
    EXPECT_EQ(length, 23);
    EXPECT_EQ(buffer.size(), 4u + 8 + 4 + 12 + 4 + 24);

    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "TextAsset");
    const TypeTree* script = FindTypeTreeNodeByPath(tree, "m_Script");
    const TypeTree* path = FindTypeTreeNodeByPath(tree, "m_PathName");
    const TypeTree* name = FindTypeTreeNodeByPath(tree, "m_Name");
    // These must be ASSERTs, since the nodes are dereferenced right after.
    ASSERT_NE(name, nullptr);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(name->m_MetaFlag & kEditorFieldFlag, kEditorFieldFlag);
    // Index order in the tree has to match the byte order checked above: name, script, path.
    EXPECT_LT(name->m_Index, script->m_Index);
    EXPECT_EQ(script->m_Type, "string");
    EXPECT_EQ(script->m_MetaFlag & kEditorFieldFlag, kEditorFieldFlag);
    EXPECT_EQ(path->m_MetaFlag & kEditorFieldFlag, kEditorFieldFlag);
    EXPECT_LT(script->m_Index, path->m_Index);
}
}
