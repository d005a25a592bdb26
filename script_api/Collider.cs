using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The base of the shape-giving components; a disabled collider has no shape in the scene.
    public class Collider : Component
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
