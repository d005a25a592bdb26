using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // Draws from the engine's one global generator.
    public static class Random
    {
        // Between min and max: max comes up exactly, min only to within one part in 2^23.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // [min, max) when min < max, (max, min] when max < min, min when they are equal.
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        public static int IntegerRange(int min, int max)
        {
            return Range(min, max);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int RandomRangeInt(int min, int max);

        public static extern Vector3 onUnitSphere
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
