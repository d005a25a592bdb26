using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The base of every game script.
    public class MonoBehaviour : Behaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();
    }
}
