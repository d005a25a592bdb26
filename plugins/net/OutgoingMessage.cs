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
            ushort compressed = 0;
            if (allowCompression && payload.Length >= KitSettings.CompressionThreshold)
            {
                payload = ZlibCodec.Compress(payload);
                compressed = 1;
            }
            int total = payload.Length + KitSettings.HeaderLength;
            if (total > KitSettings.MaxPacketLength)
                return null;
            var packet = new PacketBuffer(total);
            packet.WriteUInt16((ushort)total);
            packet.WriteUInt16(1);
            packet.WriteUInt16(kind);
            packet.WriteUInt16(id);
            packet.WriteUInt16(compressed);
            packet.WriteBytes(payload, payload.Length);
            return packet;
        }
    }
}
