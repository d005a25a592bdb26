// Script fields in the four transfer passes on real Mono: the fixture classes of
// SerializationFixtures.cs are written, read back into fresh components, remapped and described
// as type trees; their state is compared through the classes' own Describe().

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MonoTestSupport.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "support/ConsoleCapture.h"

namespace
{
// Registered while the program's static objects are initialized, so it is known before the tests
// start. gtest takes ownership of the environment and deletes it. The null pointer means no extra
// calls are registered.
testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment(ZENTRO_TEST_BUNDLE, nullptr));

const std::vector<std::string> kAssemblies = {"ZentroEngine.dll", "SecondEntry.dll", "SerializationFixtures.dll"};

using Bytes = std::vector<uint8_t>;

class ScriptFieldTransfer : public ScriptHostFixture
{
protected:
    // Removes any row that has the ID of one of the three classes and then adds its own, so each
    // ID stays unique whether or not the engine's table already lists it. Behaviour and
    // MonoBehaviour come with their initialize and clean-up functions; Transform has none.
    void AddNativeClasses(std::vector<NativeClassRegistration>& natives) override
    {
        const std::vector<NativeClassRegistration> added = {
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {MonoBehaviour::kClassID, &MonoBehaviour::RegisterClassInfo, &MonoBehaviour::InitializeClass,
             &MonoBehaviour::CleanupClass},
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
        };
        std::erase_if(natives, [&](const NativeClassRegistration& row) {
            return std::any_of(added.begin(), added.end(), [&](const auto& mine) { return mine.classID == row.classID; });
        });
        natives.insert(natives.end(), added.begin(), added.end());
    }

    // The base set-up comes first, because the manager can only be produced once its class is
    // registered. Console output of the load is swallowed, and the check for a known fixture class
    // then tells a failed load apart from a failed test.
    void SetUp() override
    {
        ScriptHostFixture::SetUp();
        ConsoleCapture capture;
        m_Manager = LoadManager(kAssemblies);
        capture.Take();
        ASSERT_NE(m_Manager, nullptr);
        ASSERT_NE(m_Manager->FindClass("FourFields", "Fixtures"), nullptr) << "SerializationFixtures.dll did not load";
    }

    // A script component of the fixture class without a game object; its instance is made (and
    // its constructor run) when the script is set.
    MonoBehaviour* Component(const std::string& className)
    {
        // One script asset per class is kept for the length of a test, so two components of the
        // same class share their script.
        auto found = m_Scripts.find(className);
        MonoScript* script = found != m_Scripts.end() ? found->second
                                                      : (m_Scripts[className] = MakeScript(className, "Fixtures",
                                                                                           "SerializationFixtures.dll"));
        EXPECT_NE(script->GetScriptClass(), nullptr) << className;
        auto* behaviour = Make<MonoBehaviour>(MonoBehaviour::kClassID);
        // From here on the component has an instance, which Describe, Scramble and the field
        // passes work on.
        behaviour->SetScript(script);
        EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
        return behaviour;
    }

    // Returns the whole stream: the component's own fields followed by the script's.
    static Bytes Write(MonoBehaviour& behaviour)
    {
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        WriteObjectToBuffer(behaviour, buffer, kNoTransferOptions);
        return Bytes(buffer.begin(), buffer.end());
    }

    static void Read(MonoBehaviour& behaviour, const Bytes& bytes)
    {
        dynamic_array<uint8_t> buffer(kMemSerializationTemp);
        buffer.resize(bytes.size());
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty())
            memcpy(buffer.data(), bytes.data(), bytes.size());
        ReadObjectFromBuffer(behaviour, buffer, kNoTransferOptions);
    }

    // The bytes of the script fields: what follows the component's own fields, which an instance
    // without fields writes alone.
    Bytes ScriptBytes(MonoBehaviour& behaviour)
    {
        // The length of the own fields is measured, not assumed. This holds as long as both
        // components have equally long own fields, which includes the m_Name string. A new "Empty"
        // component is made on each call and destroyed in TearDown.
        const size_t prefix = Write(*Component("Empty")).size();
        Bytes all = Write(behaviour);
        EXPECT_GE(all.size(), prefix);
        // The EXPECT above does not stop the function, so min keeps the start of the range inside
        // the vector when the stream is shorter than the prefix.
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(std::min(prefix, all.size())), all.end());
    }

    // Calls a method without arguments on the component's instance. The result is read as a
    // managed string, which suits Describe; callers of Scramble and Loop ignore what comes back.
    static std::string Call(MonoBehaviour& behaviour, const char* method)
    {
        MonoObject* result = CallInstanceMethod(behaviour.GetInstance(), method, nullptr, &behaviour);
        return ScriptingStringToCpp(reinterpret_cast<MonoString*>(result));
    }

    static void CallStatic(const char* className, const char* method, void** arguments, MonoManager& manager)
    {
        CallStaticMethodByName(manager.FindClass(className, "Fixtures"), method, arguments);
    }

    // The names of a node's children in order.
    static std::string Children(const TypeTree& node)
    {
        // Joins the names with single spaces and none at the ends, so one comparison checks which
        // fields there are and in what order, as in "value label".
        std::string names;
        for (const TypeTree& child : node.m_Children)
            names += (names.empty() ? "" : " ") + child.m_Name;
        return names;
    }

    static const TypeTree& Node(const TypeTree& root, const char* path)
    {
        const TypeTree* node = FindTypeTreeNodeByPath(root, path);
        if (node == nullptr)
        {
            ADD_FAILURE() << "no type-tree node " << path;
            // The root stands in for a missing node, so the caller's checks go on without a null
            // test; the failure is already recorded.
            return root;
        }
        return *node;
    }

    MonoManager* m_Manager = nullptr;
    // Lookup only: the scripts themselves are owned through m_Created.
    std::map<std::string, MonoScript*> m_Scripts;
};

