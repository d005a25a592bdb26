/*
 * Checks the manager slots, a global table that holds a GameManager pointer and a class ID for
 * each slot. Two small test managers take the places of PhysicsManager and LightmapSettings among
 * the registered classes; the tests make them, store them with SetManagerSlot and read them back.
 * InitializeManagerClassIDs fills the ID half of the table by looking up class names, so the
 * classes must be registered before it runs. The slots outlive a single test, so the fixture
 * checks that they are empty on both sides of it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClassRegistryFixture.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"

namespace
{
// A global manager in the physics slot that records which frame hooks reach it.
class TestPhysicsManager : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = 55;
    TestPhysicsManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }

    void RecordInterpolationPoses() override { m_Calls.push_back("RecordInterpolationPoses"); }
    // std::to_string prints six decimals, so a time of 0.02f is recorded as FixedUpdate 0.020000.
    void FixedUpdate(float time) override { m_Calls.push_back("FixedUpdate " + std::to_string(time)); }
    // Only the mask decides the answer, and the ray is never read. A mask of 1 gives true, which a
    // manager without this override does not.
    bool RaycastTest(const Ray&, float, uint32_t layerMask) override { return layerMask == 1; }

    static void RegisterClassInfo()
    {
        // The base needs its record before this class can be linked to it. The check keeps the
        // base from being entered again when its own function has already run.
        if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
            GlobalGameManager::RegisterClassInfo();
        Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "PhysicsManager",
                             static_cast<int32_t>(sizeof(TestPhysicsManager)),
                             &Object::ProduceInstance<TestPhysicsManager>, false);
    }

    std::vector<std::string> m_Calls;

protected:
    // Protected, so outside code can neither delete a manager directly nor put one on the stack;
    // the tests go through Make and Destroy.
    ~TestPhysicsManager() override = default;
};

// A per-level manager with no overrides.
class TestLightmapSettings : public LevelGameManager
{
public:
    static constexpr int32_t kClassID = 157;
    TestLightmapSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }

    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(LevelGameManager::kClassID) == nullptr)
            LevelGameManager::RegisterClassInfo();
        Object::AddClassInfo(kClassID, LevelGameManager::kClassID, "LightmapSettings",
                             static_cast<int32_t>(sizeof(TestLightmapSettings)),
                             &Object::ProduceInstance<TestLightmapSettings>, false);
    }

protected:
    ~TestLightmapSettings() override = default;
};

// The engine's classes with the two test managers in place of their table rows; every slot is
// empty before and after each test.
class GameManagers : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        RegisterClassesWith({
            {TestPhysicsManager::kClassID, &TestPhysicsManager::RegisterClassInfo, nullptr, nullptr},
            {TestLightmapSettings::kClassID, &TestLightmapSettings::RegisterClassInfo, nullptr, nullptr},
        });
        ExpectAllSlotsEmpty();
    }

    void TearDown() override
    {
        // The base tear-down goes first, so the check sees the slots as they are left for the next
        // test.
        ClassRegistryFixture::TearDown();
        ExpectAllSlotsEmpty();
    }

    static void ExpectAllSlotsEmpty()
    {
        for (GameManager* manager : GetManagerSlotTable().managers)
            EXPECT_EQ(manager, nullptr);
    }
};

TEST_F(GameManagers, BaseClassesAreAbstractWithTheirIDsBasesAndSizes)
{
    struct Row
    {
        int32_t classID;
        const char* name;
        int32_t baseClassID;
        int32_t size;
    };
    const Row rows[] = {
        {9, "GameManager", 0, static_cast<int32_t>(sizeof(GameManager))},
        {6, "GlobalGameManager", 9, static_cast<int32_t>(sizeof(GlobalGameManager))},
        {3, "LevelGameManager", 9, static_cast<int32_t>(sizeof(LevelGameManager))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ClassInfo* info = Object::FindClassInfo(row.classID);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->className, row.name);
        EXPECT_EQ(Object::GetBaseClassID(row.classID), row.baseClassID);
        EXPECT_TRUE(info->isAbstract);
        EXPECT_EQ(info->size, row.size);
        EXPECT_EQ(info->factory, nullptr);
        EXPECT_EQ(Object::Produce(row.classID, 0, kMemBaseObject, kCreationModeNormal), nullptr);
    }
    EXPECT_TRUE(Object::IsClassDerivedFrom(TestPhysicsManager::kClassID, GameManager::kClassID));
    // 55 reaches 9 through 6, and 157 reaches it through 3. The two branches do not mix, so a
    // global manager is not a level manager.
    EXPECT_FALSE(Object::IsClassDerivedFrom(TestPhysicsManager::kClassID, LevelGameManager::kClassID));
    EXPECT_TRUE(Object::IsClassDerivedFrom(TestLightmapSettings::kClassID, LevelGameManager::kClassID));
}

TEST_F(GameManagers, GlobalAndLevelManagersAreNamedAfterTheirClass)
{
    EXPECT_STREQ(Make(TestPhysicsManager::kClassID)->GetName(), "PhysicsManager");
    EXPECT_STREQ(Make(TestLightmapSettings::kClassID)->GetName(), "LightmapSettings");
}

TEST_F(GameManagers, ClassIDsAreLookedUpByNameInSlotOrder)
{
    // The position is the slot and the value is the class ID, so the order matters: index 10 holds
    // 55 for the physics manager, and index 21 holds 157 for the lightmap settings.
    const int32_t expected[kManagerSlotCount] = {129, 13, 78, 11, 94, 116, 30, 5,   71,  98,  55, 141,
                                                 52,  47, 147, 149, 155, 126, 29, 104, 127, 157, 196};
    InitializeManagerClassIDs();
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        SCOPED_TRACE(GetManagerSlotClassName(slot));
        EXPECT_EQ(GetManagerSlotTable().managerClassIDs[slot], expected[slot]);
        EXPECT_STREQ(Object::ClassNameOfID(expected[slot]), GetManagerSlotClassName(slot));
        // Global managers fill the slots below kGlobalManagerSlotCount and level managers the
        // rest, so the slot number alone tells which base to expect.
        EXPECT_TRUE(Object::IsClassDerivedFrom(expected[slot], slot < kGlobalManagerSlotCount
                                                                   ? GlobalGameManager::kClassID
                                                                   : LevelGameManager::kClassID));
    }
    EXPECT_STREQ(GetManagerSlotClassName(kTimeManagerSlot), "TimeManager");
    EXPECT_STREQ(GetManagerSlotClassName(-1), "");
    EXPECT_STREQ(GetManagerSlotClassName(kManagerSlotCount), "");
}

TEST_F(GameManagers, UnregisteredClassesLeaveTheirSlotsAtMinusOne)
{
    // A build that registers only the physics manager (no NavMeshLayers, no tag manager ...).
    Object::CleanupAllClasses();
    // The cleanup has emptied the registry, so the steps start over: maximum, callbacks, then
    // InitializeAllClasses to enter the classes.
    RegisterMaximumClassID(kPredefinedMaximumClassID);
    Object::RegisterClassCallbacks(TestPhysicsManager::kClassID, &TestPhysicsManager::RegisterClassInfo, nullptr,
                                   nullptr);
    Object::InitializeAllClasses();
    // 12345 is not a result the lookup can give here, so a -1 afterwards proves that the entry was
    // written and not just left alone.
    for (int32_t& classID : GetManagerSlotTable().managerClassIDs)
        classID = 12345;

    InitializeManagerClassIDs();
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_EQ(GetManagerSlotTable().managerClassIDs[slot], slot == kPhysicsManagerSlot ? 55 : -1)
            << GetManagerSlotClassName(slot);
}

TEST_F(GameManagers, SlotsHoldWhatIsStoredUnderEveryReadName)
{
    GameManager* physics = Make<GameManager>(TestPhysicsManager::kClassID);
    GameManager* lightmaps = Make<GameManager>(TestLightmapSettings::kClassID);
    SetManagerSlot(kPhysicsManagerSlot, physics);
    SetManagerSlot(kLightmapSettingsSlot, lightmaps);
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        // The physics manager, the lightmap settings, or null for the 21 other slots. The four
        // ways of reading must agree on each.
        GameManager* expected = slot == kPhysicsManagerSlot ? physics : slot == kLightmapSettingsSlot ? lightmaps : nullptr;
        EXPECT_EQ(GetManagerSlot(slot), expected) << slot;
        EXPECT_EQ(GetManagerSlotChecked(slot), expected) << slot;
        EXPECT_EQ(GetManagerSlotPointer(slot), expected) << slot;
        EXPECT_EQ(GetManagerSlotTable().managers[slot], expected) << slot;
    }
    // Storing null empties the slot without destroying the manager that was in it.
    SetManagerSlot(kLightmapSettingsSlot, nullptr);
    EXPECT_EQ(GetManagerSlot(kLightmapSettingsSlot), nullptr);
    SetManagerSlot(kPhysicsManagerSlot, nullptr);
}

TEST_F(GameManagers, DestroyingAManagerClearsEverySlotThatHoldsIt)
{
    GameManager* twice = Make<GameManager>(TestPhysicsManager::kClassID);
    GameManager* other = Make<GameManager>(TestLightmapSettings::kClassID);
    // A slot takes a manager of another class than the one it is named for, and one manager may
    // sit in several slots. Destroying it must clear each of them, or a later read would return a
    // pointer to a dead object. The scene slot holds the other manager and must stay as it was.
    SetManagerSlot(kTagManagerSlot, twice);
    SetManagerSlot(kPhysicsManagerSlot, twice);
    SetManagerSlot(kSceneSlot, other);

    Destroy(twice);
    EXPECT_EQ(GetManagerSlot(kTagManagerSlot), nullptr);
    EXPECT_EQ(GetManagerSlot(kPhysicsManagerSlot), nullptr);
    EXPECT_EQ(GetManagerSlot(kSceneSlot), other);

    Destroy(other);
    EXPECT_EQ(GetManagerSlot(kSceneSlot), nullptr);
}

TEST_F(GameManagers, OutOfRangeSlotsAreReportedAndNeitherReadNorWritten)
{
    GameManager* physics = Make<GameManager>(TestPhysicsManager::kClassID);
    // -1 and 23 sit just outside the valid range of 0 to 22, the other two far from it. The
    // conversion to int32_t gives the braced list a single element type, which the loop needs.
    for (int32_t slot : {-1, int32_t(kManagerSlotCount), 1000, INT32_MIN})
    {
        SCOPED_TRACE(slot);
        ConsoleCapture capture;
        EXPECT_EQ(GetManagerSlot(slot), nullptr);
        SetManagerSlot(slot, physics);
        const std::string output = capture.Take();
        EXPECT_NE(output.find("GetManagerSlot: manager slot " + std::to_string(slot) + " is out of range (0-22)"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("SetManagerSlot: manager slot " + std::to_string(slot) + " is out of range (0-22)"),
                  std::string::npos)
            << output;
    }
    // Shows that none of the rejected writes ended up in a valid slot.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_EQ(GetManagerSlot(slot), nullptr) << slot;
}

TEST_F(GameManagers, FrameHooksReachTheManagerInItsSlotAndDoNothingElsewhere)
{
    auto* physics = Make<TestPhysicsManager>(TestPhysicsManager::kClassID);
    GameManager* lightmaps = Make<GameManager>(TestLightmapSettings::kClassID);
    SetManagerSlot(kPhysicsManagerSlot, physics);
    alignas(16) const unsigned char rayStorage[32] = {};
    const Ray& ray = reinterpret_cast<const Ray&>(rayStorage);

    ConsoleCapture capture;
    // Both managers get the same nine hooks through a GameManager pointer. The physics manager
    // records the two it overrides; its other seven, and all nine on the lightmap settings, fall
    // to the inherited versions, which print nothing.
    for (GameManager* manager : {GetManagerSlot(kPhysicsManagerSlot), lightmaps})
    {
        manager->UpdateAfterBehaviours();
        manager->RecordInterpolationPoses();
        manager->BeforeRendering();
        manager->FixedUpdate(0.02f);
        manager->InterpolatePoses();
        manager->AfterAllObjectsDestroyed();
        manager->RefreshWhileTimeStopped();
        manager->NetworkOnApplicationQuit();
        manager->NetworkUpdate();
    }
    EXPECT_EQ(physics->m_Calls, (std::vector<std::string>{"RecordInterpolationPoses", "FixedUpdate 0.020000"}));
    EXPECT_TRUE(GetManagerSlot(kPhysicsManagerSlot)->RaycastTest(ray, 10.0f, 1));
    EXPECT_FALSE(lightmaps->RaycastTest(ray, 10.0f, 1));
    EXPECT_EQ(capture.Take(), "");
    SetManagerSlot(kPhysicsManagerSlot, nullptr);
}
}
