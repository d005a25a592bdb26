using System;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The managed half of every engine object. The native side reads and writes the two fields in
    // place (it takes their offsets from the runtime), so they stay the first fields, in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public Object()
        {
        }

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }
    }
}
