using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A two-dimensional texture whose pixels live in memory: loaded from the data, decoded from an
    // image (such as a Game Center photo) or made by a script.
    public class Texture2D : Texture
    {
        // Format 5 (32-bit ARGB) with mipmaps, in sRGB.
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, 5, true, false);
        }

        // Invalid parameters raise ZentroException and leave no texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_Create(Texture2D self, int width, int height, int format, bool mipmap,
                                                   bool linear);
    }
}