// Spells out a stream of 32-bit words, lowest byte first: 0x101 becomes 01 01 00 00. The shifts
// make the result independent of the host's byte order.
Bytes LittleEndian(std::initializer_list<uint32_t> words)
{
    Bytes bytes;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    return bytes;
}

// Gives the bits of a float as a word for LittleEndian; 1.0f becomes 0x3F800000. Copying with
// memcpy avoids reading the float through a pointer of another type.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(ScriptFieldTransfer, IntBoolStringAndVectorWriteTheTwentyEightBytes)
{
    MonoBehaviour* behaviour = Component("FourFields");
    // The int takes 4 bytes, the bool 1 padded to 4, the string 4 for its length plus 3 characters
    // padded to 4, and the vector 12: 4 + 4 + 8 + 12 = 28. The characters are packed into one word
    // whose top byte is the padding zero.
    const Bytes expected = LittleEndian({7, 1, 3, 'a' | ('b' << 8) | ('c' << 16), FloatBits(1), FloatBits(2), FloatBits(3)});
    EXPECT_EQ(ScriptBytes(*behaviour), expected);
}

// Appends values in the stream's little-endian form.
struct StreamBuilder
{
    // The size of T decides how many bytes are added, so callers name the type where a literal
    // would be an int. The bytes are copied as the host holds them, which gives the stream's form
    // on a little-endian host.
    template <class T>
    StreamBuilder& Put(T value)
    {
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), begin, begin + sizeof(T));
        return *this;
    }
    StreamBuilder& Floats(std::initializer_list<float> values)
    {
        for (float value : values)
            Put(value);
        return *this;
    }
    Bytes bytes;
};

TEST_F(ScriptFieldTransfer, ValueTypesAreStoredInTheirEngineForms)
{
    StreamBuilder expected;
    // The byte field holds 200, and three zero bytes pad it to 4.
    expected.Put<uint8_t>(200).Put<uint8_t>(0).Put<uint16_t>(0);
    // The double is followed by 19 floats: a single float, then flat (2), four (4), turn (4), tint
    // (4) and area (4).
    expected.Put(1.0 / 3.0).Floats({0.1f, 1, 2, 1, 2, 3, 4, 0, 0.6f, 0, 0.8f, 0.25f, 0.5f, 0.75f, 1, 1, 2, 30, 40});
    // The matrix row by row, although it is held column by column.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            expected.Put(static_cast<float>(10 * row + column));
    // The 32-bit colour goes out as four bytes with no padding between them, unlike the float
    // colour above, which takes 16.
    expected.Put<uint8_t>(1).Put<uint8_t>(2).Put<uint8_t>(3).Put<uint8_t>(4);
    // Bounds: the centre and the extents (half the size).
    expected.Floats({1, 2, 3, 1, 2, 3});
    EXPECT_EQ(ScriptBytes(*Component("Values")), expected.bytes);
}

// The target starts with the constructor's values and the source is scrambled, so the two can only
// agree afterwards if every described value went through the stream.
TEST_F(ScriptFieldTransfer, WriteThenReadRestoresEveryKindOfValue)
{
    for (const char* className : {"FourFields", "Values", "Enums", "Nesting"})
    {
        SCOPED_TRACE(className);
        MonoBehaviour* source = Component(className);
        MonoBehaviour* target = Component(className);
        const std::string initial = Call(*target, "Describe");
        Call(*source, "Scramble");
        ConsoleCapture capture;
        // The writer may fill null nested objects, so the source is described after it.
        const Bytes bytes = Write(*source);
        const std::string scrambled = Call(*source, "Describe");
        // If scrambling changed nothing, the comparison at the end would pass without any reading,
        // so this stops the test.
        ASSERT_NE(initial, scrambled);
        Read(*target, bytes);
        capture.Take();
        EXPECT_EQ(Call(*target, "Describe"), scrambled);
    }
}

TEST_F(ScriptFieldTransfer, FieldsAreChosenByAccessAttributesAndType)
{
    TypeTree tree;
    BuildObjectTypeTree(*Component("Access"), tree, kNoTransferOptions);
    // The base script class first; private, protected and internal fields only with SerializeField;
    // static, const, read-only, non-serialized and unsupported types never.
    EXPECT_EQ(Children(tree), "m_GameObject m_Enabled m_Script m_Name baseValue visible kept last");
    // The root node is named after the native component class, not after the script class.
    EXPECT_EQ(tree.m_Type, "MonoBehaviour");
    EXPECT_EQ(tree.m_Name, "Base");

    TypeTree kept;
    // A class with private and protected fields that are marked for serialization: both appear,
    // after the component's own four.
    BuildObjectTypeTree(*Component("PrivateKept"), kept, kNoTransferOptions);
    EXPECT_EQ(Children(kept), "m_GameObject m_Enabled m_Script m_Name hidden guarded");

    // The stream holds exactly the described fields: 1, 2, 3 and 14.
    EXPECT_EQ(ScriptBytes(*Component("Access")), LittleEndian({1, 2, 3, 14}));
}

