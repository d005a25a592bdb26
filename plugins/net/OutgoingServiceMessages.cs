using System;

namespace QNetSdk
{
    // The service messages the client sends, one class per id. Numbers are written as the low 16
    // bits of the values given; texts as counted 7-bit ASCII; objects as counted bytes of their
    // binary form.
    public abstract class OutgoingServiceMessage : ServiceMessage
    {
        protected abstract ushort MessageId { get; }

        public PacketBuffer PackMessage()
        {
            return PackService(MessageId);
        }

        protected void WriteNumber(int value)
        {
            WriteUInt16((ushort)value);
        }

        protected void WriteRequiredText(string text, string name)
        {
            if (text == null)
                throw new ArgumentNullException(name);
            WriteText(text);
        }

        protected void WriteObject(byte[] encoded, string name)
        {
            if (encoded == null)
                throw new ArgumentNullException(name);
            WriteRawBytes(encoded);
        }
    }

    public class ServiceMessage1 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 1; } }

        public ServiceMessage1(int p1, int p2, int p3, int p4)
        {
            WriteNumber(p1);
            WriteNumber(p2);
            WriteNumber(p3);
            WriteNumber(p4);
        }
    }

    public class ServiceMessage3 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 3; } }

        public ServiceMessage3(string t1, string t2, int p1, int p2, int p3, int p4, string t3)
        {
            WriteRequiredText(t1, "t1");
            WriteRequiredText(t2, "t2");
            WriteNumber(p1);
            WriteNumber(p2);
            WriteNumber(p3);
            WriteNumber(p4);
            WriteRequiredText(t3, "t3");
        }
    }

    public class ServiceMessage5 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 5; } }
    }

    // A missing text is sent as the count 0 alone.
    public class ServiceMessage8 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 8; } }

        public ServiceMessage8(int n, string text)
        {
            WriteNumber(n);
            WriteText(text ?? "");
        }
    }

    public class ServiceMessage11 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 11; } }
    }

    public class ServiceMessage13 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 13; } }

        public ServiceMessage13(int n)
        {
            WriteNumber(n);
        }
    }

    public class ServiceMessage15 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 15; } }

        public ServiceMessage15(string text)
        {
            WriteRequiredText(text, "text");
        }
    }

    // Messages 17, 19, 21 and 23: a number and an object.
    public abstract class NumberAndObjectMessage : OutgoingServiceMessage
    {
        protected NumberAndObjectMessage(int n, byte[] encoded)
        {
            WriteNumber(n);
            WriteObject(encoded, "encoded");
        }
    }

    public class ServiceMessage17 : NumberAndObjectMessage
    {
        protected override ushort MessageId { get { return 17; } }
        public ServiceMessage17(int n, byte[] encoded) : base(n, encoded) { }
    }

    public class ServiceMessage19 : NumberAndObjectMessage
    {
        protected override ushort MessageId { get { return 19; } }
        public ServiceMessage19(int n, byte[] encoded) : base(n, encoded) { }
    }

    public class ServiceMessage21 : NumberAndObjectMessage
    {
        protected override ushort MessageId { get { return 21; } }
        public ServiceMessage21(int n, byte[] encoded) : base(n, encoded) { }
    }

    public class ServiceMessage23 : NumberAndObjectMessage
    {
        protected override ushort MessageId { get { return 23; } }
        public ServiceMessage23(int n, byte[] encoded) : base(n, encoded) { }
    }

    public class ServiceMessage24 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 24; } }

        public ServiceMessage24(byte[] encoded)
        {
            WriteObject(encoded, "encoded");
        }
    }

    public class ServiceMessage26 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 26; } }

        public ServiceMessage26(string text)
        {
            WriteRequiredText(text, "text");
        }
    }

    public class ServiceMessage28 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 28; } }

        public ServiceMessage28(string text)
        {
            WriteRequiredText(text, "text");
        }
    }

    public class ServiceMessage30 : OutgoingServiceMessage
    {
        protected override ushort MessageId { get { return 30; } }
    }
}
