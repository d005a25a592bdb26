using System;

namespace QNetSdk
{
    // The heartbeat (control 1): no payload.
    public class ControlMessage1 : ControlMessage
    {
        public const ushort Id = 1;

        public PacketBuffer PackMessage()
        {
            return PackControl(Id);
        }
    }

    // The login (control 3): three counted texts in argument order; none may be missing.
    public class ControlMessage3 : ControlMessage
    {
        public const ushort Id = 3;

        public ControlMessage3(string first, string second, string third)
        {
            if (first == null)
                throw new ArgumentNullException("first");
            if (second == null)
                throw new ArgumentNullException("second");
            if (third == null)
                throw new ArgumentNullException("third");
            WriteText(first);
            WriteText(second);
            WriteText(third);
        }

        public PacketBuffer PackMessage()
        {
            return PackControl(Id);
        }
    }
}
