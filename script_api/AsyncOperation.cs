using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The handle of a background operation: its only field is the native operation's address, one
    // reference of which the handle holds until it is finalized. Yielding it waits for its end.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InternalDestroy();

        ~AsyncOperation()
        {
            InternalDestroy();
        }
    }
}
