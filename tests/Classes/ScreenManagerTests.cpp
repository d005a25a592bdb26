/*
 * Drives the handheld's screen manager and the rotation code around it, with a recorder in place
 * of the render window and a fake in place of the shell. The first fixture gives each test a new
 * manager and empty preferences, so size, orientation and saved values can be read back exactly.
 * The second adds the fake shell, whose list of calls shows the order in which a rotation turns
 * the view and rebuilds the surface. Orientations are held twice, once for the screen and once for
 * the shell, and the rotation tests set and check both. The manager, setter, shell and host values
 * are process-wide, so the fixture puts them back after each test.
 */
#include "Classes/ScreenManagerIPhone.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "Platform/Host/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Utilities/DeviceModel.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kWidthKey = "Screenmanager Resolution Width";
constexpr const char* kHeightKey = "Screenmanager Resolution Height";
constexpr const char* kFullScreenKey = "Screenmanager Is Fullscreen mode";

// Global because the setter takes a plain function, which has no fixture to write to. SetUp
// empties it for each test.
std::vector<Rectf> gWindowRects;
void RecordWindowRect(const Rectf& rect)
{
    gWindowRects.push_back(rect);
}

// A fresh manager, preferences in a temporary home folder, and the render window setter recording.
class ScreenManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/zentro-screen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr) << "cannot create a temporary folder: " << strerror(errno);
        m_Home = pattern;
        // The home folder has to be in place before the defaults are reset and the manager is
        // created, so that no preferences are read from or written to another folder.
        Host::SetHomeFolder(m_Home);
        Host::UserDefaults::ResetForTests();
        gWindowRects.clear();
        // Installed before the manager exists, so a window rectangle applied as early as its
        // creation would be recorded too.
        SetRenderWindowRectSetter(&RecordWindowRect);
        CreateScreenManager();
        m_Screen = GetScreenManagerIPhone();
        ASSERT_NE(m_Screen, nullptr);
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        SetRenderWindowRectSetter(nullptr);
        // Detaches the shell while it is still alive: the derived fixture owns it as a member, and
        // members are destroyed only after TearDown.
        SetOrientationShell(nullptr);
        // The idle timer belongs to the host and not to the manager, so releasing the manager is
        // no substitute for this reset.
        Host::SetIdleTimerDisabled(false);
        Host::UserDefaults::ResetForTests();
        Host::SetHomeFolder("");
        // TearDown runs even when SetUp stops at the mkdtemp check. The name is then still empty
        // and there is no folder to remove.
        if (!m_Home.empty())
            fs::remove_all(m_Home);
    }

    // The odd default stands for "never written", which a real width, height or flag cannot be
    // mistaken for.
    static int Pref(const char* key) { return PlayerPrefsGetInt(key, -12345); }

    std::string m_Home;
    // Borrowed from the global manager. A test that releases and recreates the manager has to
    // fetch it again.
    ScreenManagerIPhone* m_Screen = nullptr;
};

TEST(ScreenOrientationTest, ValuesMasksAndTransforms)
{
    // The mask bit is 1 shifted left by orientation - 1, so 3 gives 4 and 4 gives 8. Values
    // outside 1 to 4 have no bit, count as portrait and leave the view unturned. Both landscapes
    // swap the bounds and turn by a quarter in opposite directions.
    const struct
    {
        int32_t orientation;
        int32_t maskBit;
        int32_t normalized;
        bool landscape;
        float angle;
        bool swapBounds;
    } rows[] = {
        {-1, 0, 1, false, 0.0f, false},
        {0, 0, 1, false, 0.0f, false},
        {1, 1, 1, false, 0.0f, false},
        {2, 2, 2, false, 3.1415927f, false},
        {3, 4, 3, true, 1.5707964f, true},
        {4, 8, 4, true, -1.5707964f, true},
        {5, 0, 1, false, 0.0f, false},
        {6, 0, 1, false, 0.0f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.orientation);
        EXPECT_EQ(OrientationMaskBit(row.orientation), row.maskBit);
        EXPECT_EQ(NormalizeInterfaceOrientation(row.orientation), row.normalized);
        EXPECT_EQ(IsLandscapeOrientation(row.orientation), row.landscape);
        const OrientationTransform transform = GetOrientationTransform(row.orientation);
        EXPECT_EQ(transform.angle, row.angle);
        EXPECT_EQ(transform.swapBounds, row.swapBounds);
    }
}

