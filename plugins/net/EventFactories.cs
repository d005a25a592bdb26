using System;
using ZentroEngine;

namespace QNetSdk
{
    // The event record of a kind-1 id: filled by the inbound class of the id when it has one.
    // Null when the packet was too short for the class's fields; Dropped when its payload does not
    // decode (a corrupt or oversized compressed payload, an object that breaks the byte form) or the
    // message refused itself: one line names the message, its sender and the reason, nothing of the
    // client changed and no handler runs, and the rest of the client's update goes on.
    public static class ControlEventFactory
    {
        public static readonly QNetEventData Dropped = new QNetEventData();

        public static QNetEventData Make(int id, PacketBuffer packet, SocketClient client)
        {
            NetMessage message = null;
            if (id == 2)
                message = new ControlInbound2();
            else if (id == 4)
                message = new ControlInbound4();
            return Fill(message, packet, client, "control message " + id);
        }

        internal static QNetEventData Fill(NetMessage message, PacketBuffer packet, SocketClient client, string what)
        {
            var data = new QNetEventData();
            if (message == null)
                return data;
            if (packet == null)
                return null;
            try
            {
                if (!message.FillEvent(packet, ref data, client))
                    return null;
            }
            catch (Exception undecodable)
            {
                if (!(undecodable is CodecError || undecodable is ArgumentException || undecodable is FormatException))
                    throw;
                Debug.LogWarning("Dropped " + what + " from " + message.SenderText + ": " + undecodable.Message);
                return Dropped;
            }
            if (message.RefusedBecause != null)
            {
                Debug.LogWarning("Ignored " + what + " from " + message.SenderText + ": " + message.RefusedBecause);
                return Dropped;
            }
            return data;
        }
    }

    public static class ServiceEventFactory
    {
        public static QNetEventData Make(int id, PacketBuffer packet, SocketClient client)
        {
            return ControlEventFactory.Fill(Create(id), packet, client, "service message " + id);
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
