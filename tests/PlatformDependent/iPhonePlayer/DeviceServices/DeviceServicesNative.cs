using System.Runtime.CompilerServices;

namespace ZentroTests
{
    // Test-only internal calls (DeviceServicesTestSupport.cpp) that play the platform and native code.
    public static class ServicesNative
    {
        // Starts capturing standard output; TakeConsole ends it and returns what was printed.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CaptureConsole();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeConsole();

        // --- the message queue ---
        // Appends a message whose argument is described by a small text: "i:5", "f:1.5", "s:text",
        // "k:0" (a value of that kind without data), "a:N" (an array of N integers 0..N-1), or
        // "n:N" (N arrays nested in each other, the innermost holding the integer 7).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueueMessage(string objectName, string methodName, string argument);
        // Appends from another thread and waits until it has appended.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void QueueMessageFromThread(string objectName, string methodName, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int QueuedMessageCount();
        // The player loop's script-message step, as the player installs it; false when the player
        // installs none.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool RunScriptMessageStep();
    }
}
