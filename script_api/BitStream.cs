using System;
using System.Runtime.CompilerServices;

namespace ZentroEngine
{
    // The stream a script's OnSerializeNetworkView is handed: each Serialize writes the value when
    // the state is sent and reads it back into the variable when it is received. It is valid only
    // during that call; afterwards every operation throws.
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Serializeb(IntPtr packer, ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Serializec(IntPtr packer, ref byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Serializei(IntPtr packer, ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Serializef(IntPtr packer, ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializev(IntPtr packer, ref Vector3 value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializeq(IntPtr packer, ref Quaternion value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Serializen(IntPtr packer, ref NetworkViewID value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Internal_IsReading(IntPtr packer);

        IntPtr Packer
        {
            get
            {
                if (m_Ptr == IntPtr.Zero)
                    throw new NullReferenceException("The BitStream is used outside the OnSerializeNetworkView call it was given to.");
                return m_Ptr;
            }
        }

        public bool isReading { get { return Internal_IsReading(Packer); } }
        public bool isWriting { get { return !Internal_IsReading(Packer); } }

        public void Serialize(ref bool value) { Serializeb(Packer, ref value); }
        public void Serialize(ref byte value) { Serializec(Packer, ref value); }
        public void Serialize(ref int value) { Serializei(Packer, ref value); }
        public void Serialize(ref float value) { Serializef(Packer, ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { Serializef(Packer, ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { INTERNAL_CALL_Serializev(Packer, ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { INTERNAL_CALL_Serializev(Packer, ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { INTERNAL_CALL_Serializeq(Packer, ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { INTERNAL_CALL_Serializeq(Packer, ref value, maxDelta); }
        public void Serialize(ref NetworkViewID value) { INTERNAL_CALL_Serializen(Packer, ref value); }
        public void Serialize(ref NetworkPlayer value) { Serializei(Packer, ref value.index); }
    }
}