TEST_F(ScriptFieldTransfer, TypeTreeNodesCarryEngineTypesAndScriptFlags)
{
    struct Row
    {
        const char* className;
        const char* path;
        const char* type;
        // The flags without the alignment and vector marks, which the comparison below masks out.
        int32_t metaFlags;
        // The fixed size in the stream; -1 marks nodes whose size varies or isn't given, such as
        // strings, arrays and nested objects.
        int32_t byteSize;
    };
    // Some neighbours differ on purpose. The two colours share the type name ColorRGBA but take 16
    // and 4 bytes, and a bool array carries the byte field flags while a byte array's elements
    // carry the plain ones.
    const Row rows[] = {
        {"FourFields", "m_Name", "string", kEditorFieldFlag, -1},
        {"FourFields", "number", "int", kScriptFieldMetaFlags, 4},
        {"FourFields", "flag", "UInt8", kScriptByteFieldMetaFlags, 1},
        {"FourFields", "text", "string", kScriptFieldMetaFlags, -1},
        {"FourFields", "position", "Vector3f", kScriptFieldMetaFlags, 12},
        {"Values", "octet", "UInt8", kScriptByteFieldMetaFlags, 1},
        {"Values", "precise", "double", kScriptFieldMetaFlags, 8},
        {"Values", "flat", "Vector2f", kScriptFieldMetaFlags, 8},
        {"Values", "four", "Vector4f", kScriptFieldMetaFlags, 16},
        {"Values", "turn", "Quaternionf", kScriptFieldMetaFlags, 16},
        {"Values", "tint", "ColorRGBA", kScriptFieldMetaFlags, 16},
        {"Values", "area", "Rectf", kScriptFieldMetaFlags, 16},
        {"Values", "matrix", "Matrix4x4f", kScriptFieldMetaFlags, 64},
        {"Values", "shade", "ColorRGBA", kScriptFieldMetaFlags, 4},
        {"Values", "shade.rgba", "unsigned int", kScriptFieldMetaFlags, 4},
        {"Values", "box", "AABB", kScriptFieldMetaFlags, 24},
        {"Values", "box.m_Extent", "Vector3f", kScriptFieldMetaFlags, 12},
        {"Enums", "small", "UInt8", kScriptFieldMetaFlags, 1},
        {"Enums", "normal", "int", kScriptFieldMetaFlags, 4},
        {"Nesting", "present", "Inner", kScriptFieldMetaFlags, -1},
        {"Nesting", "present.value", "int", kScriptFieldMetaFlags, 4},
        {"References", "other", "PPtr<$MonoBehaviour>", kScriptFieldMetaFlags, 8},
        {"References", "place", "PPtr<$Transform>", kScriptFieldMetaFlags, 8},
        {"References", "others", "vector", kScriptFieldMetaFlags, -1},
        {"References", "others.Array.data", "PPtr<$MonoBehaviour>", kScriptFieldMetaFlags, 8},
        {"References", "otherList.Array.data.m_FileID", "SInt32", kScriptFieldMetaFlags | kEditorFieldFlag, 4},
        {"Arrays", "ints", "vector", kScriptFieldMetaFlags, -1},
        {"Arrays", "ints.Array", "Array", kScriptFieldMetaFlags, -1},
        {"Arrays", "ints.Array.size", "SInt32", kScriptFieldMetaFlags, 4},
        {"Arrays", "ints.Array.data", "int", kScriptFieldMetaFlags, 4},
        {"Arrays", "list.Array.data", "int", kScriptFieldMetaFlags, 4},
        {"Arrays", "bytes.Array.data", "UInt8", kScriptFieldMetaFlags, 1},
        {"Arrays", "bools", "vector", kScriptByteFieldMetaFlags, -1},
        {"Arrays", "strings.Array.data", "string", kScriptFieldMetaFlags, -1},
        {"Arrays", "points.Array.data", "Vector3f", kScriptFieldMetaFlags, 12},
        {"Arrays", "enums.Array.data", "UInt8", kScriptFieldMetaFlags, 1},
        {"Arrays", "inners", "Inner", kScriptFieldMetaFlags, -1},
        {"Arrays", "shades.Array.data", "ColorRGBA", kScriptFieldMetaFlags, 4},
        {"Arrays", "innerList.Array.data", "Generic Mono", kScriptFieldMetaFlags, -1},
        {"Arrays", "innerList.Array.data.label", "string", kScriptFieldMetaFlags, -1},
    };
    // One tree per class, built when its first row is met. operator[] creates an empty tree, and
    // an empty m_Type shows that it has not been built yet.
    std::map<std::string, TypeTree> trees;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.className) + "." + row.path);
        TypeTree& tree = trees[row.className];
        if (tree.m_Type.empty())
        {
            ConsoleCapture capture;
            BuildObjectTypeTree(*Component(row.className), tree, kNoTransferOptions);
        }
        const TypeTree& node = Node(tree, row.path);
        EXPECT_EQ(node.m_Type, row.type);
        // Alignment marks depend on what surrounds or fills a node, so they are removed here and
        // checked separately where they matter.
        EXPECT_EQ(node.m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag | kVector3fNodeFlag), row.metaFlags);
        EXPECT_EQ(node.m_ByteSize, row.byteSize);
    }
    // Single bytes and booleans are padded to 4 after them.
    EXPECT_NE(Node(trees["FourFields"], "flag").m_MetaFlag & kAlignBytesFlag, 0);
    // The list's element type is printed as "Generic Mono", but its children are still those of
    // the nested class.
    EXPECT_EQ(Children(Node(trees["Arrays"], "innerList.Array.data")), "value label");
}