TEST(ScreenOrientationTest, TheDefaultOrientationSettingBecomesARequest)
{
    // Indexed by setting + 1, as the loop starts at -1. Settings 2 and 3 do not follow the simple
    // plus-one pattern: 2 requests orientation 4 and 3 requests 3. Out of range on either side
    // gives 0, no request.
    const int32_t expected[] = {0, 1, 2, 4, 3, 5, 0};
    for (int32_t setting = -1; setting <= 5; ++setting)
        EXPECT_EQ(RequestedOrientationFromSetting(setting), expected[setting + 1]) << setting;
}

TEST_F(ScreenManagerTest, ANewManagerIsPortraitWithNothingPending)
{
    EXPECT_EQ(m_Screen->GetWidth(), 0);
    EXPECT_EQ(m_Screen->GetHeight(), 0);
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kPortrait);
    EXPECT_EQ(m_Screen->GetRequestedOrientation(), kOrientationUnknown);
    EXPECT_EQ(m_Screen->GetEnabledOrientations(), 0);
    EXPECT_TRUE(m_Screen->GetCursorLockAllowed());
    m_Screen->Update();
    EXPECT_TRUE(gWindowRects.empty()) << "nothing pending, nothing applied";
}

TEST_F(ScreenManagerTest, SetResolutionOrdersTheSidesForTheOrientation)
{
    // Portrait takes the smaller side as width and landscape the larger, whichever way round the
    // caller passes them: 1024 x 768 in portrait is stored as 768 x 1024.
    const struct
    {
        int32_t orientation;
        int32_t width, height;
        int32_t storedWidth, storedHeight;
    } rows[] = {
        {kPortrait, 1024, 768, 768, 1024},
        {kPortrait, 768, 1024, 768, 1024},
        {kPortraitUpsideDown, 1024, 768, 768, 1024},
        {kLandscapeRight, 768, 1024, 1024, 768},
        {kLandscapeLeft, 1024, 768, 1024, 768},
        {kLandscapeLeft, 640, 640, 640, 640},
        // Neither portrait nor landscape: the stored size stays.
        {kOrientationUnknown, 100, 200, 320, 480},
        {kAutoRotation, 100, 200, 320, 480},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.orientation) + ": " + std::to_string(row.width) + "x" + std::to_string(row.height));
        // Each row needs its own manager, or the orientation and size left by the row before would
        // carry over.
        ReleaseScreenManager();
        CreateScreenManager();
        m_Screen = GetScreenManagerIPhone();
        // Gives the manager a known size first, which is what the last two rows expect to find
        // untouched.
        SetScreenManagerSize(320, 480);
        m_Screen->SetOrientation(row.orientation);
        // SetOrientation can apply a rectangle of its own. Dropping it here makes the single one
        // counted below belong to SetResolution.
        gWindowRects.clear();

        m_Screen->SetResolution(row.width, row.height, false, 30);
        EXPECT_EQ(m_Screen->GetWidth(), row.storedWidth);
        EXPECT_EQ(m_Screen->GetHeight(), row.storedHeight);
        ASSERT_EQ(gWindowRects.size(), 1u);
        EXPECT_EQ(gWindowRects[0].x, 0.0f);
        EXPECT_EQ(gWindowRects[0].y, 0.0f);
        EXPECT_EQ(gWindowRects[0].width, float(row.storedWidth));
        EXPECT_EQ(gWindowRects[0].height, float(row.storedHeight));
        EXPECT_EQ(Pref(kWidthKey), row.storedWidth);
        EXPECT_EQ(Pref(kHeightKey), row.storedHeight);
        EXPECT_EQ(Pref(kFullScreenKey), 0);
        EXPECT_FALSE(m_Screen->IsFullScreen());
        const Resolution current = m_Screen->GetCurrentResolution();
        EXPECT_EQ(current.width, row.storedWidth);
        EXPECT_EQ(current.height, row.storedHeight);
        // The rate of 30 passed to SetResolution does not come back; the reported rate is 60.
        EXPECT_EQ(current.refreshRate, 60);
    }
    EXPECT_TRUE(m_Screen->GetResolutions().empty());
}

