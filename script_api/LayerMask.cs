using System.Runtime.InteropServices;

namespace ZentroEngine
{
    // One bit per layer; stored in script fields as the engine's bit field.
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        private int m_Mask;

        public static implicit operator int(LayerMask mask)
        {
            return mask.m_Mask;
        }
    }
}
