/*
 * Drives the keyboard code through its free functions and checks three things: the layout it
 * computes, the active, done and visible states it reports, and the calls it makes on its view.
 * The fixture installs a recording view and device overrides around each test. The tests then play
 * the platform's part by calling functions such as KeyboardDidShow and KeyboardTextEdited.
 * Keyboard state is shared by the whole process, so it has to be reset between tests, and the
 * device caches have to be reset after an override changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"

namespace
{
// Records what the keyboard asked of the platform.
class RecordingView final : public KeyboardView
{
public:
    void Show(const KeyboardCompanion& settings, const std::string& text) override
    {
        // The entry holds type and text, so opening "first" with type 1 records "show 1 first".
        calls.push_back("show " + std::to_string(settings.keyboardType) + " " + text);
    }
    void Hide() override { calls.push_back("hide"); }
    void TextChanged(const std::string& text) override { calls.push_back("text " + text); }
    void ToolbarMoved(const KeyboardRect& frame) override { toolbar = frame; }

    std::vector<std::string> calls;
    // Only the latest frame is kept, outside the call list, so toolbar moves don't disturb the
    // exact call sequences the tests compare.
    KeyboardRect toolbar;
};

class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetKeyboard();
        SetKeyboardView(&m_View);
        Host::SetOverridesForTests(&m_Overrides);
        // Must follow the override setup, or values cached earlier could still answer.
        ResetDeviceInfoCachesForTests();
    }
    void TearDown() override
    {
        ResetKeyboard();
        // The overrides are a member of the fixture, so the pointer must not stay installed after
        // the fixture is destroyed.
        Host::SetOverridesForTests(nullptr);
        ResetDeviceInfoCachesForTests();
    }

    // The companion is returned by value, and the tests still read live text through such a copy
    // after later edits.
    KeyboardCompanion Open(const std::string& text, bool multiline = false, int32_t type = 0)
    {
        KeyboardCompanion companion;
        KeyboardCreate(companion, text, type, false, multiline, false, false, "");
        return companion;
    }

    struct States
    {
        bool active, done, visible;
        bool operator==(const States&) const = default;
    };
    static States Now() { return {KeyboardIsActive(), KeyboardIsDone(), KeyboardIsVisible()}; }

    RecordingView m_View;
    Host::Overrides m_Overrides;
};

// Its top is at 264 and its bottom at 264 + 216 = 480.
const KeyboardRect kPortraitKeyboard{0.0f, 264.0f, 320.0f, 216.0f};
}

static std::ostream& operator<<(std::ostream& out, const KeyboardRect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

TEST_F(KeyboardTest, LayoutPlacesTheToolbarAboveTheKeyboardAndTheInputInOrAboveIt)
{
    struct Row
    {
        bool multiline;
        float screenScale; // 160 dots per inch times the scale
        KeyboardRect toolbar;
        float fieldWidth;
        KeyboardRect textView;
    };
    // The toolbar is 48 high, so its top is 264 - 48 = 216. A multi-line text view ends there: 216
    // - 100 = 116, or 216 - 75 = 141. Scale 1.875 gives exactly 300 dots per inch and still gets
    // the taller view; scale 2 gives 320 and gets the shorter one.
    const Row rows[] = {
        // one line: the field beside the Done button, the text view untouched
        {false, 1.0f, {0, 216, 320, 48}, 234.0f, {0, 480, 480, 30}},
        // multi-line at 160 and at exactly 300 dots per inch: a 100-point text view
        {true, 1.0f, {0, 216, 320, 48}, 480.0f, {0, 116, 320, 100}},
        {true, 1.875f, {0, 216, 320, 48}, 480.0f, {0, 116, 320, 100}},
        // above 300 dots per inch: 75 points
        {true, 2.0f, {0, 216, 320, 48}, 480.0f, {0, 141, 320, 75}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.multiline ? "multi-line" : "one line") + " at scale " +
                     std::to_string(row.screenScale));
        // Each row starts from a fresh keyboard, so the untouched frames expected of one row can't
        // be left over from another.
        ResetKeyboard();
        SetKeyboardView(&m_View);
        m_Overrides.screenScale = row.screenScale;
        ResetDeviceInfoCachesForTests();
        Open("", row.multiline);
        KeyboardDidShow(kPortraitKeyboard);
        const KeyboardLayout layout = GetKeyboardLayout();
        EXPECT_EQ(layout.toolbarFrame, row.toolbar) << layout.toolbarFrame;
        EXPECT_FALSE(layout.toolbarHidden);
        EXPECT_EQ(layout.textFieldFrame.width, row.fieldWidth);
        EXPECT_EQ(layout.textViewFrame, row.textView) << layout.textViewFrame;
        EXPECT_EQ(layout.textViewHidden, !row.multiline);
        EXPECT_EQ(m_View.toolbar, row.toolbar) << "the platform places its input at the toolbar";
    }
}

TEST_F(KeyboardTest, StatesFollowShowsHidesAndThePlatformsReports)
{
    struct Step
    {
        const char* what;
        void (*action)();
        States expected;
    };
    // Static, because the captureless lambdas below convert to plain function pointers and so
    // can't capture a local variable.
    static KeyboardCompanion companion;
    // The steps build on each other, so their order matters. Moving off screen, with the top at
    // 480 of 480, clears active without setting done, while Done, a script hide and a level load
    // all set it.
    const Step steps[] = {
        {"opened", [] { companion = KeyboardCompanion(); KeyboardCreate(companion, "a", 0, false, false, false, false, ""); },
         {true, false, false}},
        {"the platform shows it", [] { KeyboardDidShow(kPortraitKeyboard); }, {true, false, true}},
        {"moved off screen", [] { KeyboardDidChangeFrame({0, 480, 320, 216}, 480.0f); }, {false, false, false}},
        {"back on screen", [] { KeyboardDidChangeFrame(kPortraitKeyboard, 480.0f); }, {true, false, true}},
        {"Done", [] { KeyboardDonePressed(); }, {false, true, false}},
        {"shown again by the script", [] { KeyboardSetActive(companion, true); }, {true, false, false}},
        {"hidden by the script", [] { KeyboardSetActive(companion, false); }, {false, true, false}},
        {"shown again", [] { KeyboardSetActive(companion, true); KeyboardDidShow(kPortraitKeyboard); },
         {true, false, true}},
        {"a level load", [] { KeyboardHideIfPresent(); }, {false, true, false}},
    };
    for (const Step& step : steps)
    {
        step.action();
        const States now = Now();
        EXPECT_TRUE(now == step.expected) << step.what << ": active " << now.active << " done " << now.done
                                          << " visible " << now.visible;
    }
}

TEST_F(KeyboardTest, ASecondKeyboardClosesTheFirstAndBothReadTheSharedText)
{
    KeyboardCompanion first = Open("first", false, 1);
    KeyboardDidShow(kPortraitKeyboard);
    KeyboardTextEdited("first typed");
    EXPECT_EQ(KeyboardGetText(first), "first typed") << "the live text while typing";
    KeyboardCompanion second = Open("second", false, 7);
    // The first view is hidden before the second is shown. The exact list also proves that text
    // typed by the user isn't sent back to the view as a "text" call.
    EXPECT_EQ(m_View.calls, (std::vector<std::string>{"show 1 first", "hide", "show 7 second"}));
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone());
    KeyboardTextEdited("second typed");
    KeyboardDonePressed();
    EXPECT_EQ(KeyboardGetText(first), "second typed");
    EXPECT_EQ(KeyboardGetText(second), "second typed");
    EXPECT_TRUE(KeyboardIsDone());
}

TEST_F(KeyboardTest, RotationHidesAndShowsTheInputViewsOnlyWhileVisible)
{
    m_Overrides.screenScale = 1.0f;
    ResetDeviceInfoCachesForTests();
    SetKeyboardInputViewsHidden(true);
    SetKeyboardInputViewsHidden(false);
    EXPECT_TRUE(m_View.calls.empty()) << "no keyboard: nothing to hide";

    Open("x", true);
    KeyboardDidShow(kPortraitKeyboard);
    // Drops the "show 0 x" from opening, so the final comparison sees only what the rotation
    // caused.
    m_View.calls.clear();
    SetKeyboardInputViewsHidden(true);
    EXPECT_TRUE(GetKeyboardLayout().toolbarHidden);
    EXPECT_TRUE(GetKeyboardLayout().textViewHidden);
    SetKeyboardInputViewsHidden(false);
    EXPECT_FALSE(GetKeyboardLayout().toolbarHidden);
    EXPECT_FALSE(GetKeyboardLayout().textViewHidden);
    // The input resigns and becomes first responder again, so the platform reports its keyboard.
    EXPECT_EQ(m_View.calls, (std::vector<std::string>{"hide", "show 0 x"}));
    EXPECT_TRUE(KeyboardIsActive());
    EXPECT_FALSE(KeyboardIsDone());
}
