namespace QNetSdk
{
    // A message of the connection level (kind 1).
    public class ControlMessage : OutgoingMessage
    {
        public const ushort Kind = 1;

        public PacketBuffer PackControl(ushort id)
        {
            return Pack(Kind, id, true);
        }
    }
}
