using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The project's rendering quality settings.
    public sealed class QualitySettings : Object
    {
        // 0 gamma, 1 linear (only when the device renders in linear space).
        public static extern int activeColorSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
