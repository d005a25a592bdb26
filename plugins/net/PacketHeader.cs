namespace QNetSdk
{
    // The five unsigned 16-bit fields at the start of every packet, in wire order.
    public struct PacketHeader
    {
        public ushort TotalLength;
        public ushort Constant;
        public ushort Kind;
        public ushort MessageId;
        public ushort CompressedFlag;
    }
}
