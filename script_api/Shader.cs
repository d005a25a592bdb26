using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A shader asset.
    public sealed class Shader : Object
    {
        // The shader of that name (old names are mapped to new ones); null when none has it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader Find(string name);
    }
}
