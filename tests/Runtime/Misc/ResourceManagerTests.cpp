/*
 * Checks the lookup of resources by path and by built-in name against hand-built bytes and small
 * files written for the test. The first fixture reads StoredEntry and StoredDependency lists into
 * a ResourceManager and looks at ordering, remapping, type tree, path requests and preloading. The
 * second maps the built-in resource path to a written file before it initializes the global
 * built-in manager, then queries its table. Objects are mostly named by instance ID, which lets
 * the tests tell whether a lookup or preload has loaded them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/ResourceTestSupport.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "support/ConsoleCapture.h"

namespace
{
// One container entry; several may share a path, and the tests rely on that.
struct StoredEntry
{
    std::string path;
    int32_t instanceID;
};
// One asset with the IDs it needs directly; indirect needs follow from the entries of those
// assets.
struct StoredDependency
{
    int32_t object;
    std::vector<int32_t> dependencies;
};

// The bytes of a resource manager as the write pass lays them out (references without file form).
DataBytes BytesOf(const std::vector<StoredEntry>& container, const std::vector<StoredDependency>& dependencies)
{
    // Each reference takes two ints, the instance ID and a 0, which matches the size of 8 that the
    // type tree gives for PPtr<Object>. The lists are written in the order given, so a test can
    // feed unsorted data and see what reading does with it.
    DataBytes bytes;
    bytes.Int(static_cast<int32_t>(container.size()));
    for (const StoredEntry& entry : container)
        bytes.String(entry.path).Int(entry.instanceID).Int(0);
    bytes.Int(static_cast<int32_t>(dependencies.size()));
    for (const StoredDependency& dependency : dependencies)
    {
        bytes.Int(dependency.object).Int(0).Int(static_cast<int32_t>(dependency.dependencies.size()));
        for (int32_t id : dependency.dependencies)
            bytes.Int(id).Int(0);
    }
    return bytes;
}

// Walks the half-open range and keeps its order, so comparing the result also checks how entries
// with equal keys are arranged. An empty range gives an empty list.
std::vector<int32_t> RangeIDs(const ResourceManager::Range& range)
{
    std::vector<int32_t> ids;
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second.GetInstanceID());
    return ids;
}

// Adds a fixed amount to every reference and records the order of the visits.
class ShiftingFunctor : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t instanceID, int32_t) override
    {
        // Stores the ID as it was before the shift, so a second pass shows whether the first one
        // wrote its results back.
        visited.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> visited;
};

class ResourceManagerTest : public ResourceFixture
{
protected:
    // The bytes keep the order of the arguments; any sorting that a test sees afterwards was done
    // by the manager.
    ResourceManager* Read(const std::vector<StoredEntry>& container, const std::vector<StoredDependency>& dependencies)
    {
        ResourceManager* manager = New<ResourceManager>();
        BytesOf(container, dependencies).ReadInto(*manager);
        return manager;
    }
};

TEST_F(ResourceManagerTest, IsTheGlobalManagerOfSlotFourteenAndOptsOutOfCollection)
{
    const ClassInfo* info = Object::FindClassInfo(ResourceManager::kClassID);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, "ResourceManager");
    EXPECT_EQ(Object::GetBaseClassID(ResourceManager::kClassID), GlobalGameManager::kClassID);
    ResourceManager* manager = New<ResourceManager>();
    EXPECT_TRUE(manager->SkipReferencesInCollection());
    // Creating a manager does not register it; the getter answers only once the slot is set.
    EXPECT_EQ(GetResourceManager(), nullptr);
    SetManagerSlot(kResourceManagerSlot, manager);
    EXPECT_EQ(GetResourceManager(), manager);
}

TEST_F(ResourceManagerTest, ReadKeepsEqualKeysInFileOrderAndSortsTheDependencies)
{
    // The IDs under "dup" run 40, 20, 30, so neither ordering by ID nor reversing equal keys could
    // pass for file order.
    const std::vector<StoredEntry> container = {
        {"textures/logo", 12}, {"dup", 40}, {"a", 8}, {"dup", 20}, {"dup", 30}};
    // Given as 30, 10, 20 to show the sort by object ID. The entry for 10 has no dependencies and
    // must still be kept.
    const std::vector<StoredDependency> dependencies = {{30, {4, 6}}, {10, {}}, {20, {2}}};
    ResourceManager* manager = Read(container, dependencies);

    EXPECT_EQ(RangeIDs(manager->GetPathRange("dup")), (std::vector<int32_t>{40, 20, 30}));
    std::vector<std::string> keys;
    for (const auto& entry : manager->GetContainer())
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "dup", "dup", "dup", "textures/logo"}));
    std::vector<int32_t> objects;
    for (const ResourceManager_Dependency& dependency : manager->GetDependentAssets())
        objects.push_back(dependency.m_Object.GetInstanceID());
    EXPECT_EQ(objects, (std::vector<int32_t>{10, 20, 30}));

    // Written back: the container in key order (equal keys as read), the dependencies sorted.
    const std::vector<StoredEntry> sortedContainer = {
        {"a", 8}, {"dup", 40}, {"dup", 20}, {"dup", 30}, {"textures/logo", 12}};
    // Only the entries are sorted; the IDs inside an entry keep their order, as in 4, 6.
    const std::vector<StoredDependency> sortedDependencies = {{10, {}}, {20, {2}}, {30, {4, 6}}};
    EXPECT_EQ(WrittenBytes(*manager), BytesOf(sortedContainer, sortedDependencies).Bytes());

    // A second manager read from those bytes is the same manager.
    ResourceManager* copy = New<ResourceManager>();
    BytesOf(sortedContainer, sortedDependencies).ReadInto(*copy);
    EXPECT_EQ(WrittenBytes(*copy), WrittenBytes(*manager));
}

TEST_F(ResourceManagerTest, RemapPassVisitsEveryReference)
{
    // The entries are given as b, a but visited as a, b, because the pass walks the container in
    // key order. That puts ID 2 before 4, and the dependencies follow with each object ahead of
    // its list.
    ResourceManager* manager = Read({{"b", 4}, {"a", 2}}, {{6, {8, 10}}});
    ShiftingFunctor functor;
    // The last argument turns on write-back: the mapped IDs replace the stored ones, so 2 becomes
    // 1002.
    ReferenceRemapper remapper(functor, 0, true);
    manager->RemapReferences(remapper);
    EXPECT_EQ(functor.visited, (std::vector<int32_t>{2, 4, 6, 8, 10}));
    EXPECT_EQ(RangeIDs(manager->GetPathRange("a")), (std::vector<int32_t>{1002}));
    // at() throws on a missing element instead of reading past the end, so a lost dependency ends
    // in a reported failure.
    const ResourceManager_Dependency& dependency = manager->GetDependentAssets().at(0);
    EXPECT_EQ(dependency.m_Object.GetInstanceID(), 1006);
    EXPECT_EQ(dependency.m_Dependencies.at(1).GetInstanceID(), 1010);

    // Without write-back the pass only looks.
    ShiftingFunctor looking;
    ReferenceRemapper lookOnly(looking, 0, false);
    manager->RemapReferences(lookOnly);
    // The new functor sees the IDs left by the first pass, such as 1002, which confirms that all
    // five were written back.
    EXPECT_EQ(looking.visited, (std::vector<int32_t>{1002, 1004, 1006, 1008, 1010}));
}

TEST_F(ResourceManagerTest, TypeTreeDescribesTheContainerAndTheDependencies)
{
    ResourceManager* manager = New<ResourceManager>();
    TypeTree tree;
    BuildObjectTypeTree(*manager, tree, 0);
    EXPECT_EQ(tree.m_Type, "ResourceManager");
    EXPECT_EQ(tree.m_Version, 1);
    // The container has the align flag because its keys are strings, which are padded; the
    // dependencies consist of references only and have no such flag.
    ExpectChildren(tree, {{"m_Container", "map", -1, kAnyChildUsesAlignBytesFlag},
                          {"m_DependentAssets", "vector", -1, 0}});
    const TypeTree* pair = FindTypeTreeNodeByPath(tree, "m_Container.Array.data");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_Type, "pair");
    ExpectChildren(*pair, {{"first", "string", -1, kAnyChildUsesAlignBytesFlag}, {"second", "PPtr<Object>", 8, 0}});
    const TypeTree* dependency = FindTypeTreeNodeByPath(tree, "m_DependentAssets.Array.data");
    ASSERT_NE(dependency, nullptr);
    EXPECT_EQ(dependency->m_Type, "ResourceManager_Dependency");
    ExpectChildren(*dependency, {{"m_Object", "PPtr<Object>", 8, 0}, {"m_Dependencies", "vector", -1, 0}});
    // The path enters two nested vectors, so Array.data appears twice.
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_DependentAssets.Array.data.m_Dependencies.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "PPtr<Object>");
}

TEST_F(ResourceManagerTest, PathRangeLowerCasesTheRequestOnly)
{
    // "Sounds/Beep" is stored with capitals on purpose. A request is lower-cased but the stored
    // key is not, so "sounds/beep" never equals it and the entry cannot be reached by either
    // spelling.
    ResourceManager* manager = Read({{"textures/logo", 2}, {"Sounds/Beep", 4}, {"textures/logo2", 6}}, {});
    struct Row
    {
        const char* request;
        std::vector<int32_t> expected;
    };
    // The match covers the whole path: a shorter path, one with a trailing space and the empty
    // string all find nothing, and "textures/logo" does not pick up "textures/logo2".
    const Row rows[] = {
        {"Textures/Logo", {2}}, {"textures/logo", {2}}, {"TEXTURES/LOGO", {2}}, {"textures/log", {}},
        {"textures/logo ", {}}, {"Sounds/Beep", {}},    {"sounds/beep", {}},    {"", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RangeIDs(manager->GetPathRange(row.request)), row.expected) << row.request;
}

TEST_F(ResourceManagerTest, FindResourceTakesTheFirstEntryOfTheType)
{
    TestFont* font = New<TestFont>();
    TestTexture* texture = New<TestTexture>();
    TestTexture* laterTexture = New<TestTexture>();
    TestRenderer* renderer = New<TestRenderer>();
    Zentro::GameObject* prefab = NewGameObject("Prefab", {renderer});
    // All five entries share one path, and the second is a null reference that the search has to
    // step over to reach the texture.
    ResourceManager* manager = Read({{"logo", font->GetInstanceID()},
                                     {"logo", 0},
                                     {"logo", texture->GetInstanceID()},
                                     {"logo", laterTexture->GetInstanceID()},
                                     {"logo", prefab->GetInstanceID()}},
                                    {});
    struct Row
    {
        int32_t classID;
        Object* expected;
    };
    // A base class accepts derived objects, so NamedObject gives the font as the first match.
    // Asking for the renderer returns the game object that carries it, not the component itself.
    // No entry fits the mesh class, so the result is null.
    const Row rows[] = {
        {TestFont::kClassID, font},          {TestTexture::kClassID, texture}, {NamedObject::kClassID, font},
        {TestRenderer::kClassID, prefab},    {Zentro::GameObject::kClassID, prefab},
        {TestMesh::kClassID, nullptr},
    };
    // The request "Logo" is lower-cased before the search, so it finds the entries stored as
    // "logo".
    for (const Row& row : rows)
        EXPECT_EQ(manager->FindResource("Logo", row.classID), row.expected) << "class " << row.classID;
    EXPECT_EQ(manager->FindResource("missing", TestFont::kClassID), nullptr);
}

TEST_F(ResourceManagerTest, PreloadingLoadsDependenciesTransitivelyAndStopsAtCycles)
{
    // 1 needs 2, 2 needs 1 and 3, 3 needs 4, 4 needs 5; 6 is nobody's dependency.
    std::vector<std::pair<int32_t, Object*>> objects;
    for (int32_t pathID = 1; pathID <= 6; ++pathID)
        objects.emplace_back(pathID, New<TestTexture>());
    const std::string path = WriteFile("assets", objects);
    // Turns a number within the written file into the instance ID that the manager and the load
    // checks use.
    auto id = [&](int32_t pathID) { return IDOf(path, pathID); };
    // The entries are out of order, so following the chain also depends on the sorting done while
    // reading.
    ResourceManager* manager =
        Read({{"start", id(1)}}, {{id(4), {id(5)}}, {id(2), {id(1), id(3)}}, {id(1), {id(2)}}, {id(3), {id(4)}}});
    // Without this check the later ones would prove nothing, since the objects might have been
    // loaded by writing the file or reading the manager.
    for (int32_t pathID = 1; pathID <= 6; ++pathID)
        ASSERT_FALSE(IsLoaded(id(pathID)));

    // 2 needs 1 back, so the cycle loads 1 too, and each entry is visited once.
    manager->PreloadDependencies(id(1));
    // The walk goes from 1 to 2, from 2 to 1 and 3, then on to 4 and 5. Asset 1 is not followed a
    // second time, and 5 has no entry, so the walk ends there.
    EXPECT_TRUE(IsLoaded(id(1)));
    EXPECT_TRUE(IsLoaded(id(2)));
    EXPECT_TRUE(IsLoaded(id(3)));
    EXPECT_TRUE(IsLoaded(id(4)));
    EXPECT_TRUE(IsLoaded(id(5)));
    EXPECT_FALSE(IsLoaded(id(6)));

    // An asset without an entry preloads nothing.
    manager->PreloadDependencies(id(6));
    // Preloading loads what an asset needs but not the asset itself. Asset 1 was loaded above only
    // because 2 depends on it.
    EXPECT_FALSE(IsLoaded(id(6)));
    EXPECT_EQ(manager->FindResource("start", TestTexture::kClassID), InstanceIDToObject(id(1)));
}

class BuiltinResourceTest : public ResourceFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because writing the file and setting the path remaps build on what
        // it sets up.
        ResourceFixture::SetUp();
        // The built-in file: the font and its texture, a font where a texture belongs.
        const std::string real = WriteFile("builtin", {{10102, New<TestFont>()},
                                                       {10103, New<TestTexture>()},
                                                       {10001, New<TestFont>()}});
        // Both spellings of the path lead to the written file, so the lookup works with a capital
        // or a lower-case first letter.
        m_Manager->SetPathRemap("Library/zentro default resources", real);
        m_Manager->SetPathRemap("library/zentro default resources", real);
        GetBuiltinResourceManager().InitializeResources();
    }
};

TEST_F(BuiltinResourceTest, TableHoldsEveryResourceSortedByNameThenClass)
{
    const BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    EXPECT_EQ(builtin.GetFilePath(), "Library/zentro default resources");
    const auto& resources = builtin.GetResources();
    // The parts add up to 113 records. Adding or removing a built-in resource means changing this
    // sum.
    EXPECT_EQ(resources.size(), 64u + 32u + 3u + 1u + 9u + 1u + 3u);
    // Compares neighbours with a strict order, so the loop also proves that no pair of name and
    // class occurs twice.
    for (size_t i = 1; i < resources.size(); ++i)
    {
        const auto& a = resources[i - 1];
        const auto& b = resources[i];
        EXPECT_TRUE(a.name < b.name || (a.name == b.name && a.classID < b.classID)) << a.name << " / " << b.name;
    }
    std::vector<std::pair<int32_t, int32_t>> arial;
    for (const auto& resource : resources)
    {
        if (resource.name == "Arial.ttf")
            arial.emplace_back(resource.classID, resource.localIdentifier);
        // The ID is derived from the library path and the local identifier, not from the location
        // of the written file, so the remap does not change it.
        EXPECT_EQ(resource.instanceID, IDOf("Library/zentro default resources", resource.localIdentifier))
            << resource.name;
    }
    // One name can stand for several resources, told apart by class and stored in rising class
    // order: 21, 28, 128.
    EXPECT_EQ(arial, (std::vector<std::pair<int32_t, int32_t>>{{21, 10100}, {28, 10103}, {128, 10102}}));

    struct Row
    {
        const char* name;
        int32_t classID;
        int32_t localIdentifier;
    };
    // Samples from the table. Names have to match it letter by letter, odd spacing included.
    const Row rows[] = {{"Normal-DiffuseFast.shader", 48, 1},       {"Font.shader", 48, 10101},
                        {"GameSkin/slidert humb hover.png", 28, 11012}, {"Default-Diffuse.mat", 21, 10302},
                        {"New-Plane.fbx", 43, 10209},                {"GameSkin/GameSkin.guiskin", 114, 11000},
                        {"GUISkin", 115, 12001},                     {"Particle Premultiply Blend.shader", 48, 207}};
    for (const Row& row : rows)
    {
        bool found = false;
        for (const auto& resource : resources)
            if (resource.name == row.name && resource.classID == row.classID)
                found = resource.localIdentifier == row.localIdentifier;
        EXPECT_TRUE(found) << row.name;
    }
}

TEST_F(BuiltinResourceTest, LookupIsByExactClassAndName)
{
    ConsoleCapture console;
    Object* font = GetBuiltinFont("Arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetClassID(), TestFont::kClassID);
    EXPECT_EQ(font->GetInstanceID(), IDOf("Library/zentro default resources", 10102));
    // The same name with class 28 gives the texture, so the class is part of the key and not just
    // a check on the result.
    EXPECT_EQ(GetBuiltinResourceManager().GetResource(28, "Arial.ttf")->GetClassID(), TestTexture::kClassID);
    // No shader record has that name; no record is stored under the texture base class; names are
    // compared exactly.
    EXPECT_EQ(GetBuiltinShader("Arial.ttf"), nullptr);
    EXPECT_EQ(GetBuiltinResourceManager().GetResource(27, "Soft.psd"), nullptr);
    EXPECT_EQ(GetBuiltinFont("arial.ttf"), nullptr);
    EXPECT_EQ(GetBuiltinMaterial("Nothing.mat"), nullptr);
    // A name or class without a record gives null and prints nothing, unlike a record whose object
    // fails to load.
    EXPECT_EQ(console.Take(), "");
}

TEST_F(BuiltinResourceTest, RecordsThatCannotBeLoadedReportAnError)
{
    struct Row
    {
        int32_t classID;
        const char* name;
    };
    // Soft.psd's object is a font in the file; Default-Diffuse.mat is not in the file at all.
    const Row rows[] = {{28, "Soft.psd"}, {21, "Default-Diffuse.mat"}};
    for (const Row& row : rows)
    {
        // A new capture for each row keeps the message of one resource from satisfying the check
        // for the next.
        ConsoleCapture console;
        EXPECT_EQ(GetBuiltinResourceManager().GetResource(row.classID, row.name), nullptr) << row.name;
        const std::string output = console.Take();
        // Searches for the sentence within the output, so other text around it does not matter,
        // but the resource name has to appear in it.
        EXPECT_NE(output.find(std::string("The resource ") + row.name + " could not be loaded from the resource file!"),
                  std::string::npos)
            << output;
        // The report must also name this source position exactly, so a change to the file name or
        // number in it fails here.
        EXPECT_NE(output.find("(Filename: Runtime/Misc/ResourceManager Line: 767)"), std::string::npos) << output;
    }
}
}
