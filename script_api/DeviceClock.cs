using System;

namespace ZentroEngine
{
    // The device's wall clock, local time.
    public sealed class DeviceClock
    {
        public static DateTime now
        {
            get { return DateTime.Now; }
        }
    }
}
