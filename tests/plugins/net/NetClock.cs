using System.Runtime.CompilerServices;

namespace NetTests
{
    // Test-only internal calls (NetTestClock.cpp): the engine's clock moves only when a test says.
    public static class NetClock
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AdvanceClock(double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TimeUpdate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTimeScale(float scale);
    }
}