TEST_F(ScriptFieldTransfer, UnsupportedFieldsAreAbsentFromStreamAndTree)
{
    TypeTree arrays;
    BuildObjectTypeTree(*Component("Arrays"), arrays, kNoTransferOptions);
    // double, long, Bounds, jagged, nested-list and dictionary arrays are left out silently;
    // a field of a class without [Serializable] too.
    EXPECT_EQ(Children(arrays), "m_GameObject m_Enabled m_Script m_Name ints floats bytes bools strings points enums "
                                "nothing list missingList inners innerList shades after");
    // The nested fields of a class are in the tree even when they are null in the instance.
    TypeTree nesting;
    BuildObjectTypeTree(*Component("Nesting"), nesting, kNoTransferOptions);
    EXPECT_EQ(Children(nesting), "m_GameObject m_Enabled m_Script m_Name missing present chain after");
    // A field of the walked class's own type is skipped.
    EXPECT_EQ(Children(Node(nesting, "chain")), "value");
}

TEST_F(ScriptFieldTransfer, EnumsWithOtherBaseTypesAreReportedOncePerWalk)
{
    // Made before the capture starts, so that only output of the write itself is searched.
    MonoBehaviour* enums = Component("Enums");
    ConsoleCapture capture;
    // ScriptBytes writes this component once, which is the one walk the counts below refer to. The
    // three refused fields leave no bytes behind, so the stream has three words: 2, 400000 and 42.
    const Bytes bytes = ScriptBytes(*enums);
    const std::string output = capture.Take();
    EXPECT_EQ(CountOf(output, "Unsupported enum type: odd"), 1u) << output;
    EXPECT_EQ(CountOf(output, "Unsupported enum type: wide"), 1u) << output;
    EXPECT_EQ(CountOf(output, "Unsupported enum type: shortArray"), 1u) << output;
    // The byte enum is padded like a byte; the int enum and the int after them follow.
    EXPECT_EQ(bytes, LittleEndian({2, 400000, 42}));
}

TEST_F(ScriptFieldTransfer, NullNestedObjectsAreMadeByEveryPass)
{
    MonoBehaviour* writer = Component("Nesting");
    ASSERT_EQ(Call(*writer, "Describe"), "null 8/here null 9");
    // Called for its side effect only: writing replaces the null nested object with a constructed
    // one, whose values 5 and "in" show up in the next description. The second null in the text
    // stays.
    Write(*writer);
    EXPECT_EQ(Call(*writer, "Describe"), "5/in 8/here null 9");

    MonoBehaviour* typeTree = Component("Nesting");
    TypeTree tree;
    // Building a tree stores no values, yet the walk still has to enter the null field, so it
    // makes the object just as writing does.
    BuildObjectTypeTree(*typeTree, tree, kNoTransferOptions);
    EXPECT_EQ(Call(*typeTree, "Describe"), "5/in 8/here null 9");
    EXPECT_EQ(Children(Node(tree, "missing")), "value label");
}

TEST_F(ScriptFieldTransfer, NestingStopsBelowTheDepthLimit)
{
    TypeTree tree;
    BuildObjectTypeTree(*Component("DeepNesting"), tree, kNoTransferOptions);
    // The object at depth 7 has all its fields; the one at depth 8 stops at its first nested field.
    EXPECT_EQ(Children(Node(tree, "ping.pong.ping.pong.ping.pong.ping")), "mark pong after");
    // Depth counts the names in the path, and this path has eight. Its object loses everything
    // from the nested field on, including the plain field after it.
    EXPECT_EQ(Children(Node(tree, "ping.pong.ping.pong.ping.pong.ping.pong")), "mark");

    // An array of nested objects at depth 8 is skipped, and the fields after it stay.
    TypeTree arrays;
    // Here the depth limit acts differently: at seven names the array field is present, at eight
    // it is left out, but the walk goes on and reaches the field after it.
    BuildObjectTypeTree(*Component("DeepArrays"), arrays, kNoTransferOptions);
    EXPECT_EQ(Children(Node(arrays, "level.deeper.deeper.deeper.deeper.deeper.deeper")), "items after deeper");
    EXPECT_EQ(Children(Node(arrays, "level.deeper.deeper.deeper.deeper.deeper.deeper.deeper")), "after");
    // The walk is the same in the byte passes: the stream's length follows the tree.
    MonoBehaviour* deep = Component("DeepNesting");
    // Each of depths 1 to 7 gives two ints and depth 8 gives one, so the stream has (7 * 2 + 1) *
    // 4 = 60 bytes.
    const Bytes bytes = ScriptBytes(*deep);
    // Depths 1 to 7 write mark and after, depth 8 only mark.
    EXPECT_EQ(bytes.size(), (7 * 2 + 1) * 4u);
    MonoBehaviour* copy = Component("DeepNesting");
    // Writing the copy again must give the same bytes, which shows that the reader stops at the
    // same depth as the writer.
    Read(*copy, Write(*deep));
    EXPECT_EQ(ScriptBytes(*copy), bytes);
}

