using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // What Graphics.DrawTexture draws. The engine reads the fields at the offsets the runtime
    // gives them, so their order is all that matters here.
    [StructLayout(LayoutKind.Sequential)]
    internal struct DrawTextureArgs
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
    }

    // Immediate drawing.
    public sealed class Graphics
    {
        // Draws the texture into the screen rectangle now, the borders in pixels kept unstretched.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void DrawTexture(ref DrawTextureArgs arguments);
    }
}
