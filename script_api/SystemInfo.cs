using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // What the device can do.
    public sealed class SystemInfo
    {
        // Whether render textures of the format can be made (false without render textures).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SupportsRenderTextureFormat(int format);
    }
}