TEST_F(ScriptFieldTransfer, ListsWriteTheirCountAndReadBackAtExactCapacity)
{
    MonoBehaviour* source = Component("Arrays");
    // list: capacity 8, count 3; nothing: null; missingList: null.
    const std::string described = Call(*source, "Describe");
    // A list is described as its elements, a slash and its capacity, so this one has 3 elements
    // and room for 8.
    EXPECT_NE(described.find(" [4,5,6]/8 "), std::string::npos) << described;
    EXPECT_NE(described.find(" null [4,5,6]"), std::string::npos) << described;
    MonoBehaviour* target = Component("Arrays");
    Read(*target, Write(*source));
    // The stream can't tell null from empty: the null array comes back as an empty one and the
    // null string as "". The list is read back with capacity 3, since only the count was stored.
    EXPECT_EQ(Call(*target, "Describe"),
              "[1,2,3] [0.5] [1,0,1] [] [\"a\",\"\",\"ccc\"] [(1,2,3)] [B] [] [4,5,6]/3 [] [1/in,5/in] [2/first] 77");
    // The writer made the null element and the null list; the null array stays null in memory.
    EXPECT_EQ(Call(*source, "Describe"),
              "[1,2,3] [0.5] [1,0,1] null [\"a\",null,\"ccc\"] [(1,2,3)] [B] null [4,5,6]/8 [] [1/in,5/in] "
              "[2/first] 77");
}

TEST_F(ScriptFieldTransfer, BoolAndByteArraysShareTheirStreamButNotTheirFlags)
{
    EXPECT_EQ(ScriptBytes(*Component("BoolArray")), ScriptBytes(*Component("ByteArray")));
    // The count 3 in four bytes, the three values 1, 0, 1 and one byte of padding.
    EXPECT_EQ(ScriptBytes(*Component("ByteArray")), Bytes({3, 0, 0, 0, 1, 0, 1, 0}));
    TypeTree bools;
    TypeTree bytes;
    BuildObjectTypeTree(*Component("BoolArray"), bools, kNoTransferOptions);
    BuildObjectTypeTree(*Component("ByteArray"), bytes, kNoTransferOptions);
    // The mask keeps the low 16 bits without the alignment marks, which leaves the flags that tell
    // the two arrays apart.
    EXPECT_EQ(Node(bools, "values").m_MetaFlag & 0xffff & ~kAnyChildUsesAlignBytesFlag & ~kAlignBytesFlag,
              kScriptByteFieldMetaFlags);
    EXPECT_EQ(Node(bytes, "values").m_MetaFlag & 0xffff & ~kAnyChildUsesAlignBytesFlag & ~kAlignBytesFlag,
              kScriptFieldMetaFlags);
}

// Maps one instance ID to another and records the meta flags each reference came with.
class MappingFunctor : public GenerateIDFunctor
{
public:
    // An ID without an entry in the map is returned as it came, so it stays unchanged even when
    // the remapper writes back. Each call is recorded, including those for null references.
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        auto found = map.find(instanceID);
        return found != map.end() ? found->second : instanceID;
    }
    std::map<int32_t, int32_t> map;
    // Grows with every pass that uses this functor, so a test that counts entries has to look
    // before it starts another pass.
    std::vector<std::pair<int32_t, int32_t>> seen;
};

