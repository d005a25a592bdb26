/*
 * Checks the two rename tables that lead between old serialized names and new ones. Field renames
 * are found by class name and new field name, type renames by the old type name. Two helpers turn
 * a lookup into a vector of strings, so one comparison covers contents, order and duplicates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialize/TransferNameConversions.h"

namespace
{
std::vector<std::string> OldNamesOf(const char* className, const char* newName)
{
    const FieldRenameTable& table = GetFieldRenameTable();
    // A key without an entry gives an empty vector, not a failure.
    auto found = table.find(std::make_pair(className, newName));
    std::vector<std::string> names;
    if (found != table.end())
        names.assign(found->second.begin(), found->second.end());
    return names;
}

std::vector<std::string> NewTypesOf(const char* oldType)
{
    std::vector<std::string> types;
    // One old type can have several new ones, so the whole range is copied in table order.
    auto range = GetTypeRenameTable().equal_range(oldType);
    for (auto it = range.first; it != range.second; ++it)
        types.push_back(it->second);
    return types;
}

TEST(TransferNameConversions, FieldRenamesAreKeptOnceByText)
{
    RegisterFieldRename("RenameTestCamera", "is ortho graphic", "orthographic");
    // The same texts from another buffer are the same entry.
    const std::string className = "RenameTestCamera";
    const std::string oldName = "is ortho graphic";
    RegisterFieldRename(className.c_str(), oldName.c_str(), "orthographic");
    RegisterFieldRename("RenameTestCamera", "ortho", "orthographic");
    EXPECT_EQ(OldNamesOf("RenameTestCamera", "orthographic"), (std::vector<std::string>{"is ortho graphic", "ortho"}));
    EXPECT_TRUE(OldNamesOf("RenameTestCameraX", "orthographic").empty());
}

TEST(TransferNameConversions, DefaultTypeRenamesKeepTheirOrderAndAreRegisteredOnce)
{
    RegisterDefaultTypeRenames();
    // The second call must add nothing; otherwise the lists below would show their entries twice.
    RegisterDefaultTypeRenames();
    EXPECT_EQ(NewTypesOf("Vector3f"), (std::vector<std::string>{"Vector2f", "Vector4f"}));
    EXPECT_EQ(NewTypesOf("PPtr<FileTexture>"), (std::vector<std::string>{"PPtr<Texture2D>", "PPtr<Texture>"}));
    EXPECT_EQ(NewTypesOf("TypelessData"), (std::vector<std::string>{"dynamic_array"}));
    EXPECT_EQ(NewTypesOf("PPtr<EditorExtension>"), (std::vector<std::string>{"PPtr<Object>"}));
    RegisterTypeRename("RenameTestOld", "RenameTestNew");
    EXPECT_EQ(NewTypesOf("RenameTestOld"), (std::vector<std::string>{"RenameTestNew"}));
}
}
