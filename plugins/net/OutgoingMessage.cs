using System.Collections.Generic;

namespace QNetSdk
{
    // Base of every message the client sends: the subclass's constructor writes the payload, and one
    // Pack turns it into a packet.
    public class OutgoingMessage : ByteWriter
    {
        readonly List<byte> m_Payload = new List<byte>();

        public OutgoingMessage()
        {
            SetList(m_Payload);
        }

        // The finished packet in clear, or null when it would be longer than a packet may be (after
        // compression): such a message is not sent. Payloads from the compression threshold up are
        // sent compressed even when compressing makes them longer.
        public PacketBuffer Pack(ushort kind, ushort id, bool allowCompression)
        {
            byte[] payload = ToArray();
            int payloadLength = payload.Length;
            ushort compressed = 0;
            PacketBuffer packet = null;
            if (allowCompression && payload.Length >= KitSettings.CompressionThreshold)
            {
                // Compressed straight behind the header: a stream that does not fit there makes the
                // packet too long.
                packet = new PacketBuffer(KitSettings.MaxPacketLength);
                payloadLength = ZlibCodec.CompressInto(payload, packet.Data, KitSettings.HeaderLength,
                                                       KitSettings.MaxPacketLength - KitSettings.HeaderLength);
                if (payloadLength < 0)
                    return null;
                compressed = 1;
            }
            int total = payloadLength + KitSettings.HeaderLength;
            if (total > KitSettings.MaxPacketLength)
                return null;
            if (packet == null)
                packet = new PacketBuffer(total);
            else
                packet.Length = total;
            packet.WriteUInt16((ushort)total);
            packet.WriteUInt16(1);
            packet.WriteUInt16(kind);
            packet.WriteUInt16(id);
            packet.WriteUInt16(compressed);
            if (compressed == 0)
                packet.WriteBytes(payload, payloadLength);
            return packet;
        }
    }
}