TEST_F(ScriptFieldTransfer, ReferencesCarryInstanceIDsAndAreRemapped)
{
    MonoBehaviour* holder = Component("References");
    MonoBehaviour* first = Component("Empty");
    MonoBehaviour* second = Component("Empty");
    // The arguments of the static Link method as object pointers, in order: the holder and the two
    // components it shall refer to.
    void* arguments[3] = {holder->GetInstance(), first->GetInstance(), second->GetInstance()};
    CallStatic("References", "Link", arguments, *m_Manager);
    // The IDs may be negative; the casts to uint32_t below keep their bit pattern for the
    // comparison with the stream.
    const int32_t a = first->GetInstanceID();
    const int32_t b = second->GetInstanceID();
    const std::string linked = "#" + std::to_string(a) + " null [#" + std::to_string(a) + ",null,#" + std::to_string(b) +
                               "] [#" + std::to_string(b) + ",#" + std::to_string(a) + "]";
    ASSERT_EQ(Call(*holder, "Describe"), linked);

    // Without file references the writer stores the instance ID as m_FileID and 0 as m_PathID.
    EXPECT_EQ(ScriptBytes(*holder), LittleEndian({uint32_t(a), 0, 0, 0, 3, uint32_t(a), 0, 0, 0, uint32_t(b), 0, 2,
                                                  uint32_t(b), 0, uint32_t(a), 0}));
    // The copy finds the two components again through their instance IDs, since both still exist.
    MonoBehaviour* copy = Component("References");
    Read(*copy, Write(*holder));
    EXPECT_EQ(Call(*copy, "Describe"), linked);

    MappingFunctor functor;
    // Only the first component is mapped; the second keeps its ID.
    functor.map[a] = b;
    {
        // The last argument turns write-back off: the functor is asked about each reference, but
        // its answers are not stored.
        ReferenceRemapper peek(functor, kNoTransferOptions, false);
        holder->RemapReferences(peek);
    }
    EXPECT_EQ(Call(*holder, "Describe"), linked) << "a remapper without write-back changes nothing";
    // The component's own m_GameObject and m_Script come first; every script reference carries 0x0800.
    const size_t own = functor.seen.size() - 7;
    // The script holds seven references: other, place, three in the array and two in the list.
    // They are the last seven entries recorded, so the loop starts at size - 7.
    for (size_t i = own; i < functor.seen.size(); ++i)
        EXPECT_EQ(functor.seen[i].second & kScriptFieldMetaFlags, kScriptFieldMetaFlags) << i;

    ReferenceRemapper remap(functor, kNoTransferOptions, true);
    holder->RemapReferences(remap);
    // Each a has become b, the null references are still null, and the former b entries are
    // unchanged.
    const std::string remapped = "#" + std::to_string(b) + " null [#" + std::to_string(b) + ",null,#" +
                                 std::to_string(b) + "] [#" + std::to_string(b) + ",#" + std::to_string(b) + "]";
    EXPECT_EQ(Call(*holder, "Describe"), remapped);
}

TEST_F(ScriptFieldTransfer, AReferenceToADestroyedObjectKeepsItsInstanceIDAndReadsBackAsNull)
{
    MonoBehaviour* holder = Component("References");
    auto* place = Make<Transform>(Transform::kClassID);
    // Make only produces the object, so its values are set up here before it is used.
    place->Reset();
    MonoObject* wrapper = ObjectToScriptingObject(place);
    ASSERT_NE(wrapper, nullptr);
    MonoClassField* field = mono_class_get_field_from_name(holder->GetClass(), "place");
    ASSERT_NE(field, nullptr);
    // Sets the field through the runtime, so the holder keeps the managed wrapper even after the
    // native object is gone.
    mono_field_set_value(holder->GetInstance(), field, wrapper);
    // Read before the object is destroyed, because it can't be asked afterwards.
    const int32_t id = place->GetInstanceID();
    // The fixture's Destroy also takes the object off m_Created, which keeps TearDown from
    // destroying it again.
    Destroy(place);
    const Bytes bytes = ScriptBytes(*holder);
    // A reference takes 8 bytes, and place is the second one, so bytes 8 to 15 must exist before
    // they are compared.
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 16), LittleEndian({uint32_t(id), 0}));
    MonoBehaviour* copy = Component("References");
    Read(*copy, Write(*holder));
    EXPECT_EQ(Call(*copy, "Describe"), "null null [] []");
}

TEST_F(ScriptFieldTransfer, AReferenceToAnObjectOfAnotherClassReadsAsNull)
{
    MonoBehaviour* holder = Component("References");
    MonoBehaviour* first = Component("Empty");
    MonoBehaviour* second = Component("Empty");
    void* arguments[3] = {holder->GetInstance(), first->GetInstance(), second->GetInstance()};
    CallStatic("References", "Link", arguments, *m_Manager);
    // The Transform field "place" (the second reference) is made to name a script component.
    Bytes bytes = Write(*holder);
    // The length of the component's own fields, plus 8 bytes to step over the first reference.
    const size_t place = bytes.size() - ScriptBytes(*holder).size() + 8;
    const Bytes id = LittleEndian({uint32_t(first->GetInstanceID())});
    // Overwrites just the first four bytes of the reference, the m_FileID that carries the
    // instance ID; m_PathID is 0 already.
    std::copy(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(place));
    MonoBehaviour* copy = Component("References");
    Read(*copy, bytes);
    const std::string a = "#" + std::to_string(first->GetInstanceID());
    const std::string b = "#" + std::to_string(second->GetInstanceID());
    // The ID names a living object, but a script component does not fit a Transform field, so
    // place reads as null. The references around it are read as usual, so the refusal does not
    // shift the stream.
    EXPECT_EQ(Call(*copy, "Describe"), a + " null [" + a + ",null," + b + "] [" + b + "," + a + "]");
}

TEST_F(ScriptFieldTransfer, AComponentWithoutInstanceMovesOnlyItsOwnFields)
{
    MonoScript* missing = MakeScript("NoSuchClass", "Fixtures", "SerializationFixtures.dll");
    auto* behaviour = Make<MonoBehaviour>(MonoBehaviour::kClassID);
    {
        // Binding a class that does not exist is expected to print something, and that output is
        // kept out of the test's log.
        ConsoleCapture capture;
        behaviour->SetScript(missing);
        capture.Take();
    }
    ASSERT_EQ(behaviour->GetInstance(), nullptr);
    TypeTree tree;
    BuildObjectTypeTree(*behaviour, tree, kNoTransferOptions);
    EXPECT_EQ(Children(tree), "m_GameObject m_Enabled m_Script m_Name");
    // Without an instance the stream ends after the own fields, so it is as long as that of a
    // class without fields.
    EXPECT_EQ(Write(*behaviour).size(), Write(*Component("Empty")).size());
}

