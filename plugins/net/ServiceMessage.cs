namespace QNetSdk
{
    // A message of rooms, users, variables and data (kind 2).
    public class ServiceMessage : OutgoingMessage
    {
        public const ushort Kind = 2;

        public PacketBuffer PackService(ushort id)
        {
            return Pack(Kind, id, true);
        }
    }
}
