using System.Collections.Generic;
using ZentroEngine;

namespace QNetSdk
{
    // Turns a received packet (or one of the client's own connection events) into an event record
    // and hands it to the handlers registered for its kind and id, in registration order.
    //
    // A message whose payload is too short for its fields is not delivered: it would carry zero ids
    // and empty texts as if the server had sent them (a short join reply would join a room built of
    // nothing). It changes no client state, no handler runs, and one warning names it.
    public class EventDispatcher
    {
        readonly SocketClient m_Client;
        readonly Dictionary<ControlEventId, NetEventHandler> m_ControlHandlers = new Dictionary<ControlEventId, NetEventHandler>();
        readonly Dictionary<ServiceMessageId, NetEventHandler> m_ServiceHandlers = new Dictionary<ServiceMessageId, NetEventHandler>();

        public EventDispatcher(SocketClient client)
        {
            m_Client = client;
        }

        public void AddControlHandler(ControlEventId id, NetEventHandler handler)
        {
            AddHandler(m_ControlHandlers, id, handler);
        }

        public void RemoveControlHandler(ControlEventId id, NetEventHandler handler)
        {
            RemoveHandler(m_ControlHandlers, id, handler);
        }

        public void AddServiceHandler(ServiceMessageId id, NetEventHandler handler)
        {
            AddHandler(m_ServiceHandlers, id, handler);
        }

        public void RemoveServiceHandler(ServiceMessageId id, NetEventHandler handler)
        {
            RemoveHandler(m_ServiceHandlers, id, handler);
        }

        // Chains the handler after those already there for the id.
        static void AddHandler<TId>(Dictionary<TId, NetEventHandler> handlers, TId id, NetEventHandler handler)
        {
            NetEventHandler present;
            handlers.TryGetValue(id, out present);
            handlers[id] = present + handler;
        }

        // Takes the handler out of the id's chain; an id never added stays absent.
        static void RemoveHandler<TId>(Dictionary<TId, NetEventHandler> handlers, TId id, NetEventHandler handler)
        {
            NetEventHandler present;
            if (handlers.TryGetValue(id, out present))
                handlers[id] = present - handler;
        }

        public void ClearHandlers()
        {
            m_ControlHandlers.Clear();
            m_ServiceHandlers.Clear();
        }

        public void Dispatch(ushort kind, ushort id, PacketBuffer packet)
        {
            NetEventHandler handler;
            if (kind == ControlMessage.Kind)
            {
                QNetEventData data = ControlEventFactory.Make(id, packet, m_Client);
                if (data == ControlEventFactory.Dropped)
                    return;
                if (data == null)
                {
                    WarnShort(kind, id, packet);
                    return;
                }
                if (m_ControlHandlers.TryGetValue((ControlEventId)id, out handler) && handler != null)
                    handler(data);
            }
            else if (kind == ServiceMessage.Kind)
            {
                QNetEventData data = ServiceEventFactory.Make(id, packet, m_Client);
                if (data == ControlEventFactory.Dropped)
                    return;
                if (data == null)
                {
                    WarnShort(kind, id, packet);
                    return;
                }
                if (m_ServiceHandlers.TryGetValue((ServiceMessageId)id, out handler) && handler != null)
                    handler(data);
            }
        }

        static void WarnShort(ushort kind, ushort id, PacketBuffer packet)
        {
            Debug.LogWarning("Dropped a short " + (kind == ControlMessage.Kind ? "control" : "service") + " message " + id + " of " +
                             (packet == null ? 0 : packet.Length) + " bytes: its payload ends before its fields do");
        }
    }
}
