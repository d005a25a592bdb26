using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // The bit pattern of a float as a signed integer, without boxing. The class library's
    // float.GetHashCode folds -0 into 0; the value types' hashes keep every pattern apart.
    [StructLayout(LayoutKind.Explicit)]
    internal struct FloatBits
    {
        [FieldOffset(0)] private float m_Float;
        [FieldOffset(0)] private int m_Int;

        public static int Of(float value)
        {
            FloatBits bits = new FloatBits();
            bits.m_Float = value;
            return bits.m_Int;
        }
    }
}
