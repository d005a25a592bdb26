using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // A notification the device shows at a given time. The engine's notification lives in the
    // first field until Destroy or finalization.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LocalNotification
    {
        internal IntPtr m_Ptr;

        // Fire dates cross as seconds since 1 January 2001, universal time.
        private static long s_ReferenceDateTicks;

        static LocalNotification()
        {
            s_ReferenceDateTicks = new DateTime(2001, 1, 1, 0, 0, 0, DateTimeKind.Utc).Ticks;
        }

        public LocalNotification()
        {
            InitWrapper();
        }

        ~LocalNotification()
        {
            Destroy();
        }

        // A local-time value is converted to universal time first.
        public DateTime fireDate
        {
            set { SetFireDate((double)(value.ToUniversalTime().Ticks - s_ReferenceDateTicks) / 10000000.0); }
        }

        public extern string alertBody
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The text of the button that opens the application.
        public extern string alertAction
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SetFireDate(double secondsSinceReferenceDate);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Destroy();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWrapper();
    }
}
