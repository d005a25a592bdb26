namespace QNetSdk
{
    // The network kit's fixed values in one place. They are plain settings: the defaults are the ones
    // the game server expects, and a host or a test may change them before a client starts.
    public static class KitSettings
    {
        // The header cipher's key text; the server enciphers with the same text. An empty text turns
        // the header cipher off.
        public const string DefaultCipherKey = "Rk3vQ8mZt1Wp";
        public static string CipherKey = DefaultCipherKey;

        // A packet, header included, is at most this long; its header is this long.
        public const int MaxPacketLength = 4096;
        public const int HeaderLength = 10;

        // Payloads of at least this many bytes are compressed.
        public const int CompressionThreshold = 256;

        // The most bytes a compressed payload may inflate to.
        public const int DefaultInflateLimit = 1 << 20;
        public static int InflateLimit = DefaultInflateLimit;

        // The deepest nesting of objects and lists the byte decoder follows.
        public const int DefaultNestingLimit = 64;
        public static int NestingLimit = DefaultNestingLimit;

        // Slots of the client's event queue (it holds one fewer).
        public const int EventQueueCapacity = 512;

        // The client's buffer of received bytes not yet cut into packets.
        public const int ReceiveBufferLength = 32768;

        // The heartbeat goes out every period of frame time while connected; without a heartbeat reply
        // for longer than the lag threshold the client warns (994), for longer than the timeout it
        // reports the connection as timed out (995). Seconds.
        public const float HeartbeatPeriod = 3.0f;
        public const float LagThreshold = 10.0f;
        public const float TimeoutThreshold = 30.0f;
        // An Update that comes more than this long after the one before finds a client that did not
        // run in between (a stopped process, a suspended device): that time does not count as the
        // server's silence. Seconds.
        public const float StallGap = 2.0f;

        // The game's disconnect lets the sends already begun leave first, waiting at most this long
        // (a server that reads nothing cannot hold it). Seconds.
        public const float DisconnectSendWait = 2.0f;

        // At the application's quit the client's socket closes at once and the quit waits at most
        // this long for the completions it had begun. Milliseconds.
        public const int QuitWaitMilliseconds = 1000;
    }
}
