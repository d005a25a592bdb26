/*
 * Tests how AssetBundle, the table of contents of a bundle file, is read, written, queried,
 * remapped and protected from destruction. The Stored structs describe a bundle in plain values,
 * and BytesOf turns them into the serialized layout that ReadInto consumes and WrittenBytes must
 * reproduce. Container entries point into the preload table by index and size, and GetPreloadSlice
 * resolves them. Most tests work on bytes in memory, where ids come back unchanged; the file test
 * goes through WriteFile, where ids are translated on loading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/ResourceTestSupport.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "support/ConsoleCapture.h"

namespace
{
// The first two fields select a run of the preload table, and asset is the id of the referenced
// object.
struct StoredInfo
{
    int32_t preloadIndex;
    int32_t preloadSize;
    int32_t asset;
};
struct StoredScript
{
    std::string className, nameSpace, assemblyName;
    uint32_t hash;
};
// The container is a list of pairs and not a map, so a test can store equal keys and keys out of
// order.
struct StoredBundle
{
    std::string name;
    std::vector<int32_t> preload;
    std::vector<std::pair<std::string, StoredInfo>> container;
    StoredInfo mainAsset{0, 0, 0};
    std::vector<StoredScript> scripts;
    std::vector<std::pair<int32_t, uint32_t>> classes;
};

// An entry takes 16 bytes: index, size, and a reference made of two ints, the id and a 0.
void AppendInfo(DataBytes& bytes, const StoredInfo& info)
{
    bytes.Int(info.preloadIndex).Int(info.preloadSize).Int(info.asset).Int(0);
}

// The order of the calls is the data layout and has to match the order in which AssetBundle
// transfers its fields. Each list is preceded by its element count.
DataBytes BytesOf(const StoredBundle& bundle)
{
    DataBytes bytes;
    bytes.String(bundle.name).Int(static_cast<int32_t>(bundle.preload.size()));
    for (int32_t id : bundle.preload)
        bytes.Int(id).Int(0);
    bytes.Int(static_cast<int32_t>(bundle.container.size()));
    for (const auto& [path, info] : bundle.container)
    {
        bytes.String(path);
        AppendInfo(bytes, info);
    }
    AppendInfo(bytes, bundle.mainAsset);
    bytes.Int(static_cast<int32_t>(bundle.scripts.size()));
    for (const StoredScript& script : bundle.scripts)
        bytes.String(script.className).String(script.nameSpace).String(script.assemblyName).UInt(script.hash);
    bytes.Int(static_cast<int32_t>(bundle.classes.size()));
    for (const auto& [classID, value] : bundle.classes)
        bytes.Int(classID).UInt(value);
    return bytes;
}

// A bundle whose container keys are already in key order, so that writing gives the same bytes.
StoredBundle SampleBundle()
{
    StoredBundle bundle;
    bundle.name = "level assets";
    bundle.preload = {10, 12, 14, 16};
    // The two "assets/dup" entries have assets 24 and then 22, so sorting equal keys by asset
    // would be noticed. "assets/empty" starts at 4, just past the last preload entry, with size 0.
    bundle.container = {{"assets/a.png", {0, 2, 20}},
                        {"assets/dup", {2, 1, 24}},
                        {"assets/dup", {3, 1, 22}},
                        {"assets/empty", {4, 0, 26}}};
    bundle.mainAsset = {0, 2, 20};
    bundle.scripts = {{"Player", "Game", "GameScripts.dll", 0xDEADBEEF}, {"Enemy", "", "GameScripts.dll", 7}};
    // The top bit of 0xFFFFFFFF shows that the value is kept as an unsigned 32-bit number.
    bundle.classes = {{1, 3}, {114, 0xFFFFFFFF}};
    return bundle;
}

// Walks the iterator pair of a path lookup. An unknown path gives an empty range and so an empty
// list.
std::vector<int32_t> AssetsOf(const AssetBundle::Range& range)
{
    std::vector<int32_t> ids;
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.asset.GetInstanceID());
    return ids;
}

std::vector<int32_t> IDsOf(const std::vector<PPtr<Object>>& references)
{
    std::vector<int32_t> ids;
    for (const PPtr<Object>& reference : references)
        ids.push_back(reference.GetInstanceID());
    return ids;
}

// Notes each id in the order of the visits and returns its negative. The bundle's contents
// afterwards show whether the new id was really written back, not just looked at.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t instanceID, int32_t) override
    {
        visited.push_back(instanceID);
        return -instanceID;
    }
    std::vector<int32_t> visited;
};

using AssetBundleTest = ResourceFixture;

TEST_F(AssetBundleTest, ConstructionIsEmptyAndHidden)
{
    // The class must derive directly from NamedObject, which supplies the m_Name field at the head
    // of the data.
    EXPECT_EQ(Object::GetBaseClassID(AssetBundle::kClassID), NamedObject::kClassID);
    AssetBundle* bundle = New<AssetBundle>();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetClassID(), 142);
    EXPECT_EQ(bundle->GetHideFlags(), kDontSave);
    EXPECT_TRUE(bundle->SkipReferencesInCollection());
    EXPECT_TRUE(bundle->GetContainer().empty());
    EXPECT_TRUE(bundle->GetPreloadTable().empty());
    EXPECT_TRUE(bundle->GetScriptCompatibility().empty());
    EXPECT_TRUE(bundle->GetClassCompatibility().empty());
    EXPECT_EQ(bundle->GetMainAsset().preloadIndex, 0);
    EXPECT_EQ(bundle->GetMainAsset().preloadSize, 0);
    EXPECT_TRUE(bundle->GetMainAsset().asset.IsNull());
}

TEST_F(AssetBundleTest, ReadAndWriteKeepEveryFieldAndTheOrderOfEqualKeys)
{
    const StoredBundle stored = SampleBundle();
    AssetBundle* bundle = New<AssetBundle>();
    BytesOf(stored).ReadInto(*bundle);

    EXPECT_STREQ(bundle->GetName(), "level assets");
    EXPECT_EQ(IDsOf(bundle->GetPreloadTable()), stored.preload);
    EXPECT_EQ(AssetsOf(bundle->GetPathRange("assets/dup")), (std::vector<int32_t>{24, 22}));
    EXPECT_TRUE(AssetsOf(bundle->GetPathRange("Assets/dup")).empty()) << "bundle paths are compared exactly";
    // Taking first without checking is fine only because the key is known to be in the sample.
    const AssetInfo& empty = bundle->GetPathRange("assets/empty").first->second;
    EXPECT_EQ(empty.preloadSize, 0);
    EXPECT_TRUE(bundle->GetPreloadSlice(empty).empty());
    // The main asset has index 0 and size 2, which selects table entries 0 and 1, the ids 10 and
    // 12.
    EXPECT_EQ(IDsOf(bundle->GetPreloadSlice(bundle->GetMainAsset())), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), 20);
    ASSERT_EQ(bundle->GetScriptCompatibility().size(), 2u);
    EXPECT_EQ(bundle->GetScriptCompatibility()[0].className, "Player");
    EXPECT_EQ(bundle->GetScriptCompatibility()[0].nameSpace, "Game");
    EXPECT_EQ(bundle->GetScriptCompatibility()[0].assemblyName, "GameScripts.dll");
    EXPECT_EQ(bundle->GetScriptCompatibility()[0].hash, 0xDEADBEEFu);
    ASSERT_EQ(bundle->GetClassCompatibility().size(), 2u);
    EXPECT_EQ(bundle->GetClassCompatibility()[1].first, 114);
    EXPECT_EQ(bundle->GetClassCompatibility()[1].second, 0xFFFFFFFFu);

    // Comparing whole buffers also catches wrong padding or field order, which the getters above
    // would not show.
    EXPECT_EQ(WrittenBytes(*bundle), BytesOf(stored).Bytes());

    // Keys read out of order come back in key order, equal keys still in file order.
    StoredBundle shuffled = stored;
    // Ids 2, 4, 6, 8 go in under z, b, z, b. Sorted by key with ties in file order they come out
    // as 4, 8 for b and 2, 6 for z.
    shuffled.container = {{"z", {0, 0, 2}}, {"b", {0, 0, 4}}, {"z", {0, 0, 6}}, {"b", {0, 0, 8}}};
    AssetBundle* other = New<AssetBundle>();
    BytesOf(shuffled).ReadInto(*other);
    std::vector<int32_t> order;
    for (const auto& entry : other->GetContainer())
        order.push_back(entry.second.asset.GetInstanceID());
    EXPECT_EQ(order, (std::vector<int32_t>{4, 8, 2, 6}));
}

TEST_F(AssetBundleTest, PreloadSlicesAreCutToTheTable)
{
    StoredBundle stored = SampleBundle();
    // The table has entries 0 to 3. Index 3 with size 5 keeps just entry 3, id 16; index -2 with
    // size 3 covers -2, -1 and 0 and keeps just entry 0, id 10; index 9 lies wholly outside and
    // gives nothing.
    stored.container = {{"past", {3, 5, 2}}, {"negative", {-2, 3, 2}}, {"outside", {9, 1, 2}}};
    AssetBundle* bundle = New<AssetBundle>();
    BytesOf(stored).ReadInto(*bundle);
    struct Row
    {
        const char* path;
        std::vector<int32_t> expected;
    };
    const Row rows[] = {{"past", {16}}, {"negative", {10}}, {"outside", {}}};
    for (const Row& row : rows)
        EXPECT_EQ(IDsOf(bundle->GetPreloadSlice(bundle->GetPathRange(row.path).first->second)), row.expected)
            << row.path;
}

TEST_F(AssetBundleTest, RemapPassVisitsPreloadTableContainerAndMainAsset)
{
    AssetBundle* bundle = New<AssetBundle>();
    BytesOf(SampleBundle()).ReadInto(*bundle);
    RecordingFunctor functor;
    ReferenceRemapper remapper(functor, 0, true);
    bundle->RemapReferences(remapper);
    // The order is preload table, container in key order, then main asset. The id 20 occurs twice
    // because "assets/a.png" and the main asset both refer to it, and each reference is visited on
    // its own.
    EXPECT_EQ(functor.visited, (std::vector<int32_t>{10, 12, 14, 16, 20, 24, 22, 26, 20}));
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), -20);
    // Remapping changes the references but not the path keys, so lookup and the order of equal
    // keys survive it.
    EXPECT_EQ(AssetsOf(bundle->GetPathRange("assets/dup")), (std::vector<int32_t>{-24, -22}));
    EXPECT_EQ(IDsOf(bundle->GetPreloadTable()), (std::vector<int32_t>{-10, -12, -14, -16}));
}

TEST_F(AssetBundleTest, TypeTreeNamesEveryField)
{
    AssetBundle* bundle = New<AssetBundle>();
    TypeTree tree;
    // Each expected child lists name, type, byte size and flags. A size of -1 stands for data of
    // variable length. The align flag appears on nodes that contain strings, so the two lists made
    // only of numbers have none.
    BuildObjectTypeTree(*bundle, tree, 0);
    EXPECT_EQ(tree.m_Type, "AssetBundle");
    EXPECT_EQ(tree.m_Version, 2);
    // m_Name as NamedObject describes it.
    ExpectChildren(tree, {{"m_Name", "string", -1, 0xC001},
                          {"m_PreloadTable", "vector", -1, 0},
                          {"m_Container", "map", -1, kAnyChildUsesAlignBytesFlag},
                          {"m_MainAsset", "AssetInfo", 16, 0},
                          {"m_ScriptCompatibility", "vector", -1, kAnyChildUsesAlignBytesFlag},
                          {"m_ClassCompatibility", "vector", -1, 0}});
    // "Array.data" leads to the element type of a container, which for a map is a key and value
    // pair.
    const TypeTree* pair = FindTypeTreeNodeByPath(tree, "m_Container.Array.data");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_Type, "pair");
    ExpectChildren(*pair, {{"first", "string", -1, kAnyChildUsesAlignBytesFlag}, {"second", "AssetInfo", 16, 0}});
    const TypeTree* info = FindTypeTreeNodeByPath(tree, "m_MainAsset");
    ASSERT_NE(info, nullptr);
    // 4 + 4 + 8 bytes add up to the 16 given for AssetInfo above.
    ExpectChildren(*info,
                   {{"preloadIndex", "int", 4, 0}, {"preloadSize", "int", 4, 0}, {"asset", "PPtr<Object>", 8, 0}});
    const TypeTree* script = FindTypeTreeNodeByPath(tree, "m_ScriptCompatibility.Array.data");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_Type, "AssetBundleScriptInfo");
    ExpectChildren(*script, {{"className", "string", -1, kAnyChildUsesAlignBytesFlag},
                             {"nameSpace", "string", -1, kAnyChildUsesAlignBytesFlag},
                             {"assemblyName", "string", -1, kAnyChildUsesAlignBytesFlag},
                             {"hash", "UInt32", 4, 0}});
    const TypeTree* classValue = FindTypeTreeNodeByPath(tree, "m_ClassCompatibility.Array.data");
    ASSERT_NE(classValue, nullptr);
    EXPECT_EQ(classValue->m_Type, "pair");
    ExpectChildren(*classValue, {{"first", "int", 4, 0}, {"second", "UInt32", 4, 0}});
}

TEST_F(AssetBundleTest, LoadsFromAFileWrittenByTheWriter)
{
    // This file must be written first, because the bundle names its path in the list of external
    // files.
    const std::string other = WriteFile("other", {{1, New<TestMesh>()}});
    AssetBundle* source = New<AssetBundle>();
    StoredBundle stored = SampleBundle();
    // Ids 2 and 3 are objects of the bundle's own file. 1001 refers to object 1 of the first
    // external file, as the loaded table shows below.
    stored.preload = {2, 3, 1001};
    stored.container = {{"assets/texture", {0, 2, 2}}, {"assets/mesh", {2, 1, 1001}}, {"assets/texture", {0, 0, 3}}};
    stored.mainAsset = {0, 2, 2};
    BytesOf(stored).ReadInto(*source);
    // The ids given here are the ones the stored references use: the bundle is 1, the texture 2
    // and the font 3.
    const std::string path = WriteFile("bundle", {{1, source}, {2, New<TestTexture>()}, {3, New<TestFont>()}}, {other});

    AssetBundle* bundle = PPtr<AssetBundle>(IDOf(path, 1)).Resolve();
    ASSERT_NE(bundle, nullptr);
    EXPECT_TRUE(bundle->IsPersistent());
    EXPECT_EQ(bundle->GetHideFlags(), kDontSave);
    // Loading replaces the file-local numbers with instance IDs, so the expected values must come
    // from IDOf.
    EXPECT_EQ(IDsOf(bundle->GetPreloadTable()), (std::vector<int32_t>{IDOf(path, 2), IDOf(path, 3), IDOf(other, 1)}));
    EXPECT_EQ(AssetsOf(bundle->GetPathRange("assets/texture")), (std::vector<int32_t>{IDOf(path, 2), IDOf(path, 3)}));
    EXPECT_EQ(bundle->GetMainAsset().asset.GetInstanceID(), IDOf(path, 2));
    // Reading the table of contents loads none of the assets.
    EXPECT_FALSE(IsLoaded(IDOf(path, 2)));
    EXPECT_FALSE(IsLoaded(IDOf(other, 1)));
    const AssetInfo& mesh = bundle->GetPathRange("assets/mesh").first->second;
    // Only following the reference loads the mesh, here from the other file.
    Object* loaded = mesh.asset.Resolve();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetClassID(), TestMesh::kClassID);
    EXPECT_EQ(IDsOf(bundle->GetPreloadSlice(mesh)), (std::vector<int32_t>{IDOf(other, 1)}));
}

TEST_F(AssetBundleTest, DirectDestructionIsRefused)
{
    AssetBundle* bundle = New<AssetBundle>();
    // The id is read beforehand because the pointer could not be used if the destruction went
    // through.
    const int32_t id = bundle->GetInstanceID();
    ConsoleCapture console;
    DestroyObjectImmediately(bundle);
    EXPECT_NE(console.Take().find("Destroying AssetBundle directly is not permitted."), std::string::npos);
    // The object is still registered under its id, so the call had no effect beyond the message.
    EXPECT_EQ(InstanceIDToObject(id), bundle);
}
}
