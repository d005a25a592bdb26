using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The base of the textures scripts are handed: the wrapper of a native texture.
    public class Texture : Object
    {
        // The texture's size in pixels, as its data has it.
        public extern int width
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
