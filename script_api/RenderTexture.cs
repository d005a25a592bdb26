using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A texture that cameras render into. Its size and formats can change until it is created on
    // the device; changes after that are refused with a logged error.
    public class RenderTexture : Texture
    {
        // depth in bits: 0 none, up to 16 a 16-bit buffer, more a deeper one.
        public RenderTexture(int width, int height, int depth, int format)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            Internal_SetSRGBReadWrite(this, QualitySettings.activeColorSpace == 1);
            isPowerOfTwo = Mathf.IsPowerOfTwo(width) && Mathf.IsPowerOfTwo(height);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateRenderTexture(RenderTexture self);

        public override int width
        {
            get { return Internal_GetWidth(this); }
            set { Internal_SetWidth(this, value); }
        }

        public override int height
        {
            get { return Internal_GetHeight(this); }
            set { Internal_SetHeight(this, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(RenderTexture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetWidth(RenderTexture texture, int width);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(RenderTexture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetHeight(RenderTexture texture, int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetSRGBReadWrite(RenderTexture texture, bool sRGB);

        public extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Kept for scripts that set it; the texture's own size decides.
        public extern bool isPowerOfTwo
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The colour format (render-texture format numbers).
        public extern int format
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
