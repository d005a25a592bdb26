/*
 * Checks how the player pauses and resumes, announces a quit, verifies its global managers,
 * reports a failed start and clears its objects. The fixture begins with empty manager slots, so a
 * test fills just the slots its subject needs before calling the player function. In the pause and
 * quit tests, the hooks installed here and the recording managers write to one shared trace, so a
 * single comparison covers the order across both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/PlayerTestSupport.h"
#include "support/ConsoleCapture.h"
#include "Runtime/Misc/SettingsTestSupport.h"

namespace
{
class PlayerTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first: it empties the trace and registers the classes the
        // slots are filled from. Its TearDown takes the hooks below out again.
        PlayerFixture::SetUp();
        PlayerHooks hooks;
        hooks.pauseAudio = [](bool paused) { PlayerTrace().push_back(paused ? "audio paused" : "audio resumed"); };
        hooks.releaseCursor = [](bool quitting) { PlayerTrace().push_back(quitting ? "cursor quit" : "cursor pause"); };
        hooks.stopVideoTextures = [] { PlayerTrace().push_back("video stopped"); };
        SetPlayerHooks(&hooks);
    }
};
}

TEST_F(PlayerTest, PauseAndResumeFollowThePauseStates)
{
    // Without build settings nothing was started: requests are ignored.
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(PlayerTrace().empty());

    PutManager(kBuildSettingsSlot);
    PutManager(kTimeManagerSlot);
    // The rows run in sequence on one player, each starting from the state the previous one left.
    // Row two therefore pauses an already paused player and expects no hook calls.
    const struct
    {
        bool pause;
        int32_t state;
        std::vector<std::string> trace;
    } rows[] = {
        {true, kPlayerPaused, {"audio paused", "cursor pause"}},
        {true, kPlayerPaused, {}}, // a second resign-active changes nothing
        {false, kPlayerRunning, {"audio resumed"}},
        {false, kPlayerRunning, {}},
    };
    for (const auto& row : rows)
    {
        PlayerTrace().clear();
        PlayerSetPaused(row.pause);
        EXPECT_EQ(GetPlayerPause(), row.state);
        EXPECT_EQ(PlayerTrace(), row.trace) << row.pause;
    }
}

TEST_F(PlayerTest, RunInBackgroundResumesAPausedPlayer)
{
    // A pause request is ignored while this slot is empty, so it is filled before the player is
    // paused.
    PutManager(kBuildSettingsSlot);
    PutManager(kPlayerSettingsSlot);
    SetPlayerPause(kPlayerPaused);
    SetRunInBackground(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    SetRunInBackground(true);
    EXPECT_TRUE(GetRunInBackground());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
}

TEST_F(PlayerTest, QuitNotificationRequestsTheQuitAndDisconnects)
{
    // Nothing started: nothing to notify.
    EXPECT_TRUE(NotifyPlayerQuit());
    EXPECT_TRUE(PlayerTrace().empty());

    PutManager(kPlayerSettingsSlot);
    InputManager* input = PutManager<InputManager>(kInputManagerSlot);
    PutManager(kNetworkManagerSlot);
    EXPECT_TRUE(NotifyPlayerQuit());
    EXPECT_TRUE(input->GetQuitRequested());
    // The order matters: video stops first, then the network manager is told, and the cursor is
    // released last, with the quitting flag set.
    EXPECT_EQ(PlayerTrace(), (std::vector<std::string>{"video stopped", "NetworkManager.NetworkOnApplicationQuit",
                                                       "cursor quit"}));
}

TEST_F(PlayerTest, CheckGlobalManagersReportsMissingAndDuplicateManagers)
{
    // Every global manager this build can make, once.
    for (int32_t slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        // Slots whose class is not registered here, or has no factory, are skipped because nothing
        // could be produced for them.
        const ClassInfo* info = Object::FindClassInfo(GetManagerSlotTable().managerClassIDs[slot]);
        if (info != nullptr && info->factory != nullptr)
            PutManager(slot);
    }
    EXPECT_EQ(CheckGlobalManagers(), "");
    EXPECT_NE(GetManagerSlot(kTimeManagerSlot), nullptr);
    // A class without an implementation here (the audio manager) is not missing.
    EXPECT_EQ(GetManagerSlot(kAudioManagerSlot), nullptr);

    // Leaves two TimeManager instances alive, while the next line leaves no InputManager, so one
    // check has both kinds of fault to report.
    Object* second = Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    Object::DestroyObject(GetManagerSlot(kInputManagerSlot));
    // Each complaint starts with its own space, hence the leading one. Missing managers come
    // before duplicated ones.
    EXPECT_EQ(CheckGlobalManagers(), " Missing InputManager Too many instances of TimeManager");
    // After the check has found a duplicate, the slot holds null and not either of the two
    // instances.
    EXPECT_EQ(GetManagerSlot(kTimeManagerSlot), nullptr);
    Object::DestroyObject(second);
}

TEST_F(PlayerTest, MissingMainDataFailsTheEngineStart)
{
    TemporaryFolder folder;
    ConsoleCapture console;
    EXPECT_FALSE(PlayerInitEngineNoGraphics(folder.Path(), folder.Path()));
    EXPECT_EQ(console.Take(), "No mainData file was found, quitting player!\n");
}

TEST_F(PlayerTest, WholeStartUpPrintsTheFatalLineOfTheFailingStep)
{
    TemporaryFolder bundle;
    const struct
    {
        bool scriptRuntimeStarts;
        const char* expected;
    } rows[] = {
        {false, ""}, // the runtime prints its own line
        {true, "No mainData file was found, quitting player!\n   engine intialization failed\n"},
    };
    for (const auto& row : rows)
    {
        PlayerHooks hooks;
        // Neither lambda captures anything, so both convert to the same function pointer type,
        // which the conditional operator needs.
        hooks.initializeScriptRuntime = row.scriptRuntimeStarts ? [](const std::string&) { return true; }
                                                                : [](const std::string&) { return false; };
        SetPlayerHooks(&hooks);
        ConsoleCapture console;
        EXPECT_FALSE(PlayerInitOrReport(bundle.Path()));
        // In the second row the engine step prints its own line first, and the start-up adds the
        // indented one after it.
        EXPECT_EQ(console.Take(), row.expected);
        // Both folders are set even though the start fails: a bundle at /tmp/x gives /tmp/x/Data
        // and /tmp/x/Data/Managed.
        EXPECT_EQ(GetPlayerDataFolder(), bundle.Path() + "/Data");
        EXPECT_EQ(GetPlayerManagedFolder(), bundle.Path() + "/Data/Managed");
    }
}

TEST_F(PlayerTest, CleanupAllObjectsLeavesNothingBehind)
{
    PutManager(kPlayerSettingsSlot);
    PutManager(kTimeManagerSlot);
    PutManager(kBuildSettingsSlot);
    Object* loose = Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    Object* kept = Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    loose->Reset();
    kept->Reset();
    // One object carries the don't-save flag and the other does not, to show that the flag does
    // not spare an object from this clean-up.
    kept->SetHideFlags(kDontSave);

    CleanupAllObjects();
    std::vector<Object*> alive;
    Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
    EXPECT_TRUE(alive.empty()) << alive.size() << " objects left";
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_EQ(GetManagerSlot(slot), nullptr) << slot;
}
