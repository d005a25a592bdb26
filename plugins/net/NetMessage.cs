namespace QNetSdk
{
    // Base of every message the client receives. Unpack reads the header and readies the payload;
    // subclasses read their fields after it.
    public class NetMessage : ByteReader
    {
        // Fills the event record from the packet; false (and nothing changed in the client) when the
        // payload is too short for the message's fields. The base has no fields and fills nothing.
        public virtual bool FillEvent(PacketBuffer packet, ref QNetEventData data, SocketClient client)
        {
            return true;
        }

        // Who sent the message, for the line that names a dropped one: the server, or the user whose
        // id the payload carries once that id has been read.
        public virtual string SenderText
        {
            get { return "the server"; }
        }

        // Set by FillEvent when the message is well formed but must not be acted on (it changed
        // nothing): the reason, which the line that drops it names.
        public string RefusedBecause;

        // After Unpack the payload is read from Position: of a plain packet from 10, bounded by the
        // packet's length; of a compressed one from 0 of the inflated bytes. A corrupt payload, or one
        // that inflates past the kit's limit, raises CodecError.
        public virtual bool Unpack(PacketBuffer packet)
        {
            SetData(packet.Data, 0, packet.Length);
            PacketHeader header;
            if (!ReadUInt16(out header.TotalLength) || !ReadUInt16(out header.Constant) || !ReadUInt16(out header.Kind) ||
                !ReadUInt16(out header.MessageId) || !ReadUInt16(out header.CompressedFlag))
                return false;
            if (header.CompressedFlag == 1)
            {
                int start = KitSettings.HeaderLength;
                int length;
                byte[] inflated = ZlibCodec.Inflate(packet.Data, start, End - start, KitSettings.InflateLimit, out length);
                SetData(inflated, 0, length);
            }
            return true;
        }
    }
}