// The handheld's manager is the engine's screen from its creation to its release.
TEST_F(ScreenManagerTest, CreatingInstallsTheEngineScreenAndReleasingRemovesIt)
{
    ASSERT_NE(m_Screen, nullptr);
    EXPECT_EQ(GetScreenManager(), m_Screen);
    CreateScreenManager();
    EXPECT_EQ(GetScreenManagerIPhone(), m_Screen) << "a second creation keeps the manager";
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManager(), nullptr);
    EXPECT_EQ(GetScreenManagerIPhone(), nullptr);
    CreateScreenManager();
    // The old pointer refers to the released manager, so the test must not use it any longer.
    m_Screen = GetScreenManagerIPhone();
    EXPECT_EQ(GetScreenManager(), m_Screen);
}

TEST_F(ScreenManagerTest, TheSurfaceSizeIsStoredAsItIs)
{
    // The manager is in portrait, where SetResolution would store 768 x 1024. This path keeps the
    // sides as the surface reports them.
    SetScreenManagerSize(1024, 768);
    EXPECT_EQ(m_Screen->GetWidth(), 1024);
    EXPECT_EQ(m_Screen->GetHeight(), 768);
    EXPECT_TRUE(gWindowRects.empty());
    EXPECT_EQ(Pref(kWidthKey), -12345) << "no preference is written";

    ReleaseScreenManager();
    // Without a manager the size is dropped, and the call does not create one.
    SetScreenManagerSize(1, 1);
    EXPECT_EQ(GetScreenManagerIPhone(), nullptr);
    // Leaves a manager in place again, as the other tests do, for TearDown to release.
    CreateScreenManager();
    m_Screen = GetScreenManagerIPhone();
}

TEST_F(ScreenManagerTest, SetOrientationReordersTheSizeAndIgnoresBadValues)
{
    SetScreenManagerSize(768, 1024);
    m_Screen->SetOrientation(kLandscapeRight);
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kLandscapeRight);
    EXPECT_EQ(m_Screen->GetWidth(), 1024);
    EXPECT_EQ(m_Screen->GetHeight(), 768);
    // Changing the orientation goes through the resolution path with full screen on, so the mode
    // and its preference change along with the size.
    EXPECT_TRUE(m_Screen->IsFullScreen());
    EXPECT_EQ(Pref(kFullScreenKey), 1);
    ASSERT_EQ(gWindowRects.size(), 1u);

    // The first value is the current orientation and the others are out of range. The casts give
    // the braced list a single element type, without which the loop would not compile.
    for (int32_t ignored : {int32_t(kLandscapeRight), 6, 100, -1})
    {
        m_Screen->SetOrientation(ignored);
        EXPECT_EQ(m_Screen->GetScreenOrientation(), kLandscapeRight) << ignored;
    }
    EXPECT_EQ(gWindowRects.size(), 1u) << "an ignored orientation changes nothing";

    m_Screen->SetOrientation(kPortraitUpsideDown);
    EXPECT_EQ(m_Screen->GetWidth(), 768);
    EXPECT_EQ(m_Screen->GetHeight(), 1024);
}

// The start-up sets the orientation from the settings before the GL surface exists: nothing of a
// 0 x 0 size is stored or saved, and the surface's size, when it comes, is the saved resolution.
TEST_F(ScreenManagerTest, AnOrientationSetBeforeTheSurfaceWaitsForItsSize)
{
    // The size is still 0 x 0, so only the orientation is remembered. No rectangle is applied and
    // no preference written.
    m_Screen->SetOrientation(kLandscapeLeft);
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kLandscapeLeft);
    EXPECT_TRUE(gWindowRects.empty());
    EXPECT_EQ(Pref(kWidthKey), -12345);
    // The first size after such an early orientation is applied as a full resolution: it is saved
    // and sent to the render window once. This differs from the plain storing that later sizes
    // get.
    SetScreenManagerSize(480, 320);
    EXPECT_EQ(m_Screen->GetWidth(), 480);
    EXPECT_EQ(m_Screen->GetHeight(), 320);
    EXPECT_EQ(Pref(kWidthKey), 480);
    EXPECT_EQ(Pref(kHeightKey), 320);
    ASSERT_EQ(gWindowRects.size(), 1u);
    // Later sizes are stored as they are.
    SetScreenManagerSize(320, 480);
    EXPECT_EQ(Pref(kWidthKey), 480);
    EXPECT_EQ(gWindowRects.size(), 1u);
}

