// Native set-up of the input, time, screen, keyboard and notification tests: an input manager, a
// time manager on a clock that moves only when a test says, the screen manager, the touch layer, a
// keyboard view that records what it was asked to show, a home folder of the test's own for the
// journal, and test-only internal calls that play the user and the device.

#include <mono/metadata/loader.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Classes/ScreenManagerIPhone.h"
#include "Platform/Host/Host.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/LocalNotifications.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ManagedTestHost.h"
#include "support/ManagedTests.h"
#include "support/ScriptedFingers.h"

namespace
{
// Stands in for the on-screen keyboard and displays nothing. The keyboard layer calls it through
// the KeyboardView interface, and the Keyboard... internal calls below read back what it stored.
// Only the latest settings and text are kept, while the two counters add up until
// ResetKeyboardForTest replaces the whole object.
class RecordingKeyboardView final : public KeyboardView
{
public:
    void Show(const KeyboardCompanion& settings, const std::string& text) override
    {
        shown = settings;
        shownText = text;
        ++showCount;
    }
    void Hide() override { ++hideCount; }
    // Overwrites the text given to Show but leaves showCount alone, so KeyboardShownText gives the
    // latest text from either call.
    void TextChanged(const std::string& text) override { shownText = text; }

    KeyboardCompanion shown;
    std::string shownText;
    int32_t showCount = 0;
    int32_t hideCount = 0;
};

// Shared by the time manager, which reads it as its time source, and by TouchEvent, which stamps
// touches with it, so both follow the same time.
TestSupport::ManualClock s_Clock;
ScriptedFingers s_Fingers;
RecordingKeyboardView s_KeyboardView;
// Registered with the host by address during set-up. SetSystemVersion and SetHardwareModel then
// only write its fields, so it must stay alive as long as the host may read it.
Host::Overrides s_Overrides;
// The test's own folder, kept apart from the host's current home folder so that SetHomeFolder can
// come back to it after a test has switched away.
std::string s_Home;

InputManager& Input()
{
    // Dereferenced without a check: the input manager must already have been produced, as
    // SetUpDeviceTests does before it registers the calls.
    return *GetInputManager();
}

MonoString* KeyName(int32_t code)
{
    return ScriptingStringNewFromStd(std::string(KeyCodeToName(code)));
}

void SetKey(int32_t code, MonoBoolean down)
{
    Input().SetKeyState(code, down != 0);
}

// The end of a player-loop frame: forgets the keys pressed and released during it.
void EndInputFrame()
{
    Input().EndFrame();
}

void SetMousePosition(float x, float y)
{
    Input().SetMousePosition(Vector2f(x, y));
}

void AddAxis(MonoString* name, float value)
{
    // Appends without looking for an axis of the same name, so adding "Fire" twice leaves two
    // entries until ClearAxes empties the list.
    InputAxis axis(ScriptingStringToCpp(name));
    axis.value = value;
    Input().GetAxes().push_back(axis);
}

void ClearAxes()
{
    Input().GetAxes().clear();
}

void SetCompositionString(MonoString* text)
{
    Input().SetCompositionString(ScriptingStringToCpp(text));
}

float CompositionCursorX()
{
    return Input().GetCompositionCursorPos().x;
}

float CompositionCursorY()
{
    return Input().GetCompositionCursorPos().y;
}

// One touch callback for one finger (view points, origin top-left).
void TouchEvent(int32_t finger, int32_t phase, float x, float y)
{
    // The touch carries the test clock's time. Two events with AdvanceClock(0.25) between them are
    // a quarter of a second apart, and without it they share one time.
    s_Fingers.Touch(finger, phase, x, y, s_Clock.now);
}

void CloseInputFrame()
{
    CloseTouchFrame();
}

void ResetTouches()
{
    s_Fingers.Lift();
    ResetTouchSlots();
    CloseTouchFrame();
}

void AdvanceClock(double seconds)
{
    // Moves the time source only. The time manager's frame step is run separately by TimeUpdate,
    // so a test advances first and updates afterwards.
    s_Clock.now += seconds;
}

void TimeUpdate()
{
    GetTimeManager()->Update();
}

void SetScreenSize(int32_t width, int32_t height)
{
    SetScreenManagerSize(width, height);
}

// The settings of the last Show.
int32_t KeyboardShownType()
{
    return s_KeyboardView.shown.keyboardType;
}

// Bit 0 autocorrection, 1 multiline, 2 secure, 3 alert.
int32_t KeyboardShownFlags()
{
    const KeyboardCompanion& shown = s_KeyboardView.shown;
    // For example, a secure keyboard with autocorrection and neither of the other two gives 1 + 4
    // = 5.
    return (shown.autocorrection ? 1 : 0) | (shown.multiline ? 2 : 0) | (shown.secure ? 4 : 0) | (shown.alert ? 8 : 0);
}

MonoString* KeyboardShownPlaceholder()
{
    return ScriptingStringNewFromStd(s_KeyboardView.shown.placeholder);
}

MonoString* KeyboardShownText()
{
    return ScriptingStringNewFromStd(s_KeyboardView.shownText);
}

int32_t KeyboardShowCount()
{
    return s_KeyboardView.showCount;
}

int32_t KeyboardHideCount()
{
    return s_KeyboardView.hideCount;
}

void KeyboardUserTypes(MonoString* text)
{
    // Enters through the keyboard layer as a user's edit would, rather than writing to the
    // recording view directly.
    KeyboardTextEdited(ScriptingStringToCpp(text));
}

// Done, or the keyboard moved off screen (inactive and invisible, not done).
void KeyboardUserCloses(MonoBoolean done)
{
    // In the second case the keyboard's top edge, 480, equals the view height passed beside it, so
    // the whole 216-point-high frame lies below the visible area.
    if (done != 0)
        KeyboardDonePressed();
    else
        KeyboardDidChangeFrame(KeyboardRect{0.0f, 480.0f, 320.0f, 216.0f}, 480.0f);
}

void ResetKeyboardForTest()
{
    // The layer is reset before the record is replaced, so any call the reset makes on the view is
    // wiped too and the counters start from zero. The assignment keeps the view's address.
    ResetKeyboard();
    s_KeyboardView = RecordingKeyboardView();
    SetKeyboardView(&s_KeyboardView);
}

int32_t ScheduledCount()
{
    return static_cast<int32_t>(GetScheduledLocalNotifications().size());
}

// An index outside the list reads as the empty line and a fire date of -2.
MonoString* ScheduledLine(int32_t index)
{
    const std::vector<SystemLocalNotification>& scheduled = GetScheduledLocalNotifications();
    // With three notifications scheduled, indices 0 to 2 are read, while -1 and 3 give the empty
    // line.
    if (index < 0 || static_cast<size_t>(index) >= scheduled.size())
        return ScriptingStringNew("");
    return ScriptingStringNewFromStd(DescribeLocalNotification(scheduled[index]));
}

// -1 for a notification without a fire date.
double ScheduledFireDate(int32_t index)
{
    const std::vector<SystemLocalNotification>& scheduled = GetScheduledLocalNotifications();
    if (index < 0 || static_cast<size_t>(index) >= scheduled.size())
        return -2.0;
    const SystemLocalNotification& notification = scheduled[index];
    // The fire date is optional and is tested before it is read. The -1 stays distinct from the -2
    // given for an index outside the list.
    return notification.fireDate ? *notification.fireDate : -1.0;
}

void AddReceived()
{
    // A default-constructed notification is enough here, because ReceivedCount exposes only how
    // many were recorded.
    RecordLocalNotification(SystemLocalNotification());
}

int32_t ReceivedCount()
{
    return static_cast<int32_t>(GetReceivedLocalNotificationCount());
}

void ResetNotificationsForTest()
{
    ResetLocalNotifications();
    // Deletes the journal in the test's own folder, even while SetHomeFolder points the host
    // elsewhere. A file that does not exist is no error for remove.
    std::filesystem::remove(std::filesystem::path(s_Home) / "journal.txt");
}

MonoString* JournalText()
{
    // Also reads from the test's own folder. If the journal does not exist, nothing is copied into
    // the stream and the result is an empty string.
    std::ifstream in(std::filesystem::path(s_Home) / "journal.txt");
    std::stringstream text;
    text << in.rdbuf();
    return ScriptingStringNewFromStd(text.str());
}

MonoString* HomeFolder()
{
    // Asks the host instead of returning s_Home, so the answer follows SetHomeFolder.
    return ScriptingStringNewFromStd(Host::GetHomeFolder());
}

// Null returns to the test's own home folder.
void SetHomeFolder(MonoString* folder)
{
    Host::SetHomeFolder(folder != nullptr ? ScriptingStringToCpp(folder) : s_Home);
}

void SetSystemVersion(MonoString* version)
{
    s_Overrides.systemVersion = ScriptingStringToCpp(version);
}

void SetHardwareModel(MonoString* model)
{
    s_Overrides.hardwareModel = ScriptingStringToCpp(model);
    // Device details are cached, so without this an answer worked out for the earlier model could
    // still be returned.
    ResetDeviceInfoCachesForTests();
}

void SetUpDeviceTests()
{
    s_Home = ManagedTests::MakeTemporaryFolder("zentro-device-tests");
    Host::SetHomeFolder(s_Home);
    Host::SetOverridesForTests(&s_Overrides);

    // The clock is set before the time manager is produced, so the manager never starts on real
    // time.
    TimeManager::SetTimeSource(&s_Clock);
    ManagedTests::ProduceManagers({{kTimeManagerSlot, TimeManager::kClassID}, {kInputManagerSlot, InputManager::kClassID}});
    CreateScreenManager();
    InitInput();
    SetKeyboardView(&s_KeyboardView);
    ManagedTests::CaptureLog();

    // Each string must match a method that the managed class declares, with the same parameter
    // types, since Mono passes the arguments straight to the native function. ResetKeyboard and
    // ResetNotifications are bound to functions whose native names end in ForTest.
    const ManagedTests::InternalCalls calls("ZentroTests.DeviceNative");
    calls.Add("TakeLog", &ManagedTests::TakeLog);
    calls.Add("KeyName", &KeyName);
    calls.Add("SetKey", &SetKey);
    calls.Add("EndInputFrame", &EndInputFrame);
    calls.Add("SetMousePosition", &SetMousePosition);
    calls.Add("AddAxis", &AddAxis);
    calls.Add("ClearAxes", &ClearAxes);
    calls.Add("SetCompositionString", &SetCompositionString);
    calls.Add("CompositionCursorX", &CompositionCursorX);
    calls.Add("CompositionCursorY", &CompositionCursorY);
    calls.Add("TouchEvent", &TouchEvent);
    calls.Add("CloseInputFrame", &CloseInputFrame);
    calls.Add("ResetTouches", &ResetTouches);
    calls.Add("AdvanceClock", &AdvanceClock);
    calls.Add("TimeUpdate", &TimeUpdate);
    calls.Add("SetScreenSize", &SetScreenSize);
    calls.Add("KeyboardShownType", &KeyboardShownType);
    calls.Add("KeyboardShownFlags", &KeyboardShownFlags);
    calls.Add("KeyboardShownPlaceholder", &KeyboardShownPlaceholder);
    calls.Add("KeyboardShownText", &KeyboardShownText);
    calls.Add("KeyboardShowCount", &KeyboardShowCount);
    calls.Add("KeyboardHideCount", &KeyboardHideCount);
    calls.Add("KeyboardUserTypes", &KeyboardUserTypes);
    calls.Add("KeyboardUserCloses", &KeyboardUserCloses);
    calls.Add("ResetKeyboard", &ResetKeyboardForTest);
    calls.Add("ScheduledCount", &ScheduledCount);
    calls.Add("ScheduledLine", &ScheduledLine);
    calls.Add("ScheduledFireDate", &ScheduledFireDate);
    calls.Add("AddReceived", &AddReceived);
    calls.Add("ReceivedCount", &ReceivedCount);
    calls.Add("ResetNotifications", &ResetNotificationsForTest);
    calls.Add("JournalText", &JournalText);
    calls.Add("HomeFolder", &HomeFolder);
    calls.Add("SetHomeFolder", &SetHomeFolder);
    calls.Add("SetSystemVersion", &SetSystemVersion);
    calls.Add("SetHardwareModel", &SetHardwareModel);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpDeviceTests);
