// The sample Data folder the build writes: its files open with the engine's reader, hold the
// expected managers and objects, resolve their references across files through the persistent
// manager, and the two levels load on the main thread and through the loading thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Classes/RegistrationTables.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/PersistentObjectHooks.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"

using Zentro::GameObject;

namespace
{
const std::string kDataFolder = ZENTRO_TEST_DATA_DIR;

class SampleDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAllPlayerClasses();
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        handler.BuildDispatchTables();
        m_Persistent = std::make_unique<PathNamePersistentManager>(0, 2);
        // As the player does: relative file names are found in the data folder.
        SetCurrentDirectory(kDataFolder);
        ResetPlayerLevelState();
    }

    void TearDown() override
    {
        m_Operations.clear();
        DestroyPreloadManager();
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        std::stable_partition(alive.begin(), alive.end(), [](Object* object) {
            return Object::InheritsFromClass(object, Zentro::Component::kClassID);
        });
        for (Object* object : alive)
            Object::DestroyObject(object);
        m_Persistent.reset();
        GameObject::SetHierarchyCollector(nullptr);
        SetPersistentObjectHooks(nullptr);
        Object::CleanupAllClasses();
        ResetPlayerLevelState();
    }

    int32_t IDOf(const std::string& file, int32_t pathID) { return m_Persistent->InstanceIDFromPathAndLocalID(file, pathID); }
    Object* Load(const std::string& file, int32_t pathID) { return m_Persistent->LoadObject(IDOf(file, pathID)); }

    // Queues the load and drives the per-frame update until it is done and reported.
    PreloadLevelOperation* LoadLevel(const std::string& level, const std::string& shared, int32_t index, int32_t mode,
                                     bool synchronous)
    {
        PreloadLevelOperation* operation = QueueLevelLoadOperation(level, shared, index, mode, synchronous);
        PreloadManager& manager = GetPreloadManager();
        for (int frame = 0; frame < 5000 && (!operation->IsDone() || manager.IsLoadingOrQueued()); ++frame)
        {
            manager.UpdatePreloading();
            Thread::Sleep(0.002);
        }
        manager.UpdatePreloading();
        EXPECT_TRUE(operation->IsDone()) << level;
        m_Operations.emplace_back(operation, [](PreloadLevelOperation* held) { held->Release(); });
        return operation;
    }

    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    std::vector<std::unique_ptr<PreloadLevelOperation, void (*)(PreloadLevelOperation*)>> m_Operations;
};

GameObject* FindGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (name == object->GetName())
            return static_cast<GameObject*>(object);
    return nullptr;
}

Transform* TransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)) : nullptr;
}

std::string ParentName(const std::string& name)
{
    Transform* transform = TransformOf(FindGameObject(name));
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    GameObject* gameObject = parent != nullptr ? parent->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "<none>";
}

struct SceneRow
{
    const char* name;
    const char* parent;
    bool active;
};

// Level 0's hierarchy as content/levels/Start.json gives it.
const SceneRow kStartScene[] = {
    {"World", "<none>", true},  {"Ground", "World", true},        {"Player", "World", true},
    {"Eyes", "Player", true},   {"Main Camera", "<none>", true}, {"Mover", "<none>", true},
};
// Level 1's, from content/levels/Garden.json.
const SceneRow kGardenScene[] = {
    {"Garden", "<none>", true},
    {"Tree", "Garden", true},
    {"Bench", "Garden", false},
};

template <size_t N>
void ExpectScene(const SceneRow (&rows)[N])
{
    for (const SceneRow& row : rows)
    {
        GameObject* gameObject = FindGameObject(row.name);
        ASSERT_NE(gameObject, nullptr) << row.name;
        EXPECT_EQ(ParentName(row.name), row.parent) << row.name;
        EXPECT_EQ(gameObject->IsActive(), row.active) << row.name;
    }
}

TEST(SampleDataFiles, EveryFileOpensWithTheEngineReader)
{
    const struct
    {
        const char* file;
        size_t objects;
        size_t externals;
    } rows[] = {
        {"mainData", 36, 1},
        {"level0", 6, 0},
        {"sharedassets0.assets", 8, 0},
        {"sharedassets1.assets", 2, 1},
        {"zentro default resources", 0, 0},
    };
    for (const auto& row : rows)
    {
        SerializedFile file;
        ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/" + row.file, nullptr, 4096, 4, 0, 0))
            << row.file << ": " << file.GetErrorDescription();
        EXPECT_EQ(file.GetObjectTable().size(), row.objects) << row.file;
        ASSERT_EQ(file.GetExternalRefCount(), row.externals) << row.file;
        for (size_t i = 0; i < row.externals; ++i)
            EXPECT_EQ(file.GetExternalRef(i).pathName, "sharedassets0.assets") << row.file;
    }
}