TEST_F(ScreenManagerTest, ARequestedResolutionWaitsForUpdate)
{
    SetScreenManagerSize(320, 480);
    // Only notes the request. The current size stays until Update, which then orders the sides for
    // portrait, so 960 x 640 becomes 640 x 960.
    m_Screen->RequestResolution(960, 640, true, 30);
    EXPECT_EQ(m_Screen->GetWidth(), 320);
    EXPECT_TRUE(gWindowRects.empty());

    m_Screen->Update();
    EXPECT_EQ(m_Screen->GetWidth(), 640);
    EXPECT_EQ(m_Screen->GetHeight(), 960);
    EXPECT_TRUE(m_Screen->IsFullScreen());
    EXPECT_EQ(Pref(kFullScreenKey), 1);
    ASSERT_EQ(gWindowRects.size(), 1u);

    m_Screen->Update();
    EXPECT_EQ(gWindowRects.size(), 1u) << "a request is applied once";
}

TEST_F(ScreenManagerTest, FullScreenChangesOnlyWhenItDiffers)
{
    SetScreenManagerSize(320, 480);
    // The manager starts out windowed, so this asks for what is already there and applies nothing.
    m_Screen->SetIsFullScreen(false);
    EXPECT_TRUE(gWindowRects.empty());
    m_Screen->SetIsFullScreen(true);
    EXPECT_TRUE(m_Screen->IsFullScreen());
    EXPECT_EQ(Pref(kFullScreenKey), 1);
    // Entering full screen saves the whole resolution again, not just the flag, although the size
    // has not changed.
    EXPECT_EQ(Pref(kWidthKey), 320);
    m_Screen->SetIsFullScreen(true);
    EXPECT_EQ(gWindowRects.size(), 1u);
    m_Screen->SetIsFullScreen(false);
    EXPECT_EQ(Pref(kFullScreenKey), 0);
    // One rectangle for entering and one for leaving. The repeated true in between added none.
    EXPECT_EQ(gWindowRects.size(), 2u);
}

TEST_F(ScreenManagerTest, TheSleepTimeoutIsTheIdleTimer)
{
    // Only -1 turns the idle timer off. Any other value in the table, even -2, leaves it on and
    // reads back as 15, so 30 set is not 30 read: the manager reports the timer's state and not
    // the number it was given.
    const struct
    {
        int32_t set;
        bool idleTimerEnabled;
        int32_t read;
    } rows[] = {{-1, false, -1}, {0, true, 15}, {-1, false, -1}, {30, true, 15}, {-2, true, 15}};
    for (const auto& row : rows)
    {
        m_Screen->SetSleepTimeout(row.set);
        EXPECT_EQ(IsIdleTimerEnabled(), row.idleTimerEnabled) << row.set;
        EXPECT_EQ(Host::IsIdleTimerDisabled(), !row.idleTimerEnabled) << row.set;
        EXPECT_EQ(m_Screen->GetSleepTimeout(), row.read) << row.set;
    }
}

TEST_F(ScreenManagerTest, TheCursorIsAlwaysShownAndNeverLocked)
{
    // These four setters have no effect, and the getters below keep answering the same. Each value
    // passed is the opposite of the expected answer, so a setter that did store it would be
    // noticed.
    m_Screen->SetShowCursor(false);
    m_Screen->SetLockCursor(true);
    m_Screen->SetAllowCursorHide(false);
    m_Screen->SetAllowCursorLock(false);
    EXPECT_TRUE(m_Screen->GetShowCursor());
    EXPECT_FALSE(m_Screen->GetLockCursor());
    EXPECT_TRUE(m_Screen->GetAllowCursorHide());
    EXPECT_TRUE(m_Screen->GetAllowCursorLock());

    EXPECT_FALSE(m_Screen->GetCursorInside());
    m_Screen->SetCursorInside(true);
    EXPECT_TRUE(m_Screen->GetCursorInside());
    // Not the same as SetAllowCursorLock above, despite the name: this flag is really stored. It
    // still does not influence GetLockCursor.
    m_Screen->SetCursorLockAllowed(false);
    EXPECT_FALSE(m_Screen->GetCursorLockAllowed());
    EXPECT_FALSE(m_Screen->GetLockCursor());
}

TEST_F(ScreenManagerTest, TheDpiComesFromTheDevice)
{
    Host::Overrides overrides;
    overrides.hardwareModel = "iPad2,1";
    overrides.screenScale = 2.0f;
    // Installs a pointer to the local overrides, so it has to be cleared before the test returns.
    Host::SetOverridesForTests(&overrides);
    // Device facts are cached, so the caches are emptied after the overrides are set and again
    // after they are removed. Without the second reset, later tests could still read the pretend
    // tablet's values.
    ResetDeviceInfoCachesForTests();
    EXPECT_EQ(m_Screen->GetDPI(), GetScreenDPI());
    EXPECT_EQ(m_Screen->GetDPI(), 260.0f);
    Host::SetOverridesForTests(nullptr);
    ResetDeviceInfoCachesForTests();
}

