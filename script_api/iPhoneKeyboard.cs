using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The older keyboard handle: it only releases what the engine gave it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class iPhoneKeyboard
    {
        internal IntPtr m_Ptr;

        private iPhoneKeyboard()
        {
        }

        ~iPhoneKeyboard()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Destroy();
    }
}
