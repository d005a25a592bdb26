using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The base of the textures: the wrapper of a native texture.
    public class Texture : Object
    {
        const string kSizeIsFixed = "A texture's size can't be set; only a render texture can be resized";

        // The texture's size in pixels, as its data has it.
        public virtual int height
        {
            set { throw new Exception(kSizeIsFixed); }
            get { return Internal_GetHeight(this); }
        }

        public virtual int width
        {
            set { throw new Exception(kSizeIsFixed); }
            get { return Internal_GetWidth(this); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetWidth(Texture texture);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHeight(Texture texture);
    }
}
