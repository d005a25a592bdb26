using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    public sealed class iPhoneSettings
    {
        // The device generation number of the hardware model; 0 for a model the engine doesn't know.
        public static extern int generation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
