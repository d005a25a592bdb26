using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A component that can be switched on and off: it takes part in per-frame work only while
    // enabled and on an active game object.
    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
