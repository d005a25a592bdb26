using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The handle of a running coroutine: its only field is the native record's address, which the
    // engine reads in place. Yielding it waits for the coroutine's end.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine()
        {
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseCoroutine();

        ~Coroutine()
        {
            ReleaseCoroutine();
        }
    }
}
