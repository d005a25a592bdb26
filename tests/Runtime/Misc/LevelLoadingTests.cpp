/*
 * Writes small serialized level files to a temporary folder, loads them through the level-loading
 * queue and checks what the change of level does to the running objects. A fixture registers
 * classes, message handlers and hooks, builds run-time objects and files, and drives the preload
 * manager frame by frame until an operation is done. Effects come back through shared static
 * lists: messages heard by a probe component, merges seen by a hook and errors caught by a log
 * hook. These lists outlive a single test, so they are cleared before use. The main level-change
 * tests run both as synchronous and as background loads; the rest cover broken files, default and
 * doubled managers, the first level, kept objects and preload data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Misc/SettingsTestSupport.h"
#include "support/EngineClasses.h"

using Zentro::GameObject;

namespace
{
// Every "OnLevelWasLoaded" heard, as "game object name(level index)".
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// A component that references an asset (followed when collecting what a kept object reaches) and
// hears "OnLevelWasLoaded"; it takes the class table's row 33, a component without a native
// implementation here.
class LevelProbe : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = 33;
    LevelProbe(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    PPtr<Object> m_Asset;

    static void RegisterClassInfo()
    {
        // The base class row has to exist before a class is added under it; the check keeps
        // Component from being registered twice when another class has already done so.
        if (Object::FindClassInfo(Component::kClassID) == nullptr)
            Component::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Component::kClassID, "MeshFilter", static_cast<int32_t>(sizeof(LevelProbe)),
                             &Object::ProduceInstance<LevelProbe>, false);
    }
    // A static function because the message handler calls it with the receiver as a plain Object.
    // The cast relies on it being registered for LevelProbe's class ID alone. For a component on
    // "Keeper" and a message carrying 3 it records "Keeper(3)".
    static void OnLevelWasLoaded(Object* receiver, int32_t, MessageData* data)
    {
        Heard().push_back(std::string(static_cast<LevelProbe*>(receiver)->GetName()) + "(" +
                          std::to_string(data->GetInt()) + ")");
    }

protected:
    // Protected, so outside code cannot delete a probe directly or put one on the stack; the
    // fixture creates probes with Make and ends them with Object::DestroyObject.
    ~LevelProbe() override = default;
};

template <class TransferFunction>
void LevelProbe::Transfer(TransferFunction& transfer)
{
    // The base transfers first, so m_Asset follows Component's own fields in the stream.
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    transfer.Transfer(m_Asset, "m_Asset", kCollectReferenceFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(LevelProbe)

// Level managers of two slots, without fields.
template <int32_t ID>
class TestLevelManager : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = ID;
    TestLevelManager(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int32_t GetClassID() const override { return ID; }
    static void RegisterClassInfo()
    {
        // Both instantiations share this base, so whichever registers first also registers
        // LevelGameManager and the other one skips it.
        if (Object::FindClassInfo(LevelGameManager::kClassID) == nullptr)
            LevelGameManager::RegisterClassInfo();
        // The name comes from the class table's row for ID, which must exist because the result is
        // dereferenced unchecked. That name shows up in the "Multiple managers" error and as the
        // name of a default manager.
        Object::AddClassInfo(ID, LevelGameManager::kClassID, FindClassTableRow(ID)->className,
                             static_cast<int32_t>(sizeof(TestLevelManager)), &Object::ProduceInstance<TestLevelManager>,
                             false);
    }

protected:
    ~TestLevelManager() override = default;
};
using TestRenderSettings = TestLevelManager<104>;
using TestLightmapSettings = TestLevelManager<157>;

// Errors from any thread.
class ErrorRecorder
{
public:
    // Clears before installing the hook, so a new recorder starts empty even though the list is
    // static and may still hold the errors of an earlier one. Because the list is shared, two
    // recorders alive at once would see the same errors, and the first one destroyed would unhook
    // both.
    ErrorRecorder()
    {
        Clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&,
                             int32_t mode, int32_t) {
            // The mode is a set of bits, so an error is found by testing its bit, not by comparing
            // for equality; messages without that bit are dropped.
            if (mode & kLogModeError)
            {
                // A background load can log from the loading thread while the test thread reads
                // the list, so both sides take the same mutex.
                MutexLock lock(Guard());
                Errors().push_back(message);
            }
        });
    }
    // Removes the hook altogether instead of putting back whatever was installed before.
    ~ErrorRecorder() { SetLogMessageHook(nullptr); }
    // Returns a copy made under the lock, so the caller can compare and index it while other
    // threads go on logging.
    std::vector<std::string> Get()
    {
        MutexLock lock(Guard());
        return Errors();
    }
    void Clear()
    {
        MutexLock lock(Guard());
        Errors().clear();
    }

private:
    // Function-local statics, because the log hook is a lambda without captures and cannot reach
    // an instance's members.
    static Mutex& Guard()
    {
        static Mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
};

// What a level file holds: game objects by name and level managers by class.
struct LevelContents
{
    std::vector<std::string> gameObjects;
    std::vector<int32_t> managers;
};

// Looks through the live game objects and returns the first whose name matches, or null. With
// duplicate names the result depends on the order of the search, so the tests use distinct names
// where they look one up.
Object* FindGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (name == object->GetName())
            return object;
    return nullptr;
}

// Sets up the class table, messages, persistent manager and level state for each test and takes
// them down again. Helpers build run-time objects, write level files and run a load to its end.
class LevelLoadingTest : public testing::Test
{
protected:
    // The order matters: classes are registered before the message handler and class
    // initialization work on them, and the probe's handler is added before the dispatch tables are
    // built, so that the tables include it.
    void SetUp() override
    {
        Heard().clear();
        RegisterClassesWith({
            {TestTextAsset::kClassID, &TestTextAsset::RegisterClassInfo, nullptr, nullptr},
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {PreloadData::kClassID, &PreloadData::RegisterClassInfo, nullptr, nullptr},
            {LevelProbe::kClassID, &LevelProbe::RegisterClassInfo, nullptr, nullptr},
            {TestRenderSettings::kClassID, &TestRenderSettings::RegisterClassInfo, nullptr, nullptr},
            {TestLightmapSettings::kClassID, &TestLightmapSettings::RegisterClassInfo, nullptr, nullptr},
        });
        InitializeManagerClassIDs();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        handler.AddClassHandler(LevelProbe::kClassID, kOnLevelWasLoaded, &LevelProbe::OnLevelWasLoaded,
                                kMessageParameterInt);
        handler.BuildDispatchTables();
        m_Persistent = std::make_unique<PathNamePersistentManager>(0, 2);
        // The reset leaves the loaded level index at -1, so setting it to 0 has to come after it.
        ResetPlayerLevelState();
        SetLoadedLevelIndex(0);
        s_Merged.clear();
        LevelChangeHooks hooks;
        // Records the ID and not the pointer, since the settings object is expected to be
        // destroyed after the merge. The list is a static member, so the lambda needs no capture.
        hooks.mergeAdditiveLightmaps = [](Object& settings, const std::vector<int32_t>&) {
            s_Merged.push_back(settings.GetInstanceID());
        };
        SetLevelChangeHooks(&hooks);
    }

    // Takes things down in the reverse direction of their use: first the preload manager, so that
    // no load is running, then the hooks, the objects, the persistent manager and last the classes
    // those objects belong to.
    void TearDown() override
    {
        DestroyPreloadManager();
        SetLevelChangeHooks(nullptr);
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        // Moves components to the front and keeps the order within both groups, so they are
        // destroyed before the game objects that hold them. For example game object, transform,
        // asset, probe becomes transform, probe, game object, asset.
        std::stable_partition(alive.begin(), alive.end(),
                              [](Object* object) { return Object::InheritsFromClass(object, Zentro::Component::kClassID); });
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Persistent.reset();
        GameObject::SetHierarchyCollector(nullptr);
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        ResetPlayerLevelState();
    }

    template <class T>
    T* Make(int32_t classID)
    {
        // The cast is unchecked, so classID must name T itself or a class derived from it;
        // WriteLevel uses T = Object to make managers of whichever class it is given.
        return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal));
    }

    // A run-time game object with a transform (and a probe referencing asset when given).
    GameObject* MakeGameObject(const std::string& name, Transform* parent = nullptr, bool probe = false,
                               Object* asset = nullptr)
    {
        // The transform is attached before it is reset, and the probe is attached before Activate,
        // so the game object becomes active with its components in place. The parent is set last,
        // when the object is complete.
        GameObject* gameObject = Make<GameObject>(GameObject::kClassID);
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        Transform* transform = Make<Transform>(Transform::kClassID);
        gameObject->AddComponentInternal(transform);
        transform->Reset();
        if (probe)
        {
            LevelProbe* component = Make<LevelProbe>(LevelProbe::kClassID);
            // A reference is stored as an instance ID, with 0 standing for no asset.
            component->m_Asset.SetInstanceID(asset != nullptr ? asset->GetInstanceID() : 0);
            gameObject->AddComponentInternal(component);
        }
        gameObject->Activate();
        if (parent != nullptr)
        {
            // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do
            // not compile in a function that returns one. The other helpers that return something
            // do the same.
            EXPECT_TRUE(transform->SetParent(parent, Transform::kWorldPositionStays));
        }
        return gameObject;
    }

    // The level file: game objects (path IDs from 1) then the managers.
    std::string WriteLevel(const std::string& name, const LevelContents& contents)
    {
        // Path IDs are handed out in sequence, two for a game object and its transform and one for
        // a manager. With "LevelA", "LevelB" and two managers the objects get 1 and 3, the
        // transforms 2 and 4, and the managers 5 and 6.
        SerializedFileWriter writer;
        int32_t pathID = 1;
        // Each game object with the transform every loaded game object has (the load repairs one
        // without, with a report).
        for (const std::string& objectName : contents.gameObjects)
        {
            const int32_t gameObjectPathID = pathID++;
            const int32_t transformPathID = pathID++;
            DataBytes gameObject;
            // One component: its class ID, then a reference made of file ID 0, which is this same
            // file, and the transform's path ID. That ID is known already because both were drawn
            // before either object was written.
            gameObject.Int(1).Int(Transform::kClassID).Int(0).Int(transformPathID);
            gameObject.UInt(0).String(objectName);
            gameObject.Raw("\0\0\0", 3);
            EXPECT_TRUE(writer.AddObjectData(gameObjectPathID, GameObject::kClassID, gameObject.Bytes().data(),
                                             gameObject.Bytes().size()));
            DataBytes transform;
            // The reference back to the owning game object, again with file ID 0; the two records
            // have to point at each other.
            transform.Int(0).Int(gameObjectPathID);
            // Ten floats that form an identity pose: rotation (0, 0, 0, 1), position (0, 0, 0) and
            // scale (1, 1, 1).
            for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
                transform.Float(value);
            transform.Int(0).Int(0).Int(0);
            EXPECT_TRUE(writer.AddObjectData(transformPathID, Transform::kClassID, transform.Bytes().data(),
                                             transform.Bytes().size()));
        }
        for (int32_t classID : contents.managers)
        {
            Object* manager = Make<Object>(classID);
            EXPECT_TRUE(writer.AddObject(pathID++, *manager));
            // The manager served only as a source for the writer. Left alive it would be counted
            // with the loaded ones, as in the additive test, which expects exactly one render
            // settings object.
            Object::DestroyObject(manager);
        }
        const std::string path = m_Folder.Path() + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }

    // The shared-assets file: its preload data (path 1) listing the asset at path 2.
    std::string WriteSharedAssets(const std::string& name)
    {
        SerializedFileWriter writer;
        DataBytes preload;
        // After the name comes the asset count of 1 and one reference: file ID 0 and path ID 2,
        // the asset written below.
        preload.String("").Int(1).Int(0).Int(2);
        EXPECT_TRUE(writer.AddObjectData(1, PreloadData::kClassID, preload.Bytes().data(), preload.Bytes().size()));
        TestTextAsset* asset = Make<TestTextAsset>(TestTextAsset::kClassID);
        asset->SetName("Shared");
        EXPECT_TRUE(writer.AddObject(2, *asset));
        // Destroyed once written, so the asset can come into memory only by being loaded from the
        // file.
        Object::DestroyObject(asset);
        const std::string path = m_Folder.Path() + "/" + name;
        EXPECT_TRUE(writer.WriteToFile(path));
        return path;
    }

    // Writes the bytes unchanged, in binary mode, to make files the loader must reject. If the
    // file cannot be opened the test is marked as failed, but the path is still returned.
    std::string WriteBytes(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_Folder.Path() + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        return path;
    }

    // Queues the load and drives the player loop's per-frame update until it is done and reported.
    PreloadLevelOperation* Load(const std::string& level, const std::string& shared, int32_t index, int32_t mode,
                                bool synchronous)
    {
        // The operation is queued first and then driven here, since loading moves on only when the
        // manager is updated. The same steps serve both modes; a synchronous load is held to a
        // stricter rule.
        PreloadLevelOperation* operation = QueueLevelLoadOperation(level, shared, index, mode, synchronous);
        PreloadManager& manager = GetPreloadManager();
        if (synchronous)
        {
            manager.UpdatePreloading();
            EXPECT_TRUE(operation->IsDone()) << "a synchronous load finishes in the next update";
        }
        // Waits for both conditions, because the operation being done does not by itself mean that
        // the manager's queue is empty. The limit of 5000 rounds turns a load that never ends into
        // a failed expectation below instead of a hang.
        for (int frame = 0; frame < 5000 && (!operation->IsDone() || manager.IsLoadingOrQueued()); ++frame)
        {
            manager.UpdatePreloading();
            Thread::Sleep(0.002);
        }
        manager.UpdatePreloading();
        EXPECT_TRUE(operation->IsDone());
        // The fixture takes over the caller's reference and releases it when the fixture is
        // destroyed. The returned pointer therefore stays valid for the whole test, even after
        // later loads, and the test must not release it.
        m_Operations.emplace_back(operation, [](PreloadLevelOperation* held) { held->Release(); });
        return operation;
    }

    // Static because the merge hook has no access to the fixture instance; SetUp empties it for
    // each test.
    static std::vector<int32_t> s_Merged;
    TemporaryFolder m_Folder;
    // Loads go through this manager. It is reset by hand in TearDown, after the live objects are
    // destroyed.
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    // Declared last, so it is the first member destroyed. That happens after TearDown, when the
    // preload manager is already gone, so releasing an operation must not depend on it.
    std::vector<std::unique_ptr<PreloadLevelOperation, void (*)(PreloadLevelOperation*)>> m_Operations;
};
std::vector<int32_t> LevelLoadingTest::s_Merged;

// The running scene the tests change levels under.
struct Scene
{
    // Instance IDs and not pointers, so a test can ask whether an object survived without touching
    // a destroyed one: the lookup gives null for it.
    int32_t oldID;
    int32_t keeperID;
    int32_t childID;
    int32_t materialID;
    int32_t sleeperID;
    int32_t oldSettingsID;
};

// The parameter is the synchronous flag passed on to Load, so each of these tests must hold for
// both ways of loading.
class LevelChangeTest : public LevelLoadingTest, public testing::WithParamInterface<bool>
{
protected:
    // Builds one object for each way to survive or not. "Old" is not marked and must go. "Keeper"
    // is marked, its child is reached through the hierarchy, and the material through the probe's
    // reference. "Sleeper" is marked while inactive, and the render settings sit in their slot to
    // be replaced.
    Scene MakeScene()
    {
        Scene scene{};
        scene.oldID = MakeGameObject("Old", nullptr, true)->GetInstanceID();
        TestTextAsset* material = Make<TestTextAsset>(TestTextAsset::kClassID);
        material->SetName("Material");
        scene.materialID = material->GetInstanceID();
        GameObject* keeper = MakeGameObject("Keeper", nullptr, true, material);
        Transform* keeperTransform = static_cast<Transform*>(keeper->FindComponentExactClass(Transform::kClassID));
        scene.keeperID = keeper->GetInstanceID();
        scene.childID = MakeGameObject("KeeperChild", keeperTransform, true)->GetInstanceID();
        GameObject* sleeper = MakeGameObject("Sleeper", nullptr, true);
        // Inactive before the load, so the test can tell whether the level change wrongly
        // activates a kept object or sends it the message.
        sleeper->MakeInactive(Zentro::kDeactivateByRequest);
        scene.sleeperID = sleeper->GetInstanceID();
        DontDestroyOnLoad(keeper);
        DontDestroyOnLoad(sleeper);
        Object* settings = Make<Object>(TestRenderSettings::kClassID);
        SetManagerSlot(kRenderSettingsSlot, static_cast<GameManager*>(settings));
        scene.oldSettingsID = settings->GetInstanceID();
        return scene;
    }
};

TEST_P(LevelChangeTest, ASingleLoadReplacesTheLevelAndKeepsWhatWasMarked)
{
    const Scene scene = MakeScene();
    const std::string level =
        WriteLevel("level2", {{"LevelA", "LevelB"}, {TestRenderSettings::kClassID, TestLightmapSettings::kClassID}});
    const std::string shared = WriteSharedAssets("sharedassets3.assets");
    ErrorRecorder errors;

    // Index 3 does not come from the file name "level2"; it is the number passed here that the
    // level index and the messages must show.
    PreloadLevelOperation* operation = Load(level, shared, 3, kLoadLevelSingle, GetParam());

    EXPECT_FALSE(operation->HasFailed());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_EQ(errors.Get(), std::vector<std::string>());
    EXPECT_EQ(GetLoadedLevelIndex(), 3);
    EXPECT_EQ(InstanceIDToObject(scene.oldID), nullptr) << "the old level's objects are destroyed";
    EXPECT_EQ(InstanceIDToObject(scene.oldSettingsID), nullptr) << "and its managers";
    // Kept objects and everything they reference survive; the marks made for the change are gone.
    for (int32_t kept : {scene.keeperID, scene.childID, scene.materialID, scene.sleeperID})
    {
        ASSERT_NE(InstanceIDToObject(kept), nullptr) << kept;
        // The change marks kept objects through their hide flags; a flag left over would show as a
        // value other than 0.
        EXPECT_EQ(InstanceIDToObject(kept)->GetHideFlags(), 0) << kept;
    }
    EXPECT_TRUE(static_cast<GameObject*>(InstanceIDToObject(scene.keeperID))->IsActive());
    EXPECT_TRUE(static_cast<GameObject*>(InstanceIDToObject(scene.childID))->IsActive());
    EXPECT_FALSE(static_cast<GameObject*>(InstanceIDToObject(scene.sleeperID))->IsActive());
    std::vector<std::string> heard = Heard();
    // Sorted because the order in which objects hear the message is not part of what is checked.
    // "Sleeper" is missing from the list as it is inactive, and "Old" as it is destroyed.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"Keeper(3)", "KeeperChild(3)"}));

    // The new level is there, with its managers in their slots.
    ASSERT_NE(FindGameObject("LevelA"), nullptr);
    EXPECT_NE(FindGameObject("LevelB"), nullptr);
    ASSERT_EQ(operation->GetLevelManagers().size(), 2u);
    // The managers are listed in the order they were written, so entry 0 is the render settings
    // and entry 1 the lightmap settings. The size is asserted first, which keeps the indexing in
    // range.
    EXPECT_EQ(GetManagerSlot(kRenderSettingsSlot), InstanceIDToObject(operation->GetLevelManagers()[0]));
    EXPECT_EQ(GetManagerSlot(kLightmapSettingsSlot), InstanceIDToObject(operation->GetLevelManagers()[1]));
    EXPECT_NE(GetManagerSlot(kRenderSettingsSlot), nullptr);
    // The expected ID is worked out from the file's path and local ID 2, so it matches only if the
    // reference in the preload data was resolved against the shared-assets file.
    EXPECT_EQ(operation->GetPreloadAssets(),
              (std::vector<int32_t>{m_Persistent->InstanceIDFromPathAndLocalID(shared, 2)}));
    EXPECT_FALSE(IsLoadingLevel());
}

TEST_P(LevelChangeTest, ASecondSingleLoadDestroysTheFirstLevelsObjects)
{
    const std::string first = WriteLevel("level0", {{"First"}, {TestRenderSettings::kClassID}});
    const std::string second = WriteLevel("level1", {{"Second"}, {TestRenderSettings::kClassID}});
    Load(first, "", 1, kLoadLevelSingle, GetParam());
    // The ID is taken before the second load, as the pointer would dangle once that load has
    // destroyed the object.
    const int32_t firstID = FindGameObject("First")->GetInstanceID();
    const Object* firstSettings = GetManagerSlot(kRenderSettingsSlot);
    ASSERT_NE(firstSettings, nullptr);
    Load(second, "", 2, kLoadLevelSingle, GetParam());
    EXPECT_EQ(InstanceIDToObject(firstID), nullptr);
    EXPECT_NE(FindGameObject("Second"), nullptr);
    EXPECT_NE(GetManagerSlot(kRenderSettingsSlot), nullptr);
    EXPECT_EQ(GetLoadedLevelIndex(), 2);
}

// The platform layer installs the keyboard's hide (a keyboard shown closes as done: the keyboard's
// own tests); the level change calls it once per load, with the new level in place.
TEST_P(LevelChangeTest, ALevelLoadClosesTheOnScreenKeyboard)
{
    // Static so that the lambda can use it without a capture. It keeps its contents between the
    // synchronous and the background run, hence the clear.
    static std::vector<bool> s_Closes;
    s_Closes.clear();
    // Starts from the hooks already installed, so that adding the keyboard hook does not drop the
    // merge hook set in SetUp.
    LevelChangeHooks hooks = GetLevelChangeHooks();
    hooks.closeOnScreenKeyboard = [] { s_Closes.push_back(FindGameObject("Second") != nullptr); };
    SetLevelChangeHooks(&hooks);
    const std::string first = WriteLevel("level0", {{"First"}, {TestRenderSettings::kClassID}});
    const std::string second = WriteLevel("level1", {{"Second"}, {TestRenderSettings::kClassID}});
    Load(first, "", 1, kLoadLevelSingle, GetParam());
    // The first load contains no "Second", so its single call records false. The second call must
    // record true, which shows that it comes after the new level's objects exist.
    ASSERT_EQ(s_Closes, std::vector<bool>{false});
    Load(second, "", 2, kLoadLevelSingle, GetParam());
    EXPECT_EQ(s_Closes, (std::vector<bool>{false, true}));
}

TEST_P(LevelChangeTest, AnAdditiveLoadKeepsTheLevelAndItsManagers)
{
    const std::string first = WriteLevel("level0", {{"Base"}, {TestRenderSettings::kClassID}});
    const std::string extra =
        WriteLevel("level1", {{"Extra"}, {TestRenderSettings::kClassID, TestLightmapSettings::kClassID}});
    Load(first, "", 1, kLoadLevelSingle, GetParam());
    // Kept as a pointer on purpose: the additive load must leave this very object in the slot, not
    // an equal one from the new file.
    GameManager* settings = GetManagerSlot(kRenderSettingsSlot);
    ASSERT_NE(settings, nullptr);
    Heard().clear();

    PreloadLevelOperation* operation = Load(extra, "", 2, kLoadLevelAdditive, GetParam());
    EXPECT_FALSE(operation->HasFailed());
    EXPECT_NE(FindGameObject("Base"), nullptr);
    EXPECT_NE(FindGameObject("Extra"), nullptr);
    EXPECT_EQ(GetManagerSlot(kRenderSettingsSlot), settings);
    EXPECT_EQ(GetLoadedLevelIndex(), 1) << "only single loads change the loaded level";
    // Of the managers only the lightmap settings came, were merged and went (besides the game
    // object and its transform).
    EXPECT_EQ(operation->GetLoadedObjects().size(), 3u);
    EXPECT_TRUE(operation->GetLevelManagers().size() == 1u);
    ASSERT_EQ(s_Merged.size(), 1u);
    EXPECT_EQ(s_Merged[0], operation->GetLevelManagers()[0]);
    // The merged settings are gone by now; their ID is still enough to show that the hook received
    // the same object the operation lists.
    EXPECT_EQ(InstanceIDToObject(s_Merged[0]), nullptr);
    // No output list is passed, as the count alone is needed. One means that the base level's
    // settings are the sole render settings alive.
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(TestRenderSettings::kClassID, nullptr, false), 1);
    EXPECT_TRUE(Heard().empty());
}

INSTANTIATE_TEST_SUITE_P(MainThreadWaitAndLoadingThread, LevelChangeTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Synchronous") : std::string("Background");
                         });

// Starts from a good level with a kept object, then tries one broken load per row and checks that
// the level, managers and objects are as they were.
TEST_F(LevelLoadingTest, AMissingOrCorruptLevelGivesOneErrorAndLeavesTheRunningLevel)
{
    const struct
    {
        const char* name;
        const char* levelBytes;  // null: no level file
        const char* sharedBytes; // null: no shared-assets file
        const char* expected;    // in the one error
    } rows[] = {
        {"missing level", nullptr, nullptr, "there is no file at"},
        {"corrupt level", "not a serialized file at all, just some bytes", nullptr, "not a readable serialized file"},
        {"corrupt shared assets", "", "garbage garbage garbage garbage garbage", "shared-assets file"},
    };
    const std::string good = WriteLevel("good", {{"Good"}, {TestRenderSettings::kClassID}});
    Load(good, "", 1, kLoadLevelSingle, true);
    GameManager* settings = GetManagerSlot(kRenderSettingsSlot);
    const int32_t goodID = FindGameObject("Good")->GetInstanceID();
    GameObject* keeper = MakeGameObject("Keeper", nullptr, true);
    DontDestroyOnLoad(keeper);

    int number = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string suffix = std::to_string(number++);
        std::string level = m_Folder.Path() + "/absent" + suffix;
        // Without level bytes the path stays pointing at a file that was never written. Bytes that
        // start with a zero character ask for a well-formed level with a "Never" game object;
        // other bytes are written as they are.
        if (row.levelBytes != nullptr)
            level = *row.levelBytes != 0 ? WriteBytes("bad" + suffix, row.levelBytes)
                                         : WriteLevel("fine" + suffix, {{"Never"}, {}});
        const std::string shared =
            row.sharedBytes != nullptr ? WriteBytes("shared" + suffix, row.sharedBytes) : std::string();
        // A new recorder for each row, so the error of the row before is not counted. It is made
        // after the files are written and covers the load alone.
        ErrorRecorder errors;
        Heard().clear();
        PreloadLevelOperation* operation = Load(level, shared, 4, kLoadLevelSingle, true);

        EXPECT_TRUE(operation->IsDone());
        EXPECT_TRUE(operation->HasFailed());
        const std::vector<std::string> reported = errors.Get();
        // An ASSERT, since the lines below index the first entry.
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_NE(reported[0].find(row.expected), std::string::npos) << reported[0];
        // The message must name the level's path even when the shared-assets file is the one at
        // fault.
        EXPECT_NE(reported[0].find(level), std::string::npos) << reported[0];
        // Nothing of the change happened.
        EXPECT_EQ(GetLoadedLevelIndex(), 1);
        EXPECT_EQ(GetManagerSlot(kRenderSettingsSlot), settings);
        EXPECT_NE(InstanceIDToObject(goodID), nullptr);
        EXPECT_TRUE(keeper->IsActive());
        // The load must fail before kept objects are marked or deactivated, or else undo both.
        EXPECT_EQ(keeper->GetHideFlags(), 0);
        EXPECT_EQ(FindGameObject("Never"), nullptr);
        EXPECT_TRUE(Heard().empty());
    }
    // The player is still usable: the next good load goes through.
    Load(good, "", 2, kLoadLevelSingle, false);
    EXPECT_EQ(GetLoadedLevelIndex(), 2);
    // The same file is loaded again, yet the earlier ID must no longer lead to an object: the
    // first "Good" is replaced, not reused.
    EXPECT_EQ(InstanceIDToObject(goodID), nullptr);
}

TEST_F(LevelLoadingTest, LevelManagerSlotsTakeTheLoadedManagerOrADefaultOne)
{
    // No render settings in the level: a default one, named after its class.
    const std::string bare = WriteLevel("bare", {{"Bare"}, {}});
    Load(bare, "", 1, kLoadLevelSingle, true);
    // The file holds no managers at all, so whatever is in the slots after the load was created by
    // the level change.
    GameManager* created = GetManagerSlot(kRenderSettingsSlot);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetClassID(), TestRenderSettings::kClassID);
    EXPECT_STREQ(created->GetName(), "RenderSettings");
    const int32_t createdID = created->GetInstanceID();
    EXPECT_LT(createdID, 0) << "made at run time";
    EXPECT_NE(GetManagerSlot(kLightmapSettingsSlot), nullptr);

    // Two of a kind: reported, the first one is used.
    const std::string doubled =
        WriteLevel("doubled", {{}, {TestRenderSettings::kClassID, TestRenderSettings::kClassID}});
    // Created after the first load, so the exact comparison below concerns the doubled level
    // alone.
    ErrorRecorder errors;
    PreloadLevelOperation* operation = Load(doubled, "", 2, kLoadLevelSingle, true);
    EXPECT_EQ(errors.Get(), (std::vector<std::string>{"Multiple managers are loaded of type: RenderSettings"}));
    ASSERT_EQ(operation->GetLevelManagers().size(), 2u);
    EXPECT_EQ(GetManagerSlot(kRenderSettingsSlot), InstanceIDToObject(operation->GetLevelManagers()[0]));
    // A default manager belongs to its level like a loaded one, so the next single load destroys
    // it.
    EXPECT_EQ(InstanceIDToObject(createdID), nullptr);

    // Something that is not a manager is reported and ignored.
    errors.Clear();
    GameObject* notAManager = MakeGameObject("NotAManager");
    // Called directly with the ID of a game object, which no level file written by the fixture
    // lists as a manager. The error must be reported and the render settings slot must not end up
    // empty.
    AssignLevelManagers({notAManager->GetInstanceID()});
    EXPECT_EQ(errors.Get(), (std::vector<std::string>{"manager == NULL"}));
    EXPECT_NE(GetManagerSlot(kRenderSettingsSlot), nullptr);
}

// The keeper carries a probe, so if this mode sent the message, the list would hold "Keeper(0)"
// instead of being empty.
TEST_F(LevelLoadingTest, TheFirstLevelAssignsManagersAndIntegratesWithoutMessages)
{
    const std::string mainData = WriteLevel("mainData", {{"Start"}, {TestRenderSettings::kClassID}});
    GameObject* keeper = MakeGameObject("Keeper", nullptr, true);
    DontDestroyOnLoad(keeper);
    PreloadLevelOperation* operation = Load(mainData, "", 0, kLoadFirstLevel, true);
    EXPECT_FALSE(operation->HasFailed());
    ASSERT_NE(FindGameObject("Start"), nullptr);
    ASSERT_EQ(operation->GetLevelManagers().size(), 1u);
    EXPECT_EQ(GetManagerSlot(kRenderSettingsSlot), InstanceIDToObject(operation->GetLevelManagers()[0]));
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(GetLoadedLevelIndex(), 0);
}

TEST_F(LevelLoadingTest, KeptObjectsAreRecordedOnceAndClearedAtStartUp)
{
    GameObject* keeper = MakeGameObject("Keeper");
    DontDestroyOnLoad(keeper);
    // Marks the same object through the second entry point; the kept objects form a set of IDs, so
    // it still appears once. The null calls below must add nothing.
    DontDestroyOnLoadWhilePlaying(keeper);
    DontDestroyOnLoad(nullptr);
    DontDestroyOnLoadWhilePlaying(nullptr);
    EXPECT_EQ(GetKeptObjects(), (std::set<int32_t>{keeper->GetInstanceID()}));
    ResetPlayerLevelState();
    EXPECT_TRUE(GetKeptObjects().empty());
    // The reset state is -1, which differs from the 0 that SetUp puts in afterwards.
    EXPECT_EQ(GetLoadedLevelIndex(), -1);
    EXPECT_EQ(GetLevelCount(), 0) << "no build settings";
    EXPECT_EQ(GetLoadedLevelName(), "");
}
}

namespace
{
TEST_F(LevelLoadingTest, PreloadDataReadsItsAssetListAndIsNotFollowedByTheCollector)
{
    PreloadData* data = Make<PreloadData>(PreloadData::kClassID);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->SkipReferencesInCollection());
    // The name, then the references: an int32 count and (file ID, path ID) pairs. Outside a file
    // being read every reference is null.
    DataBytes bytes;
    // Two references after the name: (file 0, path 7) and (file 1, path 9).
    bytes.String("Preload").Int(2).Int(0).Int(7).Int(1).Int(9);
    bytes.ReadInto(*data);
    EXPECT_STREQ(data->GetName(), "Preload");
    // The references resolve to null here, but the entries stay, so the list keeps the length
    // given by the count.
    EXPECT_EQ(data->m_Assets.size(), 2u);

    TypeTree tree;
    BuildObjectTypeTree(*data, tree, kNoTransferOptions);
    // Exactly two children, the name and then the asset list, in the same order as the bytes
    // above; an added field would change both the tree and the stored layout.
    ASSERT_EQ(tree.m_Children.size(), 2u);
    EXPECT_EQ(tree.m_Children.back().m_Name, "m_Assets");
    EXPECT_EQ(tree.m_Children.back().m_Type, "vector");
}
}
