using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The game clock: scaled time in seconds, the frame's delta, the frame count and the real time.
    public sealed class Time
    {
        // Seconds of game time at the start of this frame (inside FixedUpdate, of this fixed step).
        public static extern float time
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern float deltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Values of 100 or more are refused with an error; 0 stops game time.
        public static extern float timeScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int frameCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Unscaled seconds since the engine's clock started, read now.
        public static extern float realtimeSinceStartup
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The same reading in double precision, for clocks that must stay exact to the millisecond
        // over long sessions (the network kit's server clock).
        public static extern double realtimeSinceStartupAsDouble
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
