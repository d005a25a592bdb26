using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A script object that lives without a game object; its constructor makes the native object.
    public class ScriptableObject : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ScriptableObject();
    }
}