TEST_F(ScreenManagerTest, AutorotationAnswersFollowTheRequestAndTheEnabledOrientations)
{
    // The supported mask is the enabled bits shifted left by one, whatever is requested: 4 | 8 is
    // 12 and gives 24, and 15 gives 30. The older per-orientation answer works differently. Under
    // auto-rotation it follows the enabled bits, while a fixed request allows just that
    // orientation, even with nothing enabled. No request allows none.
    const struct
    {
        const char* name;
        int32_t enabled;
        int32_t requested;
        bool shouldAutorotate;
        uint32_t supported;
        bool toOrientation[4]; // before system 6, for orientations 1-4
    } rows[] = {
        {"auto-rotation with only landscape enabled", 4 | 8, kAutoRotation, true, 24, {false, false, true, true}},
        {"auto-rotation with everything enabled", 15, kAutoRotation, true, 30, {true, true, true, true}},
        {"auto-rotation with portrait only", 1, kAutoRotation, true, 2, {true, false, false, false}},
        {"auto-rotation with nothing enabled", 0, kAutoRotation, true, 0, {false, false, false, false}},
        {"a fixed landscape orientation", 15, kLandscapeRight, false, 30, {false, false, true, false}},
        {"a fixed upside-down portrait with nothing enabled", 0, kPortraitUpsideDown, false, 0,
         {false, true, false, false}},
        {"no request", 15, kOrientationUnknown, false, 30, {false, false, false, false}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Writes all four bits, clearing as well as setting, because the rows share one manager.
        for (int32_t bit : {1, 2, 4, 8})
            m_Screen->SetAllowedOrientation(bit, (row.enabled & bit) != 0);
        m_Screen->SetRequestedOrientation(row.requested);
        EXPECT_EQ(m_Screen->GetEnabledOrientations(), row.enabled);
        EXPECT_EQ(m_Screen->ShouldAutorotate(), row.shouldAutorotate);
        EXPECT_EQ(m_Screen->GetSupportedInterfaceOrientations(), row.supported);
        for (int32_t orientation = 1; orientation <= 4; ++orientation)
            EXPECT_EQ(m_Screen->ShouldAutorotateToInterfaceOrientation(orientation), row.toOrientation[orientation - 1])
                << orientation;
    }
}

TEST_F(ScreenManagerTest, StartUpSettingsSetTheMaskAndTheRequest)
{
    // The third flag sets bit 8 and the fourth bit 4, since the settings name the landscapes the
    // other way round from the interface orientations. The default 9 is out of range and becomes
    // no request.
    const struct
    {
        bool allowed[4]; // portrait, upside down, landscape right, landscape left
        int32_t defaultOrientation;
        int32_t mask;
        int32_t requested;
    } rows[] = {
        {{true, true, true, true}, 4, 15, kAutoRotation},
        {{true, false, false, false}, 0, 1, kPortrait},
        {{false, true, false, false}, 1, 2, kPortraitUpsideDown},
        // The setting called landscape right is interface orientation 4, bit 8.
        {{false, false, true, false}, 2, 8, kLandscapeLeft},
        {{false, false, false, true}, 3, 4, kLandscapeRight},
        {{false, false, false, false}, 9, 0, kOrientationUnknown},
    };
    for (const auto& row : rows)
    {
        // Clears the flag so that finding it set below is the work of this row's call and not of
        // an earlier one.
        m_Screen->ClearAllowedOrientationsChanged();
        ApplyOrientationSettings(*m_Screen, row.allowed, row.defaultOrientation);
        EXPECT_EQ(m_Screen->GetEnabledOrientations(), row.mask) << row.defaultOrientation;
        EXPECT_EQ(m_Screen->GetRequestedOrientation(), row.requested) << row.defaultOrientation;
        EXPECT_TRUE(m_Screen->GetAllowedOrientationsChanged());
    }
}

TEST(PhysicalMemoryTest, ComputedOnceAndRetriedAfterAFailure)
{
    // Static, because the lambda captures nothing and can still reach them. They are assigned
    // separately below so that a repeated run of the test starts from the same values.
    static int calls;
    static bool succeed;
    calls = 0;
    succeed = false;
    SetPhysicalMemoryQueryForTests([](uint64_t& bytes) {
        ++calls;
        // The shift binds tighter than the or: 1000 MB plus 12345 bytes. The extra bytes are less
        // than one MB and are cut off, which leaves 1000.
        bytes = 1000ull << 20 | 12345;
        return succeed;
    });
    EXPECT_EQ(GetPhysicalMemoryMB(), 0);
    EXPECT_EQ(GetPhysicalMemoryMB(), 0);
    // A failed query is not remembered, so each of the two calls asked again, and the bytes it
    // filled in were ignored.
    EXPECT_EQ(calls, 2);
    succeed = true;
    EXPECT_EQ(GetPhysicalMemoryMB(), 1000);
    succeed = false;
    // The first success is kept. The query would fail now, but it is not asked, and the count
    // stays at 3.
    EXPECT_EQ(GetPhysicalMemoryMB(), 1000);
    EXPECT_EQ(calls, 3);

    SetPhysicalMemoryQueryForTests(nullptr);
    EXPECT_GT(GetPhysicalMemoryMB(), 0) << "this machine reports its memory";
}

// Records what the rotation code asks of the shell, one line per call.
class FakeShell : public OrientationShell
{
public:
    // The defaults describe a running player with a surface, where a rotation takes its longest
    // path. Tests switch single flags off to shorten it. The query methods below are not recorded,
    // so the list holds actions only.
    bool runLoopPrepared = true;
    bool canReevaluate = true;
    bool surfaceExists = true;
    bool launchImageShown = false;
    std::vector<std::string> calls;

    bool IsRunLoopPrepared() const override { return runLoopPrepared; }
    bool CanReevaluateOrientation() const override { return canReevaluate; }
    void ReevaluateOrientation() override { calls.push_back("reevaluate"); }
    bool SurfaceExists() const override { return surfaceExists; }
    void DestroySurface() override { calls.push_back("destroy surface"); }
    void CreateSurface() override { calls.push_back("create surface"); }
    void SetSurfaceRecreating(bool recreating) override
    {
        calls.push_back(recreating ? "recreating on" : "recreating off");
    }
    void RunFrameStep() override { calls.push_back("frame step"); }
    void FinishRendering() override { calls.push_back("finish"); }
    void PresentSurface() override { calls.push_back("present"); }
    void SetViewTransform(const OrientationTransform& transform) override
    {
        char text[64];
        // Seven decimals are enough to show a quarter turn as 1.5707964, the text the expected
        // lists contain. The suffix appears only when width and height change places.
        snprintf(text, sizeof text, "transform %.7f%s", transform.angle, transform.swapBounds ? " swapped" : "");
        calls.push_back(text);
    }
    void SetStatusBarOrientation(int32_t orientation) override
    {
        calls.push_back("status bar " + std::to_string(orientation));
    }
    void SetKeyboardInputViewsHidden(bool hidden) override
    {
        calls.push_back(hidden ? "keyboard hidden" : "keyboard shown");
    }
    void SetViewAnimationsEnabled(bool enabled) override
    {
        calls.push_back(enabled ? "animations on" : "animations off");
    }
    void PostNotification(const char* name) override { calls.push_back(std::string("post ") + name); }
    bool IsLaunchImageShown() const override { return launchImageShown; }
    void LaunchImageWillRotate(int32_t to) override { calls.push_back("launch image to " + std::to_string(to)); }
    void LaunchImageDidRotate(int32_t orientation) override
    {
        calls.push_back("launch image at " + std::to_string(orientation));
    }
};

using Calls = std::vector<std::string>;

// Adds the fake shell and a 768 x 1024 portrait size to the manager. Neither step calls an action
// on the shell, so the tests start with an empty list.
class OrientationShellTest : public ScreenManagerTest
{
protected:
    void SetUp() override
    {
        // The base has to run first: it creates the manager that receives the size below.
        ScreenManagerTest::SetUp();
        SetOrientationShell(&m_Shell);
        SetScreenManagerSize(768, 1024);
    }

    FakeShell m_Shell;
};

TEST_F(OrientationShellTest, AFixedLandscapeRequestTurnsThePortraitViewOnTheNextRepaint)
{
    m_Screen->SetRequestedOrientation(kLandscapeRight);
    CheckOrientationRequest();
    // The order matters. Rendering is finished before anything is touched, and the keyboard is
    // hidden until the end. The surface is rebuilt after the view has turned, so it is created for
    // the new shape. Two frames are then drawn while the recreating flag is on, and the result is
    // presented only after the flag is off.
    const Calls expected = {"finish",        "keyboard hidden", "transform 1.5707964 swapped",
                            "status bar 3",  "destroy surface", "create surface",
                            "recreating on", "frame step",      "frame step",
                            "finish",        "recreating off",  "present",
                            "keyboard shown"};
    EXPECT_EQ(m_Shell.calls, expected);
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kLandscapeRight);
    EXPECT_EQ(m_Screen->GetShellOrientation(), kLandscapeRight);
    EXPECT_EQ(m_Screen->GetWidth(), 1024);
    EXPECT_EQ(m_Screen->GetHeight(), 768);

    m_Shell.calls.clear();
    CheckOrientationRequest();
    EXPECT_TRUE(m_Shell.calls.empty()) << "an applied request is not applied again";
}

