using System.Runtime.CompilerServices;

namespace ZentroTests
{
    // Test-only internal calls (DeviceTestSupport.cpp) that play the user and the device.
    public static class DeviceNative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        // The engine's name of a key code ("mouse 0").
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string KeyName(int code);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetKey(int code, bool down);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EndInputFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetMousePosition(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddAxis(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearAxes();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCompositionString(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CompositionCursorX();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CompositionCursorY();
        // Phase numbers of the touch layer; view points, origin top-left.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TouchEvent(int finger, int phase, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CloseInputFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetTouches();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AdvanceClock(double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TimeUpdate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetScreenSize(int width, int height);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int KeyboardShownType();
        // Bit 0 autocorrection, 1 multiline, 2 secure, 3 alert.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int KeyboardShownFlags();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string KeyboardShownPlaceholder();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string KeyboardShownText();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int KeyboardShowCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int KeyboardHideCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void KeyboardUserTypes(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void KeyboardUserCloses(bool done);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetKeyboard();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ScheduledCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ScheduledLine(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern double ScheduledFireDate(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddReceived();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ReceivedCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ResetNotifications();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string JournalText();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string HomeFolder();
        // Null returns to the test program's own home folder.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetHomeFolder(string folder);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSystemVersion(string version);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetHardwareModel(string model);
    }
}
