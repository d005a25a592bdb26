namespace QNetSdk
{
    // What happened on the socket, handed from a socket callback to the client's Update.
    public static class SocketEventKind
    {
        // A line for the log only: socket callbacks do not log themselves, so that the engine's log
        // (and any handler the game hooks into it) is only ever reached from the main thread.
        public const int LogLine = 0;
        public const int Connected = 1;
        public const int Packet = 2;
        public const int ConnectFailed = 3;
        public const int Disconnected = 4;
        public const int ConnectionLost = 5;
        public const int LostSocketClosed = 6;
    }

    public sealed class SocketEvent
    {
        public readonly int Kind;
        // Set only for a packet: a copy of it at the start of its own 4096-byte array.
        public readonly PacketBuffer Packet;
        // A line Update logs when it handles the event, or null.
        public readonly string Note;

        // Set for the end of a connection: what ended it, in a few words ("closed by the server").
        public readonly string Cause;

        public SocketEvent(int kind, PacketBuffer packet, string note, string cause = null)
        {
            Kind = kind;
            Packet = packet;
            Note = note;
            Cause = cause;
        }
    }
}