TEST_F(OrientationShellTest, ApplyingAnOrientationOfTheSameAspectKeepsTheSurface)
{
    // The shell's and the screen's orientations are separate values, so both are set to make the
    // start a consistent landscape.
    m_Screen->SetShellOrientation(kLandscapeRight);
    m_Screen->SetOrientation(kLandscapeRight);
    m_Shell.runLoopPrepared = false;
    ApplyOrientation(kLandscapeLeft);
    // Both orientations are landscape, so the view turns but the surface stays. There is no
    // leading "finish" here, as that comes from CheckOrientationRequest and not from
    // ApplyOrientation.
    const Calls expected = {"keyboard hidden", "transform -1.5707964 swapped", "status bar 4", "keyboard shown"};
    EXPECT_EQ(m_Shell.calls, expected);
    EXPECT_EQ(m_Screen->GetShellOrientation(), kLandscapeLeft);

    m_Shell.calls.clear();
    ApplyOrientation(9);
    // Going from landscape to portrait changes the aspect and rebuilds the surface. The frame
    // steps run although runLoopPrepared is still false: this path does not depend on it, unlike
    // InterfaceWillRotate.
    const Calls portrait = {"keyboard hidden", "transform 0.0000000", "status bar 1", "destroy surface",
                            "create surface",  "recreating on",        "frame step",   "frame step",
                            "finish",          "recreating off",       "present",      "keyboard shown"};
    EXPECT_EQ(m_Shell.calls, portrait) << "an orientation out of range counts as portrait";
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kPortrait);
}