TEST_F(ScriptFieldTransfer, ReadingAnotherScriptRebuildsTheInstanceBeforeItsFields)
{
    MonoBehaviour* source = Component("FourFields");
    Call(*source, "Scramble");
    // This component gets no script beforehand. Reading the script reference has to bind it and
    // make the instance before the script fields that follow can be stored.
    auto* target = Make<MonoBehaviour>(MonoBehaviour::kClassID);
    Read(*target, Write(*source));
    ASSERT_NE(target->GetInstance(), nullptr);
    EXPECT_EQ(target->GetScript(), source->GetScript());
    EXPECT_EQ(Call(*target, "Describe"), Call(*source, "Describe"));
}

TEST_F(ScriptFieldTransfer, ArraysOfElementsThatStoreNothingKeepTheirCount)
{
    MonoBehaviour* source = Component("HollowArray");
    MonoBehaviour* target = Component("HollowArray");
    // Six elements, each writing no byte, then the field after the array.
    MonoObject* instance = source->GetInstance();
    // The array is set from native code, because the constructor's own array has only two
    // elements.
    MonoClassField* items = mono_class_get_field_from_name(mono_object_get_class(instance), "items");
    MonoClass* hollow = m_Manager->FindClass("Hollow", "Fixtures");
    // A new array of references holds six nulls. Writing still has to store the count 6, although
    // no element adds a byte.
    MonoArray* six = mono_array_new(mono_domain_get(), hollow, 6);
    mono_field_set_value(instance, items, six);
    ConsoleCapture capture;
    Read(*target, Write(*source));
    // The count 6 exceeds the 4 bytes left in the stream, which hold the field after the array.
    // Such a count must not be taken for damage when the elements have no size.
    EXPECT_EQ(capture.Take().find("corrupted"), std::string::npos);
    EXPECT_EQ(Call(*target, "Describe"), "6 9");
}

TEST_F(ScriptFieldTransfer, AnImpossibleNestedArrayCountIsRefusedWithoutMakingElements)
{
    MonoBehaviour* source = Component("HollowArray");
    Bytes bytes = Write(*source);
    const Bytes fields = ScriptBytes(*source);
    // The script fields are the array's count (2) and after (9): make the count absurd.
    ASSERT_EQ(fields, LittleEndian({2, 9}));
    // The count is the first script field, so it begins where the component's own fields end.
    const size_t countAt = bytes.size() - fields.size();
    // The largest signed 32-bit value, 2147483647, which the message below must name.
    const Bytes huge = LittleEndian({0x7fffffff});
    std::copy(huge.begin(), huge.end(), bytes.begin() + static_cast<std::ptrdiff_t>(countAt));
    MonoBehaviour* target = Component("HollowArray");
    ConsoleCapture capture;
    Read(*target, bytes);
    EXPECT_NE(capture.Take().find("impossible element count 2147483647"), std::string::npos);
    // The target still has the two elements its constructor made. A reader that trusted the count
    // would have replaced the array.
    EXPECT_EQ(Call(*target, "Describe"), "2 9") << "the array is left as it was";
}

TEST_F(ScriptFieldTransfer, AbstractSerializableClassesAreNeverMade)
{
    MonoBehaviour* source = Component("AbstractHolder");
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, kNoTransferOptions);
    // The space makes the search match a whole name followed by another field, not a longer name
    // that merely begins the same way.
    EXPECT_EQ(Children(tree).find("thing "), std::string::npos) << Children(tree);
    MonoBehaviour* target = Component("AbstractHolder");
    Read(*target, Write(*source));
    // Both sides are described, because writing fills null fields too: the abstract ones have to
    // stay null in the source as well as in the target.
    EXPECT_EQ(Call(*source, "Describe"), "null null 4");
    EXPECT_EQ(Call(*target, "Describe"), "null null 4");
}

TEST_F(ScriptFieldTransfer, StoredBoolBytesOtherThanZeroAndOneReadAsTrue)
{
    MonoBehaviour* source = Component("Flags");
    Bytes bytes = Write(*source);
    const Bytes fields = ScriptBytes(*source);
    // single (1 byte, aligned to 4), then the array: count 2, two bytes, aligned.
    ASSERT_EQ(fields, Bytes({1, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0}));
    // The offset of the single bool. The array's count follows at +4 and its two elements at +8
    // and +9.
    const size_t at = bytes.size() - fields.size();
    bytes[at] = 7;
    bytes[at + 8] = 2;
    bytes[at + 9] = 255;
    MonoBehaviour* target = Component("Flags");
    Read(*target, bytes);
    // The values 7, 2 and 255 must all become a plain true, so that they also compare equal to one
    // another on the managed side.
    EXPECT_EQ(Call(*target, "Describe"), "True True True same");
}
}

