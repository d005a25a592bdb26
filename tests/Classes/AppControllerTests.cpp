#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/AppController.h"
#include "Classes/RegistrationTables.h"
#include "Classes/ShellState.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "support/ConsoleCapture.h"

namespace
{
struct OptionsRow
{
    std::vector<const char*> arguments;
    bool ok;
    const char* error; // a part of the error text when !ok
};

bool Parse(std::vector<const char*> arguments, PlayerOptions& options, std::string& error)
{
    arguments.insert(arguments.begin(), "zentro-player");
    return ParsePlayerOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}
}

TEST(PlayerOptionsTest, AcceptsEveryOptionAndRefusesBadOnes)
{
    const OptionsRow rows[] = {
        {{"--data", "/d", "--home", "/h", "--frames", "5"}, true, ""},
        {{"--window", "--gles", "1"}, true, ""},
        {{"--screenshot-every", "2", "--out", "/o", "--input", "in.txt"}, true, ""},
        {{"--frames"}, false, "--frames needs a value"},
        {{"--frames", "x"}, false, "bad value 'x'"},
        {{"--frames", "-1"}, false, "bad value '-1'"},
        {{"--gles", "3"}, false, "bad value '3'"},
        {{"--screenshot-every", "2"}, false, "needs --out"},
        {{"--fast"}, false, "unknown option '--fast'"},
    };
    for (const OptionsRow& row : rows)
    {
        PlayerOptions options;
        std::string error;
        EXPECT_EQ(Parse(row.arguments, options, error), row.ok) << row.arguments[0];
        if (!row.ok)
        {
            EXPECT_NE(error.find(row.error), std::string::npos) << error;
        }
    }
}

TEST(PlayerOptionsTest, StoresTheValues)
{
    PlayerOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--window", "--headless", "--data", "/d", "--home", "/h", "--frames", "7", "--gles", "2",
                       "--screenshot-every", "3", "--out", "/o", "--input", "i"},
                      options, error));
    EXPECT_EQ(options.surfaceKind, Host::GLSurfaceKind::kHeadless); // the last one wins
    EXPECT_EQ(options.dataFolder, "/d");
    EXPECT_EQ(options.homeFolder, "/h");
    EXPECT_EQ(options.frames, 7);
    EXPECT_EQ(options.glesVersion, 2);
    EXPECT_EQ(options.screenshotEvery, 3);
    EXPECT_EQ(options.screenshotFolder, "/o");
    EXPECT_EQ(options.inputFile, "i");
}

TEST(FrameDriverTest, DisplayLinkIntervals)
{
    struct Row
    {
        int32_t target;
        int32_t loopRate;
        int32_t startInterval;  // from the loop rate
        int32_t scriptInterval; // a script setting the target
    };
    const Row rows[] = {
        {-1, 30, 2, 1}, {0, 30, 2, 1}, {60, 60, 1, 1}, {25, 25, 2, 2},
        {20, 20, 3, 3}, {45, 45, 1, 1}, {120, 60, 1, 1}, {1, 1, 60, 60},
    };
    for (const Row& row : rows)
    {
        SetTargetFrameRate(row.target);
        EXPECT_EQ(GetLoopRate(), row.loopRate) << row.target;
        EXPECT_EQ(FrameIntervalForLoopRate(GetLoopRate()), row.startInterval) << row.target;
        EXPECT_EQ(FrameIntervalForTargetFrameRate(row.target), row.scriptInterval) << row.target;
    }
    ResetPlayerLoopState();
}

namespace
{
// The player's classes with the settings the controller reads in their slots.
class AppControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAllPlayerClasses();
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        MessageHandler::Instance().AssignMessageIDs();
        Object::CallInitializeClass();
        MessageHandler::Instance().BuildDispatchTables();
        for (int32_t slot : {kPlayerSettingsSlot, kBuildSettingsSlot})
        {
            Object* made = Object::Produce(GetManagerSlotTable().managerClassIDs[slot], 0, kMemBaseObject,
                                           kCreationModeNormal);
            ASSERT_NE(made, nullptr);
            made->Reset();
            SetManagerSlot(slot, static_cast<GameManager*>(made));
        }
    }

    void TearDown() override
    {
        SetPlayerPause(kPlayerRunning);
        SetAppInactive(false);
        for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
            SetManagerSlot(slot, nullptr);
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
        Object::CleanupAllClasses();
    }
};
}

TEST_F(AppControllerTest, ResignAndBecomeActiveFollowThePauseStates)
{
    AppController controller{PlayerOptions()};
    ConsoleCapture console;
    controller.ApplicationDidBecomeActive(); // without a resign: nothing to resume
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    controller.ApplicationWillResignActive();
    controller.ApplicationWillResignActive();
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_TRUE(IsAppInactive());
    controller.Repaint(); // inactive: no frame
    EXPECT_EQ(controller.GetFramesRun(), 0);
    controller.ApplicationDidBecomeActive();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(IsAppInactive());
    EXPECT_EQ(console.Take(), "-> applicationDidBecomeActive()\n-> applicationWillResignActive()\n"
                              "-> applicationWillResignActive()\n-> applicationDidBecomeActive()\n");
}

TEST_F(AppControllerTest, AccelerometerIsRegisteredAgainUntilSamplesArrive)
{
    AppController controller{PlayerOptions()};
    controller.RegisterAccelerometer();
    EXPECT_TRUE(controller.IsAccelerometerDelegate());
    EXPECT_DOUBLE_EQ(controller.GetAccelerometerInterval(), 1.0 / 60.0); // the default frequency
    const auto countForced = [&](int frames) {
        ConsoleCapture console;
        for (int i = 0; i < frames; ++i)
            controller.AccelerometerWatchdog();
        const std::string output = console.Take();
        int count = 0;
        for (size_t at = output.find("-> force accelerometer registration\n"); at != std::string::npos;
             at = output.find("-> force accelerometer registration\n", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(countForced(90), 0);
    EXPECT_EQ(countForced(1), 1);
    EXPECT_EQ(countForced(89), 0);
    EXPECT_EQ(countForced(1), 1);
    // Samples arrive while registered: no more re-registration.
    controller.AccelerometerDidAccelerate(0.0f, 0.0f, -1.0f, 1.0);
    EXPECT_EQ(countForced(200), 0);
}
