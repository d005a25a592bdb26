using System;

namespace QNetSdk
{
    // A message the client sends, packed once by its constructor. Packet is null when the packed
    // message would be longer than a packet may be; such a request is not sent.
    public class NetRequest
    {
        protected PacketBuffer m_Packet;
        protected OutgoingMessage m_Message;
        int m_RequestCode;

        protected NetRequest(int requestCode, OutgoingMessage message, PacketBuffer packet)
        {
            m_RequestCode = requestCode;
            m_Message = message;
            m_Packet = packet;
        }

        public PacketBuffer Packet
        {
            get { return m_Packet; }
        }

        public int RequestCode
        {
            get { return m_RequestCode; }
            set { m_RequestCode = value; }
        }

        protected static byte[] Encoded(QNetObject value)
        {
            if (value == null)
                throw new ArgumentNullException("value");
            return value.Encode().Bytes;
        }
    }

    public class ControlRequest1 : NetRequest
    {
        public ControlRequest1() : this(new ControlMessage1()) { }
        ControlRequest1(ControlMessage1 message) : base(0, message, message.PackMessage()) { }
    }

    // The login: the last argument is the first text on the wire.
    public class ControlRequest3 : NetRequest
    {
        public ControlRequest3(string a) : this(a, "", "") { }
        public ControlRequest3(string a, string b) : this(a, b, "") { }
        public ControlRequest3(string a, string b, string c) : this(new ControlMessage3(c, b, a)) { }
        ControlRequest3(ControlMessage3 message) : base(1, message, message.PackMessage()) { }
    }

    public class ServiceRequest1 : NetRequest
    {
        public ServiceRequest1(int p1, int p2, int p3, int p4) : this(new ServiceMessage1(p1, p2, p3, p4)) { }
        ServiceRequest1(ServiceMessage1 message) : base(3, message, message.PackMessage()) { }
    }

    public class ServiceRequest3 : NetRequest
    {
        public ServiceRequest3(string t1, string t2, int p1, int p2, int p3, int p4, string t3)
            : this(new ServiceMessage3(t1, t2, p1, p2, p3, p4, t3)) { }
        ServiceRequest3(ServiceMessage3 message) : base(6, message, message.PackMessage()) { }
    }

    public class ServiceRequest8 : NetRequest
    {
        public ServiceRequest8(int n, string t) : this(new ServiceMessage8(n, t)) { }
        ServiceRequest8(ServiceMessage8 message) : base(4, message, message.PackMessage()) { }
    }

    public class ServiceRequest13 : NetRequest
    {
        public ServiceRequest13(int n) : this(new ServiceMessage13(n)) { }
        ServiceRequest13(ServiceMessage13 message) : base(30, message, message.PackMessage()) { }
    }

    public class ServiceRequest11 : NetRequest
    {
        public ServiceRequest11() : this(new ServiceMessage11()) { }
        ServiceRequest11(ServiceMessage11 message) : base(16, message, message.PackMessage()) { }
    }

    public class ServiceRequest5 : NetRequest
    {
        public ServiceRequest5() : this(new ServiceMessage5()) { }
        ServiceRequest5(ServiceMessage5 message) : base(18, message, message.PackMessage()) { }
    }

    public class ServiceRequest15 : NetRequest
    {
        public ServiceRequest15(string t) : this(new ServiceMessage15(t)) { }
        ServiceRequest15(ServiceMessage15 message) : base(8, message, message.PackMessage()) { }
    }

    public class ServiceRequest17 : NetRequest
    {
        public ServiceRequest17(int n, QNetObject o) : this(new ServiceMessage17(n, Encoded(o))) { }
        ServiceRequest17(ServiceMessage17 message) : base(12, message, message.PackMessage()) { }
    }

    public class ServiceRequest19 : NetRequest
    {
        public ServiceRequest19(int n, QNetObject o) : this(new ServiceMessage19(n, Encoded(o))) { }
        ServiceRequest19(ServiceMessage19 message) : base(13, message, message.PackMessage()) { }
    }

    public class ServiceRequest21 : NetRequest
    {
        public ServiceRequest21(int n, QNetObject o) : this(new ServiceMessage21(n, Encoded(o))) { }
        ServiceRequest21(ServiceMessage21 message) : base(14, message, message.PackMessage()) { }
    }

    public class ServiceRequest23 : NetRequest
    {
        public ServiceRequest23(int n, QNetObject o) : this(new ServiceMessage23(n, Encoded(o))) { }
        ServiceRequest23(ServiceMessage23 message) : base(10, message, message.PackMessage()) { }
    }

    public class ServiceRequest24 : NetRequest
    {
        public ServiceRequest24(QNetObject o) : this(new ServiceMessage24(Encoded(o))) { }
        ServiceRequest24(ServiceMessage24 message) : base(11, message, message.PackMessage()) { }
    }

    public class ServiceRequest26 : NetRequest
    {
        public ServiceRequest26(string t) : this(new ServiceMessage26(t)) { }
        ServiceRequest26(ServiceMessage26 message) : base(19, message, message.PackMessage()) { }
    }

    public class ServiceRequest28 : NetRequest
    {
        public ServiceRequest28(string t) : this(new ServiceMessage28(t)) { }
        ServiceRequest28(ServiceMessage28 message) : base(20, message, message.PackMessage()) { }
    }

    public class ServiceRequest30 : NetRequest
    {
        public ServiceRequest30() : this(new ServiceMessage30()) { }
        ServiceRequest30(ServiceMessage30 message) : base(17, message, message.PackMessage()) { }
    }
}