TEST_F(ScriptFieldTransfer, CurveFieldsRoundTripAndANullCurveIsMadeByEveryPass)
{
    MonoBehaviour* writer = Component("CurveFields");
    const std::string initial = "(0,1,0,2)(3,4,5,6) ClampForever/ClampForever null 7";
    // The description lists the first curve's keys and its two wrap modes, then the null second
    // curve and the int after it.
    ASSERT_EQ(Call(*writer, "Describe"), initial);
    Call(*writer, "Loop");
    const Bytes bytes = Write(*writer);
    // The writer gave the null field an empty curve.
    EXPECT_EQ(Call(*writer, "Describe"), "(0,1,0,2)(3,4,5,6) ClampForever/Loop  ClampForever/ClampForever 7");

    MonoBehaviour* reader = Component("CurveFields");
    // Changes the reader first, so that matching values can only come from the stream.
    Call(*reader, "Scramble");
    Read(*reader, bytes);
    // An empty curve prints no keys, which leaves the two spaces in a row before its wrap modes.
    EXPECT_EQ(Call(*reader, "Describe"), "(0,1,0,2)(3,4,5,6) ClampForever/Loop  ClampForever/ClampForever 7");

    // Stored form: count, 16-byte keys, then the two stored modes (clamp 2, repeat 1).
    const Bytes fields = ScriptBytes(*writer);
    // Makes sure the copies below stay inside the vector: 4 bytes for the count, two keys of 16
    // bytes and two modes of 4.
    ASSERT_GE(fields.size(), 4u + 32u + 8u);
    int32_t count, pre, post;
    memcpy(&count, fields.data(), 4);
    // The modes follow the keys: 4 + 2 * 16 = 36 for the first and 40 for the second.
    memcpy(&pre, fields.data() + 36, 4);
    memcpy(&post, fields.data() + 40, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pre, 2);
    EXPECT_EQ(post, 1);

    for (const char* pass : {"remap", "type tree"})
    {
        SCOPED_TRACE(pass);
        // A new component for each pass, since the first pass would already have filled the null
        // curve for the second.
        MonoBehaviour* fresh = Component("CurveFields");
        if (std::string(pass) == "remap")
        {
            MappingFunctor functor;
            ReferenceRemapper remapper(functor, kNoTransferOptions, true);
            fresh->RemapReferences(remapper);
        }
        else
        {
            TypeTree tree;
            BuildObjectTypeTree(*fresh, tree, kNoTransferOptions);
            EXPECT_EQ(Node(tree, "curve").m_Type, "AnimationCurve");
            EXPECT_EQ(Children(Node(tree, "missing")), "m_Curve m_PreInfinity m_PostInfinity");
        }
        // Drops the last six characters of the initial text, "null 7", and puts the empty curve
        // and the 7 in their place. The space left over plus the one added here make the two
        // spaces an empty curve prints.
        EXPECT_EQ(Call(*fresh, "Describe"), initial.substr(0, initial.size() - 6) + " ClampForever/ClampForever 7");
    }
}

TEST_F(ScriptFieldTransfer, LayerMasksGoAsBitFieldsThroughEveryPass)
{
    MonoBehaviour* writer = Component("Masks");
    // Masks are described in hexadecimal: the single one, the two of the array and, after the bar,
    // the one of the list.
    const std::string initial = "101 1 ffffffff | 40000000";
    ASSERT_EQ(Call(*writer, "Describe"), initial);
    // The single mask, then each array or list as its count and the bits.
    EXPECT_EQ(ScriptBytes(*writer), LittleEndian({0x101, 2, 1, 0xFFFFFFFFu, 1, 0x40000000u}));

    MonoBehaviour* reader = Component("Masks");
    Call(*reader, "Scramble");
    Read(*reader, Write(*writer));
    EXPECT_EQ(Call(*reader, "Describe"), initial);

    Call(*writer, "Scramble");
    const std::string scrambled = Call(*writer, "Describe");
    // The new values include one with the top bit set and an empty mask, so the remap check below
    // covers both.
    ASSERT_EQ(scrambled, "80000002 4 8 0 | 10 20");
    MappingFunctor functor;
    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    // Write-back is on and the functor maps nothing, so a mask that changed would show that the
    // pass treats its bits as something other than a plain value.
    writer->RemapReferences(remapper);
    EXPECT_EQ(Call(*writer, "Describe"), scrambled) << "the remapper leaves mask values alone";

    TypeTree tree;
    BuildObjectTypeTree(*writer, tree, kNoTransferOptions);
    for (const char* path : {"single", "many.Array.data", "listed.Array.data"})
    {
        SCOPED_TRACE(path);
        // The same checks hold for a mask on its own and for the element node of an array or a
        // list.
        const TypeTree& node = Node(tree, path);
        EXPECT_EQ(node.m_Type, "BitField");
        EXPECT_EQ(node.m_Version, 2);
        EXPECT_EQ(node.m_ByteSize, 4);
        EXPECT_EQ(Children(node), "m_Bits");
        // The path is taken relative to the mask's own node, not to the root of the tree.
        EXPECT_EQ(Node(node, "m_Bits").m_Type, "UInt32");
    }
}
