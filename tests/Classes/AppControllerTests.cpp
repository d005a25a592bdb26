/*
 * Exercises the player's shell: command-line parsing, display-link pacing, pause states, the frame
 * loop and scripted input. AppControllerTest registers the classes and fills the settings slots;
 * its teardown empties the slots and destroys the objects still alive, because this state belongs
 * to the process and not to a test. ScriptedInputPlayerTest adds an input manager, a screen and a
 * stepped clock, so that a repaint feeds the script lines of its frame into the input layer. The
 * loop tests install the shell's hooks, move a clock by hand and compare what navigation and
 * particles did with the time manager's delta.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/AppController.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Classes/RegistrationTables.h"
#include "Classes/ShellState.h"
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"
#include "PlatformDependent/iPhonePlayer/RemoteNotifications.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/NavMesh/NavigationRuntime.h"
#include "External/NavKit/TileBuilder.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Graphics/ParticleSystem/LegacyParticles.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Graphics/Transform.h"
#include "support/ConsoleCapture.h"

namespace
{
// One command line and its outcome. The error of a refused line is matched as a substring, so a
// row pins the option or the bad value without fixing the whole message; for an accepted line it
// stays unread.
struct OptionsRow
{
    std::vector<const char*> arguments;
    bool ok;
    const char* error; // a part of the error text when !ok
};

// Takes the list by value because a program name is put in front of it: the parser gets a
// main-style argc and argv, whose entry 0 is no option. With {"--frames", "5"} it sees an argc of
// 3.
bool Parse(std::vector<const char*> arguments, PlayerOptions& options, std::string& error)
{
    arguments.insert(arguments.begin(), "zentro-player");
    return ParsePlayerOptions(static_cast<int>(arguments.size()), arguments.data(), options, error);
}
}

TEST(PlayerOptionsTest, AcceptsEveryOptionAndRefusesBadOnes)
{
    // Limits are tried from both sides. A download limit of 4294967295, the largest unsigned
    // 32-bit value, passes and one more is refused; a number too long even for 64 bits is refused
    // instead of wrapping. A stall timeout must be finite and above zero, so nan and inf fail
    // although number parsers can read them. Some rows are bad only as a combination: --window and
    // --audio-capture are each accepted in other rows.
    const OptionsRow rows[] = {
        {{"--data", "/d", "--home", "/h", "--frames", "5"}, true, ""},
        {{"--window", "--gles", "1"}, true, ""},
        {{"--screenshot-every", "2", "--out", "/o", "--input", "in.txt"}, true, ""},
        {{"--frames"}, false, "--frames needs a value"},
        {{"--frames", "x"}, false, "bad value 'x'"},
        {{"--frames", "-1"}, false, "bad value '-1'"},
        {{"--gles", "3"}, false, "bad value '3'"},
        {{"--audio", "null"}, true, ""},
        {{"--audio", "sdl"}, true, ""},
        {{"--audio"}, false, "--audio needs a value"},
        {{"--audio", "SDL"}, false, "option --audio: bad value 'SDL' (expected null or sdl)"},
        {{"--headless", "--audio-capture", "/c.raw"}, true, ""},
        {{"--audio-capture"}, false, "--audio-capture needs a value"},
        {{"--headless", "--audio", "sdl", "--audio-capture", "/c.raw"}, false, "--audio-capture runs headless on the null output"},
        {{"--window", "--audio-capture", "/c.raw"}, false, "--audio-capture runs headless on the null output"},
        {{"--screenshot-every", "2"}, false, "needs --out"},
        {{"--fast"}, false, "unknown option '--fast'"},
        {{"--download-limit", "1", "--download-stall-timeout", "0.25"}, true, ""},
        {{"--download-limit", "4294967295", "--download-stall-timeout", "1e9"}, true, ""},
        {{"--download-limit"}, false, "--download-limit needs a value"},
        {{"--download-limit", "0"}, false, "--download-limit: bad value '0'"},
        {{"--download-limit", "-5"}, false, "bad value '-5'"},
        {{"--download-limit", "4294967296"}, false, "bad value '4294967296'"},
        {{"--download-limit", "99999999999999999999999"}, false, "bad value"},
        {{"--download-limit", "1k"}, false, "bad value '1k'"},
        {{"--download-stall-timeout", "0"}, false, "--download-stall-timeout: bad value '0'"},
        {{"--download-stall-timeout", "-1"}, false, "bad value '-1'"},
        {{"--download-stall-timeout", "nan"}, false, "bad value 'nan'"},
        {{"--download-stall-timeout", "inf"}, false, "bad value 'inf'"},
        {{"--view-size", "384x512@2"}, true, ""},
        {{"--view-size"}, false, "--view-size needs a value"},
        {{"--view-size", "1024x768x2"}, false, "option --view-size: bad value '1024x768x2'"},
    };
    for (const OptionsRow& row : rows)
    {
        // Fresh options and error text per row, so that nothing from the row before can decide
        // this one.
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
    // Both surface options stand in one command line, which the parser accepts; their order
    // decides the result.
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
    EXPECT_FALSE(options.viewSize.has_value());
    // The tests below parse into the same object again and again, so their expectations must hold
    // for options that already carry values from an earlier parse.
    ASSERT_TRUE(Parse({"--view-size", "768x1024@2"}, options, error));
    ASSERT_TRUE(options.viewSize.has_value());
    EXPECT_EQ(options.viewSize->width, 768);
    EXPECT_EQ(options.viewSize->height, 1024);
    EXPECT_EQ(options.viewSize->scale, 2.0f);
    ASSERT_TRUE(Parse({"--window", "--headless", "--data", "/d", "--home", "/h", "--frames", "7", "--gles", "2",
                       "--screenshot-every", "3", "--out", "/o", "--input", "i"},
                      options, error));
    // 1 << 30 is 1073741824 bytes, a quarter of the 4 GiB range that the option itself accepts.
    EXPECT_EQ(options.downloadLimits.maxBodyBytes, uint64_t(1) << 30); // generous defaults
    EXPECT_EQ(options.downloadLimits.stallTimeoutSeconds, 60.0);

    // The audio output: as given, else null headless and SDL2 in a window.
    EXPECT_EQ(AudioOutputForOptions(options), AudioKit::kOutputNoSound);
    ASSERT_TRUE(Parse({"--window"}, options, error));
    EXPECT_EQ(AudioOutputForOptions(options), AudioKit::kOutputSDL);
    ASSERT_TRUE(Parse({"--window", "--audio", "null"}, options, error));
    EXPECT_EQ(AudioOutputForOptions(options), AudioKit::kOutputNoSound);
    ASSERT_TRUE(Parse({"--audio", "sdl"}, options, error));
    EXPECT_EQ(options.audioOutput, "sdl");
    EXPECT_EQ(AudioOutputForOptions(options), AudioKit::kOutputSDL);
    // The parse before left sdl in this object, and sdl together with a capture is refused in the
    // table above. The success here therefore depends on the old choice not carrying over.
    ASSERT_TRUE(Parse({"--headless", "--audio-capture", "/c.raw"}, options, error));
    EXPECT_EQ(options.audioCapture, "/c.raw");
    EXPECT_EQ(AudioOutputForOptions(options), AudioKit::kOutputNoSound) << "a capture mixes the null output";

    ASSERT_TRUE(Parse({"--download-stall-timeout", "2.5", "--download-limit", "65536"}, options, error));
    EXPECT_EQ(options.downloadLimits.maxBodyBytes, 65536u);
    EXPECT_EQ(options.downloadLimits.stallTimeoutSeconds, 2.5);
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
    // An interval is the number of screen refreshes per frame, 60 divided by the rate: 25 gives 60
    // / 25 = 2.4, used as 2, and 45 gives 1.33, used as 1. A target of -1 or 0 runs the loop at
    // 30, hence 2 at start-up, while a script that sets the same target gets 1. A target of 120 is
    // held to a loop rate of 60.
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
    // The target rate is process-wide, so the last row's rate of 1 would otherwise stay on for
    // later tests.
    ResetPlayerLoopState();
}

// A window's display link fires every interval after its last firing; a frame that overran the
// interval has the next fire at once, and the schedule goes on from there.
TEST(FrameDriverTest, TheRefreshScheduleFiresAtItsRefreshesWhateverTheFramesTook)
{
    // A clock whose sleeps take exactly what they are asked; the frames' work moves it too.
    struct WorkClock final : TimeSource
    {
        double Now() override { return now; }
        void Sleep(double seconds) override { now += seconds; }
        double now = 10.0;
    };
    // Two refreshes at 60 Hz, about 33.3 ms: frames of 10 and 30 ms fit into it, those of 50 and
    // 100 ms do not.
    constexpr double kInterval = 2.0 / 60.0;
    struct Row
    {
        double work;   // of the frame before this firing
        double firing; // after the start
    };
    // Each firing is the later of two times: the previous firing plus one interval, or the end of
    // the frame's work. In the fourth row the previous firing was at 0.1 s and the work ends at
    // 0.15 s, past the 0.1333 s that was due, so it fires at 0.15 s. The next is then due at
    // 0.1833 s, counted from the late firing and not from the old grid.
    const Row rows[] = {
        {0.000, kInterval},                  // the first, one interval after the start
        {0.010, 2 * kInterval},              // a short frame leaves the refresh where it was
        {0.030, 3 * kInterval},              // one nearly as long as the interval, too
        {0.050, 3 * kInterval + 0.050},      // an overrun: the next fires at once
        {0.005, 4 * kInterval + 0.050},      // and the schedule goes on from there
        {0.100, 4 * kInterval + 0.150},      // no burst of frames after an overrun of several
        {0.000, 5 * kInterval + 0.150},
    };
    WorkClock clock;
    RefreshSchedule schedule;
    for (const Row& row : rows)
    {
        // The work moves the clock before the wait, as in a real frame. The wait then moves it on
        // through Sleep, so afterwards the clock reads the time of the firing.
        clock.now += row.work;
        schedule.WaitForNextRefresh(clock, kInterval);
        EXPECT_NEAR(clock.now - 10.0, row.firing, 1e-9) << "after a frame of " << row.work << " s";
    }

    // A clock that does not move while the thread sleeps ends each wait rather than hanging it.
    struct StalledClock final : TimeSource
    {
        double Now() override { return 5.0; }
        void Sleep(double) override { ++sleeps; }
        int sleeps = 0;
    };
    // Time stands at 5.0, so the due time cannot be reached and a loop that tests the time alone
    // would not end. The wait has to give up after a few sleeps: three calls may use 12 between
    // them, four each on average.
    StalledClock stalled;
    RefreshSchedule another;
    for (int i = 0; i < 3; ++i)
        another.WaitForNextRefresh(stalled, kInterval);
    EXPECT_GT(stalled.sleeps, 0);
    EXPECT_LE(stalled.sleeps, 12);
}

namespace
{
// The player's classes with the settings the controller reads in their slots.
class AppControllerTest : public testing::Test
{
protected:
    // The order matters: classes are registered before they are initialised, the manager class IDs
    // must be filled in before the loop below looks them up by slot, and the dispatch tables come
    // after the handlers they are built from.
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
            // A fatal failure in SetUp keeps the test body from running, so a test can count on
            // both settings being there.
            ASSERT_NE(made, nullptr);
            made->Reset();
            SetManagerSlot(slot, static_cast<GameManager*>(made));
        }
    }

    void TearDown() override
    {
        // Pause and inactivity are states of the process, not of a controller, so a test that ends
        // paused would pass that on to the next one.
        SetPlayerPause(kPlayerRunning);
        SetAppInactive(false);
        // The slots are emptied before the sweep below destroys the managers, so that none is left
        // pointing at a destroyed object.
        for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
            SetManagerSlot(slot, nullptr);
        // The live objects are gathered first and destroyed afterwards, since destroying changes
        // the set that is being searched. Asking for the root class takes in managers, components
        // and game objects alike, so tests need not destroy what they produce.
        std::vector<Object*> alive;
        Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
        for (Object* object : alive)
            Object::DestroyObject(object);
        // Runs once the objects are gone, and lets the next SetUp register the classes afresh.
        Object::CleanupAllClasses();
    }
};
}

TEST_F(AppControllerTest, ResignAndBecomeActiveFollowThePauseStates)
{
    AppController controller{PlayerOptions()};
    // The capture starts after the controller is made, so it holds just the output of the calls
    // below. The first activation and the second resign change nothing, yet they are logged like
    // the other two calls.
    ConsoleCapture console;
    controller.ApplicationDidBecomeActive(); // without a resign: nothing to resume
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    controller.ApplicationWillResignActive();
    controller.ApplicationWillResignActive();
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_TRUE(IsAppInactive());
    controller.Repaint(); // inactive: no frame
    EXPECT_EQ(controller.GetFramesRun(), 0);
    // One activation undoes both resigns: being paused is a state here, not a count.
    controller.ApplicationDidBecomeActive();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(IsAppInactive());
    EXPECT_EQ(console.Take(), "-> applicationDidBecomeActive()\n-> applicationWillResignActive()\n"
                              "-> applicationWillResignActive()\n-> applicationDidBecomeActive()\n");
}

TEST_F(AppControllerTest, ThePlayerLoopStepsTheNavigationRuntime)
{
    // The settings class's initialiser made the runtime; the shell installs its step in the loop.
    ASSERT_NE(NavigationRuntime::Get(), nullptr);
    InstallPlayerServices(PlayerOptions());
    // The loop reaches its subsystems through function pointers, so comparing the pointer shows
    // which step is installed without running a frame.
    EXPECT_EQ(GetPlayerLoopHooks().updateNavigation, &NavigationRuntime::Update);
    // The rendering steps ask the device whether it is valid (a lost context skips them).
    ASSERT_NE(GetPlayerLoopHooks().isDeviceValid, nullptr);
    // The fixture makes no graphics device, yet the answer must be true, or the loop would take
    // this for a lost context and skip its rendering steps.
    EXPECT_TRUE(GetPlayerLoopHooks().isDeviceValid()) << "no device: nothing to skip";
}

TEST_F(AppControllerTest, AccelerometerIsRegisteredAgainUntilSamplesArrive)
{
    AppController controller{PlayerOptions()};
    controller.RegisterAccelerometer();
    EXPECT_TRUE(controller.IsAccelerometerDelegate());
    EXPECT_DOUBLE_EQ(controller.GetAccelerometerInterval(), 1.0 / 60.0); // the default frequency
    // Runs the watchdog a number of times and counts the forced registrations in its console
    // output. The tally towards the next one lives in the controller, so it carries over from call
    // to call. The search goes on one character past the last match, otherwise it would find the
    // same line for ever.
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
    // The first forced registration comes on call 91 and the second on call 181: at the start 90
    // quiet calls pass, after a forced one only 89.
    EXPECT_EQ(countForced(90), 0);
    EXPECT_EQ(countForced(1), 1);
    EXPECT_EQ(countForced(89), 0);
    EXPECT_EQ(countForced(1), 1);
    // Samples arrive while registered: no more re-registration.
    controller.AccelerometerDidAccelerate(0.0f, 0.0f, -1.0f, 1.0);
    // 200 calls cover more than two rounds of 90, so a tally that was still running would show up
    // here.
    EXPECT_EQ(countForced(200), 0);
}

namespace
{
// A clock that moves only when the test moves it: the touch timestamps of scripted events.
class SteppedClock final : public TimeSource
{
public:
    double Now() override { return now; }
    // Sleeping moves the clock by what was asked, so code that waits on it returns at once in real
    // time with the wait accounted for.
    void Sleep(double seconds) override { now += seconds; }
    double now = 50.0;
};

// The controller's repaints over an input manager, a 320 x 480 screen and the touch layer of a
// fresh start-up, with the options' scripted input file written by the test.
class ScriptedInputPlayerTest : public AppControllerTest
{
protected:
    // Scripts measure y downwards from the top and touches report it upwards, so a scripted y of
    // 20 becomes 480 - 20 = 460.
    static constexpr int32_t kScreenHeight = 480;
    // 0.25 is exact in binary, so the timestamps and their differences carry no rounding, in float
    // either.
    static constexpr double kFrameSeconds = 0.25;

    void SetUp() override
    {
        // The base part comes first because the input manager can be produced only once its class
        // is registered.
        AppControllerTest::SetUp();
        Object* input = Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
        ASSERT_NE(input, nullptr);
        input->Reset();
        SetManagerSlot(kInputManagerSlot, static_cast<GameManager*>(input));
        // A borrowed pointer: the sweep in the base TearDown destroys the manager.
        m_Input = static_cast<InputManager*>(input);
        CreateScreenManager();
        SetScreenManagerSize(320, kScreenHeight);
        // The clock is in place before the input layer starts, so that layer does not see a jump
        // from one time source to another.
        TimeManager::SetTimeSource(&m_Clock);
        InitInput();
        // The test's name is part of the path, so that two tests running at the same time do not
        // write to one script.
        m_InputFile = testing::TempDir() + "zentro-scripted-input-" +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    }

    void TearDown() override
    {
        ShutdownInput();
        // m_Clock dies with the fixture, so the global pointer to it has to be cleared here.
        TimeManager::SetTimeSource(nullptr);
        ReleaseScreenManager();
        std::remove(m_InputFile.c_str());
        // The base comes last, as it destroys the input manager that the steps above may still
        // use.
        AppControllerTest::TearDown();
    }

    PlayerOptions OptionsWithInput(const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before a controller opens the file. A script left at the same path is overwritten.
        std::ofstream(m_InputFile) << text;
        PlayerOptions options;
        options.inputFile = m_InputFile;
        return options;
    }

    // One repaint, the clock moved on by a frame first.
    void Frame(AppController& controller)
    {
        // This puts the events of this repaint 0.25 s after those of the last one; with the clock
        // left alone, two touch records would have no time between them.
        m_Clock.now += kFrameSeconds;
        controller.Repaint();
    }

    static std::vector<Touch> VisibleTouches()
    {
        std::vector<Touch> touches;
        Touch touch;
        // GetTouch returning false is the end mark, so no separate count is needed and the order
        // of the input layer is kept.
        for (int i = 0; GetTouch(i, touch); ++i)
            touches.push_back(touch);
        return touches;
    }

    SteppedClock m_Clock;
    InputManager* m_Input = nullptr;
    std::string m_InputFile;
};

struct ExpectedTouch
{
    // This is the slot the player gives the touch, not the finger number in the script: scripted
    // finger 2 shows up as 0 once slot 0 is free.
    int32_t fingerId;
    int32_t phase;
    Vector2f position; // screen pixels, y upward
    Vector2f delta;
    float deltaTime;
    int32_t tapCount;
};

struct ExpectedFrame
{
    std::vector<ExpectedTouch> touches;
    // Both flags are read after the repaint, so they give the state once the frame's events are
    // applied: a key released in frame 6 is already up there.
    bool spaceHeld;
    bool mouseButton0Held;
};
}

namespace
{
// An agent owner that notes the delta of each step it gets.
struct ObservedAgentOwner final : NavMeshAgentOwner
{
    void OnCrowdAgentDetached() override {}
    // The deltas are kept in order of arrival, so a skipped, doubled or altered step shows when
    // the whole list is compared.
    void UpdateFromCrowd(float deltaTime) override { deltas.push_back(deltaTime); }
    std::vector<float> deltas;
};
}

TEST_F(AppControllerTest, ThePlayerLoopRunsTheNavigationStepWithTheFrameDelta)
{
    // The real loop with the shell's hooks, a time manager on a stepped clock and one crowd agent on
    // a grid mesh handed to the runtime.
    SteppedClock clock;
    TimeManager::SetTimeSource(&clock);
    Object* time = Object::Produce(GetManagerSlotTable().managerClassIDs[kTimeManagerSlot], 0, kMemBaseObject,
                                   kCreationModeNormal);
    ASSERT_NE(time, nullptr);
    time->Reset();
    // The fixture fills only the settings slots, so the time manager that drives the loop has to
    // be put in place before the first frame.
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
    InstallPlayerServices(PlayerOptions());
    navtest::TestNavMesh nav(16.0f);
    nav.addTile(navtest::GridTile(8, 1.0f));
    nav.build();
    NavigationRuntime* runtime = NavigationRuntime::Get();
    ASSERT_NE(runtime, nullptr);
    // The runtime is handed a pointer to a local mesh, hence the call at the end that takes it
    // back. The crowd is fetched after this call because it works on the mesh given here.
    runtime->SetNavMesh(&nav.mesh(), nullptr);
    dtWalkerCrowd* crowd = runtime->GetCrowd();
    ASSERT_NE(crowd, nullptr);
    ObservedAgentOwner owner;
    dtWalkerParams params{};
    params.radius = 0.4f;
    params.height = 2.0f;
    params.maxAcceleration = 8.0f;
    params.maxSpeed = 2.0f;
    params.areaMask = 0xffffffffu;
    params.owner = &owner;
    // Start and target lie 6 apart along x. With a top speed of 2 and 0.05 s of clock per frame,
    // the agent is still under way in the last frame, so arriving early cannot hide a step.
    const float start[3] = {0.5f, 0, 0.5f}, target[3] = {6.5f, 0, 0.5f};
    const int idx = crowd->addAgent(start, params);
    ASSERT_GE(idx, 0);
    // The polygon is looked up at the target's own x and z, 6.5 and 0.5, since the request takes a
    // polygon and a point as a pair.
    ASSERT_TRUE(crowd->requestMoveTarget(idx, nav.polyAt(6.5f, 0.5f), target));

    // Frames with the clock moved on; one with time stopped (scale 0) has a zero delta, which steps
    // neither the crowd nor the owner. Every other frame steps the owner once with that frame's delta.
    TimeManager* timeManager = static_cast<TimeManager*>(time);
    const float scales[] = {1, 1, 1, 0, 1, 1};
    std::vector<float> stepped;
    for (float scale : scales)
    {
        timeManager->SetTimeScale(scale);
        clock.now += 0.05;
        // Read before the loop runs: in the stopped frame the agent must stand at exactly this
        // value afterwards.
        const float x = crowd->getAgent(idx)->npos[0];
        PlayerLoop();
        // The delta is read back from the manager rather than assumed to be 0.05, so the test
        // holds whatever rule the manager applies to the length of a frame.
        const float delta = timeManager->GetDeltaTime();
        if (scale == 0.0f)
        {
            ASSERT_EQ(delta, 0.0f);
            EXPECT_EQ(crowd->getAgent(idx)->npos[0], x);
        }
        else
        {
            ASSERT_GT(delta, 0.0f);
            stepped.push_back(delta);
        }
        // Compared after each frame and for exact equality, as the owner should get the manager's
        // delta unchanged and once. In the stopped frame the list must not have grown.
        EXPECT_EQ(owner.deltas, stepped);
    }
    EXPECT_FALSE(crowd->getAgent(idx)->requestPending);
    // The margin is small because the agent starts from rest and has to speed up first; the check
    // is about direction, not distance.
    EXPECT_GT(crowd->getAgent(idx)->npos[0], start[0] + 0.01f); // it walked towards the target
    // The mesh and the clock are locals while the runtime and the time source outlive the test, so
    // both pointers are taken back before the scope ends.
    runtime->SetNavMesh(nullptr, nullptr);
    SetManagerSlot(kTimeManagerSlot, nullptr);
    TimeManager::SetTimeSource(nullptr);
}

TEST_F(ScriptedInputPlayerTest, ScriptedFileDrivesTouchesAndKeysFrameByFrame)
{
    // A line holds a frame number, a device, an action and its values, and # starts a remark.
    // Several lines may share a frame and are applied in the order of the file, as the two moves
    // in frame 3 and the quick tap in frame 5 need.
    AppController controller{OptionsWithInput("# two fingers, a key, a quick tap and the mouse\n"
                                              "2 touch began 0 10 20\n"
                                              "3 touch moved 0 14 23\n"
                                              "3 touch moved 0 16 26\n"
                                              "3 touch began 1 100 200\n"
                                              "4 touch ended 0 16 26\n"
                                              "4 key down space\n"
                                              "5 touch began 2 50 60\n"
                                              "5 touch ended 2 50 60\n"
                                              "6 key up space\n"
                                              "6 mouse down 5 5\n")};
    std::vector<std::string> errors;
    ASSERT_TRUE(controller.LoadScriptedInput(errors)) << (errors.empty() ? "" : errors[0]);
    const int32_t space = KeyNameToCode("space");
    const float frame = static_cast<float>(kFrameSeconds);

    // Positions are flipped from the script: (16, 26) becomes (16, 480 - 26) = (16, 454). Against
    // (10, 460) in frame 2 that is a delta of (6, -6) over the 0.25 s between the two repaints.
    // Finger 1 has not moved since it came down, so its deltaTime stays 0. In frame 6 slot 0 is
    // still taken by the ending tap and slot 1 by the resting finger, which leaves slot 2 for the
    // mouse.
    const ExpectedFrame frames[] = {
        // 1: nothing scripted yet
        {{}, false, false},
        // 2: finger 0 down; the emulated mouse button follows it
        {{{0, kTouchBegan, {10, 460}, {0, 0}, 0.0f, 1}}, false, true},
        // 3: two moves summed into one record (the second at the same time adds none); finger 1 down
        {{{0, kTouchMoved, {16, 454}, {6, -6}, frame, 1}, {1, kTouchBegan, {100, 280}, {0, 0}, 0.0f, 1}},
         false,
         true},
        // 4: finger 0 lifted, finger 1 resting; the key held
        {{{0, kTouchEnded, {16, 454}, {0, 0}, frame, 1}, {1, kTouchStationary, {100, 280}, {0, 0}, 0.0f, 1}},
         true,
         true},
        // 5: a tap down and up before the frame closes shows as began first, in the freed slot 0
        {{{0, kTouchBegan, {50, 420}, {0, 0}, 0.0f, 1}, {1, kTouchStationary, {100, 280}, {0, 0}, 0.0f, 1}},
         true,
         true},
        // 6: the tap's end, the resting finger, the mouse as a new touch in the next free slot
        {{{0, kTouchEnded, {50, 420}, {0, 0}, 0.0f, 1},
          {1, kTouchStationary, {100, 280}, {0, 0}, 0.0f, 1},
          {2, kTouchBegan, {5, 475}, {0, 0}, 0.0f, 1}},
         false,
         true},
    };
    for (size_t f = 0; f < std::size(frames); ++f)
    {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        Frame(controller);
        const std::vector<Touch> seen = VisibleTouches();
        const ExpectedFrame& expected = frames[f];
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(seen.size(), expected.touches.size());
        for (size_t i = 0; i < seen.size(); ++i)
        {
            const ExpectedTouch& want = expected.touches[i];
            EXPECT_EQ(seen[i].fingerId, want.fingerId) << i;
            EXPECT_EQ(seen[i].phase, want.phase) << i;
            EXPECT_EQ(seen[i].position, want.position) << i;
            EXPECT_EQ(seen[i].deltaPosition, want.delta) << i;
            EXPECT_FLOAT_EQ(seen[i].deltaTime, want.deltaTime) << i;
            EXPECT_EQ(seen[i].tapCount, want.tapCount) << i;
        }
        // Space goes down in frame 4 and up in frame 6, so it is held in frames 4 and 5.
        EXPECT_EQ(m_Input->GetKey(space), expected.spaceHeld);
        // The emulated button follows the touches as a group: it stays held in frame 4, where
        // finger 0 lifts but finger 1 still rests on the screen.
        EXPECT_EQ(m_Input->GetKey(kMouseButton0KeyCode), expected.mouseButton0Held);
    }
    EXPECT_EQ(controller.GetFramesRun(), 6);
}

TEST_F(ScriptedInputPlayerTest, PausedPlayerKeepsTheFrameOpen)
{
    AppController controller{OptionsWithInput("1 touch began 0 10 20\n2 touch moved 0 20 20\n")};
    std::vector<std::string> errors;
    ASSERT_TRUE(controller.LoadScriptedInput(errors));
    Frame(controller);
    ASSERT_EQ(VisibleTouches().size(), 1u);
    // Paused but active: the repaint hands over its events, but the input step closes no frame, so
    // the move waits in the open one.
    const uint32_t openFrame = GetInputFrameNumber();
    SetPlayerPause(kPlayerPaused);
    Frame(controller);
    EXPECT_EQ(GetInputFrameNumber(), openFrame);
    SetPlayerPause(kPlayerRunning);
    Frame(controller);
    // Two repaints have passed, but one input frame was closed. The move that was read during the
    // pause is reported with it, at y = 480 - 20 = 460; had the pause dropped it, the touch would
    // show as resting.
    EXPECT_EQ(GetInputFrameNumber(), openFrame + 1);
    const std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchMoved);
    EXPECT_EQ(seen[0].position, Vector2f(20, 460));
}

// The scripted application events reach the delegate as the system's notifications do: the frames
// in between still count, but nothing is drawn and the player stays paused.
TEST_F(ScriptedInputPlayerTest, ScriptedAppEventsResignAndBecomeActive)
{
    AppController controller{OptionsWithInput("2 app resign\n3 app resign\n4 app active\n")};
    std::vector<std::string> errors;
    ASSERT_TRUE(controller.LoadScriptedInput(errors));
    ConsoleCapture console;
    // Uses RepaintDisplayLink because its frames go on counting while the app is inactive, where a
    // plain Repaint counts none. With a count that stood still, the activation scripted for frame
    // 4 would not come due.
    const auto frame = [&]() {
        m_Clock.now += kFrameSeconds;
        EXPECT_TRUE(controller.RepaintDisplayLink());
    };
    frame();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    frame();
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_TRUE(IsAppInactive());
    // The second resign is logged but changes nothing, so the single activation in the next frame
    // is enough to resume.
    frame();
    EXPECT_EQ(controller.GetFramesRun(), 3);
    frame();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(IsAppInactive());
    EXPECT_EQ(controller.GetFramesRun(), 4);
    EXPECT_EQ(console.Take(), "-> applicationWillResignActive()\n-> applicationWillResignActive()\n"
                              "-> applicationDidBecomeActive()\n");
}

TEST_F(ScriptedInputPlayerTest, ScriptedFileDrivesTheAccelerometerKeyboardAndNotifications)
{
    // Keyboard and notification state is global and outside the fixture's teardown, so it is reset
    // both before and after the test.
    ResetKeyboard();
    ResetLocalNotifications();
    ResetRemoteNotifications();
    // Text runs to the end of its line, spaces and colons included. In frame 5 the order counts:
    // the text comes before done, so it is part of what the closed keyboard keeps.
    AppController controller{OptionsWithInput("1 accel 0.5 -1 0.25\n"
                                              "1 text ignored: no keyboard is shown\n"
                                              "1 keyboard done\n"
                                              "2 text hello\n"
                                              "3 keyboard offscreen\n"
                                              "4 keyboard frame 0 300 320 180\n"
                                              "5 text hello again\n"
                                              "5 keyboard done\n"
                                              "6 notification remote {\"aps\": {\"alert\": \"Ready\", \"badge\": 2}, \"m\": 1}\n"
                                              "6 notification local {\"alertBody\": \"Come back\", \"fireDate\": 86400}\n")};
    std::vector<std::string> errors;
    ASSERT_TRUE(controller.LoadScriptedInput(errors)) << (errors.empty() ? "" : errors[0]);
    KeyboardCompanion companion;

    Frame(controller);
    size_t samples = 0;
    const AccelerationEvent* events = GetAccelerationEvents(samples);
    ASSERT_EQ(samples, 1u);
    EXPECT_EQ(events[0].x, 0.5f);
    EXPECT_EQ(events[0].y, -1.0f);
    EXPECT_EQ(events[0].z, 0.25f);
    EXPECT_FALSE(KeyboardIsDone()) << "keyboard lines do nothing while no keyboard is shown";

    // A script opens the keyboard: the shell shows it at the bottom of the 320 x 480 screen.
    KeyboardCreate(companion, "", 0, false, false, false, false, "");
    EXPECT_TRUE(KeyboardIsVisible());
    // The toolbar sits on top of the keyboard: 480 - 216 - 48 = 216 from the top. The parentheses
    // around the rectangle keep the macro from splitting it at its commas.
    EXPECT_EQ(GetKeyboardLayout().toolbarFrame, (KeyboardRect{0, 480 - 216 - 48, 320, 48}));
    Frame(controller);
    EXPECT_EQ(KeyboardGetText(companion), "hello") << "the live text while typing";
    EXPECT_FALSE(KeyboardIsDone());
    Frame(controller);
    // Off screen, the keyboard is neither active nor visible, but the editing has not ended: done
    // stays false, and a later frame line can bring it back.
    EXPECT_FALSE(KeyboardIsActive()) << "off screen";
    EXPECT_FALSE(KeyboardIsVisible());
    EXPECT_FALSE(KeyboardIsDone());
    Frame(controller);
    EXPECT_TRUE(KeyboardIsVisible());
    // The script puts the keyboard's top at 300, so the toolbar of height 48 starts at 300 - 48 =
    // 252.
    EXPECT_EQ(GetKeyboardLayout().toolbarFrame, (KeyboardRect{0, 252, 320, 48}));
    Frame(controller);
    EXPECT_TRUE(KeyboardIsDone());
    EXPECT_FALSE(KeyboardIsActive());
    // The text can still be read after the keyboard is done, which is when a script collects the
    // result.
    EXPECT_EQ(KeyboardGetText(companion), "hello again");

    Frame(controller);
    ASSERT_EQ(GetRemoteNotificationCount(), 1u);
    EXPECT_EQ(GetRemoteNotification(0)->alertBody, "Ready");
    EXPECT_EQ(GetRemoteNotification(0)->badgeNumber, 2);
    ASSERT_NE(GetRemoteNotification(0)->userInfo, nullptr);
    // The aps part goes into the alert and badge fields and is left out of the user info, so m is
    // the one entry there.
    EXPECT_EQ(GetRemoteNotification(0)->userInfo->size(), 1u);
    ASSERT_EQ(GetReceivedLocalNotificationCount(), 1u);
    const SystemLocalNotification* local = GetReceivedLocalNotification(0);
    EXPECT_EQ(local->alertBody, std::optional<std::string>("Come back"));
    EXPECT_EQ(local->fireDate, std::optional<double>(86400.0));
    // A field the script leaves out is absent and not an empty string, which is why these members
    // are optional.
    EXPECT_EQ(local->alertAction, std::nullopt);
    ResetKeyboard();
    ResetLocalNotifications();
    ResetRemoteNotifications();
}

// A named pipe as the script: the player starts with nothing written, and what is written between
// its frames takes effect on the next one; a bad line is printed as a load error is, and skipped.
TEST_F(ScriptedInputPlayerTest, ScriptedPipeWrittenWhileThePlayerRunsDrivesTouches)
{
    // mkfifo fails on a path that exists, so a file left at this path has to go first.
    std::remove(m_InputFile.c_str());
    ASSERT_EQ(mkfifo(m_InputFile.c_str(), 0600), 0) << strerror(errno);
    PlayerOptions options;
    options.inputFile = m_InputFile;
    AppController controller{options};
    std::vector<std::string> errors;
    // Loading must return although no writer has opened the pipe; a blocking open for reading
    // would hang the test here.
    ASSERT_TRUE(controller.LoadScriptedInput(errors)) << (errors.empty() ? "" : errors[0]);
    Frame(controller);
    EXPECT_TRUE(VisibleTouches().empty());

    // A non-blocking open for writing fails with ENXIO unless someone holds the read end, so
    // success also shows that the controller keeps the pipe open between frames.
    const int writer = open(m_InputFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << strerror(errno);
    // A fatal assertion needs a function that returns nothing, which this lambda is; on failure it
    // leaves the lambda and not the test. The texts are far shorter than a pipe's atomic write
    // size, so a partial write is not expected.
    const auto writeText = [&](const std::string& text) {
        ASSERT_EQ(write(writer, text.data(), text.size()), ssize_t(text.size())) << strerror(errno);
    };
    // Frame 1 has passed: the touch comes on frame 2, the frame that reads it.
    writeText("1 touch began 0 10 20\n");
    Frame(controller);
    std::vector<Touch> seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchBegan);
    EXPECT_EQ(seen[0].position, Vector2f(10, 460));

    writeText("3 touch began 0 1 1\n3 touch ended 0 30 20\n");
    ConsoleCapture console;
    Frame(controller);
    EXPECT_EQ(console.Take(), "zentro-player: Scripted input \"" + m_InputFile +
                                  "\" line 2, field \"finger\": the finger is already down (since line 1), found \"0\"\n");
    seen = VisibleTouches();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].phase, kTouchEnded);
    EXPECT_EQ(seen[0].position, Vector2f(30, 460));
    // Closed after the last repaint, so that in frames 2 and 3 an empty pipe means nothing to read
    // yet rather than an end of file.
    close(writer);
    EXPECT_EQ(controller.GetFramesRun(), 3);
}

TEST_F(ScriptedInputPlayerTest, BadInputFileIsRefusedBeforeStartUp)
{
    struct Row
    {
        const char* text; // null: no file at all
        const char* error;
    };
    // Three ways to fail: no file, a line that clashes with an earlier one, and an unknown name. A
    // key name runs to the end of the line, so "no such key" is read as one name.
    const Row rows[] = {
        {nullptr, "cannot be opened"},
        {"1 touch began 0 10 20\n2 touch began 0 10 20\n", "line 2, field \"finger\": the finger is already down"},
        {"1 key down no such key\n", "line 1, field \"key name\": not a key name"},
    };
    for (const Row& row : rows)
    {
        PlayerOptions options = OptionsWithInput(row.text != nullptr ? row.text : "");
        // The helper has just written an empty file, so for this row it is removed again; the
        // options then name a path with nothing at it.
        if (row.text == nullptr)
            std::remove(m_InputFile.c_str());
        AppController controller{options};
        std::vector<std::string> errors;
        EXPECT_FALSE(controller.LoadScriptedInput(errors));
        // Fatal, because the first error is read right below and again in the expected console
        // output.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(m_InputFile), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];

        // The player refuses to start with it: one line per problem, exit code 1.
        const std::vector<const char*> argv = {"zentro-player", "--headless", "--input", m_InputFile.c_str()};
        ConsoleCapture console;
        // The program's entry point loads the same file a second time, so its output has to be the
        // controller's own message behind the program's name.
        EXPECT_EQ(PlayerMain(static_cast<int>(argv.size()), argv.data()), 1);
        EXPECT_EQ(console.Take(), "zentro-player: " + errors[0] + "\n");
    }
}

TEST_F(AppControllerTest, ThePlayerLoopSimulatesActiveParticleSystemsWithTheFrameDelta)
{
    // The real loop with the shell's hooks and a time manager on a stepped clock; one system of 100
    // particles a second on an active game object.
    SteppedClock clock;
    TimeManager::SetTimeSource(&clock);
    Object* time = Object::Produce(GetManagerSlotTable().managerClassIDs[kTimeManagerSlot], 0, kMemBaseObject,
                                   kCreationModeNormal);
    ASSERT_NE(time, nullptr);
    time->Reset();
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(time));
    InstallPlayerServices(PlayerOptions());
    auto* gameObject = static_cast<Zentro::GameObject*>(
        Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gameObject->Reset();
    auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject,
                                                              kCreationModeNormal));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    ASSERT_NE(system, nullptr);
    // At 100 a second, a running frame with 0.05 s of clock adds about five particles.
    system->GetEmissionModule().rate.SetScalar(100.0f);
    gameObject->AddComponentInternal(system);
    // Activation comes once the components are attached; the next line checks that it entered the
    // system in the active list.
    gameObject->Activate();
    ASSERT_TRUE(system->IsInActiveList());

    // A stopped-time frame simulates nothing; the others advance the cycle by their delta.
    TimeManager* timeManager = static_cast<TimeManager*>(time);
    const float scales[] = {1, 1, 0, 1};
    float simulated = 0.0f;
    for (float scale : scales)
    {
        timeManager->SetTimeScale(scale);
        clock.now += 0.05;
        PlayerLoop();
        simulated += timeManager->GetDeltaTime();
        // The time handed to the system is spread over these two fields, so it is their sum that
        // is compared with the total of the deltas. In the stopped frame neither side may move.
        EXPECT_NEAR(system->GetRuntime().cycleTime + system->GetRuntime().accumulatedTime, simulated, 1e-4f);
    }
    EXPECT_GT(simulated, 0.0f);
    // Three running frames of about 0.05 s make some 15 particles. A frame's share need not be a
    // whole number, so the count depends on the remainder going over to the next frame, and on no
    // particle having died yet.
    EXPECT_NEAR(static_cast<double>(system->GetParticleCount()), 100.0 * simulated, 1.5); // the fraction carries
    SetManagerSlot(kTimeManagerSlot, nullptr);
    TimeManager::SetTimeSource(nullptr);
}

TEST_F(AppControllerTest, ThePlayerLoopRunsLegacyEmittersAndAnAutodestructingShotRemovesItsObject)
{
    // The real loop with the shell's hooks, a time manager on a stepped clock and the delayed-call
    // manager: a continuous emitter of 100 particles a second, and a one-shot emitter of 4 short
    // particles whose animator destroys the object once they are gone.
    SteppedClock clock;
    TimeManager::SetTimeSource(&clock);
    // The animator's destroy request goes through a delayed call, so the loop needs this manager
    // beside the time manager for the object to go away.
    for (int32_t slot : {kTimeManagerSlot, kDelayedCallManagerSlot})
    {
        Object* manager = Object::Produce(GetManagerSlotTable().managerClassIDs[slot], 0, kMemBaseObject,
                                          kCreationModeNormal);
        ASSERT_NE(manager, nullptr);
        manager->Reset();
        SetManagerSlot(slot, static_cast<GameManager*>(manager));
    }
    InstallDelayedDestroyFunction();
    InstallPlayerServices(PlayerOptions());
    // Builds an active object with an emitter, and with an animator for the one-shot kind. Giving
    // the minimum and the maximum the same value takes the randomness out, so the tests can expect
    // fixed counts and lifetimes.
    auto makeEmitter = [](bool oneShot) {
        auto* gameObject = static_cast<Zentro::GameObject*>(
            Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeNormal));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        auto* emitter = static_cast<EllipsoidParticleEmitter*>(
            Object::Produce(EllipsoidParticleEmitter::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        emitter->Reset();
        if (oneShot)
        {
            emitter->m_OneShot = true;
            emitter->minEmission = emitter->maxEmission = 4.0f;
            emitter->minEnergy = emitter->maxEnergy = 0.12f;
            auto* animator = static_cast<ParticleAnimator*>(
                Object::Produce(ParticleAnimator::kClassID, 0, kMemBaseObject, kCreationModeNormal));
            animator->Reset();
            animator->SetAutodestruct(true);
            gameObject->AddComponentInternal(animator);
        }
        else
            emitter->minEmission = emitter->maxEmission = 100.0f;
        gameObject->AddComponentInternal(emitter);
        gameObject->Activate();
        return emitter;
    };
    EllipsoidParticleEmitter* continuous = makeEmitter(false);
    EllipsoidParticleEmitter* shot = makeEmitter(true);
    // The ID is kept because the loop destroys the object: looking it up then gives null, where a
    // kept pointer would dangle.
    const int32_t shotObject = shot->GetGameObject()->GetInstanceID();
    ASSERT_TRUE(continuous->IsInList());
    ASSERT_TRUE(shot->IsInList());

    // A stopped-time frame emits nothing; the shot fires once, its particles die after about
    // 0.12 s and the next frames destroy its object.
    TimeManager* timeManager = static_cast<TimeManager*>(GetManagerSlot(kTimeManagerSlot));
    // Six running frames of about 0.05 s: an energy of 0.12 outlasts two of them and runs out in
    // the third, which leaves spare frames for the delayed destroy.
    const float scales[] = {1, 0, 1, 1, 1, 1, 1};
    float simulated = 0.0f;
    size_t mostShotParticles = 0;
    for (float scale : scales)
    {
        timeManager->SetTimeScale(scale);
        clock.now += 0.05;
        PlayerLoop();
        simulated += timeManager->GetDeltaTime();
        // The emitter is read only after the lookup finds its object, since the two go away
        // together. The peak is kept because the particles are gone by the end of the loop.
        if (InstanceIDToObject(shotObject) != nullptr)
            mostShotParticles = std::max(mostShotParticles, shot->GetParticles().size());
    }
    EXPECT_GT(simulated, 0.2f);
    // Some 30 particles after about 0.3 s, provided none has died within the run.
    EXPECT_NEAR(static_cast<double>(continuous->GetParticles().size()), 100.0 * simulated, 1.5);
    // Exactly four, as the one-shot emitter must not emit again in the frames after its first.
    EXPECT_EQ(mostShotParticles, 4u);
    EXPECT_EQ(InstanceIDToObject(shotObject), nullptr);
    // Only the continuous emitter is left in the list.
    IntrusiveList& emitters = ParticleEmitter::GetEmitters();
    // End is a sentinel that holds no emitter, so the front has to be told apart from it before
    // the cast below.
    ASSERT_NE(emitters.Front(), emitters.End());
    EXPECT_EQ(static_cast<ListNode<ParticleEmitter>*>(emitters.Front())->GetData(), continuous);
    EXPECT_EQ(emitters.Front()->m_Next, emitters.End());
    for (int32_t slot : {kTimeManagerSlot, kDelayedCallManagerSlot})
        SetManagerSlot(slot, nullptr);
    TimeManager::SetTimeSource(nullptr);
}

TEST_F(AppControllerTest, ALevelChangeReseedsTheLegacyParticleGenerators)
{
    InstallPlayerServices(PlayerOptions());
    // One draw moves each generator on from its current state; if they still stood at their seeds,
    // the checks below could pass with nothing reseeded.
    for (LegacyRandomSlot slot : {kLegacyAnimatorRandom, kLegacyEllipsoidRandom, kLegacyColliderRandom, kLegacyEmitterRandom})
        GetLegacyParticleRandom(slot).Next();
    PlayerLevelLoaded(1, "level1", {});
    // Indexed by the slot's own value, so the four slots must number 0 to 3: slot 0 is seeded with
    // 2 and slot 3 with 5.
    const uint32_t seeds[] = {2, 3, 4, 5};
    for (LegacyRandomSlot slot : {kLegacyAnimatorRandom, kLegacyEllipsoidRandom, kLegacyColliderRandom, kLegacyEmitterRandom})
    {
        // A generator built from the same seed supplies the expected state, so the test need not
        // know how a seed is spread over the words.
        const XorShiftRandom expected(seeds[slot]);
        const XorShiftRandom& random = GetLegacyParticleRandom(slot);
        EXPECT_EQ(random.GetX(), expected.GetX()) << slot;
        EXPECT_EQ(random.GetW(), expected.GetW()) << slot;
    }
}

namespace
{
// The world particle collider is not one of the player's classes; this stand-in carries the pass's
// settings and hears the hit messages sent to its game object. It borrows the class table's row 124
// (a component class, the flare layer), whose own registration the fixture leaves out: every row
// of the table has a class of its own in the player now.
class TestWorldParticleCollider : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = 124;
    TestWorldParticleCollider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo()
    {
        // The name is read from the borrowed row, so ID and name agree with the table.
        // ProduceInstance is what lets Object::Produce build this class from its ID.
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, FindClassTableRow(kClassID)->className,
                             static_cast<int32_t>(sizeof(TestWorldParticleCollider)),
                             &Object::ProduceInstance<TestWorldParticleCollider>, false);
    }
    // Static, because a handler is a plain function that gets its receiver passed in. The cast
    // holds as the handler is registered for this class ID alone.
    static void OnParticleCollision(Object* receiver, int32_t, MessageData* data)
    {
        static_cast<TestWorldParticleCollider*>(receiver)->heard.push_back(data->GetObject()->GetInstanceID());
    }
    WorldParticleCollisionSettings settings;
    // Instance IDs in order of arrival, so a second message for one hit would lengthen the list
    // and be noticed.
    std::vector<int32_t> heard;

protected:
    // Protected, so an instance cannot be a local or be deleted directly; it goes away through
    // Object::DestroyObject.
    ~TestWorldParticleCollider() override = default;
};

// The player's classes with the stand-in collider added.
class LegacyWorldCollisionTest : public AppControllerTest
{
protected:
    // Does not call the base SetUp, because the class table is registered as a whole before the
    // classes are initialised and this one differs. The settings slots that the base fills
    // therefore stay empty, while the base TearDown still applies.
    void SetUp() override
    {
        size_t count;
        const NativeClassRegistration* natives = GetPlayerClassRegistrations(count);
        std::vector<NativeClassRegistration> all;
        // The row with the borrowed ID is left out, otherwise that ID would be registered twice.
        for (size_t i = 0; i < count; ++i)
            if (natives[i].classID != TestWorldParticleCollider::kClassID)
                all.push_back(natives[i]);
        all.push_back({TestWorldParticleCollider::kClassID, &TestWorldParticleCollider::RegisterClassInfo, nullptr, nullptr});
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        InitializeManagerClassIDs();
        MessageHandler& handler = MessageHandler::Instance();
        handler.AssignMessageIDs();
        Object::CallInitializeClass();
        // Placed between assigning the message IDs and building the dispatch tables, so that the
        // tables include this handler.
        handler.AddClassHandler(TestWorldParticleCollider::kClassID, kOnParticleCollision,
                                &TestWorldParticleCollider::OnParticleCollision, Zentro::GameObject::kClassID);
        handler.BuildDispatchTables();
    }
};
}

TEST_F(LegacyWorldCollisionTest, ParticlesBounceOffTheWorldAndReportHitsOnlyWhenAsked)
{
    WorldParticleColliderHooks hooks;
    // The class ID tells the emitters which component is their collider; it is also what makes the
    // cast in the update function below valid.
    hooks.classID = TestWorldParticleCollider::kClassID;
    hooks.update = [](Zentro::Component& collider, ParticleArray& particles, EmitterState& state, float dt) {
        UpdateWorldParticleCollision(static_cast<TestWorldParticleCollider&>(collider).settings, collider, particles,
                                     state, dt);
    };
    SetWorldParticleColliderHooks(hooks);
    Object* physics = Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    physics->Reset();
    physics->OnLoadedOrCreated(kCreatedAtRuntime);
    // The physics manager is in its slot before the floor's collider is made and activated.
    SetManagerSlot(kPhysicsManagerSlot, static_cast<GameManager*>(physics));

    // Returns the object inactive, so that the caller can attach the other components before
    // activating it.
    auto makeObject = [](const char* name, const Vector3f& position) {
        auto* gameObject = static_cast<Zentro::GameObject*>(
            Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        auto* transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject,
                                                                  kCreationModeNormal));
        transform->Reset();
        transform->SetPosition(position);
        gameObject->AddComponentInternal(transform);
        return gameObject;
    };
    // A floor whose top is at y = 0.5.
    Zentro::GameObject* floor = makeObject("floor", Vector3f::zero);
    auto* box = static_cast<BoxCollider*>(Object::Produce(BoxCollider::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    box->Reset();
    floor->AddComponentInternal(box);
    // The box is centred on the origin, so a height of 1 reaches from -0.5 to 0.5, and a width of
    // 10 covers the particle's x of 1.
    box->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
    // A listener on the floor hears the hits from the other side (the emitter's object).
    auto* floorListener = static_cast<TestWorldParticleCollider*>(
        Object::Produce(TestWorldParticleCollider::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    floor->AddComponentInternal(floorListener);
    floor->Activate();

    struct Case
    {
        const char* name;
        float bounceScale;
        float minimumSpeed;
        bool sendHitMessage;
        Vector3f velocity;
        bool alive;
        Vector3f velocityAfter;
    };
    // The mirror case keeps its full speed and turns from -2 to 2. With a bounce scale of 0 the
    // speed after the hit is 0, below the minimum of 0.1, so the particle is removed. The resting
    // one is far below its minimum of 5 but lives on, because the speed is judged after a hit and
    // it has none.
    const Case cases[] = {
        {"mirror", 1.0f, 0.0f, true, Vector3f(0, -2, 0), true, Vector3f(0, 2, 0)},
        {"stopped and too slow", 0.0f, 0.1f, false, Vector3f(0, -2, 0), false, Vector3f::zero},
        {"resting", 1.0f, 5.0f, true, Vector3f::zero, true, Vector3f::zero},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zentro::GameObject* object = makeObject(c.name, Vector3f(0, 2, 0));
        auto* emitter = static_cast<EllipsoidParticleEmitter*>(
            Object::Produce(EllipsoidParticleEmitter::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        emitter->Reset();
        // With emission off, the particle added by hand is the only one in the array, so index 0
        // is known to be it.
        emitter->m_Emit = false;
        auto* collider = static_cast<TestWorldParticleCollider*>(
            Object::Produce(TestWorldParticleCollider::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        collider->settings.bounceScale = c.bounceScale;
        collider->settings.minimumSpeed = c.minimumSpeed;
        collider->settings.hitEnergyLoss = 0.5f;
        collider->settings.sendHitMessage = c.sendHitMessage;
        object->AddComponentInternal(emitter);
        object->AddComponentInternal(collider);
        object->Activate();
        // Half a particle's size above the floor, falling 0.1 in this frame.
        Particle particle;
        // The object stands at y = 2, so this position is a world position. With a size of 0.1 the
        // underside is at 0.55 - 0.05 = 0.5, level with the floor's top, and the step is -2 * 0.05
        // = -0.1.
        particle.position = Vector3f(1.0f, 0.55f, 0.0f);
        particle.velocity = c.velocity;
        particle.size = 0.1f;
        particle.energy = particle.startEnergy = 2.0f;
        emitter->GetParticles().push_back(particle);
        ParticleEmitter::UpdateEmitters(0.05f);

        ASSERT_EQ(emitter->GetParticles().size(), c.alive ? 1u : 0u);
        // A hit needs movement: the resting particle touches the floor but covers no distance, so
        // it sets off neither a loss of energy nor a message.
        const bool hits = c.velocity != Vector3f::zero;
        if (c.alive)
        {
            const Particle& after = emitter->GetParticles()[0];
            EXPECT_NEAR(Magnitude(after.velocity - c.velocityAfter), 0.0f, 1e-5f);
            // The loss is an amount and not a share: 2 - 0.5 = 1.5, where half of 2 would be 1.
            // The 0.05 s of the frame itself is not taken off in this set-up, as the resting case
            // stays at 2.
            EXPECT_FLOAT_EQ(after.energy, hits ? 1.5f : 2.0f);
            // After a hit the particle rests 0.051 above the floor, its half size plus 0.001, and
            // does not travel the rest of the frame upwards.
            EXPECT_NEAR(after.position.y, hits ? 0.5f + 0.051f : 0.55f, 1e-4f);
        }
        // A hit is told to both sides: the emitter's object hears the floor's ID, and the floor
        // hears the ID of the emitter's object.
        EXPECT_EQ(collider->heard, (c.sendHitMessage && hits ? std::vector<int32_t>{floor->GetInstanceID()}
                                                             : std::vector<int32_t>()));
        EXPECT_EQ(floorListener->heard, (c.sendHitMessage && hits ? std::vector<int32_t>{object->GetInstanceID()}
                                                                  : std::vector<int32_t>()));
        // The floor's listener lives through all three cases, unlike the collider, so its list has
        // to be emptied by hand.
        floorListener->heard.clear();
        // Removed before the next case, because UpdateEmitters works through the listed emitters
        // and would otherwise step this one again.
        Object::DestroyObject(collider);
        Object::DestroyObject(emitter);
    }
    // The hooks are global and name a class that goes away with this fixture, so the empty
    // defaults are put back.
    SetWorldParticleColliderHooks(WorldParticleColliderHooks());
    SetManagerSlot(kPhysicsManagerSlot, nullptr);
}
