using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // A text or block of bytes from the data files (the game's XML records, for instance).
    public class TextAsset : Object
    {
        // As text: it ends at the first zero byte.
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Every byte, zero bytes included.
        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public override string ToString()
        {
            return text;
        }
    }
}
