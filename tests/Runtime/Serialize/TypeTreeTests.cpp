/*
 * Checks the tree of nodes that describes how an object is serialized: names, types, byte sizes,
 * flags, indices and offsets. Two small structs drive the builder through their Transfer methods,
 * and an object with many kinds of fields goes through BuildObjectTypeTree. The tests then look
 * nodes up by dotted path and compare them with values worked out by hand. Path lookup has a test
 * of its own, since the other checks lean on it.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "SerializeTestClasses.h"

namespace
{
// One byte followed by an Align call. Align takes no field: it marks the node transferred just
// before it, so the flag lands on "flag" and the struct's own node learns of it through its child.
struct FlagThenAlign
{
    static const char* GetTypeString() { return "FlagThenAlign"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
    }
    bool flag = false;
};

// Its fields bring one case each: a nested struct with alignment, a string of variable size, a
// field flagged to go without an index, and a plain flag value of 16 that should stay on its own
// node. The version 3 must show on the root.
struct Holder
{
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(inner, "inner");
        transfer.Transfer(text, "text");
        transfer.Transfer(hidden, "hidden", kNoTypeTreeIndexFlag);
        transfer.Transfer(after, "after", 16);
    }
    FlagThenAlign inner;
    std::string text;
    Vector2f hidden;
    float after = 0;
};

// A missing path records a failure but does not end the test, so the caller gets an empty node to
// compare instead of a null pointer.
const TypeTree& Child(const TypeTree& node, const char* path)
{
    const TypeTree* found = FindTypeTreeNodeByPath(node, path);
    EXPECT_NE(found, nullptr) << path;
    // Static because a reference to it is returned and must outlive the call.
    static const TypeTree empty;
    return found != nullptr ? *found : empty;
}

// Gives "name:type" for the direct children in order, so one comparison catches a missing, extra
// or swapped child.
std::vector<std::string> ChildNames(const TypeTree& node)
{
    std::vector<std::string> names;
    for (const TypeTree& child : node.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    return names;
}

// Visits a node before its children, the order in which the builder is expected to hand out
// indices.
void CollectIndices(const TypeTree& node, std::vector<int32_t>& indices)
{
    indices.push_back(node.m_Index);
    for (const TypeTree& child : node.m_Children)
        CollectIndices(child, indices);
}

TEST(TypeTreeBuilder, AlignAndStringsMarkTheirNodes)
{
    Holder holder;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(holder, "Base");

    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "Holder");
    EXPECT_EQ(tree.m_Father, nullptr);
    EXPECT_EQ(tree.m_Version, 3);
    EXPECT_EQ(tree.m_ByteSize, -1); // the string is variable
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"inner:FlagThenAlign", "text:string", "hidden:Vector2f",
                                                          "after:float"}));

    const TypeTree& inner = Child(tree, "inner");
    // The size is that of the bool alone; the padding that Align causes is not counted.
    EXPECT_EQ(inner.m_ByteSize, 1);
    EXPECT_EQ(inner.m_MetaFlag, kAnyChildUsesAlignBytesFlag);
    EXPECT_EQ(Child(inner, "flag").m_MetaFlag, kAlignBytesFlag);
    // Compares addresses: the father pointer must lead to the node stored in the tree, not to a
    // copy.
    EXPECT_EQ(Child(inner, "flag").m_Father, &inner);
    // FlagThenAlign sets no version, and a node without one counts as version 1.
    EXPECT_EQ(Child(inner, "flag").m_Version, 1);

    const TypeTree& text = Child(tree, "text");
    EXPECT_EQ(text.m_ByteSize, -1);
    EXPECT_EQ(text.m_MetaFlag, kAnyChildUsesAlignBytesFlag);
    const TypeTree& array = Child(text, "Array");
    EXPECT_EQ(array.m_Type, "Array");
    EXPECT_EQ(array.m_IsArray, 1);
    EXPECT_EQ(array.m_ByteSize, -1);
    EXPECT_EQ(array.m_MetaFlag, kEditorFieldFlag | kAlignBytesFlag);
    EXPECT_EQ(ChildNames(array), (std::vector<std::string>{"size:SInt32", "data:char"}));
    EXPECT_EQ(Child(array, "size").m_ByteSize, 4);
    EXPECT_EQ(Child(array, "data").m_ByteSize, 1);
    EXPECT_EQ(Child(array, "data").m_MetaFlag, kEditorFieldFlag); // inherited from the array node

    // Children pass 0x8000 up; a child never inherits it.
    EXPECT_EQ(tree.m_MetaFlag, kAnyChildUsesAlignBytesFlag);
    EXPECT_EQ(Child(tree, "after").m_MetaFlag, 16);
    // Two floats of 4 bytes.
    EXPECT_EQ(Child(tree, "hidden").m_ByteSize, 8);
    // The flag was given to the field "hidden" and is handed down to its components.
    EXPECT_EQ(Child(tree, "hidden.x").m_MetaFlag, kNoTypeTreeIndexFlag);
}

TEST(TypeTreeBuilder, IndicesAreDepthFirstAndSkipFlaggedNodesOnlyWithTheOption)
{
    Holder holder;
    TypeTree numbered;
    {
        TypeTreeBuilder builder(numbered, kNoTransferOptions);
        builder.Transfer(holder, "Base");
    }
    std::vector<int32_t> indices;
    CollectIndices(numbered, indices);
    // In depth-first order the index equals the position: Base 0, inner 1, flag 2, text 3, Array
    // 4, size 5, data 6, hidden 7, x 8, y 9, after 10.
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], static_cast<int32_t>(i));

    TypeTree skipping;
    {
        TypeTreeBuilder builder(skipping, kTypeTreeSkipsFlaggedIndices);
        builder.Transfer(holder, "Base");
    }
    EXPECT_EQ(Child(skipping, "hidden").m_Index, -1);
    EXPECT_EQ(Child(skipping, "hidden.y").m_Index, -1);
    // The flagged field and its two components take no number, so "after" moves from 10 to 7.
    EXPECT_EQ(Child(skipping, "after").m_Index, Child(numbered, "after").m_Index - 3);
}

TEST(FindTypeTreeNodeByPath, MatchesWholeNamesOnly)
{
    AABB bounds;
    TypeTree tree;
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    builder.Transfer(bounds, "m_Bounds");
    const TypeTree* x = FindTypeTreeNodeByPath(tree, "m_Center.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->m_Name, "x");
    EXPECT_EQ(x->m_Father, FindTypeTreeNodeByPath(tree, "m_Center"));
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Extent.z")->m_Father->m_Name, "m_Extent");
    // In turn: a prefix of a name, a path ending in a dot, a step below a leaf, a name with a
    // letter too many, an empty path, and a grandchild named without its parent.
    for (const char* missing : {"m_Cent", "m_Center.", "m_Center.x.y", "m_Centerx", "", "x"})
        EXPECT_EQ(FindTypeTreeNodeByPath(tree, missing), nullptr) << missing;
}

using ObjectTypeTree = SerializeFixture;

// The field must lie inside the object, since the result is the plain distance between the two
// addresses.
int32_t OffsetIn(const void* object, const void* field)
{
    return static_cast<int32_t>(static_cast<const char*>(field) - static_cast<const char*>(object));
}

TEST_F(ObjectTypeTree, DescribesEveryKind)
{
    AllKindsObject* object = Make<AllKindsObject>();
    TypeTree tree;
    // The tree starts with an old name and a child. The build has to discard both, or the stale
    // child would still come first in the list.
    tree.m_Name = "stale";
    tree.AddChild();
    BuildObjectTypeTree(*object, tree, kNoTransferOptions);

    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "AllKindsObject");
    EXPECT_EQ(tree.m_Index, 0);
    EXPECT_EQ(tree.m_ByteOffset, 0);
    EXPECT_EQ(tree.m_DirectPtr, object);
    EXPECT_EQ(tree.m_ByteSize, -1);
    // The base class's field first.
    EXPECT_EQ(tree.m_Children.front().m_Name, "m_BaseValue");

    // Expected type and size by path. A size of -1 means variable and spreads upwards: the pair in
    // m_Map is -1 because its first half is a string, though its second half has 4 bytes.
    const struct
    {
        const char* path;
        const char* type;
        int32_t byteSize;
    } rows[] = {
        {"m_BaseValue", "int", 4},      {"m_Bool", "bool", 1},         {"m_Char", "char", 1},
        {"m_UInt8", "UInt8", 1},        {"m_UInt16", "UInt16", 2},     {"m_SInt16", "SInt16", 2},
        {"m_Int", "SInt32", 4},         {"m_UInt32", "UInt32", 4},     {"m_Float", "float", 4},
        {"m_Double", "double", 8},      {"m_String", "string", -1},    {"m_IntVector", "vector", -1},
        {"m_IntVector.Array.data", "int", 4},
        {"m_Bytes.Array.data", "UInt8", 1},
        {"m_IntSet", "set", -1},        {"m_StringList", "list", -1},  {"m_FloatDeque", "deque", -1},
        {"m_Map", "map", -1},           {"m_Map.Array.data", "pair", -1},
        {"m_Map.Array.data.first", "string", -1},
        {"m_Map.Array.data.second", "int", 4},
        {"m_ReferenceSet.Array.data", "OrderedReference", 8},
        {"m_Reference", "PPtr<Object>", 8},
        {"m_Reference.m_FileID", "SInt32", 4},
        {"m_Reference.m_PathID", "SInt32", 4},
        {"m_RawBlock", "TypelessData", -1},
        {"m_RawBlock.size", "SInt32", 4},
        {"m_RawBlock.data", "UInt8", 1},
        {"m_Vector2", "Vector2f", 8},   {"m_Vector3", "Vector3f", 12}, {"m_Vector4", "Vector4f", 16},
        {"m_Rotation", "Quaternionf", 16},
        {"m_Rect", "Rectf", 16},        {"m_Color", "ColorRGBA", 16},  {"m_Color32", "ColorRGBA", 4},
        {"m_Color32.rgba", "unsigned int", 4},
        {"m_Bounds", "AABB", 24},       {"m_Bounds.m_Center", "Vector3f", 12},
        {"m_Matrix", "Matrix4x4f", 64}, {"m_Points.Array.data", "Vector3f", 12},
        {"m_Pair", "pair", -1},         {"m_Pair.first", "int", 4},
    };
    for (const auto& row : rows)
    {
        const TypeTree& node = Child(tree, row.path);
        EXPECT_EQ(node.m_Type, row.type) << row.path;
        EXPECT_EQ(node.m_ByteSize, row.byteSize) << row.path;
    }

    // Byte offsets of fields inside the object; elements of containers have none.
    EXPECT_EQ(Child(tree, "m_BaseValue").m_ByteOffset, OffsetIn(object, &object->m_BaseValue));
    EXPECT_EQ(Child(tree, "m_Reference").m_ByteOffset, OffsetIn(object, &object->m_Reference));
    EXPECT_EQ(Child(tree, "m_Reference.m_FileID").m_ByteOffset, OffsetIn(object, &object->m_Reference));
    // The second half of a reference takes 4 bytes in the stream but is expected to have no offset
    // in the object, while the first half shares the offset of the reference itself.
    EXPECT_EQ(Child(tree, "m_Reference.m_PathID").m_ByteOffset, -1);
    EXPECT_EQ(Child(tree, "m_IntVector.Array.data").m_ByteOffset, -1);
    EXPECT_EQ(Child(tree, "m_Bounds.m_Extent.y").m_ByteOffset, OffsetIn(object, &object->m_Bounds.m_Extent.y));

    // The matrix is named row by row; e01 (row 0, column 1) is the float at offset 16.
    const TypeTree& matrix = Child(tree, "m_Matrix");
    std::vector<std::string> names;
    for (const TypeTree& element : matrix.m_Children)
        names.push_back(element.m_Name);
    EXPECT_EQ(names, (std::vector<std::string>{"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21",
                                               "e22", "e23", "e30", "e31", "e32", "e33"}));
    // The floats are stored column by column, so row r, column c lies at (c * 4 + r) * 4 bytes:
    // e01 at 16 and e10 at 4.
    EXPECT_EQ(Child(matrix, "e01").m_ByteOffset, OffsetIn(object, &object->m_Matrix) + 16);
    EXPECT_EQ(Child(matrix, "e10").m_ByteOffset, OffsetIn(object, &object->m_Matrix) + 4);

    // Vector3f nodes carry their flag, with three float children.
    const TypeTree& vector3 = Child(tree, "m_Vector3");
    // Tested as a bit, because the node may carry other flags beside it.
    EXPECT_TRUE(vector3.m_MetaFlag & kVector3fNodeFlag);
    EXPECT_EQ(ChildNames(vector3), (std::vector<std::string>{"x:float", "y:float", "z:float"}));
    EXPECT_TRUE(Child(tree, "m_Bounds.m_Extent").m_MetaFlag & kVector3fNodeFlag);
    EXPECT_FALSE(Child(tree, "m_Bounds").m_MetaFlag & kVector3fNodeFlag);

    // Align after the bytes, the raw block aligns itself; flags of a field reach its elements.
    EXPECT_TRUE(Child(tree, "m_UInt8").m_MetaFlag & kAlignBytesFlag);
    EXPECT_FALSE(Child(tree, "m_Char").m_MetaFlag & kAlignBytesFlag);
    EXPECT_TRUE(Child(tree, "m_RawBlock").m_MetaFlag & kAlignBytesFlag);
    EXPECT_EQ(Child(tree, "m_RawBlock").m_IsArray, 1);
    // Compared whole, so a flag lost or added on the way from the field down to the reference's
    // parts would show.
    EXPECT_EQ(Child(tree, "m_ReferenceVector").m_MetaFlag, 0x10041);
    EXPECT_EQ(Child(tree, "m_ReferenceVector.Array.data.m_PathID").m_MetaFlag, 0x10041);
    EXPECT_EQ(Child(tree, "m_Reference.m_PathID").m_MetaFlag, kEditorFieldFlag);
    EXPECT_TRUE(tree.m_MetaFlag & kAnyChildUsesAlignBytesFlag);
}
}