TEST_F(SampleDataTest, MainDataHoldsEachGlobalManagerUnderItsSlot)
{
    const struct
    {
        int32_t slot;
        int32_t classID;
    } rows[] = {
        {kPlayerSettingsSlot, PlayerSettings::kClassID}, {kInputManagerSlot, 13},
        {kTagManagerSlot, 78},                           {kMonoManagerSlot, 116},
        {kTimeManagerSlot, 5},                           {kDelayedCallManagerSlot, 98},
        {kBuildSettingsSlot, BuildSettings::kClassID},   {kNotificationManagerSlot, 52},
        {kQualitySettingsSlot, 47},                      {kResourceManagerSlot, ResourceManager::kClassID},
    };
    // Read from the object table, not loaded: the script manager wakes the managed runtime.
    SerializedFile file;
    ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/mainData", nullptr, 4096, 4, 0, 0));
    for (const auto& row : rows)
    {
        EXPECT_EQ(file.GetClassIDOfObject(row.slot + 1), row.classID) << "slot " << row.slot;
        EXPECT_STREQ(Object::ClassNameOfID(row.classID), GetManagerSlotClassName(row.slot));
        EXPECT_TRUE(Object::IsClassDerivedFrom(row.classID, GlobalGameManager::kClassID)) << "slot " << row.slot;
    }
    // The render manager (slot 6) has no class in this build; nothing stands in its place, and
    // nothing but managers lies below level 0's first object.
    EXPECT_EQ(file.GetClassIDOfObject(kRenderManagerSlot + 1), -1);
    for (const ObjectTableEntry& entry : file.GetObjectTable())
    {
        if (entry.pathID < 24)
        {
            EXPECT_TRUE(Object::IsClassDerivedFrom(entry.classID, GlobalGameManager::kClassID)) << entry.pathID;
        }
    }

    auto* build = static_cast<BuildSettings*>(Load("mainData", kBuildSettingsSlot + 1));
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->GetLevelCount(), 2);
    EXPECT_EQ(build->GetLevelName(0), "Start");
    EXPECT_EQ(build->GetLevelName(1), "Garden");
    EXPECT_EQ(build->GetLevelFileName(0), "mainData");
    EXPECT_EQ(build->GetLevelFileName(1), "level0");
    auto* player = static_cast<PlayerSettings*>(Load("mainData", kPlayerSettingsSlot + 1));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetProductName(), "Zentro Sample Game");
    EXPECT_EQ(player->GetCompanyName(), "Zentro Samples");
}

TEST_F(SampleDataTest, ReferencesResolveAcrossFiles)
{
    const int32_t greetingID = IDOf("sharedassets0.assets", 2);
    auto* resources = static_cast<ResourceManager*>(Load("mainData", kResourceManagerSlot + 1));
    ASSERT_NE(resources, nullptr);
    auto entry = resources->GetContainer().find("greeting");
    ASSERT_NE(entry, resources->GetContainer().end());
    EXPECT_EQ(entry->second.GetInstanceID(), greetingID);

    Object* greeting = m_Persistent->LoadObject(greetingID);
    ASSERT_NE(greeting, nullptr);
    ASSERT_EQ(greeting->GetClassID(), TextAsset::kClassID);
    EXPECT_STREQ(greeting->GetName(), "Greeting");
    EXPECT_EQ(static_cast<TextAsset*>(greeting)->GetScriptText(), "Welcome to the Zentro sample game.");

    // The second level's preload list holds its own asset and level 0's greeting.
    auto* preload = static_cast<PreloadData*>(Load("sharedassets1.assets", PreloadData::kLocalIdentifierInFile));
    ASSERT_NE(preload, nullptr);
    ASSERT_EQ(preload->m_Assets.size(), 2u);
    EXPECT_EQ(preload->m_Assets[0].GetInstanceID(), IDOf("sharedassets1.assets", 2));
    EXPECT_EQ(preload->m_Assets[1].GetInstanceID(), greetingID);
}

TEST_F(SampleDataTest, LevelZeroLoadsOnTheMainThread)
{
    // Every object of level 0, read one by one on the main thread; references are followed as
    // they are read.
    SerializedFile file;
    ASSERT_TRUE(file.InitializeFromFile(kDataFolder + "/mainData", nullptr, 4096, 4, 0, 0));
    std::vector<int32_t> pathIDs;
    file.GetAllObjectIDs(pathIDs);
    for (int32_t pathID : pathIDs)
    {
        if (pathID >= 24)
        {
            ASSERT_NE(Load("mainData", pathID), nullptr) << "path ID " << pathID;
        }
    }
    ExpectScene(kStartScene);
    Transform* player = TransformOf(FindGameObject("Player"));
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->GetLocalPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(player->GetLocalPosition().z, -4.0f);
}

TEST_F(SampleDataTest, BothLevelsLoadThroughTheLoadingThread)
{
    // As the player's first-level load does before it queues the load.
    SetLoadedLevelIndex(0);
    PreloadLevelOperation* first = LoadLevel("mainData", "sharedassets0.assets", 0, kLoadFirstLevel, true);
    EXPECT_FALSE(first->HasFailed());
    ExpectScene(kStartScene);
    EXPECT_EQ(GetLoadedLevelIndex(), 0);

    PreloadLevelOperation* second = LoadLevel("level0", "sharedassets1.assets", 1, kLoadLevelSingle, false);
    EXPECT_FALSE(second->HasFailed());
    EXPECT_EQ(GetLoadedLevelIndex(), 1);
    ExpectScene(kGardenScene);
    EXPECT_EQ(FindGameObject("World"), nullptr) << "the single-mode load replaces level 0";
}
}
