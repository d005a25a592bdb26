namespace QNetSdk
{
    // The event record of a kind-1 id: filled by the inbound class of the id when it has one.
    // Null when the packet was too short for the class's fields.
    public static class ControlEventFactory
    {
        public static QNetEventData Make(int id, PacketBuffer packet, SocketClient client)
        {
            NetMessage message = null;
            if (id == 2)
                message = new ControlInbound2();
            else if (id == 4)
                message = new ControlInbound4();
            return Fill(message, packet, client);
        }

        internal static QNetEventData Fill(NetMessage message, PacketBuffer packet, SocketClient client)
        {
            var data = new QNetEventData();
            if (message == null)
                return data;
            if (packet == null || !message.FillEvent(packet, ref data, client))
                return null;
            return data;
        }
    }

    public static class ServiceEventFactory
    {
        public static QNetEventData Make(int id, PacketBuffer packet, SocketClient client)
        {
            return ControlEventFactory.Fill(Create(id), packet, client);
        }

        static NetMessage Create(int id)
        {
            switch (id)
            {
                case 2: return new ServiceInbound2();
                case 4: return new ServiceInbound4();
                case 6: return new ServiceInbound6();
                case 7: return new ServiceInbound7();
                case 9: return new ServiceInbound9();
                case 10: return new ServiceInbound10();
                case 12: return new ServiceInbound12();
                case 14: return new ServiceInbound14();
                case 16: return new ServiceInbound16();
                case 18: return new ServiceInbound18();
                case 20: return new ServiceInbound20();
                case 22: return new ServiceInbound22();
                case 25: return new ServiceInbound25();
                case 27: return new ServiceInbound27();
                case 29: return new ServiceInbound29();
                case 31: return new ServiceInbound31();
                case 32: return new ServiceInbound32();
                default: return null;
            }
        }
    }
}