TEST_F(OrientationShellTest, OnlyFixedRequestsAreApplied)
{
    // Portrait is a fixed request but is already in effect. The other values name no fixed
    // orientation.
    for (int32_t requested : {int32_t(kOrientationUnknown), int32_t(kPortrait), 7, -3})
    {
        m_Screen->SetRequestedOrientation(requested);
        CheckOrientationRequest();
        EXPECT_TRUE(m_Shell.calls.empty()) << requested;
    }
}

TEST_F(OrientationShellTest, AutoRotationAsksTheSystemAgainAfterTheAllowedOrientationsChange)
{
    m_Screen->SetRequestedOrientation(kAutoRotation);
    // Starts with the flag down, so the first check has a request for auto-rotation but no change
    // to report.
    m_Screen->ClearAllowedOrientationsChanged();
    CheckOrientationRequest();
    EXPECT_TRUE(m_Shell.calls.empty());

    // Raises the changed flag, which is what makes the next check want to ask the system.
    m_Screen->SetAllowedOrientation(kAutorotateToLandscapeLeft, true);
    m_Shell.canReevaluate = false;
    CheckOrientationRequest();
    EXPECT_TRUE(m_Shell.calls.empty()) << "older systems cannot be asked";
    // The flag survives a check that could not ask, so the change is not lost and is acted on once
    // asking is possible.
    EXPECT_TRUE(m_Screen->GetAllowedOrientationsChanged());

    m_Shell.canReevaluate = true;
    CheckOrientationRequest();
    // The second call finds the flag already cleared by the first, which is why only one
    // "reevaluate" is recorded.
    CheckOrientationRequest();
    EXPECT_EQ(m_Shell.calls, Calls{"reevaluate"});
    EXPECT_FALSE(m_Screen->GetAllowedOrientationsChanged());
}

