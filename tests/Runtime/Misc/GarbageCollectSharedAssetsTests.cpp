/*
 * Tests UnloadUnusedAssets from the outside: each test builds a small object graph, runs a
 * collection and checks which instance IDs are still loaded. Assets are written to a file first
 * and loaded back by path ID, so that they are persistent objects with a source, while scene
 * objects and run-time materials are created in memory. A fake managed runtime serves both as the
 * scripting object hooks and as the collector's script hooks, recording the calls it receives and
 * answering from sets the test fills in. The fixture must install those hooks before a collection,
 * and the tests hold IDs rather than pointers for objects that may be deleted.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ScriptingObjectHooks.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/ResourceTestSupport.h"
#include "Runtime/Utilities/Word.h"
#include "support/ConsoleCapture.h"

namespace
{
// A managed runtime in miniature: wrappers are addresses of slots of our own, and a collection
// clears the weak handles of the wrappers that managed code no longer references.
class FakeManagedRuntime : public ScriptingObjectHooks, public UnusedAssetScriptHooks
{
public:
    // The slot's address is the wrapper's identity and its int value is never read. Each call
    // yields a new address, so two wrappers never compare equal.
    ScriptingObjectPtr NewWrapper()
    {
        m_Slots.emplace_back();
        return reinterpret_cast<ScriptingObjectPtr>(&m_Slots.back());
    }

    // --- ScriptingObjectHooks ---
    uint32_t NewPinnedHandle(ScriptingObjectPtr target) override { return NewHandle(target, false); }
    uint32_t NewWeakHandle(ScriptingObjectPtr target) override { return NewHandle(target, true); }
    // An unknown or freed handle gives null, the same answer as a weak handle whose target was
    // collected.
    ScriptingObjectPtr GetHandleTarget(uint32_t handle) override
    {
        auto found = m_Handles.find(handle);
        return found != m_Handles.end() ? found->second.target : nullptr;
    }
    void FreeHandle(uint32_t handle) override { m_Handles.erase(handle); }
    int32_t GetInstanceIDField(ScriptingObjectPtr) override { return 0; }
    // Indexing the map inserts a null entry for a wrapper not seen before, so asking about an
    // unknown wrapper returns null.
    Object* GetNativePointerField(ScriptingObjectPtr wrapper) override { return m_Native[wrapper]; }
    void SetNativePointerField(ScriptingObjectPtr wrapper, Object* native) override { m_Native[wrapper] = native; }

    // --- UnusedAssetScriptHooks ---
    void ClearCachedLayouts() override { calls.push_back("ClearCachedLayouts"); }
    // Strong handles keep their target even when the wrapper is listed in unreferenced. A cleared
    // entry stays in the table with a null target until FreeHandle erases it, so the handle number
    // remains valid to query.
    void CollectGarbage() override
    {
        calls.push_back("CollectGarbage");
        for (auto& [handle, entry] : m_Handles)
            if (entry.weak && unreferenced.count(entry.target) != 0)
                entry.target = nullptr;
    }
    // Every behaviour has a script unless its instance ID was put in withoutScript.
    bool HasScript(Object& behaviour) override { return withoutScript.count(behaviour.GetInstanceID()) == 0; }
    // Only records the request. No wrapper is attached to the behaviour, so it still has no
    // managed instance afterwards.
    void CreateManagedInstance(Object& behaviour) override
    {
        newInstances.push_back(behaviour.GetInstanceID());
    }
    // The return value is the permission to delete: with allowDelete false, the behaviour is
    // recorded as notified but must stay loaded.
    bool NotifyDisable(Object& behaviour) override
    {
        disabled.push_back(behaviour.GetInstanceID());
        return allowDelete;
    }

    // Wrappers that managed code no longer references.
    std::set<ScriptingObjectPtr> unreferenced;
    std::set<int32_t> withoutScript;
    bool allowDelete = true;
    // Names of the runtime-wide calls in the order they arrived; the per-behaviour calls are
    // logged by instance ID in the two vectors below.
    std::vector<std::string> calls;
    std::vector<int32_t> newInstances;
    std::vector<int32_t> disabled;

private:
    struct HandleEntry
    {
        ScriptingObjectPtr target;
        bool weak;
    };
    // The counter is incremented before use, so the first handle is 1 and 0 is left to mean "no
    // handle", which the tests rely on when they check GetScriptingHandle.
    uint32_t NewHandle(ScriptingObjectPtr target, bool weak)
    {
        m_Handles[++m_NextHandle] = {target, weak};
        return m_NextHandle;
    }
    // A deque, because appending to it leaves the addresses of existing elements unchanged. With a
    // vector, growth would move the slots and break the wrappers already handed out.
    std::deque<int> m_Slots;
    std::map<uint32_t, HandleEntry> m_Handles;
    std::map<ScriptingObjectPtr, Object*> m_Native;
    uint32_t m_NextHandle = 0;
};

class UnusedAssetTest : public ResourceFixture
{
protected:
    // The base fixture is set up first, then both hook interfaces are pointed at the same fake, so
    // that handles and collector callbacks share one state.
    void SetUp() override
    {
        ResourceFixture::SetUp();
        SetScriptingObjectHooks(&m_Runtime);
        SetUnusedAssetScriptHooks(&m_Runtime);
    }
    void TearDown() override
    {
        // The hook is a global pointer to a member of this fixture, so it is cleared before the
        // fixture goes away.
        SetUnusedAssetScriptHooks(nullptr);
        ResourceFixture::TearDown();
    }

    // A file of count textures (path IDs 1 ... count); returns its path.
    std::string WriteTextures(const std::string& name, int32_t count)
    {
        std::vector<std::pair<int32_t, Object*>> objects;
        for (int32_t pathID = 1; pathID <= count; ++pathID)
            objects.emplace_back(pathID, New<TestTexture>());
        return WriteFile(name, objects);
    }
    // The cast is unchecked: the caller must name a type that fits the object stored under that
    // path ID. Resolving the reference is what loads the object if it is not in memory yet.
    template <class T = Object>
    T* Load(const std::string& path, int32_t pathID)
    {
        return static_cast<T*>(PPtr<Object>(IDOf(path, pathID)).Resolve());
    }
    // Runs a collection and returns what it printed.
    std::string Collect(bool managed = true)
    {
        // The capture has to exist before the collection starts, as it can only take what is
        // printed while it is active.
        ConsoleCapture console;
        UnloadUnusedAssets(managed);
        return console.Take();
    }
    // Installs new player settings in their manager slot and writes the level straight into the
    // field, found by name through the type tree. A failed ASSERT here leaves only this helper,
    // not the calling test.
    void SetDebugLevel(int32_t level)
    {
        PlayerSettings* settings = New<PlayerSettings>();
        SetManagerSlot(kPlayerSettingsSlot, settings);
        // The field's address as the type-tree pass saw it.
        TypeTree tree;
        BuildObjectTypeTree(*settings, tree, 0);
        const TypeTree* field = FindTypeTreeNodeByPath(tree, "debugUnloadMode");
        ASSERT_NE(field, nullptr);
        *static_cast<int32_t*>(const_cast<void*>(field->m_DirectPtr)) = level;
        // Reading the level back through the getter proves that the address found by name really
        // is the field the getter returns.
        ASSERT_EQ(settings->GetDebugUnloadMode(), level);
    }

    // The test framework builds a new fixture object for each test, so the recorded calls, handles
    // and sets start out empty every time.
    FakeManagedRuntime m_Runtime;
};

TEST_F(UnusedAssetTest, KeepsWhatIsReachableAndFreesTheRest)
{
    const std::string path = WriteTextures("assets", 12);
    std::vector<int32_t> ids;
    for (int32_t pathID = 1; pathID <= 12; ++pathID)
        ids.push_back(Load(path, pathID)->GetInstanceID());
    // Looks the asset up by ID on each use. Path IDs start at 1 and the vector at 0, so path ID 9
    // is ids[8].
    auto asset = [&](int32_t pathID) { return static_cast<LinkAsset*>(InstanceIDToObject(ids[pathID - 1])); };

    // Scene: a renderer names 1 (plain reference), 1 names 2 (flagged), 2 names 1 back; the
    // transform names 9, but transforms of scene game objects are not followed.
    TestRenderer* renderer = New<TestRenderer>();
    // With asset 1 naming 2 and 2 naming 1, this is a reachable cycle: following it must end, and
    // both must be kept. Assets 3 and 4 form the same cycle without a root and must go.
    renderer->m_Links = {PPtr<Object>(ids[0])};
    asset(1)->m_Collected = {PPtr<Object>(ids[1])};
    asset(2)->m_Links = {PPtr<Object>(ids[0])};
    TestTransformComponent* transform = New<TestTransformComponent>();
    transform->m_Links = {PPtr<Object>(ids[8])};
    NewGameObject("Scene", {transform, renderer});
    // 3 and 4 name each other, and nothing alive names them.
    asset(3)->m_Links = {PPtr<Object>(ids[3])};
    asset(4)->m_Links = {PPtr<Object>(ids[2])};
    // 5 is protected; 6 is named by a protected run-time object; 7 by a global manager.
    asset(5)->SetHideFlags(kDontSave);
    TestMaterial* kept = New<TestMaterial>();
    kept->SetHideFlags(kDontSave);
    kept->m_Links = {PPtr<Object>(ids[5])};
    TagManager* tags = New<TagManager>();
    SetManagerSlot(kTagManagerSlot, tags);
    TestMaterial* managerLink = New<TestMaterial>();
    managerLink->SetHideFlags(kDontSave);
    managerLink->m_Links = {PPtr<Object>(ids[6])};
    // 8 is only in the resource manager and 10 only in an asset bundle: neither keeps it.
    ResourceManager* resources = New<ResourceManager>();
    DataBytes resourceBytes;
    resourceBytes.Int(1).String("textures/eight").Int(ids[7]).Int(0).Int(0);
    resourceBytes.ReadInto(*resources);
    SetManagerSlot(kResourceManagerSlot, resources);
    AssetBundle* bundle = New<AssetBundle>();
    DataBytes bundleBytes;
    bundleBytes.String("bundle").Int(1).Int(ids[9]).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0);
    bundleBytes.ReadInto(*bundle);
    // With no hide flags left, the bundle's own survival, checked below, cannot be due to
    // kDontSave.
    bundle->SetHideFlags(0);
    // 11 is named by a run-time object that nothing names (it goes too); 12 by nothing.
    TestMaterial* orphan = New<TestMaterial>();
    orphan->m_Links = {PPtr<Object>(ids[10])};
    // Taken now because the orphan is deleted by the collection and its pointer may not be used
    // afterwards.
    const int32_t orphanID = orphan->GetInstanceID();

    // Counts every loaded object, since all classes derive from Object; the difference after the
    // collection must equal the number the log reports.
    const int32_t before = Object::FindAllDerivedObjects(Object::kClassID, nullptr, false);
    const std::string output = Collect();

    const std::set<int32_t> keptPathIDs = {1, 2, 5, 6, 7};
    for (int32_t pathID = 1; pathID <= 12; ++pathID)
        EXPECT_EQ(IsLoaded(ids[pathID - 1]), keptPathIDs.count(pathID) != 0) << "path ID " << pathID;
    EXPECT_FALSE(IsLoaded(orphanID));
    EXPECT_TRUE(IsLoaded(bundle->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(resources->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(renderer->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(transform->GetInstanceID()));
    const int32_t now = Object::FindAllDerivedObjects(Object::kClassID, nullptr, false);
    // Seven textures (3, 4, 8, 9, 10, 11 and 12) plus the orphan material make 8.
    EXPECT_EQ(before - now, 8);
    EXPECT_EQ(output.find("Root "), std::string::npos) << "debug level 0 prints only the last line";
    const char* lastLine = "\nUnloading 8 unused Assets to reduce memory usage. Loaded Objects now: ";
    EXPECT_NE(output.find(lastLine), std::string::npos) << output;
    // The printed total has to match the count taken after the collection, so that count is made
    // before asset 3 is loaded again below.
    EXPECT_NE(output.find(FormatString("Loaded Objects now: %d. Operation took ", now)), std::string::npos);

    // Unloaded assets come back from their file on demand.
    Object* again = Load(path, 3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInstanceID(), ids[2]);
    EXPECT_EQ(static_cast<LinkAsset*>(again)->m_Links.size(), 0u) << "as written, before the test linked it";
}

TEST_F(UnusedAssetTest, AnAssetGoesOnceTheLastComponentNamingItLetsGo)
{
    const std::string path = WriteTextures("assets", 1);
    const int32_t texture = Load(path, 1)->GetInstanceID();
    TestRenderer* renderer = New<TestRenderer>();
    renderer->m_Links = {PPtr<Object>(texture)};
    NewGameObject("Scene", {New<TestTransformComponent>(), renderer});

    // The first run shows that the reference is what holds the texture; the second, with only that
    // link removed, shows that nothing else does.
    Collect();
    EXPECT_TRUE(IsLoaded(texture));
    renderer->m_Links.clear();
    Collect();
    EXPECT_FALSE(IsLoaded(texture));
}

TEST_F(UnusedAssetTest, PrefabsThatNothingNamesGoWithTheirComponents)
{
    // A persistent game object from a file with a component naming a texture.
    const std::string path = WriteTextures("assets", 1);
    const int32_t texture = Load(path, 1)->GetInstanceID();
    TestRenderer* renderer = New<TestRenderer>();
    renderer->m_Links = {PPtr<Object>(texture)};
    Zentro::GameObject* prefab = NewGameObject("Prefab", {renderer});
    // Being persistent is what sets these apart from the scene objects in the other tests, which
    // stay loaded although nothing names them.
    Object::SetPersistent(prefab, true);
    Object::SetPersistent(renderer, true);
    const int32_t prefabID = prefab->GetInstanceID();
    const int32_t rendererID = renderer->GetInstanceID();

    // Named by a protected object, the prefab, its component and the texture stay.
    TestMaterial* holder = New<TestMaterial>();
    holder->SetHideFlags(kDontSave);
    holder->m_Links = {PPtr<Object>(prefabID)};
    // The chain is holder, prefab, component, texture: the holder names only the prefab, so the
    // other two survive only if the collector goes from a game object to its components and on to
    // their references.
    Collect();
    EXPECT_TRUE(IsLoaded(prefabID));
    EXPECT_TRUE(IsLoaded(rendererID));
    EXPECT_TRUE(IsLoaded(texture));

    holder->m_Links.clear();
    const std::string output = Collect();
    EXPECT_FALSE(IsLoaded(prefabID));
    EXPECT_FALSE(IsLoaded(rendererID));
    EXPECT_FALSE(IsLoaded(texture));
    EXPECT_EQ(output.find("BUG"), std::string::npos);
}

TEST_F(UnusedAssetTest, FlaggedAndPlainReferencesAreBothFollowed)
{
    const std::string path = WriteTextures("assets", 4);
    std::vector<int32_t> ids;
    for (int32_t pathID = 1; pathID <= 4; ++pathID)
        ids.push_back(Load(path, pathID)->GetInstanceID());
    TestRenderer* renderer = New<TestRenderer>();
    renderer->m_Collected = {PPtr<Object>(ids[0])};
    // A null reference and an ID that belongs to no loaded object sit beside the valid one; both
    // must be passed over without loading anything.
    renderer->m_Links = {PPtr<Object>(ids[1]), PPtr<Object>(), PPtr<Object>(123456)};
    // Asset 3 is two steps from the renderer, so keeping it requires following references from
    // assets as well as from components.
    static_cast<LinkAsset*>(InstanceIDToObject(ids[1]))->m_Links = {PPtr<Object>(ids[2])};
    NewGameObject("Scene", {renderer});

    Collect();
    EXPECT_TRUE(IsLoaded(ids[0]));
    EXPECT_TRUE(IsLoaded(ids[1]));
    EXPECT_TRUE(IsLoaded(ids[2]));
    EXPECT_FALSE(IsLoaded(ids[3]));
    EXPECT_FALSE(IsLoaded(123456)) << "the collection loads nothing";
}

TEST_F(UnusedAssetTest, ManagedReferencesKeepAssetsOnlyWhenTheyCount)
{
    const std::string path = WriteTextures("assets", 3);
    std::vector<int32_t> ids;
    for (int32_t pathID = 1; pathID <= 3; ++pathID)
        ids.push_back(Load(path, pathID)->GetInstanceID());
    auto asset = [&](int32_t index) { return static_cast<LinkAsset*>(InstanceIDToObject(ids[index])); };
    // 1 is referenced from managed code and names 2; 3's managed object is unreferenced.
    Object::SetScriptingObject(asset(0), m_Runtime.NewWrapper());
    asset(0)->m_Links = {PPtr<Object>(ids[1])};
    ScriptingObjectPtr dead = m_Runtime.NewWrapper();
    Object::SetScriptingObject(asset(2), dead);
    // The fake clears only weak handles, so asset 3 loses its wrapper only if its handle is weak
    // when CollectGarbage runs.
    m_Runtime.unreferenced.insert(dead);

    Collect(true);
    EXPECT_EQ(m_Runtime.calls, (std::vector<std::string>{"ClearCachedLayouts", "CollectGarbage"}));
    EXPECT_TRUE(IsLoaded(ids[0]));
    EXPECT_TRUE(IsLoaded(ids[1]));
    EXPECT_FALSE(IsLoaded(ids[2]));
    EXPECT_NE(asset(0)->GetScriptingHandle(), 0u) << "the handle is strong again";
    EXPECT_EQ(asset(0)->GetTemporaryFlags() & kCollectorReferencedFromManaged, 0) << "debug level 0";

    // Without managed references, the wrapper alone keeps nothing.
    m_Runtime.calls.clear();
    // The wrapper of asset 1 is still referenced, yet 1 goes and takes 2 with it. Garbage is still
    // collected in this mode, but the cached layouts are not cleared.
    Collect(false);
    EXPECT_EQ(m_Runtime.calls, (std::vector<std::string>{"CollectGarbage"}));
    EXPECT_FALSE(IsLoaded(ids[0]));
    EXPECT_FALSE(IsLoaded(ids[1]));
}

TEST_F(UnusedAssetTest, ScriptBehaviourAssetsAreReloadedOrDisabled)
{
    // Three behaviour assets from a file that nothing names: one whose managed instance was
    // collected, two without a script.
    std::vector<std::pair<int32_t, Object*>> objects;
    for (int32_t pathID = 1; pathID <= 3; ++pathID)
        objects.emplace_back(pathID, New<TestScriptBehaviour>());
    const std::string path = WriteFile("behaviours", objects);
    auto* collected = Load<TestScriptBehaviour>(path, 1);
    auto* scriptless = Load<TestScriptBehaviour>(path, 2);
    auto* secondScriptless = Load<TestScriptBehaviour>(path, 3);
    ASSERT_NE(collected, nullptr);
    const int32_t collectedID = collected->GetInstanceID();
    const int32_t scriptlessID = scriptless->GetInstanceID();
    const int32_t secondScriptlessID = secondScriptless->GetInstanceID();
    ScriptingObjectPtr wrapper = m_Runtime.NewWrapper();
    Object::SetScriptingObject(collected, wrapper);
    m_Runtime.unreferenced.insert(wrapper);
    // A marker that exists only in memory: the file was written with no links, so an empty list
    // afterwards proves the data was read again.
    collected->m_Links = {PPtr<Object>(42)};
    // The first behaviour is left out, so it counts as having a script and gets a new instance
    // instead of a disable notification.
    m_Runtime.withoutScript = {scriptlessID, secondScriptlessID};

    Collect();

    EXPECT_EQ(m_Runtime.newInstances, (std::vector<int32_t>{collectedID}));
    ASSERT_TRUE(IsLoaded(collectedID));
    // Uses the pointer from before the collection, so the reload has to refill the same object
    // rather than create another one.
    EXPECT_TRUE(collected->m_Links.empty()) << "refilled from its file";
    EXPECT_NE(collected->GetTemporaryFlags() & kCollectorScriptInstanceMissing, 0);
    // Vector comparison checks order and repeats too: each scriptless behaviour is notified
    // exactly once, and the scripted one not at all.
    EXPECT_EQ(m_Runtime.disabled, (std::vector<int32_t>{scriptlessID, secondScriptlessID}));
    EXPECT_FALSE(IsLoaded(scriptlessID));
    EXPECT_FALSE(IsLoaded(secondScriptlessID));
}

TEST_F(UnusedAssetTest, ABehaviourWhoseDisableNotificationRefusesStays)
{
    const std::string path = WriteFile("behaviours", {{1, New<TestScriptBehaviour>()}});
    const int32_t id = Load(path, 1)->GetInstanceID();
    m_Runtime.withoutScript = {id};
    // Same situation as the scriptless behaviours above, but with permission to delete refused.
    // The notification must still be sent.
    m_Runtime.allowDelete = false;
    Collect();
    EXPECT_EQ(m_Runtime.disabled, (std::vector<int32_t>{id}));
    EXPECT_TRUE(IsLoaded(id));
}

TEST_F(UnusedAssetTest, DebugLevelTwoPrintsRootsDependenciesAndUnloadedObjects)
{
    SetDebugLevel(2);
    const std::string path = WriteTextures("assets", 3);
    LinkAsset* used = Load<LinkAsset>(path, 1);
    used->SetName("used");
    Load(path, 2)->SetName("unused");
    // Named only by managed code: flagged at debug levels above 0.
    LinkAsset* managedOnly = Load<LinkAsset>(path, 3);
    managedOnly->SetName("scripted");
    Object::SetScriptingObject(managedOnly, m_Runtime.NewWrapper());
    // A built-in resource, kept here by its hide flag, counts as built-in whatever the spelling.
    const std::string builtinFile = WriteFile("builtin", {{10102, New<TestFont>()}});
    // Sends the built-in path to the file just written, so the font is loaded under the built-in
    // name without needing the real resource file.
    m_Manager->SetPathRemap("Library/zentro default resources", builtinFile);
    Object* builtin = PPtr<Object>(IDOf("Library/zentro default resources", 10102)).Resolve();
    ASSERT_NE(builtin, nullptr);
    builtin->SetHideFlags(kDontSave);
    TestRenderer* renderer = New<TestRenderer>();
    renderer->m_Links = {PPtr<Object>(used->GetInstanceID())};
    NewGameObject("Hero", {renderer});
    ScriptingObjectPtr wrapper = m_Runtime.NewWrapper();
    // This texture is now held from both sides, by the renderer and by managed code, which gives
    // the "Both: 1" in the overview; the scripted one gives "Managed: 1".
    Object::SetScriptingObject(used, wrapper);

    const std::string output = Collect();
    // Each entry is searched for separately, so the order of entries is not checked, but the class
    // lines joined in one literal must appear together and in that order. The figures agree: two
    // Texture2D are the 2 assets, and one GameObject, one MeshRenderer and one PlayerSettings are
    // the 3 scene objects. The font carries kDontSave but is counted as built-in, so the DontSave
    // line reads 0.
    for (const char* expected : {"Root GameObject Hero\n", "Root PlayerSettings PlayerSettings\n",
                                 "Dependency MeshRenderer Hero\n", "Dependency Texture2D used\n",
                                 "Unloading unused (Texture2D)\n", "Mono references used (Texture2D)",
                                 "Mono references scripted (Texture2D)", "\n\nDumping class types:\n",
                                 "\tClass: GameObject Count: 1\n\tClass: MeshRenderer Count: 1\n"
                                 "\tClass: Texture2D Count: 2\n\tClass: PlayerSettings Count: 1\n",
                                 "\n\n --- Resources.UnloadUnusedAssets overview\n",
                                 "Assets: 2 (In memory because a script or component references it)\n",
                                 "\tReferenced by Managed: 1 C++: 0 Both: 1\n",
                                 "Scene Objects: 3 (Does it increase? User probably called DontDestroyOnLoad) \n",
                                 "Builtin resources: 1 (Referenced by scene objects, they are never unloaded by "
                                 "design. Maximum 2-3 mb)\n",
                                 "Objects with HideFlags.DontSave: 0\n"})
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n--- in ---\n" << output;
    EXPECT_EQ(used->GetTemporaryFlags() & kCollectorReferencedFromManaged, 0) << "processed objects are not flagged";
    EXPECT_NE(managedOnly->GetTemporaryFlags() & kCollectorReferencedFromManaged, 0);
    // An object held only by managed code ends up with both flags: it is marked as referenced from
    // there and then processed like any other kept object.
    EXPECT_NE(managedOnly->GetTemporaryFlags() & kCollectorProcessed, 0);
}

TEST_F(UnusedAssetTest, WithoutAScriptHostNothingManagedRuns)
{
    // Removes only the collector's script hooks; the scripting object hooks stay installed.
    SetUnusedAssetScriptHooks(nullptr);
    const std::string path = WriteFile("behaviours", {{1, New<TestScriptBehaviour>()}, {2, New<TestTexture>()}});
    const int32_t behaviour = Load(path, 1)->GetInstanceID();
    const int32_t texture = Load(path, 2)->GetInstanceID();
    Collect();
    EXPECT_TRUE(IsLoaded(behaviour)) << "a behaviour counts as having its script";
    // The texture goes as usual, which shows that the collection itself still ran and that the
    // behaviour was spared for its own reason.
    EXPECT_FALSE(IsLoaded(texture));
    EXPECT_TRUE(m_Runtime.calls.empty());
}
}
