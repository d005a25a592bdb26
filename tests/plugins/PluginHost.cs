using System.Runtime.CompilerServices;

namespace ZentroTests
{
    // Test-only internal calls of the plug-in scripts' tests (PluginHostSupport.cpp).
    public static class PluginHost
    {
        // Everything the engine logged since the last call.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        // The temporary home folder of this run (Documents, preferences).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string HomeFolder();
        // Frames of the player loop, the clock moved by the seconds before each and that much output
        // mixed after it.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunFrames(int frames, double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SeedRandom(uint seed);
        // A key or mouse button (the engine's key code) going down or up before the next frame.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetKey(int code, bool down);
        // The loudest sample of the next frames of output mixed at the null output (0: silence).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float MixPeak(int frames);
    }
}