TEST_F(OrientationShellTest, RotatingBetweenPortraitAndLandscapeRecreatesTheSurface)
{
    // The surface is rebuilt only when the aspect changes and a surface exists. The frame steps
    // and the present come on top only when the run loop is prepared. The two notifications frame
    // the work in every row.
    const struct
    {
        const char* name;
        int32_t from, to;
        bool runLoopPrepared;
        bool surfaceExists;
        Calls expected;
    } rows[] = {
        {"portrait to landscape",
         kPortrait,
         kLandscapeRight,
         true,
         true,
         {"post kZentroViewWillRotate", "destroy surface", "create surface", "recreating on", "frame step",
          "frame step", "finish", "recreating off", "present", "post kZentroViewDidRotate"}},
        {"landscape to landscape",
         kLandscapeRight,
         kLandscapeLeft,
         true,
         true,
         {"post kZentroViewWillRotate", "post kZentroViewDidRotate"}},
        {"portrait to upside down", kPortrait, kPortraitUpsideDown, true, true,
         {"post kZentroViewWillRotate", "post kZentroViewDidRotate"}},
        {"before the run loop is prepared",
         kLandscapeLeft,
         kPortrait,
         false,
         true,
         {"post kZentroViewWillRotate", "destroy surface", "create surface", "post kZentroViewDidRotate"}},
        {"without a surface", kPortrait, kLandscapeLeft, true, false,
         {"post kZentroViewWillRotate", "post kZentroViewDidRotate"}},
        {"an unknown target counts as portrait",
         kLandscapeLeft,
         0,
         true,
         true,
         {"post kZentroViewWillRotate", "destroy surface", "create surface", "recreating on", "frame step",
          "frame step", "finish", "recreating off", "present", "post kZentroViewDidRotate"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The rows share one manager, so both orientations are put to the starting value. The
        // calls are cleared afterwards, leaving only what the rotation itself does.
        m_Screen->SetShellOrientation(row.from);
        m_Screen->SetOrientation(row.from);
        m_Shell.runLoopPrepared = row.runLoopPrepared;
        m_Shell.surfaceExists = row.surfaceExists;
        m_Shell.calls.clear();
        InterfaceWillRotate(row.to);
        // Takes the orientation that was left, not the new one, which the manager already knows
        // from the call before.
        InterfaceDidRotate(row.from);
        EXPECT_EQ(m_Shell.calls, row.expected);
        // The target 0 is stored as portrait, so the comparison uses the normalised value.
        const int32_t now = NormalizeInterfaceOrientation(row.to);
        EXPECT_EQ(m_Screen->GetShellOrientation(), now);
        EXPECT_EQ(m_Screen->GetScreenOrientation(), now);
        // The sides follow the orientation even in the row without a surface: the manager's size
        // is reordered on its own.
        EXPECT_EQ(m_Screen->GetWidth(), IsLandscapeOrientation(now) ? 1024 : 768);
    }
}

TEST_F(OrientationShellTest, TheLaunchImageTurnsWithoutAnimation)
{
    m_Shell.launchImageShown = true;
    // Keeps the surface calls out of the list, so it shows only how the launch image is handled.
    m_Shell.surfaceExists = false;
    InterfaceWillRotate(kLandscapeLeft);
    InterfaceDidRotate(kPortrait);
    // Animations are off from before the image turns until after it has settled. The closing step
    // reports 4, the new orientation, although InterfaceDidRotate was given portrait, the old one.
    const Calls expected = {"post kZentroViewWillRotate", "animations off", "launch image to 4", "launch image at 4",
                            "animations on", "post kZentroViewDidRotate"};
    EXPECT_EQ(m_Shell.calls, expected);
}

TEST_F(ScreenManagerTest, WithoutAShellOrientationChangesReachOnlyTheManager)
{
    // This test uses the base fixture, so no shell is set. Requests and rotations must still
    // update both orientations and swap 768 x 1024 to 1024 wide, skipping only the shell's part.
    SetScreenManagerSize(768, 1024);
    m_Screen->SetRequestedOrientation(kLandscapeLeft);
    CheckOrientationRequest();
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kLandscapeLeft);
    EXPECT_EQ(m_Screen->GetShellOrientation(), kLandscapeLeft);
    EXPECT_EQ(m_Screen->GetWidth(), 1024);
    InterfaceWillRotate(kPortrait);
    InterfaceDidRotate(kLandscapeLeft);
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kPortrait);
    EXPECT_EQ(m_Screen->GetWidth(), 768);
}
}
